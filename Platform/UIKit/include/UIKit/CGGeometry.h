#pragma once
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGContext.h"

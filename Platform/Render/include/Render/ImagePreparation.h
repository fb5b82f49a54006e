#pragma once
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

enum class CGImageFit;

// Makes now, on any thread, the resampled copy that CGContext::drawImageFit(image, imageScale,
// bounds, fit) draws under an upright transform of `deviceScale` pixels per point, and keeps it in
// the scale cache: the draw itself then only copies it. Nothing when that draw would keep no copy.
void CGImagePrepareFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit,
                       CGFloat deviceScale);
// For tests: the next `count` preparations, on whatever thread, throw std::bad_alloc as a decode short
// of memory does.
void CGImageFailNextPreparations(int count);
// True when that draw needs neither a decode nor a resample: the copy is kept, or the picture is
// drawn from its own pixels and has them. Cheap enough for the main thread, which then need not hand
// the preparation to another thread for nothing.
bool CGImageIsPreparedForFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit,
                             CGFloat deviceScale);

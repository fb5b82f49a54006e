#pragma once
#include <optional>
#include <string>
#include <Foundation/NSValues.h>

// -[NSDictionary(KQLibraries) jsonString]: the compact JSON text of a dictionary; nullopt when the
// value is not a dictionary or holds something JSON cannot carry (a non-finite number, bad UTF-8).
std::optional<std::string> jsonString(const Json& dictionary);

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <nlohmann/json.hpp>

// Service records, parameter dictionaries and user-defaults values are JSON values.
using Json = nlohmann::json;

// The value of `key` in a dictionary, or nullptr when the dictionary has no such key
// (or is not a dictionary): the platform's nil.
const Json* valueForKey(const Json& dict, const std::string& key);
// Walks "a.b.c" through nested dictionaries (numeric parts index arrays, bounds checked).
const Json* valueForKeyPath(const Json& root, const std::string& path);

// "%@": nil -> "(null)", JSON null -> "<null>", texts as they are, numbers as the platform prints them,
// containers in the platform's description form.
std::string describe(const Json* value);
std::string describe(const Json& value);

// NSString / NSNumber readings: leading blanks skipped, optional sign, digits; anything else 0.
int32_t intValue(const Json* value);
int64_t longLongValue(const Json* value);
float floatValue(const Json* value);
double doubleValue(const Json* value);
// Texts: YES on a leading "Y", "y", "T", "t" or a digit 1-9 (after blanks, signs and zeros); numbers: non-zero.
bool boolValue(const Json* value);
inline int32_t intValue(const Json& v) { return intValue(&v); }
inline int64_t longLongValue(const Json& v) { return longLongValue(&v); }
inline float floatValue(const Json& v) { return floatValue(&v); }
inline double doubleValue(const Json& v) { return doubleValue(&v); }
inline bool boolValue(const Json& v) { return boolValue(&v); }

// A missing value or JSON null reads as the empty text; other values as describe().
std::string textOrEmpty(const Json* value);

// Values that may be missing (user defaults, keychain): nullopt is nil.
inline const Json* ptr(const std::optional<Json>& v) { return v ? &*v : nullptr; }
inline std::string describe(const std::optional<Json>& v) { return describe(ptr(v)); }
inline int32_t intValue(const std::optional<Json>& v) { return intValue(ptr(v)); }
inline int64_t longLongValue(const std::optional<Json>& v) { return longLongValue(ptr(v)); }
inline double doubleValue(const std::optional<Json>& v) { return doubleValue(ptr(v)); }
inline bool boolValue(const std::optional<Json>& v) { return boolValue(ptr(v)); }
inline std::string textOrEmpty(const std::optional<Json>& v) { return textOrEmpty(ptr(v)); }

// Compact JSON text (no white space, UTF-8 as is, "/" not escaped).
std::string compactJSONText(const Json& value);
// Any JSON value (fragments included); nullopt when the text is not JSON or nests deeper than
// kMaxJSONDepth, with the reason in `error` when given.
constexpr size_t kMaxJSONDepth = 512;
std::optional<Json> parseJSON(const std::string& text, std::string* error = nullptr);
// The deepest nesting of arrays and objects in a JSON text (brackets inside strings do not count),
// read in one pass; it stops counting past `limit`.
size_t jsonNestingDepth(const std::string& text, size_t limit = kMaxJSONDepth + 1);

// The platform's string length: UTF-16 code units.
size_t utf16Length(const std::string& utf8);

/*
 * Turns a JSON dictionary into compact text only after a recursive check that every value can be
 * written: finite numbers, valid UTF-8 and no binary or discarded values.
 */
#include "Common/Additions/NSDictionary+KQLibraries.h"

#include <cmath>

namespace {
bool isSerialisable(const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_float: return std::isfinite(v.get<double>());
        case Json::value_t::string:
            try {
                (void)v.dump();  // strict: throws on invalid UTF-8
                return true;
            } catch (const Json::exception&) {
                return false;
            }
        case Json::value_t::array:
            for (const auto& e : v)
                if (!isSerialisable(e)) return false;
            return true;
        case Json::value_t::object:
            for (auto it = v.begin(); it != v.end(); ++it)
                if (!isSerialisable(Json(it.key())) || !isSerialisable(it.value())) return false;
            return true;
        case Json::value_t::binary:
        case Json::value_t::discarded: return false;
        // Null, booleans and integers always pass.
        default: return true;
    }
}
}  // namespace

std::optional<std::string> jsonString(const Json& dictionary) {
    if (!dictionary.is_object() || !isSerialisable(dictionary)) return std::nullopt;
    return compactJSONText(dictionary);
}

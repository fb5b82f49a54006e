#pragma once
#include <map>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"

// How the settings are read, the same by the app and the local service: files are JSON objects laid
// one over the other key by key (the shipped file first), PLUMET_<SECTION>_<KEY> environment values
// win over them, and a value outside what its key takes is an error that names the key and where the
// value came from.
class SettingsLayers {
public:
    // Lays the file over what is there; false when it cannot be read or is not a JSON object, and
    // `why` then says which (a JSON error with its line and column).
    bool layFile(const std::string& path, std::string* why);
    // Environment values replace the keys of the sections already there (sections may hold "_").
    void applyEnvironment();
    // One line per value out of range: "log.level is \"loud\" (PLUMET_LOG_LEVEL): it takes info or debug".
    std::vector<std::string> problems() const;
    // A value set by a program itself (a command line's), named by `origin` in problems.
    void set(const std::string& path, Json value, const std::string& origin);
    // A service.port changed over the shipped file's moves the addresses that name the shipped port
    // (service.url, service.web_host, service.test_base_url) when they were not set themselves.
    void followPort();
    void clear();

    Json root = Json::object();

private:
    void lay(Json& target, const Json& source, const std::string& prefix, const std::string& origin);
    std::string originOf(std::string path) const;
    std::map<std::string, std::string> origin_;   // "device.screen_height" -> the file or variable
    std::string shipped_;                          // the first file laid
    Json shippedRoot_ = Json::object();
};

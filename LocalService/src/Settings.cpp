#include "LocalService/LocalService.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace plumet::service {
namespace {

std::string text(const Json& root, const char* group, const char* key) {
    const auto g = root.find(group);
    if (g == root.end() || !g->is_object()) throw std::runtime_error(std::string("settings: no ") + group);
    const auto v = g->find(key);
    if (v == g->end() || !v->is_string())
        throw std::runtime_error(std::string("settings: no text ") + group + "." + key);
    return v->get<std::string>();
}

}  // namespace

std::filesystem::path ServiceSettings::defaultFile() { return PLUMET_SETTINGS_FILE; }

ServiceSettings ServiceSettings::load(const std::filesystem::path& file) {
    errno = 0;
    std::ifstream in(file);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(file, ec))
        throw std::runtime_error("cannot read settings " + file.string() + ": " +
                                 (std::filesystem::is_directory(file, ec) ? "it is a folder"
                                  : errno                                 ? std::strerror(errno)
                                                                          : "unknown error"));
    Json root;
    try {
        root = Json::parse(in);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        if (auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
        throw std::runtime_error("settings " + file.string() + " are not JSON: " + what);
    }
    if (!root.is_object()) throw std::runtime_error("settings are not a JSON object: " + file.string());
    ServiceSettings s;
    s.namespaceUri = text(root, "service", "namespace");
    s.webHost = text(root, "service", "web_host");
    s.apiKey = text(root, "service", "api_key");
    s.signSecret = text(root, "service", "sign_secret");
    s.demoUser = text(root, "demo", "user");
    s.demoPassword = text(root, "demo", "password");
    if (const Json& code = root["demo"]["sms_code"]; code.is_string()) s.smsCode = code.get<std::string>();
    if (const Json& life = root["service"]["sms_code_seconds"]; life.is_number_integer()) s.smsCodeSeconds = life.get<int>();
    if (const Json& days = root["service"]["token_renewal_days"]; days.is_number_integer())
        s.tokenRenewalDays = days.get<int>();
    if (const Json& budget = root["service"]["request_budget_bytes"]; budget.is_number_unsigned())
        s.requestBudgetBytes = budget.get<size_t>();
    const Json& port = root["service"]["port"];
    if (port.is_number_integer()) s.port = port.get<int>();
    else if (!port.is_null()) throw std::runtime_error("settings: service.port is not a number");
    while (!s.webHost.empty() && s.webHost.back() == '/') s.webHost.pop_back();
    return s;
}

}  // namespace plumet::service

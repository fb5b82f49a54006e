/*
 * Builds the service's settings by laying the shipped settings file, then the given file, then the
 * environment, and stopping on any problem the layers report. Only after that are values taken
 * from the merged tree: the text keys are required, each missing one ending the load with an error
 * that names it. Numeric keys are optional, and those left out keep what a default-built
 * ServiceSettings holds.
 */
#include "LocalService/LocalService.h"

#include <cstdlib>
#include <stdexcept>

#include "Foundation/SettingsFile.h"

namespace plumet::service {
namespace {

// Throws rather than giving a default, so a group that is absent or not an object, or a key that
// is absent or not text, stops the load.
std::string text(const Json& root, const char* group, const char* key) {
    const auto g = root.find(group);
    if (g == root.end() || !g->is_object()) throw std::runtime_error(std::string("settings: no ") + group);
    const auto v = g->find(key);
    if (v == g->end() || !v->is_string())
        throw std::runtime_error(std::string("settings: no text ") + group + "." + key);
    return v->get<std::string>();
}

}  // namespace

// The shipped file, or the one PLUMET_CONFIG names, as the app takes it.
std::filesystem::path ServiceSettings::defaultFile() {
    // An empty PLUMET_CONFIG counts as unset, and the shipped file is used.
    if (const char* env = std::getenv("PLUMET_CONFIG"); env && *env) return env;
    return PLUMET_SETTINGS_FILE;
}

// As the app reads its settings: the file laid over the shipped ones, then the environment, every
// value in its range. An error names the file or the key.
ServiceSettings ServiceSettings::load(const std::filesystem::path& file) {
    SettingsLayers layers;
    std::string why;
    const std::filesystem::path shipped = defaultFile();
    if (!layers.layFile(shipped.string(), &why)) throw std::runtime_error("the shipped settings " + shipped.string() + ": " + why);
    std::error_code ec;
    // A file that is the shipped one is not laid twice. A failed comparison, such as for a path
    // that does not exist, counts as a different file, so that file is still laid.
    if (!std::filesystem::equivalent(file, shipped, ec) && !layers.layFile(file.string(), &why))
        throw std::runtime_error(file.string() + ": " + why);
    layers.applyEnvironment();
    layers.followPort();
    // Every problem is reported at once, one per line, in a single exception.
    if (const auto problems = layers.problems(); !problems.empty()) {
        std::string all;
        for (const auto& p : problems) all += (all.empty() ? "" : "\n") + p;
        throw std::runtime_error(all);
    }
    const Json& root = layers.root;
    ServiceSettings s;
    s.namespaceUri = text(root, "service", "namespace");
    s.webHost = text(root, "service", "web_host");
    s.apiKey = text(root, "service", "api_key");
    s.signSecret = text(root, "service", "sign_secret");
    s.demoUser = text(root, "demo", "user");
    s.demoPassword = text(root, "demo", "password");
    // The code is taken only when it is text; any other value leaves the field as it was.
    if (const Json* code = valueForKeyPath(root, "demo.sms_code"); code && code->is_string()) s.smsCode = code->get<std::string>();
    if (const Json* life = valueForKeyPath(root, "service.sms_code_seconds")) s.smsCodeSeconds = life->get<int>();
    if (const Json* days = valueForKeyPath(root, "service.token_renewal_days")) s.tokenRenewalDays = days->get<int>();
    if (const Json* minutes = valueForKeyPath(root, "service.session_minutes")) s.sessionMinutes = minutes->get<int>();
    if (const Json* budget = valueForKeyPath(root, "service.request_budget_bytes")) s.requestBudgetBytes = budget->get<size_t>();
    if (const Json* budget = valueForKeyPath(root, "service.output_budget_bytes")) s.outputBudgetBytes = budget->get<size_t>();
    if (const Json* most = valueForKeyPath(root, "service.max_connections_per_address"))
        s.maxConnectionsPerAddress = most->get<size_t>();
    if (const Json* most = valueForKeyPath(root, "service.max_connections")) s.maxConnections = most->get<size_t>();
    if (const Json* data = valueForKeyPath(root, "service.max_data_bytes")) s.maxDataBytes = data->get<size_t>();
    if (const Json* port = valueForKeyPath(root, "service.port")) s.port = port->get<int>();
    while (!s.webHost.empty() && s.webHost.back() == '/') s.webHost.pop_back();
    return s;
}

}  // namespace plumet::service

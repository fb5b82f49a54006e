/*
 * Builds one settings tree from JSON files laid over each other and from PLUMET_ environment
 * variables, remembering where each key's value came from. layFile merges each file into root, and
 * the first file laid is kept apart as the shipped baseline. applyEnvironment then overrides keys
 * of sections already present in root, so the files must be laid first. followPort compares the
 * result with the baseline to carry a changed port into the shipped addresses, and problems checks
 * bounded keys against kRules, naming each bad value's origin.
 */
#include "Foundation/SettingsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An environment text read as the kind of value it replaces.
Json envValue(const std::string& text, const Json* old) {
    // An integer setting takes the text only when all of it is a decimal integer, so "80x" stays a
    // text, which problems then reports for a bounded key.
    if (old && (old->is_number_integer() || old->is_number_unsigned())) {
        char* end = nullptr;
        long long v = std::strtoll(text.c_str(), &end, 10);
        if (end && *end == '\0' && !text.empty()) return v;
    } else if (old && old->is_number_float()) {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        if (end && *end == '\0' && !text.empty()) return v;
    } else if (old && old->is_boolean()) {
        std::string l = lower(text);
        // Case is ignored, so "TRUE" and "Yes" are true; any other text, "" included, makes the
        // switch false.
        return l == "1" || l == "true" || l == "yes";
    } else if (old && (old->is_array() || old->is_object())) {
        // A list or object takes JSON text; text that fails to parse stays a string.
        if (auto parsed = parseJSON(text)) return *parsed;
    }
    // Texts, and keys not yet in the section, take the text as it is.
    return text;
}

bool integerIn(const Json& v, long long low, long long high) {
    // Float values such as 80.0 fail every integer rule.
    if (!v.is_number_integer()) return false;
    const long long n = v.get<long long>();
    return n >= low && n <= high;
}

bool oneOf(const Json& v, std::initializer_list<const char*> texts) {
    if (!v.is_string()) return false;
    for (const char* t : texts)
        if (v.get<std::string>() == t) return true;
    return false;
}

bool webAddress(const Json& v) {
    if (!v.is_string()) return false;
    const std::string s = v.get<std::string>();
    return (s.rfind("http://", 0) == 0 && s.size() > 7) || (s.rfind("https://", 0) == 0 && s.size() > 8);
}

// The keys whose values are bounded; a key that is absent keeps its program's fallback.
struct Rule {
    const char* key;
    // The wording shown after "it takes" in a problem.
    const char* takes;
    bool (*ok)(const Json&);
};
const Rule kRules[] = {
    {"device.screen_height", "480 or 568", [](const Json& v) { return integerIn(v, 480, 480) || integerIn(v, 568, 568); }},
    {"device.network", "WIFI, WWAN or NONE", [](const Json& v) { return oneOf(v, {"WIFI", "WWAN", "NONE"}); }},
    {"device.camera", "true or false", [](const Json& v) { return v.is_boolean(); }},
    {"log.level", "info or debug", [](const Json& v) { return oneOf(v, {"info", "debug"}); }},
    {"service.url", "an http:// or https:// address", webAddress},
    {"service.web_host", "an http:// or https:// address", webAddress},
    {"service.port", "a port number from 0 to 65535", [](const Json& v) { return integerIn(v, 0, 65535); }},
    {"service.max_answer_bytes", "a number of bytes above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 40); }},
    {"service.sms_code_seconds", "a number of seconds above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 31); }},
    {"service.token_renewal_days", "a number of days above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 31); }},
    {"service.session_minutes", "a number of minutes above 0", [](const Json& v) { return integerIn(v, 1, (1LL << 31) - 1); }},
    {"service.request_budget_bytes", "a number of bytes above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 40); }},
    {"service.output_budget_bytes", "a number of bytes above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 40); }},
    {"service.max_connections_per_address", "a number of connections above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 31); }},
    {"service.max_connections", "a number of connections, 0 for one from the descriptor limit", [](const Json& v) { return integerIn(v, 0, 1LL << 31); }},
    {"service.max_data_bytes", "a number of bytes above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 40); }},
    {"images.max_download_bytes", "a number of bytes above 0", [](const Json& v) { return integerIn(v, 1, 1LL << 40); }},
};

}  // namespace

bool SettingsLayers::layFile(const std::string& path, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    std::error_code ec;
    // Folders are refused before opening, with a reason of their own.
    if (std::filesystem::is_directory(path, ec)) return fail("cannot read it: it is a folder");
    // errno is cleared so that the failure text reflects this open and not an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::string("cannot read it: ") + (errno ? std::strerror(errno) : "unknown error"));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return fail("cannot read it");
    std::string error;
    auto parsed = parseJSON(text.str(), &error);
    // A file that is unreadable, malformed or not an object leaves the tree untouched, since
    // nothing is laid before these checks pass.
    if (!parsed) return fail(error);
    if (!parsed->is_object()) return fail("not a JSON object");
    // Only the first file laid successfully becomes the shipped baseline; later files never
    // replace it until clear.
    if (shipped_.empty()) {
        shipped_ = path;
        shippedRoot_ = *parsed;
    }
    lay(root, *parsed, "", path);
    return true;
}

void SettingsLayers::lay(Json& target, const Json& source, const std::string& prefix, const std::string& origin) {
    for (auto it = source.begin(); it != source.end(); ++it) {
        const std::string path = prefix + it.key();
        // Objects on both sides merge key by key; anything else, arrays included, replaces the old
        // value whole. Example: laying {"service":{"port":9090}} over a service section changes
        // only service.port and records its origin.
        if (it.value().is_object() && target.contains(it.key()) && target[it.key()].is_object()) {
            lay(target[it.key()], it.value(), path + ".", origin);
        } else {
            target[it.key()] = it.value();
            // A whole value is recorded only under its own path, and keys inside it get no
            // entries, which is why originOf walks up to parents.
            origin_[path] = origin;
        }
    }
}

// PLUMET_<SECTION>_<KEY>: the section is the longest known one that fits.
void SettingsLayers::applyEnvironment() {
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("PLUMET_", 0) != 0) continue;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        // The part between "PLUMET_" and "=" is lowercased, so names match lower-case keys.
        std::string name = lower(entry.substr(7, eq - 7));
        std::string text = entry.substr(eq + 1);
        std::string section, key;
        // Tries cuts from the last underscore leftward, so the longest section wins. Example:
        // PLUMET_SERVICE_MAX_CONNECTIONS gives "service_max_connections". The first pass, at the
        // full length, is skipped; "service_max" is tried next, then "service" matches with the
        // key "max_connections". The loop stops when rfind finds no more underscores.
        for (size_t cut = name.size(); cut != std::string::npos && cut > 0; cut = name.rfind('_', cut - 1)) {
            if (cut >= name.size()) continue;
            std::string s = name.substr(0, cut);
            if (root.contains(s) && root[s].is_object()) {
                section = s;
                key = name.substr(cut + 1);
                break;
            }
        }
        if (section.empty() || key.empty()) continue;  // PLUMET_CONFIG, PLUMET_HOME and the like are not settings
        Json& sec = root[section];
        const Json* old = valueForKey(sec, key);
        // Set but empty (PLUMET_SERVICE_PORT= in a shell) is unset where an empty value never was one:
        // a number, a list, an object. A text's empty value is a value (several ship empty), and a
        // switch's empty one has always been off.
        if (text.empty() && old && (old->is_number() || old->is_array() || old->is_object())) continue;
        // The new value takes the kind of the key's current value.
        sec[key] = envValue(text, old);
        // The origin is the variable's name, such as PLUMET_SERVICE_PORT.
        origin_[section + "." + key] = entry.substr(0, eq);
    }
}

std::vector<std::string> SettingsLayers::problems() const {
    std::vector<std::string> out;
    for (const Rule& rule : kRules) {
        // Absent keys are not problems.
        const Json* v = valueForKeyPath(root, rule.key);
        if (!v || rule.ok(*v)) continue;
        // Only an exact entry is shown, so a value that came whole with its section has no origin
        // in the message.
        auto from = origin_.find(rule.key);
        // Example: service.port is "80x" (PLUMET_SERVICE_PORT): it takes a port number from 0 to
        // 65535.
        out.push_back(std::string(rule.key) + " is " + v->dump() +
                      (from != origin_.end() ? " (" + from->second + ")" : std::string()) + ": it takes " + rule.takes);
    }
    return out;
}

void SettingsLayers::set(const std::string& path, Json value, const std::string& origin) {
    Json* cur = &root;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Missing or non-object steps are replaced by empty objects, so the write always lands,
        // dropping whatever non-object stood there.
        if (!cur->is_object()) *cur = Json::object();
        if (dot == std::string::npos) {
            (*cur)[part] = std::move(value);
            break;
        }
        cur = &(*cur)[part];
        start = dot + 1;
    }
    // An empty origin removes the entry, leaving originOf to fall back to a parent.
    if (origin.empty()) origin_.erase(path);
    else origin_[path] = origin;
}

// Where a key's value came from: its own entry, or that of the object it came in whole with (the first
// file's sections come whole).
std::string SettingsLayers::originOf(std::string path) const {
    // Example: "service.port" with no entry of its own falls back to "service", then gives "" if
    // neither has one.
    for (;;) {
        if (auto it = origin_.find(path); it != origin_.end()) return it->second;
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos) return {};
        path.resize(dot);
    }
}

void SettingsLayers::followPort() {
    const Json* port = valueForKeyPath(root, "service.port");
    const Json* shippedPort = valueForKeyPath(shippedRoot_, "service.port");
    const std::string portFrom = originOf("service.port");
    // Nothing happens unless both ports are integers, the current one came from somewhere other
    // than the shipped file, and it differs from the shipped one.
    if (!port || !shippedPort || !port->is_number_integer() || !shippedPort->is_number_integer() ||
        portFrom.empty() || portFrom == shipped_ || *port == *shippedPort)
        return;
    const std::string oldPort = ":" + std::to_string(shippedPort->get<long long>());
    const std::string newPort = ":" + std::to_string(port->get<long long>());
    for (const char* key : {"service.url", "service.web_host", "service.test_base_url"}) {
        const std::string keyFrom = originOf(key);
        const Json* shipped = valueForKeyPath(shippedRoot_, key);
        // Rewritten keys get the origin "<shipped path>, on the service.port of <the port's
        // origin>".
        const std::string follows = shipped_ + ", on the service.port of ";
        // Only addresses still from the shipped file, or earlier rewritten here, follow the port;
        // one set by another file or a variable stays as given.
        if (!shipped || !shipped->is_string() || (keyFrom != shipped_ && keyFrom.rfind(follows, 0) != 0)) continue;
        // Only an address whose own port is the shipped one: it names this service.
        std::string address = shipped->get<std::string>();
        const size_t scheme = address.find("://");
        if (scheme == std::string::npos) continue;
        // The authority ends at the first '/' after "://", or at the end.
        const size_t hostEnd = std::min(address.find('/', scheme + 3), address.size());
        const size_t at = hostEnd >= oldPort.size() ? hostEnd - oldPort.size() : std::string::npos;
        if (at == std::string::npos || at <= scheme + 3 || address.compare(at, oldPort.size(), oldPort) != 0) continue;
        address.replace(at, oldPort.size(), newPort);
        set(key, address, follows + portFrom);
    }
}

void SettingsLayers::clear() {
    // All four members reset together, so the next file laid becomes the new baseline.
    root = Json::object();
    origin_.clear();
    shipped_.clear();
    shippedRoot_ = Json::object();
}

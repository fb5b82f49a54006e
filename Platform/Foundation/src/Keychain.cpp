#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"

#include <cstdio>
#include <ctime>

namespace {
std::mutex keychainMutex;

// The items on file; a damaged file is moved aside (and logged) so that it is never silently overwritten.
Json loadItems(const std::string& path) {
    auto text = readFile(path);
    if (!text) return Json::object();
    auto parsed = parseJSON(*text);
    if (parsed && parsed->is_object()) return *parsed;
    std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::rename(path.c_str(), aside.c_str());
    NSLog("keychain: damaged file " + path + " moved aside to " + aside);
    return Json::object();
}

bool storeItems(const std::string& path, const Json& items) {
    if (writeFileAtomically(path, items.dump(-1, ' ', false, Json::error_handler_t::replace), 0600)) return true;
    NSLog("keychain: cannot write " + path);
    return false;
}
}  // namespace

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain();
    return *keychain;
}

std::optional<std::string> Keychain::stringForItem(const std::string& identifier) const {
    std::lock_guard<std::mutex> lock(keychainMutex);
    Json items = loadItems(Sandbox::keychainFile());
    const Json* v = valueForKey(items, identifier);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool Keychain::setStringForItem(const std::string& identifier, const std::string& value) {
    std::lock_guard<std::mutex> lock(keychainMutex);
    const std::string path = Sandbox::keychainFile();
    Json items = loadItems(path);
    items[identifier] = value;
    return storeItems(path, items);
}

bool Keychain::removeItem(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(keychainMutex);
    const std::string path = Sandbox::keychainFile();
    Json items = loadItems(path);
    if (items.erase(identifier) == 0) return true;
    return storeItems(path, items);
}

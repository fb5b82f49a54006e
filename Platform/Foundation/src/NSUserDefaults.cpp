#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace {
// A file that cannot be read back is kept for inspection and the app starts with empty defaults.
void setAside(const std::string& path, const std::string& why) {
    std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    if (std::rename(path.c_str(), aside.c_str()) == 0) NSLog("user defaults: " + why + ", moved aside to " + aside);
    else NSLog("user defaults: " + why + ", and it could not be moved aside");
}

std::once_flag atExitOnce;
}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    static NSUserDefaults* defaults = new NSUserDefaults();
    return *defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
    NSUserDefaults& d = standardUserDefaults();
    std::lock_guard<std::mutex> lock(d.mutex_);
    d.loaded_ = false;
    d.dirty_ = false;
    d.values_ = Json::object();
    d.path_.clear();
}

// The platform saves changed defaults by itself; here a normal exit writes what synchronize() did not.
// A sandbox that has been removed meanwhile (a finished test) is not brought back.
void NSUserDefaults::saveAtExit() {
    NSUserDefaults& d = standardUserDefaults();
    std::lock_guard<std::mutex> lock(d.mutex_);
    if (!d.loaded_ || !d.dirty_) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(d.path_).parent_path(), ec)) return;
    if (writeFileAtomically(d.path_, d.values_.dump(2, ' ', false, Json::error_handler_t::replace), 0600)) d.dirty_ = false;
}

void NSUserDefaults::loadLocked() {
    if (loaded_) return;
    loaded_ = true;
    dirty_ = false;
    values_ = Json::object();
    std::string id = NSBundle::mainBundle().bundleIdentifier();
    if (id.empty()) id = "plumet";
    path_ = Sandbox::preferences() + "/" + id + ".json";
    auto text = readFile(path_);
    if (!text) return;
    auto parsed = parseJSON(*text);
    if (!parsed) return setAside(path_, "damaged file " + path_);
    if (!parsed->is_object()) return setAside(path_, "file " + path_ + " does not hold a dictionary");
    values_ = std::move(*parsed);
}

std::optional<Json> NSUserDefaults::objectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return describe(*v);
    return std::nullopt;
}

std::optional<Json> NSUserDefaults::arrayForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (v && v->is_array()) return v;
    return std::nullopt;
}

std::optional<Json> NSUserDefaults::dictionaryForKey(const std::string& key) {
    auto v = objectForKey(key);
    if (v && v->is_object()) return v;
    return std::nullopt;
}

bool NSUserDefaults::boolForKey(const std::string& key) { return boolValue(objectForKey(key)); }
int64_t NSUserDefaults::integerForKey(const std::string& key) { return longLongValue(objectForKey(key)); }
double NSUserDefaults::doubleForKey(const std::string& key) { return doubleValue(objectForKey(key)); }

void NSUserDefaults::setObject(const Json& value, const std::string& key) {
    if (value.is_null()) return removeObjectForKey(key);
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    values_[key] = value;
    dirty_ = true;
    std::call_once(atExitOnce, [] { std::atexit(&NSUserDefaults::saveAtExit); });
}

void NSUserDefaults::setBool(bool value, const std::string& key) { setObject(Json(value), key); }
void NSUserDefaults::setInteger(int64_t value, const std::string& key) { setObject(Json(value), key); }
void NSUserDefaults::setDouble(double value, const std::string& key) { setObject(Json(value), key); }

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    if (values_.erase(key) > 0) {
        dirty_ = true;
        std::call_once(atExitOnce, [] { std::atexit(&NSUserDefaults::saveAtExit); });
    }
}

bool NSUserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    if (!dirty_) return true;
    if (!writeFileAtomically(path_, values_.dump(2, ' ', false, Json::error_handler_t::replace), 0600)) {
        NSLog("user defaults: cannot write " + path_);
        return false;
    }
    dirty_ = false;
    return true;
}

Json NSUserDefaults::dictionaryRepresentation() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return values_;
}

std::string NSUserDefaults::filePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return path_;
}

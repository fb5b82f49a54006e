#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// A file that cannot be read back is kept for inspection and the app starts with empty defaults.
void setAside(const std::string& path, const std::string& why) {
    std::string aside = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    if (std::rename(path.c_str(), aside.c_str()) == 0) NSLog("user defaults: " + why + ", moved aside to " + aside);
    else NSLog("user defaults: " + why + ", and it could not be moved aside");
}

std::string encoded(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::once_flag registerOnce;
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
    d.pending_ = false;
    d.entries_.clear();
    d.path_.clear();
}

// The platform saves changed defaults by itself; here a normal exit writes what synchronize() did not.
// A sandbox that has been removed meanwhile (a finished test) is not brought back.
void NSUserDefaults::saveAtExit() {
    NSUserDefaults& d = standardUserDefaults();
    std::lock_guard<std::mutex> lock(d.mutex_);
    if (d.loaded_ && d.dirty_) d.writeLocked(true);
}

// Several changes made in one turn of the main run loop are written once, when the turn ends.
void NSUserDefaults::flushAtTurnEnd() {
    if (!pending_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
    if (loaded_ && dirty_) writeLocked(true);
}

void NSUserDefaults::changedLocked() {
    dirty_ = true;
    pending_ = true;
    std::call_once(registerOnce, [] {
        std::atexit(&NSUserDefaults::saveAtExit);
        NSRunLoop::mainRunLoop().addTurnEndObserver([] { standardUserDefaults().flushAtTurnEnd(); });
    });
}

bool NSUserDefaults::writeLocked(bool intoExistingFolder) {
    std::error_code ec;
    if (intoExistingFolder && !fs::is_directory(fs::path(path_).parent_path(), ec)) return false;
    size_t size = 2;
    for (auto& [key, entry] : entries_) {
        if (entry.value) {
            entry.text = encoded(*entry.value);
            entry.value.reset();
        }
        size += key.size() + entry.text.size() + 4;
    }
    std::string file;
    file.reserve(size + size / 16);
    file += '{';
    for (const auto& [key, entry] : entries_) {
        if (file.size() > 1) file += ',';
        file += encoded(Json(key));
        file += ':';
        file += entry.text;
    }
    file += '}';
    // One atomic replacement with one fsync: a reader or a crash sees the old file or the new one.
    if (!writeFileAtomically(path_, file, 0600, false)) {
        NSLog("user defaults: cannot write " + path_);
        return false;
    }
    dirty_ = false;
    pending_ = false;
    return true;
}

void NSUserDefaults::loadLocked() {
    if (loaded_) return;
    loaded_ = true;
    dirty_ = false;
    entries_.clear();
    std::string id = NSBundle::mainBundle().bundleIdentifier();
    if (id.empty()) id = "plumet";
    path_ = Sandbox::preferences() + "/" + id + ".json";
    auto text = readFile(path_);
    if (!text) return;
    auto parsed = parseJSON(*text);
    if (!parsed) return setAside(path_, "damaged file " + path_);
    if (!parsed->is_object()) return setAside(path_, "file " + path_ + " does not hold a dictionary");
    for (auto& [key, value] : parsed->items()) entries_[key].value = std::move(value);
}

std::optional<Json> NSUserDefaults::objectForKey(const std::string& key) {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadLocked();
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        if (it->second.value) return it->second.value;
        text = it->second.text;
    }
    return parseJSON(text);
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
    std::string text = encoded(value);
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    Entry& entry = entries_[key];
    entry.text.swap(text);
    entry.value.reset();
    changedLocked();
}

void NSUserDefaults::setBool(bool value, const std::string& key) { setObject(Json(value), key); }
void NSUserDefaults::setInteger(int64_t value, const std::string& key) { setObject(Json(value), key); }
void NSUserDefaults::setDouble(double value, const std::string& key) { setObject(Json(value), key); }

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    if (entries_.erase(key) > 0) changedLocked();
}

bool NSUserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return !dirty_ || writeLocked(false);
}

Json NSUserDefaults::dictionaryRepresentation() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    Json all = Json::object();
    for (const auto& [key, entry] : entries_) all[key] = entry.value ? *entry.value : parseJSON(entry.text).value_or(Json());
    return all;
}

std::string NSUserDefaults::filePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return path_;
}

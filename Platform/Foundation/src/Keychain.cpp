#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <tuple>

namespace {
std::mutex keychainMutex;

// Some file systems keep file times in steps of up to two seconds: a file changed again within
// that span of a reading may carry the same times as before.
constexpr time_t kTimeGrainSeconds = 2;

// What tells one state of the file from another without reading it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileStamp of(const std::string& path) {
        FileStamp f;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return f;
        f.exists = true;
        f.device = st.st_dev;
        f.inode = st.st_ino;
        f.size = st.st_size;
        f.modified = st.st_mtim;
        f.changed = st.st_ctim;
        return f;
    }
    auto key() const {
        return std::tie(exists, device, inode, size, modified.tv_sec, modified.tv_nsec, changed.tv_sec, changed.tv_nsec);
    }
    bool operator==(const FileStamp& o) const { return key() == o.key(); }
    // True when a later change is sure to alter the stamp: the file has been still for longer than
    // the file system's time grain.
    bool settled() const {
        if (!exists) return true;  // creating the file changes `exists`
        const time_t now = std::time(nullptr);
        return modified.tv_sec + kTimeGrainSeconds < now && changed.tv_sec + kTimeGrainSeconds < now;
    }
};

// The items as last read, and the file as it was just before.
struct Cache {
    std::string path;
    FileStamp stamp;
    Json items = Json::object();
    bool trusted = false;
};
Cache& cache = *new Cache();  // never destroyed, like the keychain: other threads may read at exit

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

// The items on file, read again only when the file may have changed since they were last read
// (a write here or by another writer, another home, a file moved aside).
const Json& currentItems(const std::string& path) {
    const FileStamp now = FileStamp::of(path);
    if (cache.trusted && cache.path == path && cache.stamp == now) return cache.items;
    // Stamped before reading: a change made during the read shows as a new stamp next time.
    cache.items = loadItems(path);
    cache.path = path;
    cache.stamp = now;
    cache.trusted = now.settled();
    return cache.items;
}

// A file just written carries times within the grain, so the next reading takes it from disk.
bool storeCurrentItems(const std::string& path, const Json& items) {
    cache.trusted = false;
    return storeItems(path, items);
}
}  // namespace

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain();
    return *keychain;
}

std::optional<std::string> Keychain::stringForItem(const std::string& identifier) const {
    std::lock_guard<std::mutex> lock(keychainMutex);
    const Json& items = currentItems(Sandbox::keychainFile());
    const Json* v = valueForKey(items, identifier);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool Keychain::setStringForItem(const std::string& identifier, const std::string& value) {
    std::lock_guard<std::mutex> lock(keychainMutex);
    const std::string path = Sandbox::keychainFile();
    Json items = currentItems(path);
    items[identifier] = value;
    return storeCurrentItems(path, items);
}

bool Keychain::removeItem(const std::string& identifier) {
    std::lock_guard<std::mutex> lock(keychainMutex);
    const std::string path = Sandbox::keychainFile();
    Json items = currentItems(path);
    if (items.erase(identifier) == 0) return true;
    return storeCurrentItems(path, items);
}

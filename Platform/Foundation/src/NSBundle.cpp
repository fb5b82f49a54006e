/*
 * Holds layered settings behind a recursive mutex, and reads the shipped defaults as soon as the
 * shared instance is built. NSBundle answers questions about the app's identity from these
 * settings and finds resource files in the source tree and in added folders. Sandbox chooses the
 * per-user home once and creates its folders. The file helpers at the end write through a
 * temporary file and a rename, and read whole files.
 */
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

Settings::Settings() { loadDefaults(); }

Settings& Settings::shared() {
    // The instance is allocated and never deleted, so it stays valid for code that still runs
    // during static destruction.
    static Settings* settings = new Settings();
    return *settings;
}

std::string Settings::sourceDir() {
#ifdef PLUMET_SOURCE_DIR
    return PLUMET_SOURCE_DIR;
#else
    return ".";
#endif
}

std::string Settings::defaultsFile() {
    // A PLUMET_CONFIG that is set but empty counts as unset.
    if (const char* env = std::getenv("PLUMET_CONFIG"); env && *env) return env;
    return sourceDir() + "/config/settings.json";
}

// Unlike loadDefaults, nothing is cleared: the file is laid over the current layers. The
// environment and the port-following are then reapplied, so environment values still win over the
// new file.
bool Settings::load(const std::string& path, std::string* why) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::string reason;
    if (!layers_.layFile(path, &reason)) {
        if (why) *why = reason;
        else NSLog("settings: " + path + ": " + reason);
        return false;
    }
    layers_.applyEnvironment();
    layers_.followPort();
    return true;
}

void Settings::loadDefaults() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Everything is cleared first, so a reload starts from nothing.
    layers_.clear();
    defaultsProblem_.clear();
    std::string reason;
    if (!layers_.layFile(defaultsFile(), &reason)) {
        // The clear is repeated after a failed read, so a partly laid shipped file leaves no
        // values behind; the reason is kept and is reported by problems().
        layers_.clear();
        defaultsProblem_ = "the shipped settings " + defaultsFile() + ": " + reason;
    }
    // The environment is applied even when the shipped file failed, so environment values still
    // take effect.
    layers_.applyEnvironment();
    layers_.followPort();
}

std::vector<std::string> Settings::problems() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    if (!defaultsProblem_.empty()) out.push_back(defaultsProblem_);
    for (auto& p : layers_.problems()) out.push_back(std::move(p));
    return out;
}

const Json* Settings::value(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return valueForKeyPath(layers_.root, path);
}

std::string Settings::string(const std::string& path, const std::string& fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Json* v = valueForKeyPath(layers_.root, path);
    // Null, arrays and objects give the fallback; other scalars are converted to text by describe.
    if (!v || v->is_null() || v->is_array() || v->is_object()) return fallback;
    return describe(*v);
}

int64_t Settings::integer(const std::string& path, int64_t fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Json* v = valueForKeyPath(layers_.root, path);
    // Only numbers, strings and booleans are converted by longLongValue; any other type gives the
    // fallback.
    if (!v || !(v->is_number() || v->is_string() || v->is_boolean())) return fallback;
    return longLongValue(v);
}

bool Settings::boolean(const std::string& path, bool fallback) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const Json* v = valueForKeyPath(layers_.root, path);
    if (!v || !(v->is_number() || v->is_string() || v->is_boolean())) return fallback;
    return boolValue(v);
}

void Settings::set(const std::string& path, Json value) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An empty origin is passed to the layers.
    layers_.set(path, std::move(value), "");
}

// ---- NSBundle

NSBundle& NSBundle::mainBundle() {
    static NSBundle* bundle = new NSBundle();
    return *bundle;
}

std::string NSBundle::bundleIdentifier() const { return Settings::shared().string("app.bundle_identifier"); }
std::string NSBundle::shortVersionString() const { return Settings::shared().string("app.short_version"); }

Json NSBundle::infoDictionary() const {
    const Settings& s = Settings::shared();
    return Json{{"CFBundleIdentifier", s.string("app.bundle_identifier")},
                {"CFBundleShortVersionString", s.string("app.short_version")},
                {"CFBundleDisplayName", s.string("app.display_name")}};
}

std::vector<std::string> NSBundle::resourceDirs() const {
    // The source tree's Resources folder always comes first, followed by the added folders in the
    // order they were added.
    std::vector<std::string> dirs{Settings::sourceDir() + "/Resources"};
    std::lock_guard<std::mutex> lock(mutex_);
    dirs.insert(dirs.end(), extraDirs_.begin(), extraDirs_.end());
    return dirs;
}

void NSBundle::addResourceDir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding a folder that is already listed does nothing.
    if (std::find(extraDirs_.begin(), extraDirs_.end(), dir) == extraDirs_.end()) extraDirs_.push_back(dir);
}

namespace {

// The files of a resource folder and its subfolders by file name, the first met in the scan winning.
// A bundle's resources do not change while the app runs, so each folder is read once: a picture looked
// up under several names (tall screen, double scale) no longer walks the folders for every miss.
const std::unordered_map<std::string, std::string>& filesUnder(const std::string& dir) {
    static std::mutex mutex;
    static std::map<std::string, std::unordered_map<std::string, std::string>> byDir;
    std::lock_guard<std::mutex> lock(mutex);
    // The first call for a folder creates its entry. Later calls return that entry even when it
    // was left empty because the folder did not exist then, so a folder created later is never
    // scanned.
    auto [entry, fresh] = byDir.try_emplace(dir);
    if (!fresh) return entry->second;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return entry->second;
    // An error ends the scan but keeps the files already found.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // try_emplace keeps the first path found for a file name, so a later duplicate name in a
        // subfolder is ignored.
        if (it->is_regular_file(ec)) entry->second.try_emplace(it->path().filename().string(), it->path().string());
    }
    return entry->second;
}

}  // namespace

std::string NSBundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty()) return "";
    // For example, name "img/logo" and type "png" become "img/logo.png".
    const std::string file = type.empty() ? name : name + "." + type;
    std::error_code ec;
    auto dirs = resourceDirs();
    // The first pass looks for the exact relative path in each folder, in order. Only when that
    // fails does the second pass look for the bare name ("logo.png") anywhere beneath each folder.
    for (const auto& dir : dirs) {
        fs::path direct = fs::path(dir) / file;
        if (fs::is_regular_file(direct, ec)) return direct.string();
    }
    const std::string base = fs::path(file).filename().string();
    for (const auto& dir : dirs) {
        const auto& files = filesUnder(dir);
        if (auto it = files.find(base); it != files.end()) return it->second;
    }
    return "";
}

// ---- Sandbox

namespace {
std::mutex homeMutex;
std::string homeDir;

void makeFolders(const std::string& home) {
    std::error_code ec;
    for (const char* sub : {"Documents", "Library/Preferences", "Library/Caches"}) {
        fs::create_directories(fs::path(home) / sub, ec);
        // A folder that cannot be created is logged, and the home is set anyway.
        if (ec) NSLog("sandbox: cannot create " + (fs::path(home) / sub).string() + ": " + ec.message());
    }
}
}  // namespace

void Sandbox::setHome(const std::string& dir) {
    // The folders are made before the switch, so readers of the new home already find them.
    makeFolders(dir);
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(homeMutex);
        // Only a change from one home to a different one counts as a move; setting the first home
        // resets nothing.
        moved = !homeDir.empty() && homeDir != dir;
        homeDir = dir;
    }
    // The user defaults were read from the old home: the next use reads the new one's.
    if (moved) NSUserDefaults::resetStandardUserDefaults();
}

namespace {

// A folder of this user's alone (mkdtemp makes it 0700 under a name no one can take first) in the
// temporary directory ($TMPDIR, else /tmp); "" when it cannot be made.
std::string privateFolder(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    // For example "/tmp/plumet-home-XXXXXX"; mkdtemp replaces the X's in place, which is why a
    // writable NUL-terminated buffer is needed.
    std::string pattern = (tmp / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        NSLog(std::string("sandbox: mkdtemp failed: ") + std::strerror(errno));
        return "";
    }
    return buf.data();
}

}  // namespace

std::string Sandbox::home() {
    {
        std::lock_guard<std::mutex> lock(homeMutex);
        // Once a home is chosen it is returned as is; the environment is never read again.
        if (!homeDir.empty()) return homeDir;
    }
    std::string dir;
    bool made = false;
    // The order is PLUMET_HOME, then HOME/.plumet, then a private folder made for this run.
    if (const char* env = std::getenv("PLUMET_HOME"); env && *env) {
        dir = env;
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = std::string(h) + "/.plumet";
    } else {
        // No fixed folder under /tmp: another user could make or link it first.
        dir = privateFolder("plumet-home");
        if (dir.empty()) {
            constexpr const char* kNoHome = "sandbox: neither HOME nor PLUMET_HOME is set, and no private home can be made: set one of them";
            // A worker's job fails with it and is reported; ending the process there would cut the
            // main thread short in whatever it was doing.
            if (!NSRunLoop::mainRunLoop().isMainThread()) throw std::runtime_error(kNoHome);
            NSLog(kNoHome);
            // The run cannot continue without a home, so on the main thread the process ends.
            std::exit(EXIT_FAILURE);
        }
        made = true;
        NSLog("sandbox: neither HOME nor PLUMET_HOME is set: this run's home is " + dir + ", made for it alone");
    }
    {
        std::lock_guard<std::mutex> lock(homeMutex);
        if (!homeDir.empty()) {  // another thread chose first
            std::error_code ec;
            // The folder this thread just made is still empty, so fs::remove can delete it; the
            // other thread's choice is returned.
            if (made) fs::remove(dir, ec);
            return homeDir;
        }
        homeDir = dir;
    }
    // Not through setHome: the user defaults may be asking for their file while holding their lock.
    makeFolders(dir);
    return dir;
}

std::string Sandbox::documents() { return home() + "/Documents"; }
std::string Sandbox::preferences() { return home() + "/Library/Preferences"; }
std::string Sandbox::caches() { return home() + "/Library/Caches"; }
std::string Sandbox::keychainFile() { return home() + "/Library/Keychains/keychain.json"; }

// The home is set through setHome, so user defaults read from a previous home are reset.
std::string Sandbox::makeTemporaryHome(const std::string& prefix) {
    std::string dir = privateFolder(prefix);
    if (dir.empty()) return "";
    setHome(dir);
    return dir;
}

// ---- files

bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode, bool syncFolderOnReplace,
                         bool createFolders) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (createFolders) fs::create_directories(dir, ec);
    // Whether the target already exists decides below whether the folder has to be synced.
    const bool replacing = fs::exists(target, ec);
    // The temporary file sits in the target's own folder, under a dot-prefixed name, so the rename
    // stays within one file system.
    std::string pattern = (dir / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) return false;
    // The mode is set on the descriptor before any bytes are written.
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        // write may write fewer bytes than asked, or be interrupted by a signal; the loop carries
        // on in either case until every byte is written.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the target name never points at unwritten bytes.
    ok = ok && ::fsync(fd) == 0;
    // The close always happens, and a failed close also counts as a failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(buf.data(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(buf.data());
        return false;
    }
    // A new file always has its folder synced, since its directory entry is new; a replacement is
    // synced only when the caller asks for it.
    if (replacing && !syncFolderOnReplace) return true;
    // The rename itself is made durable by syncing the folder.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code ec;
    // A directory can be opened as a stream, so it is ruled out separately.
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // bad() reports a read error that happened while the stream was being copied.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

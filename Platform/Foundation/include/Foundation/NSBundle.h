#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"
#include "Foundation/SettingsFile.h"

// The settings file (config/settings.json, overridden by --config and PLUMET_* environment)
// and the app's sandbox folder (--home).
class Settings {
public:
    // Loaded on first use: the shipped defaults, then PLUMET_<SECTION>_<KEY> environment values.
    static Settings& shared();
    // Loads a settings file; its values replace earlier ones key by key (environment values still win).
    // False when the file cannot be read or is not a JSON object; `why` then says which, and why (the
    // caller reports it; without `why` it is logged).
    bool load(const std::string& path, std::string* why = nullptr);
    // Back to the shipped file (PLUMET_CONFIG names another one) plus the environment.
    void loadDefaults();
    // What is wrong with the settings now, one line each naming the key (or the shipped file that
    // could not be read); empty when all is well. A program refuses to start on any.
    std::vector<std::string> problems() const;
    const Json& all() const { return layers_.root; }
    // "service.url" style paths.
    std::string string(const std::string& path, const std::string& fallback = "") const;
    int64_t integer(const std::string& path, int64_t fallback = 0) const;
    bool boolean(const std::string& path, bool fallback = false) const;
    const Json* value(const std::string& path) const;
    void set(const std::string& path, Json value);   // tests and command lines
    static std::string sourceDir();            // the project folder this build came from
    static std::string defaultsFile();
private:
    Settings();
    mutable std::recursive_mutex mutex_;
    SettingsLayers layers_;
    std::string defaultsProblem_;
};

class NSBundle {
public:
    static NSBundle& mainBundle();
    std::string bundleIdentifier() const;                 // kCFBundleIdentifierKey
    std::string shortVersionString() const;               // CFBundleShortVersionString
    Json infoDictionary() const;
    // Resource lookup: the project's Resources folder, then the added folders, in order.
    std::vector<std::string> resourceDirs() const;
    void addResourceDir(const std::string& dir);
    // `name` may carry its extension already (then `type` is empty). Subfolders are searched too.
    std::string pathForResource(const std::string& name, const std::string& type) const;  // "" when none
private:
    mutable std::mutex mutex_;
    std::vector<std::string> extraDirs_;
};

// The sandbox: Documents, Library/Preferences, Library/Caches under one home folder.
class Sandbox {
public:
    static void setHome(const std::string& dir);   // creates the folders
    // Without setHome: $PLUMET_HOME, else ~/.plumet, else a folder made for this run alone in the
    // temporary directory ($TMPDIR, else /tmp), said in the log; a run that cannot make it ends
    // (asked off the main thread, it throws std::runtime_error instead, for the caller to report).
    static std::string home();
    static std::string documents();
    static std::string preferences();
    static std::string caches();
    // Outside the user-defaults folder, as the platform keeps its keychain apart from the app's data.
    static std::string keychainFile();
    // A fresh temporary home (tests): created, made the home, and returned.
    static std::string makeTemporaryHome(const std::string& prefix = "plumet");
};

// Atomic file write (temporary file in the same folder, fsync, rename) with the given mode.
// Missing parent folders are created unless `createFolders` is false (then the write fails).
// False on any failure; the old file is then left as it was.
// The folder is synced after the rename too, unless `syncFolderOnReplace` is false and the name
// already existed: then the one fsync of the data is all (a crash leaves the old file or the new).
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644,
                         bool syncFolderOnReplace = true, bool createFolders = true);
std::optional<std::string> readFile(const std::string& path);

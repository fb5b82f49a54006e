#pragma once
#include <string>
#include <vector>
#include "Foundation/NSValues.h"

// The settings file (config/settings.json, overridden by --config and PLUMET_* environment)
// and the app's sandbox folder (--home).
class Settings {
public:
    static Settings& shared();
    // Loads a settings file; later values replace earlier ones key by key.
    void load(const std::string& path);
    void loadDefaults();                       // the shipped config/settings.json
    const Json& all() const { return root_; }
    // "service.url" style paths.
    std::string string(const std::string& path, const std::string& fallback = "") const;
    int64_t integer(const std::string& path, int64_t fallback = 0) const;
    bool boolean(const std::string& path, bool fallback = false) const;
    const Json* value(const std::string& path) const;
    void set(const std::string& path, Json value);   // tests and command lines
    static std::string sourceDir();            // the project folder this build came from
private:
    Json root_ = Json::object();
};

class NSBundle {
public:
    static NSBundle& mainBundle();
    std::string bundleIdentifier() const;                 // kCFBundleIdentifierKey
    std::string shortVersionString() const;               // CFBundleShortVersionString
    Json infoDictionary() const;
    // Resource lookup: the folders searched for pictures and other files, in order.
    std::vector<std::string> resourceDirs() const;
    void addResourceDir(const std::string& dir);
    std::string pathForResource(const std::string& name, const std::string& type) const;  // "" when none
private:
    std::vector<std::string> extraDirs_;
};

// The sandbox: Documents, Library/Preferences, Library/Caches under one home folder.
class Sandbox {
public:
    static void setHome(const std::string& dir);   // creates the folders
    static std::string home();
    static std::string documents();
    static std::string preferences();
    static std::string caches();
    static std::string keychainFile();
    // A fresh temporary home (tests).
    static std::string makeTemporaryHome(const std::string& prefix = "plumet");
};

// Atomic file write (temporary file, fsync, rename) with the given mode.
bool writeFileAtomically(const std::string& path, const std::string& bytes, unsigned mode = 0644);
std::optional<std::string> readFile(const std::string& path);

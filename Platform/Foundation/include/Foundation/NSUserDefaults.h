#pragma once
#include <mutex>
#include <optional>
#include <string>
#include "Foundation/NSValues.h"

// The app's user defaults: one JSON object kept in Library/Preferences/<bundle id>.json of the sandbox.
// Loaded on first use, written atomically by synchronize() (and at a normal exit when changed).
// Values are JSON; nullopt is nil.
class NSUserDefaults {
public:
    static NSUserDefaults& standardUserDefaults();
    // Forgets what is in memory (unsynchronised changes included, as when the process is killed):
    // the next use loads again from the current sandbox. Tests use it to simulate a restart.
    static void resetStandardUserDefaults();

    std::optional<Json> objectForKey(const std::string& key);
    // Texts as they are, numbers as their text; anything else nil.
    std::optional<std::string> stringForKey(const std::string& key);
    std::optional<Json> arrayForKey(const std::string& key);
    std::optional<Json> dictionaryForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    int64_t integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);

    // A null value removes the key, as setObject:nil does.
    void setObject(const Json& value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes the file when something changed; false when the write failed.
    bool synchronize();
    Json dictionaryRepresentation();
    std::string filePath();

private:
    NSUserDefaults() = default;
    static void saveAtExit();
    void loadLocked();
    std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::string path_;
    Json values_ = Json::object();
};

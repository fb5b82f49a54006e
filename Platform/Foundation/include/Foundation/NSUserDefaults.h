#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include "Foundation/NSValues.h"

// The app's user defaults: one JSON object kept in Library/Preferences/<bundle id>.json of the sandbox.
// Loaded on first use. Changes are written at the end of the main run loop's turn that made them,
// by synchronize() at once, and at a normal exit: each write one atomic replacement of the file.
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

    // Writes the file when something changed; false when the write failed. When it returns true
    // every change made so far is in the file.
    bool synchronize();
    Json dictionaryRepresentation();
    std::string filePath();

private:
    NSUserDefaults() = default;
    static void saveAtExit();
    void loadLocked();
    void changedLocked();
    // `intoExistingFolder`: a sandbox removed meanwhile is not brought back (automatic writes).
    bool writeLocked(bool intoExistingFolder);
    void flushAtTurnEnd();
    // A value is kept as its text in the file: setting one encodes it once, without a copy of the
    // value, and a write only joins the texts. Values read from the file stay decoded until written.
    struct Entry {
        std::string text;
        std::optional<Json> value;  // set while `text` is not yet made
    };
    std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::atomic<bool> pending_{false};
    std::string path_;
    std::map<std::string, Entry> entries_;
};

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"

// The app's user defaults: one JSON object kept in Library/Preferences/<bundle id>.json of the sandbox.
// Loaded on first use. The changes of a main run loop turn are taken as one snapshot when the turn
// ends and written by a thread of their own, in order, so the main thread never waits for the disk
// there; synchronize() writes at once and returns when that is on disk, and a normal exit writes
// what is left. Each write is one atomic replacement of the file. Values are JSON; nullopt is nil.
class NSUserDefaults {
public:
    static NSUserDefaults& standardUserDefaults();
    // Forgets what is in memory (unsynchronised changes included, as when the process is killed):
    // the next use loads again from the current sandbox. Tests use it to simulate a restart.
    // Writes already handed to the writer are finished first.
    static void resetStandardUserDefaults();

    std::optional<Json> objectForKey(const std::string& key);
    // Texts as they are, numbers as their text; anything else nil.
    std::optional<std::string> stringForKey(const std::string& key);
    std::optional<Json> arrayForKey(const std::string& key);
    std::optional<Json> dictionaryForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    int64_t integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);

    // A null value removes the key, as setObject:nil does. The value is encoded by the writer, so
    // one given as a temporary is moved there, not copied.
    void setObject(const Json& value, const std::string& key);
    void setObject(Json&& value, const std::string& key);
    // A value shared with its maker, who never changes it: kept without a copy.
    void setSharedObject(std::shared_ptr<const Json> value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setInteger(int64_t value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes the changes not yet handed to the writer and waits until the file holds every change
    // made so far; false when that write failed.
    bool synchronize();
    // Waits until the writes handed to the writer so far (at the end of finished turns) are done,
    // without writing later changes; false when the last of them failed.
    bool waitForPendingWrites();
    Json dictionaryRepresentation();
    std::string filePath();
    // Starting the writer's thread fails from now on, as when the system has no thread to give (tests).
    static void failWriterStarts(bool fail);

private:
    NSUserDefaults() = default;
    // A value is kept encoded once it has been written: a write joins texts and encodes only the
    // values set since. Both are shared with the writer's snapshots, never changed in place.
    struct Entry {
        std::shared_ptr<const std::string> text;
        std::shared_ptr<const Json> value;  // set while `text` is not yet made
    };
    struct Snapshot {
        uint64_t number = 0;
        std::string path;
        bool intoExistingFolder = true;
        std::vector<std::pair<std::string, Entry>> entries;
    };

    static void saveAtExit();
    void loadLocked();
    void store(std::shared_ptr<const Json> value, const std::string& key);
    void changedLocked();
    void flushAtTurnEnd();
    // Takes the current entries as the next write; returns its number. `mutex_` held.
    uint64_t queueSnapshotLocked(bool intoExistingFolder);
    bool waitForWrite(uint64_t number);
    void waitUntilIdle();
    void writerLoop();
    static bool write(Snapshot& snapshot, std::vector<std::pair<std::string, Entry>>* encodedNow);
    void afterWrite(const Snapshot& snapshot, bool ok, std::vector<std::pair<std::string, Entry>>& encodedNow);
    void afterWriteLocked(const Snapshot& snapshot, bool ok, std::vector<std::pair<std::string, Entry>>& encodedNow);
    void retryWrite(const std::string& path);
    static void afterForkInChild();

    std::mutex mutex_;
    bool loaded_ = false;
    bool dirty_ = false;
    std::atomic<bool> pending_{false};
    std::string path_;
    std::map<std::string, Entry> entries_;

    // The writer. A snapshot not yet started is replaced by a newer one: the newer holds it all.
    std::mutex writerMutex_;
    std::condition_variable writerWake_;
    std::condition_variable written_;
    bool writerRunning_ = false;
    bool writing_ = false;
    std::optional<Snapshot> next_;
    uint64_t queuedNumber_ = 0;
    uint64_t writtenNumber_ = 0;
    bool lastWriteOk_ = true;
};

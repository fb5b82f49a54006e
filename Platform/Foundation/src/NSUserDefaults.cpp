#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>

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

// A write that failed is tried again after a while, and less often while it keeps failing.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLastRetry{60};

std::atomic<bool> writerStartsFail{false};

// The defaults the fork handlers lock, set before they are registered.
NSUserDefaults* forkedDefaults = nullptr;
}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
    static NSUserDefaults* defaults = [] {
        auto* made = new NSUserDefaults();
        forkedDefaults = made;
        // A fork happens between defaults calls on any thread: both locks are taken, data first as
        // everywhere else, so the child starts with neither held by a thread it does not have.
        pthread_atfork(
            [] {
                forkedDefaults->mutex_.lock();
                forkedDefaults->writerMutex_.lock();
            },
            [] {
                forkedDefaults->writerMutex_.unlock();
                forkedDefaults->mutex_.unlock();
            },
            &NSUserDefaults::afterForkInChild);
        return made;
    }();
    return *defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
    NSUserDefaults& d = standardUserDefaults();
    // A write handed over before the restart belongs to the old run; it is not left to land later.
    d.waitUntilIdle();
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
    d.waitUntilIdle();
    std::lock_guard<std::mutex> lock(d.mutex_);
    if (!d.loaded_ || !d.dirty_) return;
    Snapshot last;
    last.path = d.path_;
    last.entries.assign(d.entries_.begin(), d.entries_.end());
    d.write(last, nullptr);
}

// The changes of one turn of the main run loop become one write, handed to the writer.
void NSUserDefaults::flushAtTurnEnd() {
    if (!pending_.load()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
    if (loaded_ && dirty_) queueSnapshotLocked(true);
}

void NSUserDefaults::changedLocked() {
    dirty_ = true;
    pending_ = true;
    std::call_once(registerOnce, [] {
        std::atexit(&NSUserDefaults::saveAtExit);
        NSRunLoop::mainRunLoop().addTurnEndObserver([] { standardUserDefaults().flushAtTurnEnd(); });
    });
}

// Both locks are held here, taken before the fork. The writer does not live on in the child; the
// child starts its own when it writes.
void NSUserDefaults::afterForkInChild() {
    NSUserDefaults& d = *forkedDefaults;
    // What the parent handed to its writer and had not seen written is in the child's entries but
    // not on its disk as far as the child knows: the child's next write holds it again.
    if (d.writing_ || d.next_ || d.writtenNumber_ < d.queuedNumber_) d.dirty_ = true;
    d.writerRunning_ = false;
    d.writing_ = false;
    d.next_.reset();
    d.writtenNumber_ = d.queuedNumber_;
    // The copies still count the parent's writer among their waiters; the child starts afresh.
    new (&d.writerWake_) std::condition_variable();
    new (&d.written_) std::condition_variable();
    d.writerMutex_.unlock();
    d.mutex_.unlock();
}

uint64_t NSUserDefaults::queueSnapshotLocked(bool intoExistingFolder) {
    Snapshot snapshot;
    snapshot.path = path_;
    snapshot.intoExistingFolder = intoExistingFolder;
    snapshot.entries.reserve(entries_.size());
    for (const auto& item : entries_) snapshot.entries.push_back(item);
    dirty_ = false;
    pending_ = false;
    std::unique_lock<std::mutex> lock(writerMutex_);
    snapshot.number = ++queuedNumber_;
    const uint64_t number = snapshot.number;
    // A snapshot still waiting is dropped for this one, which holds all it held; the write may make
    // the folder if either of them may.
    if (next_) snapshot.intoExistingFolder = snapshot.intoExistingFolder && next_->intoExistingFolder;
    next_ = std::move(snapshot);
    if (!writerRunning_) {
        try {
            if (writerStartsFail) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            std::thread([this] { writerLoop(); }).detach();
            writerRunning_ = true;
        } catch (const std::system_error&) {
            // No thread to write it: written here and now, so nobody waits for a writer that is not
            // there. The next write tries to start one again.
            Snapshot now = std::move(*next_);
            next_.reset();
            writing_ = true;
            lock.unlock();
            std::vector<std::pair<std::string, Entry>> encodedNow;
            const bool ok = write(now, &encodedNow);
            afterWriteLocked(now, ok, encodedNow);
            lock.lock();
            writing_ = false;
            writtenNumber_ = std::max(writtenNumber_, now.number);
            lastWriteOk_ = ok;
            written_.notify_all();
            return number;
        }
    }
    writerWake_.notify_one();
    return number;
}

void NSUserDefaults::writerLoop() {
    std::unique_lock<std::mutex> lock(writerMutex_);
    std::optional<std::string> failed;  // the file of a write to try again
    auto retryAfter = kFirstRetry;
    for (;;) {
        if (failed && !writerWake_.wait_for(lock, retryAfter, [this] { return next_.has_value(); })) {
            // No later change came to write it: the defaults as they are now are written again.
            retryAfter = std::min(retryAfter * 2, kLastRetry);
            const std::string path = *failed;
            failed.reset();
            lock.unlock();
            retryWrite(path);
            lock.lock();
            continue;
        }
        writerWake_.wait(lock, [this] { return next_.has_value(); });
        Snapshot snapshot = std::move(*next_);
        next_.reset();
        writing_ = true;
        lock.unlock();
        std::vector<std::pair<std::string, Entry>> encodedNow;
        const bool ok = write(snapshot, &encodedNow);
        afterWrite(snapshot, ok, encodedNow);
        // A folder that is gone (the sandbox removed) is not brought back by trying again.
        std::error_code ec;
        if (ok) {
            failed.reset();
            retryAfter = kFirstRetry;
        } else if (fs::is_directory(fs::path(snapshot.path).parent_path(), ec)) {
            failed = snapshot.path;
        }
        encodedNow.clear();
        snapshot.entries.clear();  // the last reference to replaced values goes here, off the main thread
        lock.lock();
        writing_ = false;
        writtenNumber_ = snapshot.number;
        lastWriteOk_ = ok;
        written_.notify_all();
    }
}

// On the writer's thread, after a failed write and no change since: the same file, if the defaults
// still have changes for it. A retry never makes the folder: the sandbox may have gone meanwhile.
void NSUserDefaults::retryWrite(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loaded_ && dirty_ && path_ == path) queueSnapshotLocked(true);
}

bool NSUserDefaults::waitForWrite(uint64_t number) {
    std::unique_lock<std::mutex> lock(writerMutex_);
    written_.wait(lock, [&] { return writtenNumber_ >= number; });
    return lastWriteOk_;
}

void NSUserDefaults::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(writerMutex_);
    written_.wait(lock, [this] { return !next_ && !writing_; });
}

bool NSUserDefaults::waitForPendingWrites() {
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(writerMutex_);
        number = queuedNumber_;
    }
    return waitForWrite(number);
}

// On the writer's thread, or at exit with the writer idle. Values set since the last write are
// encoded here and their texts returned in `encodedNow`.
bool NSUserDefaults::write(Snapshot& snapshot, std::vector<std::pair<std::string, Entry>>* encodedNow) {
    // A sandbox removed meanwhile (a finished test) is not brought back, even while this writes.
    std::error_code ec;
    if (snapshot.intoExistingFolder && !fs::is_directory(fs::path(snapshot.path).parent_path(), ec)) return false;
    size_t size = 2;
    for (auto& [key, entry] : snapshot.entries) {
        if (!entry.text) {
            entry.text = std::make_shared<const std::string>(encoded(*entry.value));
            if (encodedNow) encodedNow->emplace_back(key, entry);
        }
        size += key.size() + entry.text->size() + 4;
    }
    std::string file;
    file.reserve(size + size / 16);
    file += '{';
    for (const auto& [key, entry] : snapshot.entries) {
        if (file.size() > 1) file += ',';
        file += encoded(Json(key));
        file += ':';
        file += *entry.text;
    }
    file += '}';
    // One atomic replacement with one fsync: a reader or a crash sees the old file or the new one.
    if (writeFileAtomically(snapshot.path, file, 0600, false, !snapshot.intoExistingFolder)) return true;
    // A folder gone during the write is the same quiet case as one gone before it.
    if (snapshot.intoExistingFolder && !fs::is_directory(fs::path(snapshot.path).parent_path(), ec)) return false;
    NSLog("user defaults: cannot write " + snapshot.path);
    return false;
}

// The values just encoded keep their text instead of the decoded value, unless changed meanwhile;
// a failed write leaves the changes to be written again.
void NSUserDefaults::afterWrite(const Snapshot& snapshot, bool ok, std::vector<std::pair<std::string, Entry>>& encodedNow) {
    std::lock_guard<std::mutex> lock(mutex_);
    afterWriteLocked(snapshot, ok, encodedNow);
}

void NSUserDefaults::afterWriteLocked(const Snapshot& snapshot, bool ok, std::vector<std::pair<std::string, Entry>>& encodedNow) {
    if (!loaded_ || path_ != snapshot.path) return;
    if (!ok) dirty_ = true;
    for (auto& [key, written] : encodedNow) {
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.value != written.value) continue;
        it->second.text = std::move(written.text);
        it->second.value.reset();
    }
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
    for (auto& [key, value] : parsed->items()) entries_[key].value = std::make_shared<const Json>(std::move(value));
}

std::optional<Json> NSUserDefaults::objectForKey(const std::string& key) {
    Entry entry;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadLocked();
        auto it = entries_.find(key);
        if (it == entries_.end()) return std::nullopt;
        entry = it->second;
    }
    if (entry.value) return *entry.value;
    return parseJSON(*entry.text);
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
    store(std::make_shared<const Json>(value), key);
}

void NSUserDefaults::setObject(Json&& value, const std::string& key) {
    if (value.is_null()) return removeObjectForKey(key);
    store(std::make_shared<const Json>(std::move(value)), key);
}

void NSUserDefaults::setSharedObject(std::shared_ptr<const Json> value, const std::string& key) {
    if (!value || value->is_null()) return removeObjectForKey(key);
    store(std::move(value), key);
}

void NSUserDefaults::store(std::shared_ptr<const Json> value, const std::string& key) {
    Entry replaced;  // let go outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    Entry& entry = entries_[key];
    replaced = std::move(entry);
    entry.text.reset();
    entry.value = std::move(value);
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
    // The writes of finished turns first: one that failed leaves its changes to this write.
    waitForPendingWrites();
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loadLocked();
        if (!dirty_) return true;
        number = queueSnapshotLocked(false);
    }
    return waitForWrite(number);
}

Json NSUserDefaults::dictionaryRepresentation() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    Json all = Json::object();
    for (const auto& [key, entry] : entries_) all[key] = entry.value ? *entry.value : parseJSON(*entry.text).value_or(Json());
    return all;
}

void NSUserDefaults::failWriterStarts(bool fail) { writerStartsFail = fail; }

std::string NSUserDefaults::filePath() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
    return path_;
}

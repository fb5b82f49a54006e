#include <Foundation/Keychain.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSUserDefaults.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include "../../Support/DebugLog.h"
#include "../../Support/SandboxLogTest.h"
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <mutex>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocatorForkUnsafe = true;
#else
constexpr bool kAllocatorForkUnsafe = false;
#endif

namespace {


class SandboxTest : public SandboxLogTest {
protected:
    SandboxTest() : SandboxLogTest("plumet-foundation") {}
    static std::vector<fs::path> filesIn(const std::string& dir) {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        return out;
    }
};

TEST_F(SandboxTest, HomeHasTheSandboxFolders) {
    EXPECT_TRUE(fs::is_directory(Sandbox::documents()));
    EXPECT_TRUE(fs::is_directory(Sandbox::preferences()));
    EXPECT_TRUE(fs::is_directory(Sandbox::caches()));
    EXPECT_EQ(Sandbox::documents(), home + "/Documents");
    EXPECT_EQ(Sandbox::preferences(), home + "/Library/Preferences");
}

TEST_F(SandboxTest, UserDefaultsSurviveARestartOnlyOnceSynchronised) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("13800138000", "userName");
    d.setInteger(42, "count");
    d.setDouble(2.5, "ratio");
    d.setBool(true, "IsLogin");
    d.setObject(Json::array({"a", 1}), "list");
    d.setObject(Json{{"k", "v"}}, "dict");
    d.setObject("gone", "removed");
    d.removeObjectForKey("removed");
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(d.filePath(), Sandbox::preferences() + "/" + NSBundle::mainBundle().bundleIdentifier() + ".json");
    d.setObject("not synchronised", "late");

    NSUserDefaults::resetStandardUserDefaults();  // the process ends and starts again
    auto& again = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(again.stringForKey("userName"), "13800138000");
    EXPECT_EQ(again.integerForKey("count"), 42);
    EXPECT_EQ(again.stringForKey("count"), "42");
    EXPECT_DOUBLE_EQ(again.doubleForKey("ratio"), 2.5);
    EXPECT_TRUE(again.boolForKey("IsLogin"));
    EXPECT_EQ(again.arrayForKey("list"), Json::array({"a", 1}));
    EXPECT_EQ(again.dictionaryForKey("dict"), (Json{{"k", "v"}}));
    EXPECT_FALSE(again.dictionaryForKey("list"));
    EXPECT_FALSE(again.arrayForKey("userName"));
    EXPECT_FALSE(again.objectForKey("removed"));
    EXPECT_FALSE(again.objectForKey("late"));
    EXPECT_FALSE(again.stringForKey("dict"));
    EXPECT_FALSE(again.boolForKey("missing"));
    EXPECT_EQ(again.integerForKey("missing"), 0);
}

TEST_F(SandboxTest, UnsynchronisedChangesAreSavedAtANormalExit) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NSUserDefaults::standardUserDefaults().setObject("kept", "atExit");
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("atExit"), "kept");
}

// The file as another reader sees it.
Json defaultsFileContent(const std::string& path) {
    auto text = readFile(path);
    auto parsed = text ? parseJSON(*text) : std::nullopt;
    return parsed ? *parsed : Json();
}

// Counts the replacements of one file in a folder as they happen (renames onto its name).
class ReplacementCounter {
public:
    ReplacementCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
        fd_ = inotify_init1(IN_NONBLOCK);
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~ReplacementCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return fd_ >= 0; }
    // Replacements since the last call.
    int taken() {
        int count = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return count;
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if (e->len > 0 && name_ == e->name) ++count;
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

private:
    int fd_ = -1;
    std::string name_;
};

TEST_F(SandboxTest, ChangesOfOneTurnAreWrittenOnceAsOneReplacement) {
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string path = d.filePath();
    d.setObject("first", "a");
    ASSERT_TRUE(d.synchronize());
    ReplacementCounter replacements(Sandbox::preferences(), fs::path(path).filename().string());
    ASSERT_TRUE(replacements.ready());

    auto& loop = NSRunLoop::mainRunLoop();
    const Json list = Json::array({{{"id", "1"}, {"title", "围巾 \"新\"\n"}}, {{"id", "2"}}});
    loop.post([&] {
        d.setObject(list, "recommend_datas");
        d.setObject("1", "refresh_recommend");
        d.removeObjectForKey("a");
    });
    ASSERT_TRUE(loop.runOnce());
    // The turn's end hands the write to the writer; once it reports it done, it is on disk.
    ASSERT_TRUE(d.waitForPendingWrites());
    EXPECT_EQ(replacements.taken(), 1);
    const Json expected = {{"recommend_datas", list}, {"refresh_recommend", "1"}};
    EXPECT_EQ(defaultsFileContent(path), expected);

    // A turn without changes and a synchronize with nothing new write nothing.
    loop.post([] {});
    ASSERT_TRUE(loop.runOnce());
    EXPECT_TRUE(d.waitForPendingWrites());
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(replacements.taken(), 0);

    // Only the changed value is new; the others are written as before, and the file is no
    // larger than the values' own compact text.
    d.setObject("0", "refresh_recommend");
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(replacements.taken(), 1);
    const Json now = {{"recommend_datas", list}, {"refresh_recommend", "0"}};
    EXPECT_EQ(defaultsFileContent(path), now);
    EXPECT_LE(readFile(path).value_or("").size(), compactJSONText(now).size());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(filesIn(Sandbox::preferences()).size(), 1u) << "no temporary file is left";
}

TEST_F(SandboxTest, ACrashLosesOnlyWhatWasNeitherSynchronisedNorWrittenAtATurnsEnd) {
    const std::string path = NSUserDefaults::standardUserDefaults().filePath();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& d = NSUserDefaults::standardUserDefaults();
        d.setObject("kept", "synchronised");
        if (!d.synchronize()) _exit(2);
        NSRunLoop::mainRunLoop().post([] { NSUserDefaults::standardUserDefaults().setObject("kept", "inATurn"); });
        NSRunLoop::mainRunLoop().runOnce();
        // A finished turn's write is on disk once the writer reports it done.
        if (!d.waitForPendingWrites()) _exit(4);
        d.setObject("lost", "unsynchronised");
        ::kill(::getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_EQ(defaultsFileContent(path), (Json{{"synchronised", "kept"}, {"inATurn", "kept"}}));
    NSUserDefaults::resetStandardUserDefaults();
    auto& again = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(again.stringForKey("synchronised"), "kept");
    EXPECT_EQ(again.stringForKey("inATurn"), "kept");
    EXPECT_FALSE(again.objectForKey("unsynchronised"));
    EXPECT_EQ(filesIn(Sandbox::preferences()).size(), 1u);
}

// Turns that each change two values together, written while the process is killed: the file is
// one whole turn (never a mix of two), no older than the last turn reported written.
TEST_F(SandboxTest, AKillDuringTurnWritesLeavesOneWholeTurnNoOlderThanTheLastReported) {
    const std::string path = NSUserDefaults::standardUserDefaults().filePath();
    constexpr int kReported = 40, kTurns = 120;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& d = NSUserDefaults::standardUserDefaults();
        auto& loop = NSRunLoop::mainRunLoop();
        for (int turn = 1; turn <= kTurns; ++turn) {
            loop.post([turn] {
                auto& defaults = NSUserDefaults::standardUserDefaults();
                defaults.setInteger(turn, "turn");
                defaults.setObject(Json::array({turn, std::string(2000, 'x')}), "list");
            });
            loop.runOnce();
            if (turn == kReported && !d.waitForPendingWrites()) _exit(4);
        }
        ::kill(::getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const Json file = defaultsFileContent(path);
    ASSERT_TRUE(file.is_object()) << readFile(path).value_or("(no file)");
    const int64_t turn = longLongValue(valueForKey(file, "turn"));
    EXPECT_GE(turn, kReported);
    EXPECT_LE(turn, kTurns);
    EXPECT_EQ(file.value("list", Json()), Json::array({turn, std::string(2000, 'x')}));
}

// A failed write is reported by the synchronize that waited for it, and its changes stay to be
// written by the next one.
TEST_F(SandboxTest, AFailedWriteIsReportedAndItsChangesAreWrittenNextTime) {
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string path = d.filePath();
    fs::remove_all(Sandbox::preferences());
    ASSERT_TRUE(writeFileAtomically(Sandbox::preferences(), "a file where the folder goes"));
    d.setObject("first try", "k");
    EXPECT_FALSE(d.synchronize());
    EXPECT_TRUE(logMentions("cannot write"));

    fs::remove(Sandbox::preferences());
    fs::create_directories(Sandbox::preferences());
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(defaultsFileContent(path), (Json{{"k", "first try"}}));
}

// Waits, with a generous bound, until `done` holds.
bool eventually(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// The exit code of a forked child, or -1 when it did not end within a generous bound (it is then
// killed): a child stuck on a lock its parent's threads held never ends by itself.
int childExitCode(pid_t child) {
    int status = 0;
    bool ended = false;
    if (!eventually([&] { return ended = ended || waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(180))) {
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A text of the defaults file as another reader sees it ("" when it has none).
std::string textInFile(const std::string& path, const std::string& key) {
    const Json file = defaultsFileContent(path);
    return file.is_object() && file.contains(key) && file[key].is_string() ? file[key].get<std::string>() : "";
}

// A failed write is tried again by itself, without a further change or synchronize.
TEST_F(SandboxTest, AFailedWriteIsTriedAgainWithoutAFurtherChange) {
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string path = d.filePath();
    // A folder where the file goes: the replacement fails while the Preferences folder is there.
    fs::create_directories(path + "/in-the-way");
    d.setObject("kept", "k");
    EXPECT_FALSE(d.synchronize());
    fs::remove_all(path);
    EXPECT_TRUE(eventually([&] { return defaultsFileContent(path) == Json{{"k", "kept"}}; }))
        << readFile(path).value_or("(no file)");
}

// A fork while the writer holds the defaults' lock (it takes it right after the file is replaced, to
// keep the texts it made): the child still reads, changes and writes its defaults.
TEST_F(SandboxTest, DefaultsSurviveAForkWhileTheWriterHoldsTheirLock) {
    // gcc 12's AddressSanitizer takes no lock of its allocator around a fork: a child forked while
    // another thread allocates can hang in its first allocation, which says nothing of the defaults.
    // scripts/test runs it in the release tree.
    if (kAllocatorForkUnsafe) GTEST_SKIP() << "the sanitizer's allocator is not safe across a fork; run in the release tree";
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string path = d.filePath();
    // Many values set at once: the writer keeps the lock long enough for the fork to land in it.
    for (int i = 0; i < 20000; ++i) d.setInteger(i, "key" + std::to_string(i));
    std::atomic<bool> written{false};
    std::thread writing([&] { written = d.synchronize(); });
    // Polled without a pause: the fork is to come while the writer still holds the lock.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < bound) {
    }
    ASSERT_TRUE(fs::exists(path));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& c = NSUserDefaults::standardUserDefaults();
        if (c.integerForKey("key19999") != 19999) _exit(2);
        c.setObject("child", "fromChild");
        if (!c.synchronize()) _exit(3);
        if (textInFile(path, "fromChild") != "child") _exit(4);
        _exit(0);
    }
    writing.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(childExitCode(child), 0);
    // The parent goes on as before.
    d.setObject("parent", "fromParent");
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(textInFile(path, "fromParent"), "parent");
    EXPECT_EQ(d.integerForKey("key123"), 123);
}

// A change the parent had handed to its writer, but not yet seen written, when it forked: the child's
// synchronize writes it rather than count it as written.
TEST_F(SandboxTest, AForkedChildWritesWhatItsParentHadOnlyHandedOver) {
    // gcc 12's AddressSanitizer takes no lock of its allocator around a fork: a child forked while
    // another thread allocates can hang in its first allocation, which says nothing of the defaults.
    // scripts/test runs it in the release tree.
    if (kAllocatorForkUnsafe) GTEST_SKIP() << "the sanitizer's allocator is not safe across a fork; run in the release tree";
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string path = d.filePath();
    constexpr int kChildSawItWritten = 10;
    int code = kChildSawItWritten;
    // A long write under way and a change handed over behind it. Should the parent's writer have
    // written that change too before the child looks, the child cannot tell, and it is tried again.
    for (int attempt = 0; attempt < 10 && code == kChildSawItWritten; ++attempt) {
        const std::string handedOver = "handed over " + std::to_string(attempt);
        d.setObject(std::string(size_t{4} << 20, static_cast<char>('a' + attempt)), "large");
        std::thread writing([&] { d.synchronize(); });
        NSRunLoop::mainRunLoop().post([handedOver] { NSUserDefaults::standardUserDefaults().setObject(handedOver, "queued"); });
        NSRunLoop::mainRunLoop().runOnce();
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (textInFile(path, "queued") == handedOver) _exit(kChildSawItWritten);
            auto& c = NSUserDefaults::standardUserDefaults();
            if (!c.synchronize()) _exit(2);
            if (textInFile(path, "queued") != handedOver) _exit(3);
            _exit(0);
        }
        writing.join();
        code = childExitCode(child);
        EXPECT_TRUE(d.waitForPendingWrites());
    }
    EXPECT_EQ(code, 0);
}

// No thread for the writer: each write is made at once by the thread that hands it over, a failed one
// is reported, and no wait is for a writer that is not there. In a process of its own, where no
// writer has started yet; a wait for ever ends it by the alarm, and the test fails.
TEST_F(SandboxTest, WithoutAWriterThreadEachWriteIsMadeAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(120);
            const int code = [] {
                NSUserDefaults::failWriterStarts(true);
                auto& d = NSUserDefaults::standardUserDefaults();
                auto& loop = NSRunLoop::mainRunLoop();
                const std::string path = d.filePath();
                auto threads = [] {
                    return std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator());
                };
                const auto threadsBefore = threads();
                d.setObject("synchronised", "k");
                if (!d.synchronize() || textInFile(path, "k") != "synchronised") return 2;
                // A turn's change is on disk as soon as the turn has ended.
                loop.post([] { NSUserDefaults::standardUserDefaults().setObject("in a turn", "k"); });
                loop.runOnce();
                if (textInFile(path, "k") != "in a turn") return 3;
                if (!d.waitForPendingWrites()) return 4;
                // A folder where the file goes: the write fails, is reported, and the next one writes it.
                fs::remove(path);
                fs::create_directories(path + "/in-the-way");
                d.setObject("after a failure", "k");
                if (d.synchronize()) return 5;
                fs::remove_all(path);
                if (!d.synchronize() || textInFile(path, "k") != "after a failure") return 6;
                NSUserDefaults::resetStandardUserDefaults();
                if (NSUserDefaults::standardUserDefaults().stringForKey("k") != "after a failure") return 7;
                return threads() == threadsBefore ? 0 : 8;
            }();
            std::error_code ec;
            fs::remove_all(home, ec);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SandboxTest, SettingNullRemovesAKey) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("x", "k");
    d.setObject(nullptr, "k");
    EXPECT_FALSE(d.objectForKey("k"));
}

TEST_F(SandboxTest, TextBooleansReadAsThePlatformReadsThem) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("1", "a");
    d.setObject("0", "b");
    d.setObject("YES", "c");
    EXPECT_TRUE(d.boolForKey("a"));
    EXPECT_FALSE(d.boolForKey("b"));
    EXPECT_TRUE(d.boolForKey("c"));
}

TEST_F(SandboxTest, DamagedDefaultsFileIsMovedAsideAndLogged) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& damaged : {std::string("{\"userName\": \"13"), std::string("[1, 2]"), deep}) {
        SCOPED_TRACE(damaged.substr(0, 20));
        SCOPED_TRACE(damaged);
        NSUserDefaults::resetStandardUserDefaults();
        const std::string path = NSUserDefaults::standardUserDefaults().filePath();
        NSUserDefaults::resetStandardUserDefaults();
        for (const auto& f : filesIn(Sandbox::preferences())) fs::remove(f);
        ASSERT_TRUE(writeFileAtomically(path, damaged));

        auto& d = NSUserDefaults::standardUserDefaults();
        EXPECT_FALSE(d.objectForKey("userName"));
        EXPECT_TRUE(logMentions("moved aside"));
        auto files = filesIn(Sandbox::preferences());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string().rfind(fs::path(path).filename().string() + ".damaged-", 0), 0u);
        EXPECT_EQ(readFile(files[0].string()), damaged);

        d.setObject("fresh", "userName");
        ASSERT_TRUE(d.synchronize());
        NSUserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("userName"), "fresh");
    }
}

// A new home is a new app's sandbox: its defaults are read from it, and writes land in it.
TEST_F(SandboxTest, DefaultsFollowANewSandbox) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("first", "k");
    ASSERT_TRUE(d.synchronize());
    const std::string other = Sandbox::makeTemporaryHome("plumet-foundation");
    EXPECT_FALSE(d.objectForKey("k"));
    EXPECT_EQ(d.filePath().rfind(other, 0), 0u);
    d.setObject("second", "k");
    ASSERT_TRUE(d.synchronize());

    Sandbox::setHome(home);
    EXPECT_EQ(d.stringForKey("k"), "first");
    Sandbox::setHome(other);
    EXPECT_EQ(d.stringForKey("k"), "second");
    fs::remove_all(other);
    Sandbox::setHome(home);
}

TEST_F(SandboxTest, KeychainKeepsItemsInAPrivateFileApartFromDefaults) {
    auto& k = Keychain::shared();
    EXPECT_FALSE(k.stringForItem("PASSWORD"));
    ASSERT_TRUE(k.setStringForItem("PASSWORD", "s3cret"));
    ASSERT_TRUE(k.setStringForItem("other", "x"));
    EXPECT_EQ(k.stringForItem("PASSWORD"), "s3cret");

    struct stat st {};
    ASSERT_EQ(::stat(Sandbox::keychainFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Sandbox::keychainFile().rfind(Sandbox::preferences(), 0), 0u);

    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("PASSWORD"));

    ASSERT_TRUE(k.removeItem("PASSWORD"));
    EXPECT_FALSE(k.stringForItem("PASSWORD"));
    EXPECT_EQ(k.stringForItem("other"), "x");
}

TEST_F(SandboxTest, KeychainWriteFailureIsReportedAndKeepsTheOldItems) {
    ASSERT_TRUE(Keychain::shared().setStringForItem("a", "1"));
    const fs::path file = Sandbox::keychainFile();
    const fs::path folder = file.parent_path();
    // A plain file where the folder should be: no write can succeed, even as root.
    fs::remove_all(folder);
    ASSERT_TRUE(writeFileAtomically(folder.string(), "not a folder"));
    EXPECT_FALSE(Keychain::shared().setStringForItem("a", "2"));
    EXPECT_TRUE(logMentions("keychain: cannot write"));
    fs::remove(folder);
    ASSERT_TRUE(Keychain::shared().setStringForItem("a", "3"));
    EXPECT_EQ(Keychain::shared().stringForItem("a"), "3");
}

TEST_F(SandboxTest, AtomicWriteReplacesWholeFilesWithTheModeAndLeavesNoLeftovers) {
    const std::string path = Sandbox::caches() + "/f.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old", 0600));
    ASSERT_TRUE(writeFileAtomically(path, "new content", 0640));
    EXPECT_EQ(readFile(path), "new content");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(filesIn(Sandbox::caches()).size(), 1u);

    EXPECT_FALSE(writeFileAtomically(path + "/below-a-file", "x"));
    EXPECT_EQ(readFile(path), "new content");
    EXPECT_EQ(filesIn(Sandbox::caches()).size(), 1u);
    EXPECT_FALSE(readFile(Sandbox::caches() + "/missing"));
    EXPECT_FALSE(readFile(Sandbox::caches()));
}

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* v : {"PLUMET_SERVICE_URL", "PLUMET_SERVICE_PORT", "PLUMET_WECHAT_PAY_PARTNER_ID", "PLUMET_DEVICE_CAMERA",
                              "PLUMET_SERVICE_API_KEY", "PLUMET_DEVICE_LANGUAGES"})
            unsetenv(v);
        Settings::shared().loadDefaults();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::string dir;
};

TEST_F(SettingsTest, DefaultsComeFromTheProjectSettingsFile) {
    Settings::shared().loadDefaults();
    auto text = readFile(Settings::sourceDir() + "/config/settings.json");
    ASSERT_TRUE(text);
    Json file = Json::parse(*text);
    EXPECT_EQ(Settings::shared().string("service.url"), file["service"]["url"]);
    EXPECT_EQ(Settings::shared().integer("service.port"), file["service"]["port"].get<int64_t>());
    EXPECT_EQ(NSBundle::mainBundle().bundleIdentifier(), file["app"]["bundle_identifier"]);
    EXPECT_EQ(NSBundle::mainBundle().shortVersionString(), file["app"]["short_version"]);
    EXPECT_EQ(NSBundle::mainBundle().infoDictionary()["CFBundleIdentifier"], file["app"]["bundle_identifier"]);
    EXPECT_EQ(Settings::shared().string("service.nothing", "fallback"), "fallback");
    EXPECT_EQ(Settings::shared().integer("nothing.at.all", -1), -1);
}

TEST_F(SettingsTest, ConfigFilesOverrideKeyByKeyAndTheEnvironmentWins) {
    dir = fs::temp_directory_path() / ("plumet-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string overrideFile = dir + "/local.json";
    ASSERT_TRUE(writeFileAtomically(overrideFile, R"({"service": {"url": "http://127.0.0.1:9/x", "extra": 5}})"));
    setenv("PLUMET_SERVICE_PORT", "9191", 1);
    setenv("PLUMET_WECHAT_PAY_PARTNER_ID", "p-1", 1);
    setenv("PLUMET_DEVICE_CAMERA", "false", 1);
    Settings::shared().loadDefaults();
    const std::string apiKey = Settings::shared().string("service.api_key");
    ASSERT_FALSE(apiKey.empty());

    ASSERT_TRUE(Settings::shared().load(overrideFile));
    EXPECT_EQ(Settings::shared().string("service.url"), "http://127.0.0.1:9/x");
    EXPECT_EQ(Settings::shared().integer("service.extra"), 5);
    EXPECT_EQ(Settings::shared().string("service.api_key"), apiKey);
    EXPECT_EQ(Settings::shared().value("service.port")->get<int64_t>(), 9191);
    EXPECT_EQ(Settings::shared().string("wechat_pay.partner_id"), "p-1");
    EXPECT_FALSE(Settings::shared().boolean("device.camera", true));

    setenv("PLUMET_SERVICE_URL", "http://127.0.0.1:7/env", 1);
    ASSERT_TRUE(Settings::shared().load(overrideFile));
    EXPECT_EQ(Settings::shared().string("service.url"), "http://127.0.0.1:7/env");

    ASSERT_TRUE(writeFileAtomically(dir + "/bad.json", "[1]"));
    EXPECT_FALSE(Settings::shared().load(dir + "/bad.json"));
    EXPECT_FALSE(Settings::shared().load(dir + "/missing.json"));
    EXPECT_EQ(Settings::shared().string("service.api_key"), apiKey);
}

// A variable set but empty, as `PLUMET_SERVICE_PORT= scripts/run` leaves it, is no number, list or
// object: those settings keep the files' values (and the port its addresses). A text's empty value is
// still a value, and a switch's is still off.
TEST_F(SettingsTest, AnEmptyVariableLeavesANumberOrListAsTheFilesSayButEmptiesAText) {
    Settings::shared().loadDefaults();
    const int64_t port = Settings::shared().integer("service.port");
    const std::string url = Settings::shared().string("service.url");
    const Json languages = *Settings::shared().value("device.languages");
    ASSERT_TRUE(languages.is_array());
    ASSERT_FALSE(Settings::shared().string("service.api_key").empty());
    for (const char* v : {"PLUMET_SERVICE_PORT", "PLUMET_DEVICE_LANGUAGES", "PLUMET_SERVICE_API_KEY", "PLUMET_DEVICE_CAMERA"})
        setenv(v, "", 1);
    Settings::shared().loadDefaults();
    EXPECT_TRUE(Settings::shared().problems().empty()) << Settings::shared().problems().front();
    EXPECT_EQ(Settings::shared().integer("service.port"), port);
    EXPECT_EQ(Settings::shared().string("service.url"), url);
    EXPECT_EQ(*Settings::shared().value("device.languages"), languages);
    EXPECT_EQ(Settings::shared().string("service.api_key", "unset"), "");
    EXPECT_FALSE(Settings::shared().boolean("device.camera", true));
}

TEST_F(SettingsTest, ResourcesAreFoundInAddedFoldersAndTheirSubfolders) {
    dir = fs::temp_directory_path() / ("plumet-resources-" + std::to_string(::getpid()));
    fs::create_directories(dir + "/568");
    ASSERT_TRUE(writeFileAtomically(dir + "/568/pic_only_here@2x.png", "png"));
    NSBundle::mainBundle().addResourceDir(dir);
    EXPECT_EQ(NSBundle::mainBundle().pathForResource("pic_only_here@2x", "png"), dir + "/568/pic_only_here@2x.png");
    EXPECT_EQ(NSBundle::mainBundle().pathForResource("pic_only_here@2x.png", ""), dir + "/568/pic_only_here@2x.png");
    EXPECT_EQ(NSBundle::mainBundle().pathForResource("no_such_picture", "png"), "");
    EXPECT_EQ(NSBundle::mainBundle().resourceDirs().front(), Settings::sourceDir() + "/Resources");
}

TEST(Log, SecretsAndPersonalDataAreMaskedAtAnyDepth) {
    Json record = {
        {"PASSWORD", "p1"}, {"REGPASSWORD", "p2"}, {"strPassword", "p3"}, {"password", "p4"},
        {"access_token", "t1"}, {"received_token", "t2"}, {"w_atoken", "t3"}, {"w_sign", "s1"},
        {"sign_secret", "s2"}, {"bank_card", "6222020000000000"}, {"bankaccount", "6222"},
        {"cardholder", "张三"}, {"customerName", "李四"}, {"phoneNumber", "13800138000"},
        {"customer", {{"mobile", "13900139000"}, {"deliveryAddress", "某路1号"}, {"consignee", "王五"}}},
        {"rows", Json::array({{{"telphone", "010-1"}, {"productName", "茶"}}})},
        {"data", R"({"oldPassword":"p5","storeName":"小店"})"},
        {"RndCode", "p6"}, {"verifyCode", "c1"}, {"SignCode", "c2"}, {"email", "a@b.cn"},
        {"storeName", "小店"}, {"code", "0"}, {"productId", 7}};
    Json masked = redacted(record);
    const std::string text = masked.dump();
    for (const char* secret : {"p1", "p2", "p3", "p4", "t1", "t2", "t3", "s1", "s2", "6222", "张三", "李四",
                               "13800138000", "13900139000", "某路", "王五", "010-1", "p5", "p6", "c1", "c2", "a@b.cn"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(masked["storeName"], "小店");
    EXPECT_EQ(masked["code"], "0");
    EXPECT_EQ(masked["productId"], 7);
    EXPECT_EQ(masked["rows"][0]["productName"], "茶");
    EXPECT_EQ(masked["PASSWORD"], "***");
    EXPECT_EQ(masked["customer"]["mobile"], "***");
    EXPECT_EQ(parseJSON(masked["data"].get<std::string>()).value()["storeName"], "小店");
}

TEST(Log, LogValueWritesTheMaskedDescriptionAtDebugLevelOnly) {
    static std::vector<std::string> lines;
    lines.clear();
    setLogSink([](const std::string& l) { lines.push_back(l); });
    EXPECT_EQ(Settings::shared().string("log.level"), "info") << "the shipped level";
    NSLogValue("jsonDict is %@", Json{{"access_token", "abc123"}, {"code", "0"}});
    NSLog("plain line");
    {
        DebugLogScope debug;
        NSLogValue("jsonDict is %@", Json{{"access_token", "abc123"}, {"code", "0"}});
    }
    NSLogValue("jsonDict is %@", Json{{"code", "1"}});
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "plain line");
    EXPECT_EQ(lines[1], "jsonDict is {\n    access_token = \"***\";\n    code = 0;\n}");
}

// An answer nested far deeper than any reader accepts is refused at the door, and whatever is
// logged or described of nested values costs no more than its text.
TEST(Log, DeeplyNestedValuesAreRefusedAndLoggedInBoundedTime) {
    static std::vector<std::string> lines;
    lines.clear();
    setLogSink([](const std::string& l) { lines.push_back(l); });
    std::string error;
    const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(parseJSON(deep, &error));
    EXPECT_NE(error.find("512"), std::string::npos) << error;

    Json nested = "leaf";
    for (size_t i = 1; i < kMaxJSONDepth; ++i) nested = Json::array({nested});
    DebugLogScope debug;
    NSLogValue("jsonDict is %@", Json{{"data", nested}});
    setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("leaf"), std::string::npos);
    // Indentation grows with the level, nothing more: well under 4 * 512 * 512 * 2 characters.
    EXPECT_LT(lines[0].size(), 2u * 1024 * 1024);
}

}  // namespace

namespace {

// This test run again in a fresh process (the home is chosen once per process) with neither HOME nor
// PLUMET_HOME, `childFlag` set and the given TMPDIR; spawned, not forked, for the sanitizers'
// allocator. Its exit code; what it wrote goes to `output`.
int runThisTestWithoutHome(const char* childFlag, const std::string& tmpdir, const std::string& output) {
    std::vector<std::string> env = {std::string(childFlag) + "=1", "TMPDIR=" + tmpdir};
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("HOME=", 0) != 0 && var.rfind("PLUMET_HOME=", 0) != 0 && var.rfind("TMPDIR=", 0) != 0) env.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = "/proc/self/exe", filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t to;
    posix_spawn_file_actions_init(&to);
    posix_spawn_file_actions_addopen(&to, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&to, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &to, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&to);
    EXPECT_EQ(spawned, 0);
    return spawned == 0 ? childExitCode(child) : -1;
}

// With neither HOME nor PLUMET_HOME, the home is no fixed folder under /tmp that another user could
// make or link first, but one made for the run alone in its temporary directory, and the log says so.
TEST(SandboxHome, WithoutHomeARunMakesAPrivateOneInItsTemporaryDirectory) {
    constexpr const char* kChild = "PLUMET_TELL_HOME";
    if (std::getenv(kChild)) {
        std::printf("home=%s\n", Sandbox::home().c_str());
        std::exit(0);
    }
    std::string made = (fs::temp_directory_path() / "plumet-no-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path tmp = made;
    const bool fixedBefore = fs::exists("/tmp/plumet-home");
    const std::string output = (tmp / "output").string();
    EXPECT_EQ(runThisTestWithoutHome(kChild, tmp.string(), output), 0);
    const std::string said = readFile(output).value_or("");
    const auto at = said.find("home=");
    ASSERT_NE(at, std::string::npos) << said;
    const fs::path home = said.substr(at + 5, said.find('\n', at) - at - 5);
    EXPECT_EQ(home.parent_path(), tmp) << said;
    EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all) << "not the run's alone";
    EXPECT_NE(said.find("neither HOME nor PLUMET_HOME is set: this run's home is " + home.string()), std::string::npos) << said;
    if (!fixedBefore) {
        EXPECT_FALSE(fs::exists("/tmp/plumet-home"));
    }
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

// With no home to be had, a worker that asks is given the failure to report; only the main thread
// ends the run, with the log saying why.
TEST(SandboxHome, NoHomeToBeHadIsThrownOffTheMainThreadAndEndsTheRunOnIt) {
    constexpr const char* kChild = "PLUMET_NO_HOME_TO_BE_HAD";
    if (std::getenv(kChild)) {
        NSRunLoop::mainRunLoop();  // this thread is the main one
        std::thread worker([] {
            try {
                std::printf("worker home=%s\n", Sandbox::home().c_str());
            } catch (const std::runtime_error& e) {
                std::printf("worker was told: %s\n", e.what());
            }
            std::fflush(stdout);
        });
        worker.join();
        std::printf("main home=%s\n", Sandbox::home().c_str());
        std::exit(0);
    }
    std::string made = (fs::temp_directory_path() / "plumet-no-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const fs::path tmp = made;
    const std::string output = (tmp / "output").string();
    // A folder even root cannot make one in.
    EXPECT_EQ(runThisTestWithoutHome(kChild, "/proc", output), EXIT_FAILURE);
    const std::string said = readFile(output).value_or("");
    const std::string why = "neither HOME nor PLUMET_HOME is set, and no private home can be made: set one of them";
    const auto told = said.find("worker was told: sandbox: " + why);
    ASSERT_NE(told, std::string::npos) << said;
    EXPECT_NE(said.find(why, told + 1), std::string::npos) << "the main thread's end not logged: " << said;
    EXPECT_EQ(said.find("home="), std::string::npos) << said;
    std::error_code ec;
    fs::remove_all(tmp, ec);
}

}  // namespace

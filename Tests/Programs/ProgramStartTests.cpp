// What a person meets when a program cannot start as asked: a display that is not there, settings
// out of range, a used home for the tour, no service, a second service on one home. Each is said at
// once, naming what is wrong, instead of a run that hangs or stops halfway.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../Support/TempDir.h"
#include "ProgramSupport.h"

namespace {

using programs::ClosedPort;
using programs::Outcome;
using programs::Running;
using programs::count;
using programs::run;
using programs::writeFile;

std::string serviceUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/tools/AppService.asmx"; }

// Settings pointing the app at a port where nothing listens: no test reaches a service another run left.
std::string nowhere(const std::string& dir, const ClosedPort& port) {
    return writeFile(dir, "nowhere.json", "{\"service\": {\"url\": \"" + serviceUrl(port.port()) + "\"}}");
}

// An X display number with no server behind it.
std::string absentDisplay() {
    for (int n = 77;; ++n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
}

TEST(ProgramDisplay, ThatIsNotThereIsAnErrorNamingItNotAnInvisibleWindow) {
    TempDir dir("display");
    ClosedPort port;
    const std::string display = absentDisplay();
    const Outcome out = run(PLUMET_APP, {"--home", dir.path() + "/home", "--config", nowhere(dir.path(), port)},
                            // SDL keeps its message-bus connection once it has tried a display (see the
                            // window host's tests): not a leak of the program's.
                            {"DISPLAY=" + display, "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER",
                             "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("cannot open the display DISPLAY \"" + display + "\""), std::string::npos) << out.output;
}

// Whether the app's preferences in `home` say the first-run guide was seen.
bool guideSeen(const std::string& home) {
    const std::string text = programs::readAll(home + "/Library/Preferences/com.morvale.plumet.storekeeper.json");
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_object() && parsed.value("ISFIRSTUSE", false);
}

// A window that cannot open shows nothing, so the first-run guide is still to be seen: the next run
// whose window opens shows it, and only that run marks it seen.
TEST(ProgramDisplay, ThatIsNotThereLeavesTheFirstRunGuideToBeSeen) {
    TempDir dir("display-guide");
    ClosedPort port;
    const std::string home = dir.path() + "/home", settings = nowhere(dir.path(), port), display = absentDisplay();
    const Outcome refused = run(PLUMET_APP, {"--home", home, "--config", settings},
                                {"DISPLAY=" + display, "-WAYLAND_DISPLAY", "-SDL_VIDEODRIVER",
                                 "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0"});
    ASSERT_EQ(refused.status, 1) << refused.output;
    ASSERT_NE(refused.output.find("no window"), std::string::npos) << refused.output;
    EXPECT_FALSE(guideSeen(home)) << "a run that showed no window used up the first-run guide";

    // The same display, with SDL's own display-less driver asked for by name: a window that opens,
    // with nothing to look at it.
    Running shown("/usr/bin/env", {"DISPLAY=" + display, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", PLUMET_APP,
                                   "--home", home, "--config", settings},
                  dir.path() + "/shown.log");
    shown.waitUntil([&] { return guideSeen(home); }, std::chrono::seconds(60));
    EXPECT_TRUE(guideSeen(home)) << shown.output();
    shown.stop();
}

struct OutOfRange {
    std::string settings;              // a --config file; "" for none
    std::vector<std::string> env;
    std::vector<std::string> said;     // in both programs' messages
};

// Listed by ctest as what is refused, not as the bytes of the case.
void PrintTo(const OutOfRange& c, std::ostream* os) { *os << c.said.front(); }

class ProgramSettingsOutOfRange : public ::testing::TestWithParam<OutOfRange> {};

// Both programs read the settings the same way and refuse the same values, naming the key, the value
// and where it came from.
TEST_P(ProgramSettingsOutOfRange, AreRefusedByBothNamingTheKey) {
    const OutOfRange& c = GetParam();
    TempDir dir("range");
    std::vector<std::string> args{"--home", dir.path() + "/home"};
    std::string file;
    if (!c.settings.empty()) {
        file = writeFile(dir.path(), "settings.json", c.settings);
        args.insert(args.end(), {"--config", file});
    }
    for (const char* program : {PLUMET_APP, PLUMET_SERVICE}) {
        SCOPED_TRACE(program);
        const Outcome out = run(program, args, c.env);
        EXPECT_EQ(out.status, 2) << out.output;
        for (const auto& part : c.said) EXPECT_EQ(count(out.output, part), 1u) << "\"" << part << "\" once in:\n" << out.output;
        if (!file.empty()) {
            EXPECT_NE(out.output.find(file), std::string::npos) << "whence:\n" << out.output;
        }
        EXPECT_EQ(out.output.find("listening"), std::string::npos) << out.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Both, ProgramSettingsOutOfRange,
    ::testing::Values(
        OutOfRange{"{\"device\": {\"screen_height\": 500}}", {}, {"device.screen_height is 500", "it takes 480 or 568"}},
        OutOfRange{"", {"PLUMET_LOG_LEVEL=loud"}, {"log.level is \"loud\" (PLUMET_LOG_LEVEL)", "info or debug"}},
        OutOfRange{"{\"service\": {\"port\": 70000}}", {}, {"service.port is 70000", "0 to 65535"}},
        OutOfRange{"{\"service\": {\"url\": \"127.0.0.1:8080\"}}", {}, {"service.url is \"127.0.0.1:8080\"", "http://"}},
        OutOfRange{"", {"PLUMET_DEVICE_SCREEN_HEIGHT=tall"}, {"device.screen_height is \"tall\" (PLUMET_DEVICE_SCREEN_HEIGHT)"}}),
    // The key and where its value came from: "device_screen_height_in_file".
    [](const ::testing::TestParamInfo<OutOfRange>& info) {
        const std::string& said = info.param.said.front();
        std::string name;
        for (char c : said.substr(0, said.find(" is "))) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name + (info.param.settings.empty() ? "_in_environment" : "_in_file");
    });

// A file of a few keys is read over the shipped settings by the service too, as by the app: an empty
// one changes nothing, a port alone moves the service.
TEST(ProgramServiceSettings, APartialFileIsLaidOverTheShippedOnes) {
    TempDir dir("partial");
    const std::string empty = writeFile(dir.path(), "empty.json", "{}");
    {
        ClosedPort free;
        const int port = free.release();
        Running service(PLUMET_SERVICE, {"--home", dir.path() + "/one", "--config", empty, "--port", std::to_string(port)},
                        dir.path() + "/one.log");
        EXPECT_TRUE(service.waitFor("plumet-service ready: port " + std::to_string(port) + ",")) << service.output();
        EXPECT_NE(service.output().find("demo account: 13800138000"), std::string::npos) << service.output();
    }
    ClosedPort free;
    const int port = free.release();
    const std::string moved = writeFile(dir.path(), "port.json", "{\"service\": {\"port\": " + std::to_string(port) + "}}");
    Running service(PLUMET_SERVICE, {"--home", dir.path() + "/two", "--config", moved}, dir.path() + "/two.log");
    ASSERT_TRUE(service.waitFor("plumet-service ready: port " + std::to_string(port) + ",")) << service.output();
    // The service says that it listens once.
    EXPECT_EQ(count(service.output(), "listening"), 1u) << service.output();
    EXPECT_EQ(service.stop(), 0) << service.output();
}

// Two services on one home would write one store and one outbox: the second is refused, naming the
// home and the first; a service started again on that home notes that it holds earlier data, and the
// tour then refuses it.
TEST(ProgramServiceHome, HoldsOneServiceAndTheTourRefusesOneStartedOnAUsedHome) {
    TempDir dir("home");
    const std::string home = dir.path() + "/service";
    {
        Running first(PLUMET_SERVICE, {"--home", home, "--port", "0"}, dir.path() + "/first.log");
        ASSERT_TRUE(first.waitFor("plumet-service ready")) << first.output();
        EXPECT_NE(first.output().find(" (new)"), std::string::npos) << first.output();
        const Outcome second = run(PLUMET_SERVICE, {"--home", home, "--port", "0"});
        EXPECT_EQ(second.status, 1) << second.output;
        EXPECT_NE(second.output.find("the home " + home + " is in use by another plumet-service (pid " +
                                     std::to_string(first.pid())),
                  std::string::npos)
            << second.output;
        EXPECT_EQ(first.stop(), 0) << first.output();
    }
    Running again(PLUMET_SERVICE, {"--home", home, "--port", "0"}, dir.path() + "/again.log");
    ASSERT_TRUE(again.waitFor("plumet-service ready")) << again.output();
    EXPECT_NE(again.output().find("(with the data of earlier runs)"), std::string::npos) << again.output();
    const std::string port = again.output().substr(again.output().find("ready: port ") + 12);
    const Outcome tour = run(PLUMET_APP, {"--home", dir.path() + "/app", "--tour", dir.path() + "/pictures"},
                             {"PLUMET_SERVICE_URL=" + serviceUrl(std::stoi(port)), "PLUMET_SERVICE_OUTBOX=" + home + "/outbox.txt"});
    EXPECT_EQ(tour.status, 1) << tour.output;
    EXPECT_NE(tour.output.find("the service on " + home + " started on a home with earlier data"), std::string::npos)
        << tour.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pictures/index.md")) << "no tour was walked";
}

// The tour's pictures are those of a new app home and a service in its first state: anything else is
// refused before it starts, saying what to do.
TEST(ProgramTour, RefusesAUsedAppHomeAServiceThatSentMessagesAndNoService) {
    TempDir dir("tour");
    ClosedPort port;
    const std::string settings = nowhere(dir.path(), port);
    const std::string used = dir.path() + "/used";
    std::filesystem::create_directories(used + "/Library/Preferences");
    const std::vector<std::string> noDisplay{"-DISPLAY", "PLUMET_SERVICE_OUTBOX=" + dir.path() + "/outbox.txt"};

    Outcome out = run(PLUMET_APP, {"--home", used, "--config", settings, "--tour", dir.path() + "/pictures"}, noDisplay);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find(used + " holds an earlier run's data: remove it (rm -rf " + used + ")"), std::string::npos)
        << out.output;

    writeFile(dir.path(), "outbox.txt", "2026-01-01 10:00:00 13900000000 register 123456\n");
    out = run(PLUMET_APP, {"--home", dir.path() + "/new", "--config", settings}, noDisplay);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("has sent 1 text message(s) already (its outbox " + dir.path() + "/outbox.txt)"),
              std::string::npos)
        << out.output;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/new")) << "the home is made only for a tour that starts";

    std::filesystem::remove(dir.path() + "/outbox.txt");
    out = run(PLUMET_APP, {"--home", dir.path() + "/new", "--config", settings}, noDisplay);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("no service answers at " + serviceUrl(port.port()) + " (the setting service.url)"),
              std::string::npos)
        << out.output;
}

// scripts/run checks its arguments before it builds, removes or starts anything: a wrong one leaves
// the last tour and its homes as they were. (Every case here is wrong: a right one would build.)
TEST(ProgramRunScript, RefusesAWrongArgumentBeforeTouchingTheLastTour) {
    TempDir dir("script");
    const std::string runDir = dir.path() + "/run";
    std::filesystem::create_directories(runDir + "/tour/pictures");
    std::filesystem::create_directories(runDir + "/tour/service");
    writeFile(runDir + "/tour/pictures", "index.md", "# Plumet tour\n");
    writeFile(runDir + "/tour/service", "outbox.txt", "a message\n");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string said;
    } cases[] = {
        {{"--scale", "3"}, {}, "--scale takes 1 or 2, not \"3\""},
        {{"--device=999"}, {}, "--device takes 480 or 568, not \"999\""},
        {{"--colour", "red"}, {}, "unknown argument --colour"},
        {{"--device", "480", "--tour"}, {}, "--tour takes a value, but nothing follows it"},
        {{"--config", dir.path() + "/absent.json"}, {}, "--config " + dir.path() + "/absent.json: no readable file there"},
        {{"--device", "480"}, {"PLUMET_SERVICE_PORT=80a"}, "PLUMET_SERVICE_PORT takes a port number, not \"80a\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> env = c.env;
        env.push_back("PLUMET_RUN_DIR=" + runDir);
        const Outcome out = run(PLUMET_RUN_SCRIPT, c.args, env);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find("run: " + c.said), std::string::npos) << out.output;
        EXPECT_EQ(out.output.find("-- Configuring"), std::string::npos) << "nothing built:\n" << out.output;
        EXPECT_TRUE(std::filesystem::exists(runDir + "/tour/pictures/index.md"));
        EXPECT_TRUE(std::filesystem::exists(runDir + "/tour/service/outbox.txt"));
    }
}

// Its help answers at once and names the script's own variables besides the arguments.
TEST(ProgramRunScript, HelpAnswersAtOnceAndNamesItsVariables) {
    const Outcome out = run(PLUMET_RUN_SCRIPT, {"--help"});
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* part : {"--device 480|568", "--scale 1|2", "--tour DIR", "--config FILE", "--home DIR",
                             "PLUMET_SERVICE_PORT", "PLUMET_RUN_DIR", "PLUMET_CONFIG", "BUILD_DIR"})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_EQ(out.output.find("-- Configuring"), std::string::npos) << out.output;
}

}  // namespace

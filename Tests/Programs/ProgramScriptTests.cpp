// scripts/run and scripts/test as a person meets them. scripts/run runs here on a tree of links to the
// programs of this build (nothing to build, no tour walked): what it refuses must leave the last tour,
// its homes and a user's files as they were.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../Support/TempDir.h"
#include "ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using programs::Outcome;
using programs::readAll;
using programs::run;
using programs::writeFile;

// A loopback port another program listens on while this lives.
class ListeningPort {
public:
    ListeningPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~ListeningPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ListeningPort(const ListeningPort&) = delete;
    ListeningPort& operator=(const ListeningPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A run folder with a whole last tour, and a release tree that holds this build's programs with
// nothing left to build in it.
struct LastTour {
    TempDir dir{"script"};
    std::string runDir = dir.path() + "/run";
    std::string tree = dir.path() + "/tree";
    LastTour() {
        for (const char* sub : {"/tour/pictures", "/tour/service", "/tour/app/Library"}) fs::create_directories(runDir + sub);
        writeFile(runDir + "/tour/pictures", "index.md", "# Plumet tour\n\n- [01-guide.png](01-guide.png)\n");
        writeFile(runDir + "/tour/pictures", "01-guide.png", "png");
        writeFile(runDir + "/tour/service", "outbox.txt", "a message\n");
        fs::create_directories(tree + "/Classes");
        fs::create_directories(tree + "/LocalService");
        fs::create_symlink(PLUMET_APP, tree + "/Classes/plumet");
        fs::create_symlink(PLUMET_SERVICE, tree + "/LocalService/plumet-service");
        writeFile(tree, "build.ninja", "rule nothing\n  command = true\n");
    }
    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"PLUMET_RUN_DIR=" + runDir, "BUILD_DIR=" + tree, "-DISPLAY", "-PLUMET_SERVICE_URL",
                                 "-PLUMET_SERVICE_WEB_HOST", "-PLUMET_SERVICE_PORT"});
        return more;
    }
    bool whole() const {
        return fs::exists(runDir + "/tour/pictures/index.md") && fs::exists(runDir + "/tour/pictures/01-guide.png") &&
               readAll(runDir + "/tour/service/outbox.txt") == "a message\n" && fs::exists(runDir + "/tour/app/Library");
    }
};

// What it checks is checked before anything is removed: a used --home, a setting out of range (exit 2,
// as the programs), a port another program holds (naming the variable that picks another).
TEST(ProgramRunScript, RefusesAUsedHomeASettingOutOfRangeAndATakenPortKeepingTheLastTour) {
    LastTour last;
    ListeningPort taken;
    ASSERT_NE(taken.port(), 0);
    const std::string used = last.dir.path() + "/used";
    fs::create_directories(used + "/Library");
    const std::string negative = writeFile(last.dir.path(), "negative.json", "{\"service\": {\"port\": -5}}");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {{"--home", used}, {}, 1, {used + " holds an earlier run's data"}},
        {{}, {"PLUMET_DEVICE_SCREEN_HEIGHT=700"}, 2, {"device.screen_height is 700 (PLUMET_DEVICE_SCREEN_HEIGHT)"}},
        {{"--config", negative}, {}, 2, {"service.port is -5 (" + negative + ")"}},
        {{}, {"PLUMET_SERVICE_PORT=" + std::to_string(taken.port())}, 1,
         {"port " + std::to_string(taken.port()) + " is taken", "PLUMET_SERVICE_PORT=" + std::to_string(taken.port() + 1) + " scripts/run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.front());
        const Outcome out = run(PLUMET_RUN_SCRIPT, c.args, last.env(c.env));
        EXPECT_EQ(out.status, c.status) << out.output;
        for (const auto& part : c.said) EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
        EXPECT_TRUE(last.whole()) << "the last tour is kept:\n" << out.output;
        EXPECT_EQ(out.output.find("plumet-service ready"), std::string::npos) << out.output;
    }
}

// A second run on the same folder while one holds it is refused at once, naming the first and the
// variables that give it a folder and a port of its own.
TEST(ProgramRunScript, RefusesASecondRunOnTheSameFolder) {
    LastTour last;
    const std::string lock = last.runDir + "/tour/.scripts-run.lock";
    writeFile(last.runDir + "/tour", ".scripts-run.lock", "4242\n");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Outcome out = run(PLUMET_RUN_SCRIPT, {}, last.env());
    ::close(fd);
    EXPECT_EQ(out.status, 1) << out.output;
    for (const char* part : {"another scripts/run (pid 4242)", "PLUMET_RUN_DIR=", "PLUMET_SERVICE_PORT="})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_TRUE(last.whole()) << out.output;
}

// A --config that changes only the port moves the service's web host and the app's service address
// with it: neither calls the shipped port.
TEST(ProgramSettingsPort, AChangedPortMovesTheWebHostAndTheAppsAddress) {
    TempDir dir("port");
    programs::ClosedPort closed;
    const std::string port = std::to_string(closed.port());
    const std::string file = writeFile(dir.path(), "port.json", "{\"service\": {\"port\": " + port + "}}");
    const std::vector<std::string> own{"-PLUMET_SERVICE_URL", "-PLUMET_SERVICE_WEB_HOST", "-PLUMET_SERVICE_PORT", "-DISPLAY"};
    const Outcome app = run(PLUMET_APP, {"--config", file, "--home", dir.path() + "/app", "--tour", dir.path() + "/pictures"}, own);
    EXPECT_EQ(app.status, 1) << app.output;
    EXPECT_NE(app.output.find("no service answers at http://127.0.0.1:" + port + "/tools/AppService.asmx"), std::string::npos)
        << app.output;
    closed.release();
    programs::Running service(PLUMET_SERVICE, {"--config", file, "--home", dir.path() + "/service"}, dir.path() + "/service.log");
    EXPECT_TRUE(service.waitFor("plumet-service ready: port " + port + ", web host http://127.0.0.1:" + port + "\n"))
        << service.output();
    // Set on their own, the addresses stay as set.
    const Outcome set = run(PLUMET_APP, {"--config", file, "--home", dir.path() + "/app", "--tour", dir.path() + "/pictures"},
                            {"PLUMET_SERVICE_URL=http://127.0.0.1:1/tools/AppService.asmx", "-DISPLAY"});
    EXPECT_NE(set.output.find("no service answers at http://127.0.0.1:1/tools/"), std::string::npos) << set.output;
}

// --help answers at once and says where the arguments go; no tree is configured for it.
TEST(ProgramTestScript, HelpAnswersAtOnceAndSaysItsArgumentsGoToCtest) {
    const Outcome out = run(PLUMET_TEST_SCRIPT, {"--help"});
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* part : {"go to ctest", "no test ran fails", "TEST_BUILD_DIR"})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_EQ(out.output.find("-- Configuring"), std::string::npos) << out.output;
}

// Its trees are never the one scripts/run builds for a user: asked to, it refuses before building.
TEST(ProgramTestScript, RefusesToBuildInTheRunScriptsTree) {
    TempDir dir("trees");
    const std::string tree = dir.path() + "/release";
    for (const auto& env : std::vector<std::vector<std::string>>{{"BUILD_DIR=" + tree, "TEST_BUILD_DIR=" + tree},
                                                                  {"BUILD_DIR=" + tree, "FORK_BUILD_DIR=" + tree}}) {
        const Outcome out = run(PLUMET_TEST_SCRIPT, {}, env);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find(tree + " is the tree scripts/run builds"), std::string::npos) << out.output;
        EXPECT_FALSE(fs::exists(tree)) << out.output;
    }
}

}  // namespace

// The app and the service started as a person starts them: a wrong argument or settings file is
// named with what it takes, exit 2, before anything runs; the service never shares a taken port.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "../Support/TempDir.h"
#include "LocalService/LocalService.h"
#include "ProgramSupport.h"

namespace {

using programs::Outcome;
using programs::count;
using programs::run;
using programs::writeFile;

// One refused command line. In args, "HOME" stands for a fresh folder, and every entry of said
// must appear somewhere in the output, in any order.
struct WrongArguments {
    const char* program;   // "app" or "service"
    std::vector<std::string> args;
    std::vector<std::string> said;   // every one of these is in the message
};

// Listed by ctest as the command line, not as the bytes of the case.
void PrintTo(const WrongArguments& c, std::ostream* os) {
    *os << c.program;
    // Prints the program, then each argument after a space, for example "app --device 999".
    for (const auto& a : c.args) *os << " " << a;
}

class ProgramArguments : public ::testing::TestWithParam<WrongArguments> {};

TEST_P(ProgramArguments, AreRefusedWithTheOptionAndWhatItTakes) {
    const WrongArguments& c = GetParam();
    // "app" picks the app binary, and any other text picks the service.
    const std::string program = std::string(c.program) == "app" ? PLUMET_APP : PLUMET_SERVICE;
    TempDir dir("arguments");
    std::vector<std::string> args;
    // Each "HOME" becomes this case's temporary folder, so --home points at an empty folder of its
    // own.
    for (const auto& a : c.args) args.push_back(a == "HOME" ? dir.path() : a);
    const Outcome out = run(program, args);
    // Every case must be refused with exit 2. The output is shown when it is not.
    EXPECT_EQ(out.status, 2) << out.output;
    for (const auto& part : c.said) EXPECT_NE(out.output.find(part), std::string::npos) << "\"" << part << "\" in:\n" << out.output;
}

// Cases cover a bad value, a missing value, the "--opt=value" form treated as two arguments,
// unknown options that point at --help, and a missing settings file named with the system's
// reason.
INSTANTIATE_TEST_SUITE_P(
    Both, ProgramArguments,
    ::testing::Values(
        WrongArguments{"app", {"--device", "999"}, {"--device takes 480 or 568", "999"}},
        WrongArguments{"app", {"--device"}, {"--device takes 480 or 568", "nothing follows"}},
        WrongArguments{"app", {"--scale", "3"}, {"--scale takes 1 or 2", "3"}},
        WrongArguments{"app", {"--home", "HOME", "--tour"}, {"--tour takes a folder", "nothing follows"}},
        WrongArguments{"app", {"--colour", "red"}, {"unknown option --colour", "--help"}},
        WrongArguments{"app", {"--device=999"}, {"--device takes 480 or 568", "999"}},
        WrongArguments{"app", {"--colour=red"}, {"unknown option --colour", "--help"}},
        WrongArguments{"app", {"--config", "/nonexistent/settings.json"},
                       {"--config /nonexistent/settings.json", "No such file or directory"}},
        WrongArguments{"service", {"--port", "70000"}, {"--port takes a port number from 0 to 65535", "70000"}},
        WrongArguments{"service", {"--port", "80a"}, {"--port takes", "80a"}},
        WrongArguments{"service", {"--port=80a"}, {"--port takes", "80a"}},
        WrongArguments{"service", {"--record", "-1"}, {"--record takes a number of requests", "-1"}},
        WrongArguments{"service", {"--home"}, {"--home takes a folder", "nothing follows"}},
        WrongArguments{"service", {"--verbose"}, {"unknown option --verbose", "--help"}},
        WrongArguments{"service", {"--home", "HOME", "--config", "/nonexistent/settings.json"},
                       {"/nonexistent/settings.json", "No such file or directory"}}),
    [](const ::testing::TestParamInfo<WrongArguments>& info) {
        // Built from program, index and the letters and digits of the arguments. "--device 999"
        // gives "app_0device999", and the index keeps it apart from "--device=999", which gives
        // the same letters and digits.
        std::string name = std::string(info.param.program) + "_" + std::to_string(info.index);
        for (const auto& a : info.param.args)
            for (char c : a)
                if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// A settings file that is there but is not usable is named with the reason, by both programs.
TEST(ProgramSettingsFile, ThatIsNotASettingsObjectIsAnErrorWithItsPathAndReason) {
    TempDir dir("settings");
    // Three unusable settings: JSON with a syntax error, a JSON array, and a folder.
    const std::string broken = writeFile(dir.path(), "broken.json", "{\"service\": {\"port\": 8080,,}}");
    const std::string list = writeFile(dir.path(), "list.json", "[1, 2]");
    for (const char* program : {PLUMET_APP, PLUMET_SERVICE}) {
        SCOPED_TRACE(program);
        // --home points under the temporary folder, so neither program touches a real home.
        Outcome out = run(program, {"--home", dir.path() + "/home", "--config", broken});
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find(broken), std::string::npos) << out.output;
        // A syntax error must give its line and column, and the file's path must be printed
        // exactly once.
        EXPECT_NE(out.output.find("line 1, column"), std::string::npos) << "where it goes wrong:\n" << out.output;
        EXPECT_EQ(count(out.output, broken), 1u) << "said once:\n" << out.output;
        out = run(program, {"--home", dir.path() + "/home", "--config", list});
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find("not a JSON object"), std::string::npos) << out.output;
        out = run(program, {"--home", dir.path() + "/home", "--config", dir.path()});
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find("folder"), std::string::npos) << out.output;
    }
}

// Each option must appear after two spaces, and the app's options with their allowed values.
TEST(ProgramHelp, DescribesEveryOption) {
    const Outcome app = run(PLUMET_APP, {"--help"});
    EXPECT_EQ(app.status, 0);
    for (const char* option : {"--home", "--config", "--device 480|568", "--scale 1|2", "--tour", "--help"})
        EXPECT_NE(app.output.find(std::string("  ") + option), std::string::npos) << option << " in:\n" << app.output;
    const Outcome service = run(PLUMET_SERVICE, {"--help"});
    EXPECT_EQ(service.status, 0);
    for (const char* option : {"--config", "--home", "--port", "--help"})
        EXPECT_NE(service.output.find(std::string("  ") + option), std::string::npos) << option << " in:\n" << service.output;
    // Keeping requests in memory serves programs that embed the service, not a person.
    EXPECT_EQ(service.output.find("--record"), std::string::npos) << service.output;
}

// Two services on one port would each answer some requests with their own data.
TEST(ProgramService, RefusesAPortAnotherServiceListensOn) {
    TempDir home("taken");
    // A first service is started in this process on port 0, that is any free port. start returns
    // the port it actually took.
    plumet::service::Options options;
    options.home = home.path() + "/first";
    options.logToStderr = false;
    plumet::service::LocalService first(
        plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
    const int port = first.start(0);
    // The second service is given the first's port and its own home folder.
    const Outcome out = run(PLUMET_SERVICE, {"--home", home.path() + "/second", "--port", std::to_string(port)});
    // Exit 1, not 2: the arguments are valid and the failure comes at startup. The output names
    // the address and the reason and never claims to listen.
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("the port is taken"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("listening on"), std::string::npos) << "it never listens:\n" << out.output;
    // Stopped only once the second program's outcome is known, so the port stays taken for the
    // whole check.
    first.stop();
}

}  // namespace

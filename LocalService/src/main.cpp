// plumet-service: the local application service and web host with demo data.
#include "LocalService/LocalService.h"
#include "MemoryReserve.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const char* const kHelp =
    "usage: plumet-service [--config FILE] [--home DIR] [--port N] [--check]\n"
    "\n"
    "The stand-in of the company's application service (SOAP on /tools/AppService.asmx) and its web\n"
    "host (product and store pages, pictures), on 127.0.0.1, with its data in SQLite. A new home is\n"
    "filled with the demo data (the demo account is printed at the start). It runs until SIGINT or\n"
    "SIGTERM.\n"
    "\n"
    "  --config FILE  settings file (service.port, namespace, keys, demo account) read over the\n"
    "                 shipped config/settings.json, as the app reads it; environment variables\n"
    "                 PLUMET_<SECTION>_<KEY> override single keys\n"
    "  --home DIR     the service's data (its store, pictures, outbox.txt); default run/window/service\n"
    "                 in the project folder, where scripts/run keeps the window's service. One service\n"
    "                 per home: a second one on a home in use is refused\n"
    "  --port N       port to listen on (1-65535, or 0 for any free one); default service.port of\n"
    "                 the settings. A port another program listens on is an error: it is never\n"
    "                 shared\n"
    "  --check        only check the arguments, the settings, the port and the home, and say\n"
    "                 whether the service could start (what scripts/run asks before it removes\n"
    "                 anything)\n"
    "  --help         this text\n"
    "\n"
    "An option's value may also follow an equals sign (--port=8081).\n"
    "\n"
    "Exit status: 0 stopped by a signal (or could start, with --check), 1 it could not start (the port\n"
    "is taken, the home is in use), 2 a wrong argument or settings.\n";

int wrong(const std::string& why) {
    std::cerr << "plumet-service: " << why << "\ntry: plumet-service --help\n";
    return 2;
}

// The whole text as a number in [low, high].
bool number(const std::string& text, long low, long high, long& out) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    out = std::stol(text);
    return out >= low && out <= high;
}

// One service per home: two would write one store and one outbox. The lock is held while the service
// runs (the system lets it go however the process ends); the file says who holds it and whether the
// home held data before, which the app's tour reads.
class HomeLock {
public:
    ~HomeLock() {
        if (fd_ < 0) return;
        ::unlink(path_.c_str());
        ::close(fd_);
    }
    // "" once taken, else why not.
    std::string take(const std::filesystem::path& home) {
        std::error_code ec;
        std::filesystem::create_directories(home, ec);
        if (ec) return "cannot make the home " + home.string() + ": " + ec.message();
        path_ = (home / "service.lock").string();
        for (;;) {
            const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return "cannot open " + path_ + ": " + std::strerror(errno);
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error != EWOULDBLOCK) return "cannot lock " + path_ + ": " + std::strerror(error);
                std::ifstream in(path_);
                std::string holder, line;
                while (std::getline(in, line))
                    if (line.rfind("pid ", 0) == 0 || line.rfind("port ", 0) == 0) holder += (holder.empty() ? "" : ", ") + line;
                return "the home " + home.string() + " is in use by another plumet-service" +
                       (holder.empty() ? "" : " (" + holder + ")") + ": stop it, or give this one another --home";
            }
            // A service that ended removed the file it held after this one opened it: lock the new file.
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
                held.st_dev == named.st_dev) {
                fd_ = fd;
                return "";
            }
            ::close(fd);
        }
    }
    void describe(int port, bool usedHome) {
        std::ostringstream text;
        text << "pid " << ::getpid() << "\nport " << port << "\nhome " << (usedHome ? "used" : "new") << "\n";
        const std::string bytes = text.str();
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::cerr << "plumet-service: cannot write " << path_ << ": " << std::strerror(errno) << std::endl;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// "" when a service could listen on the port now, else why not. The port is let go at once.
std::string portFree(long port) {
    if (port == 0) return "";
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("cannot make a socket: ") + std::strerror(errno);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    std::string why;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0)
        why = errno == EADDRINUSE ? "port " + std::to_string(port) + " is taken (another service or program listens on it)"
                                  : "cannot listen on port " + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return why;
}

// "" when no service holds the home's lock, else who does. Nothing is made or written.
std::string homeFree(const std::filesystem::path& home) {
    const std::filesystem::path path = home / "service.lock";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string why;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        std::ifstream in(path);
        std::string holder, line;
        while (std::getline(in, line))
            if (line.rfind("pid ", 0) == 0 || line.rfind("port ", 0) == 0) holder += (holder.empty() ? "" : ", ") + line;
        why = "the home " + home.string() + " is in use by another plumet-service" + (holder.empty() ? "" : " (" + holder + ")");
    }
    ::close(fd);
    return why;
}

// Whether the home holds anything but the lock: data of an earlier service.
bool holdsData(const std::filesystem::path& home) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(home, ec))
        if (entry.path().filename() != "service.lock") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plumet::service;
    MemoryReserve::install();
    std::filesystem::path config = ServiceSettings::defaultFile();
    std::filesystem::path home = std::filesystem::path(PLUMET_SETTINGS_FILE).parent_path().parent_path() / "run" / "window" / "service";
    long port = -1;
    long record = 0;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        }
        if (arg == "--check") {
            check = true;
            continue;
        }
        std::optional<std::string> joined;   // "--port=8081"
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            joined = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // --record N, for a program that embeds the service and reads its requests, is not offered.
        if (arg != "--config" && arg != "--home" && arg != "--port" && arg != "--record") return wrong("unknown option " + arg);
        const char* takes = arg == "--config" ? "a settings file"
                            : arg == "--home" ? "a folder"
                            : arg == "--port" ? "a port number from 0 to 65535"
                                              : "a number of requests (0 or more)";
        if (!joined && i + 1 >= argc) return wrong(arg + " takes " + takes + ", but nothing follows it");
        const std::string value = joined ? *joined : argv[++i];
        if (arg == "--config") config = value;
        else if (arg == "--home") home = value;
        else if (arg == "--port" && !number(value, 0, 65535, port)) return wrong("--port takes " + std::string(takes) + ", not \"" + value + "\"");
        else if (arg == "--record" && !number(value, 0, 1000000000, record))
            return wrong("--record takes " + std::string(takes) + ", not \"" + value + "\"");
    }
    ServiceSettings settings;
    try {
        settings = ServiceSettings::load(config);
    } catch (const std::exception& e) {
        std::istringstream lines(e.what());
        for (std::string line; std::getline(lines, line);) std::cerr << "plumet-service: settings: " << line << "\n";
        return 2;
    }
    if (port < 0) port = settings.port;
    if (check) {
        std::string why = portFree(port);
        if (const std::string held = homeFree(home); !held.empty()) why += (why.empty() ? "" : "; ") + held;
        if (!why.empty()) {
            std::cerr << "plumet-service: cannot start: " << why << std::endl;
            return 1;
        }
        std::cout << "plumet-service: can start: port " << port << ", home " << home.string() << std::endl;
        return 0;
    }
    HomeLock lock;
    if (const std::string why = lock.take(home); !why.empty()) {
        std::cerr << "plumet-service: " << why << std::endl;
        return 1;
    }
    const bool usedHome = holdsData(home);
    // Before the ready line: whoever reads it may stop the service at once, and is owed a clean stop.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        Options options;
        options.home = home;
        options.recordRequests = static_cast<size_t>(record);
        LocalService service(settings, options);
        const int bound = service.start(static_cast<int>(port));
        lock.describe(bound, usedHome);
        // The service logs its own "listening" line; this one says it is ready, with what a person needs.
        std::cout << "plumet-service ready: port " << bound << ", web host " << service.webHost() << "\n"
                  << "demo account: " << settings.demoUser << " / " << settings.demoPassword << "\n"
                  << "home: " << home.string() << (usedHome ? " (with the data of earlier runs)" : " (new)") << std::endl;
        // A signal ends the wait early; meanwhile the reserve takes back what it lent, once memory is back.
        while (!gStop) {
            ::sleep(1);
            MemoryReserve::refill();
        }
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "plumet-service: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

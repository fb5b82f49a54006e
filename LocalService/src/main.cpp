// plumet-service: the local application service and web host with demo data.
#include "LocalService/LocalService.h"

#include <csignal>
#include <cstring>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

const char* const kHelp =
    "usage: plumet-service [--config FILE] [--home DIR] [--port N] [--record N]\n"
    "\n"
    "The stand-in of the company's application service (SOAP on /tools/AppService.asmx) and its web\n"
    "host (product and store pages, pictures), on 127.0.0.1, with its data in SQLite. A new home is\n"
    "filled with the demo data (the demo account is printed at the start). It runs until SIGINT or\n"
    "SIGTERM.\n"
    "\n"
    "  --config FILE  settings file (service.port, namespace, keys, demo account); default the\n"
    "                 project's config/settings.json\n"
    "  --home DIR     the service's data (store.sqlite, pictures); default run/window/service in\n"
    "                 the project folder, where scripts/run keeps the window's service\n"
    "  --port N       port to listen on (1-65535, or 0 for any free one); default service.port of\n"
    "                 the settings. A port another program listens on is an error: it is never\n"
    "                 shared\n"
    "  --record N     keep the newest N requests received (whole, at most 64 MB) in memory, for a\n"
    "                 program that embeds the service and reads them; this program only keeps\n"
    "                 them. Default 0: none\n"
    "  --help         this text\n"
    "\n"
    "Exit status: 0 stopped by a signal, 1 it could not start (the port is taken, say), 2 a wrong\n"
    "argument or settings file.\n";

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

}  // namespace

int main(int argc, char** argv) {
    using namespace plumet::service;
    std::filesystem::path config = ServiceSettings::defaultFile();
    std::filesystem::path home = std::filesystem::path(PLUMET_SETTINGS_FILE).parent_path().parent_path() / "run" / "window" / "service";
    long port = -1;
    long record = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        }
        if (arg != "--config" && arg != "--home" && arg != "--port" && arg != "--record") return wrong("unknown option " + arg);
        const char* takes = arg == "--config" ? "a settings file"
                            : arg == "--home" ? "a folder"
                            : arg == "--port" ? "a port number from 0 to 65535"
                                              : "a number of requests (0 or more)";
        if (i + 1 >= argc) return wrong(arg + " takes " + takes + ", but nothing follows it");
        const std::string value = argv[++i];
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
        return wrong("--config " + config.string() + ": " + e.what());
    }
    try {
        if (port < 0) port = settings.port;
        Options options;
        options.home = home;
        options.recordRequests = static_cast<size_t>(record);
        LocalService service(settings, options);
        const int bound = service.start(static_cast<int>(port));
        std::cout << "plumet-service listening on " << service.serviceUrl() << " (web host " << service.webHost()
                  << ", port " << bound << ")\n"
                  << "demo account: " << settings.demoUser << " / " << settings.demoPassword << "\n"
                  << "home: " << home.string() << std::endl;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!gStop) pause();
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "plumet-service: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}

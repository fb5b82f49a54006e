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

int usage() {
    std::cerr << "usage: plumet-service [--config FILE] [--home DIR] [--port N] [--record N]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plumet::service;
    std::filesystem::path config = ServiceSettings::defaultFile();
    std::filesystem::path home = std::filesystem::current_path() / "plumet-service-home";
    int port = -1;
    size_t record = 0;   // requests kept for inspection; none unless asked
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--config") config = argv[++i];
        else if (arg == "--home") home = argv[++i];
        else if (arg == "--record") {
            try {
                record = std::stoul(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        }
        else if (arg == "--port") {
            try {
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return usage();
            }
            if (port < 0 || port > 65535) return usage();
        } else return usage();
    }
    try {
        ServiceSettings settings = ServiceSettings::load(config);
        if (port < 0) port = settings.port;
        Options options;
        options.home = home;
        options.recordRequests = record;
        LocalService service(settings, options);
        const int bound = service.start(port);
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

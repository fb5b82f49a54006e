/*
 * Reads the network kind from the device.network setting, WIFI when unset: WWAN is cellular, NONE
 * is none, any other value WiFi. Each status() call records its probe's host, empty for
 * forInternet, for lastAskedHost.
 */
#include "Net/NetworkProbe.h"

#include <mutex>
#include "Foundation/NSBundle.h"

NetworkProbe NetworkProbe::forHost(const std::string& hostName) { return NetworkProbe(hostName); }

NetworkProbe NetworkProbe::forInternet() { return NetworkProbe(""); }

namespace {
std::mutex askedMutex;
std::string asked;
}  // namespace

std::string NetworkProbe::lastAskedHost() {
    std::lock_guard<std::mutex> lock(askedMutex);
    return asked;
}

NetworkKind NetworkProbe::status() const {
    {
        std::lock_guard<std::mutex> lock(askedMutex);
        asked = host_;
    }
    std::string kind = Settings::shared().string("device.network", "WIFI");
    if (kind == "WWAN") return NetworkKind::Cellular;
    if (kind == "NONE") return NetworkKind::None;
    return NetworkKind::WiFi;
}

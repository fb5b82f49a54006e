#pragma once
#include <string>

enum class NetworkKind { None = 0, WiFi = 1, Cellular = 2 };

// Network-status probe. It sends nothing: the answer is the device profile's setting
// "device.network" ("WIFI", "WWAN" or "NONE"), which tests change.
class NetworkProbe {
public:
    static NetworkProbe forHost(const std::string& hostName);
    static NetworkProbe forInternet();
    NetworkKind status() const;
    const std::string& hostName() const { return host_; }
    // Stand-in record: the host of the last status asked.
    static std::string lastAskedHost();
private:
    explicit NetworkProbe(std::string host) : host_(std::move(host)) {}
    std::string host_;
};

#pragma once
#include <string>

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Network-status probe. It sends nothing: the answer is the device profile's setting
// "device.network" ("WIFI", "WWAN" or "NONE"), which tests change.
class Reachability {
public:
    static Reachability reachabilityWithHostName(const std::string& hostName);
    static Reachability reachabilityForInternetConnection();
    NetworkStatus currentReachabilityStatus() const;
    const std::string& hostName() const { return host_; }
private:
    explicit Reachability(std::string host) : host_(std::move(host)) {}
    std::string host_;
};

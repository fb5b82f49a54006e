/*
 * Answers from the device.network setting alone, WIFI when unset: WWAN, NONE, otherwise WiFi. The
 * host name plays no part in the status.
 */
#include "Net/Reachability.h"

#include "Foundation/NSBundle.h"

Reachability Reachability::reachabilityWithHostName(const std::string& hostName) { return Reachability(hostName); }

Reachability Reachability::reachabilityForInternetConnection() { return Reachability(""); }

NetworkStatus Reachability::currentReachabilityStatus() const {
    std::string kind = Settings::shared().string("device.network", "WIFI");
    if (kind == "WWAN") return ReachableViaWWAN;
    if (kind == "NONE") return NotReachable;
    return ReachableViaWiFi;
}

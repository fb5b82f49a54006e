#pragma once
#include <string>

class KQDeviceHelper {
public:
    // The installation's identifier: 32 lower-case hex characters, made on the first call and kept
    // in the keychain item "DeviceIdentifierKeyChain". Safe to call from any thread.
    static std::string deviceIdentifier();
    // The dotted IPv4 address of the second interface that is up, "" when there is none.
    static std::string deviceIPAdress();
};

/*
 * Supplies a per-installation identifier and an IPv4 address of the device. The identifier is an
 * MD5 of the bundle identifier, the time and a random number. It is stored in the keychain under a
 * mutex, and kept in memory for the process when the keychain write fails. The address comes from
 * walking the interface list twice into fixed tables.
 */
#include "Common/Additions/KQDeviceHelper.h"
#include "Common/Additions/NSString+KQLibraries.h"

#include <Foundation/Keychain.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netpacket/packet.h>

namespace {
const char* const kDeviceIdentifierItem = "DeviceIdentifierKeyChain";

std::mutex identifierMutex;
// An identifier whose keychain write failed, kept so this process does not make another one.
std::string unsavedIdentifier;
// The keychain file the unsaved identifier belongs to; once the file differs, the kept identifier
// is no longer reused.
std::string unsavedForFile;

std::string makeIdentifier() {
    using namespace std::chrono;
    // Time in fractional milliseconds plus a zero-padded four-digit random number (42 becomes
    // "0042") make the hashed text; rand is seeded from the current second.
    const double ms = duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    char timeText[64];
    std::snprintf(timeText, sizeof timeText, "%f", ms);
    char randomText[16];
    std::snprintf(randomText, sizeof randomText, "%.4d", std::rand() % 10000);
    return MD5String(NSBundle::mainBundle().bundleIdentifier() + timeText + randomText);
}

constexpr int kMaxInterfaces = 32;
struct InterfaceTables {
    std::string names[kMaxInterfaces];
    std::string ipAddresses[kMaxInterfaces];
    std::string hardwareAddresses[kMaxInterfaces];
    uint32_t rawAddresses[kMaxInterfaces] = {};
    int count = 0;
};

void initAddresses(InterfaceTables& t) { t = InterfaceTables{}; }

void getIPAddresses(InterfaceTables& t) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::fprintf(stderr, "ioctl error\n");
        return;
    }
    // Keeps only IPv4 entries of interfaces that are up, in the order getifaddrs lists them, and
    // stops once all 32 rows are filled. The raw address stays in network byte order.
    for (ifaddrs* a = list; a && t.count < kMaxInterfaces; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        t.names[t.count] = a->ifa_name;
        t.ipAddresses[t.count] = text;
        t.rawAddresses[t.count] = sin->sin_addr.s_addr;
        ++t.count;
    }
    freeifaddrs(list);
}

void getHWAddresses(InterfaceTables& t) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::fprintf(stderr, "socket failed\n");
        return;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET) continue;
        auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // Only six-byte link addresses are taken. Each is copied to every row whose interface name
        // matches, so an interface with two IPv4 addresses gets it twice.
        if (ll->sll_halen != 6) continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        for (int i = 0; i < t.count; ++i)
            if (t.names[i] == a->ifa_name) t.hardwareAddresses[i] = text;
    }
    freeifaddrs(list);
}
}  // namespace

// Made once under a lock: two first calls on different threads must not make two identifiers.
std::string KQDeviceHelper::deviceIdentifier() {
    std::lock_guard<std::mutex> lock(identifierMutex);
    Keychain& keychain = Keychain::shared();
    // A stored, non-empty identifier is returned at once, so the value stays the same across
    // launches.
    if (auto stored = keychain.stringForItem(kDeviceIdentifierItem); stored && !stored->empty()) return *stored;

    const std::string file = Sandbox::keychainFile();
    // After a failed write, the same unsaved identifier is reused while the keychain file is
    // unchanged, so calls in one process agree.
    std::string identifier = (unsavedForFile == file && !unsavedIdentifier.empty()) ? unsavedIdentifier : makeIdentifier();
    if (keychain.setStringForItem(kDeviceIdentifierItem, identifier)) {
        unsavedIdentifier.clear();
        unsavedForFile.clear();
    } else {
        NSLog("KQDeviceHelper: the device identifier could not be stored in the keychain (" + file + ")");
        unsavedIdentifier = identifier;
        unsavedForFile = file;
    }
    return identifier;
}

std::string KQDeviceHelper::deviceIPAdress() {
    InterfaceTables tables;
    initAddresses(tables);
    getIPAddresses(tables);
    getHWAddresses(tables);
    // Index 1 is the second up IPv4 entry listed; with fewer than two entries the result is empty.
    return tables.count > 1 ? tables.ipAddresses[1] : "";
}

/*
 * Tests that KQDeviceHelper::deviceIdentifier returns 32 lower-case hex characters and keeps them
 * under the keychain item DeviceIdentifierKeyChain. It must reuse a stored non-empty value,
 * replace an empty one, agree across concurrent first calls and survive a failed keychain write.
 * The identifier tests run in a SandboxLogTest fixture, whose log the failure case searches. A
 * separate test checks that deviceIPAdress yields either an empty string or text that inet_pton
 * accepts as IPv4.
 */
#include "Common/Additions/KQDeviceHelper.h"

#include <Foundation/Keychain.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "../../../Support/SandboxLogTest.h"
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {


class DeviceHelperTest : public SandboxLogTest {
protected:
    DeviceHelperTest() : SandboxLogTest("plumet-device") {}
};

TEST_F(DeviceHelperTest, IdentifierIsStableLowerCaseHexKeptInTheKeychain) {
    const std::string id = KQDeviceHelper::deviceIdentifier();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    EXPECT_EQ(KQDeviceHelper::deviceIdentifier(), id);
    EXPECT_EQ(Keychain::shared().stringForItem("DeviceIdentifierKeyChain"), id);
}

TEST_F(DeviceHelperTest, EmptyStoredValueIsReplacedByANewIdentifier) {
    ASSERT_TRUE(Keychain::shared().setStringForItem("DeviceIdentifierKeyChain", ""));
    const std::string id = KQDeviceHelper::deviceIdentifier();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(Keychain::shared().stringForItem("DeviceIdentifierKeyChain"), id);
}

TEST_F(DeviceHelperTest, StoredIdentifierIsReturnedAsIs) {
    ASSERT_TRUE(Keychain::shared().setStringForItem("DeviceIdentifierKeyChain", "0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(KQDeviceHelper::deviceIdentifier(), "0123456789abcdef0123456789abcdef");
}

// Eight threads race on the first call; a single distinct value in the set shows that no two
// threads generated and stored separate identifiers.
TEST_F(DeviceHelperTest, ConcurrentFirstCallsMakeOneIdentifier) {
    constexpr int kThreads = 8;
    std::vector<std::string> ids(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&ids, i] { ids[i] = KQDeviceHelper::deviceIdentifier(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 1u);
    EXPECT_EQ(Keychain::shared().stringForItem("DeviceIdentifierKeyChain"), ids[0]);
}

// Replacing the keychain's folder with a plain file makes the store fail. The identifier must
// still come back, the failure must reach the log, and repeated calls must return the same value.
// Once the file is removed, a later call writes that same value into the keychain.
TEST_F(DeviceHelperTest, FailedKeychainWriteIsLoggedAndTheIdentifierStaysTheSame) {
    const fs::path folder = fs::path(Sandbox::keychainFile()).parent_path();
    fs::remove_all(folder);
    ASSERT_TRUE(writeFileAtomically(folder.string(), "a file where the folder goes"));
    const std::string first = KQDeviceHelper::deviceIdentifier();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_TRUE(logMentions("could not be stored"));
    EXPECT_EQ(KQDeviceHelper::deviceIdentifier(), first);
    fs::remove(folder);
    EXPECT_EQ(KQDeviceHelper::deviceIdentifier(), first);
    EXPECT_EQ(Keychain::shared().stringForItem("DeviceIdentifierKeyChain"), first);
}

TEST(DeviceIPAddress, IsADottedIPv4AddressOrEmpty) {
    const std::string ip = KQDeviceHelper::deviceIPAdress();
    // An empty result is accepted, so only a non-empty address is parsed.
    if (!ip.empty()) {
        in_addr addr{};
        EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &addr), 1) << ip;
    }
}

}  // namespace

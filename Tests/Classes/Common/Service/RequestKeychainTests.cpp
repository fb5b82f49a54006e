/*
 * Checks that every signed request reads the device identifier from the keychain at the moment it
 * is sent. Three steps run in order, each writing a new identifier either through the Keychain API
 * or by replacing the keychain file directly. Each step then sends one GetStore request and
 * compares the recorded w_devid header with that identifier and w_sign with a signature recomputed
 * from the headers.
 */
#include "ServiceTestSupport.h"

namespace {

class RequestKeychainTest : public ServiceTestBase {};

// The device identifier a request sends and signs with is the keychain's as it stands, whether it was
// written through the keychain or the file was replaced by another writer since the last request.
TEST_F(RequestKeychainTest, EachRequestSignsWithTheKeychainAsItStands) {
    // The path of the backing file that the second step overwrites behind the Keychain object.
    const std::string file = Sandbox::keychainFile();
    // Each step's identifier differs from the one before it (all a, then all b, then all c). A
    // header that still carried the previous step's value therefore fails that step.
    const struct {
        const char* how;
        std::string id;
        std::function<void(const std::string&)> write;
    } steps[] = {
        {"through the keychain", std::string(32, 'a'),
         [](const std::string& id) { ASSERT_TRUE(Keychain::shared().setStringForItem("DeviceIdentifierKeyChain", id)); }},
        {"by another writer", std::string(32, 'b'),
         [&](const std::string& id) {
             // Writes the JSON file straight to disk with owner-only mode 0600, so the keychain's
             // only way to see the new value is to read the file again.
             ASSERT_TRUE(writeFileAtomically(file, R"({"DeviceIdentifierKeyChain":")" + id + "\"}", 0600));
         }},
        {"through the keychain again", std::string(32, 'c'),
         [](const std::string& id) { ASSERT_TRUE(Keychain::shared().setStringForItem("DeviceIdentifierKeyChain", id)); }},
    };
    const Json params = {{"pageindex", "1"}};
    for (const auto& s : steps) {
        s.write(s.id);
        // Counting before the send lets the check below prove this step made exactly one request,
        // so requests().back() is this step's request.
        const size_t before = server.requestCount();
        bool done = false;
        // Both outcomes set the flag, so the wait also ends on failure, and the request count
        // check reports it.
        struct Done : NetWebServiceRequestDelegate {
            bool* flag;
            explicit Done(bool* f) : flag(f) {}
            void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string&, const std::string&) override { *flag = true; }
            void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) override { *flag = true; }
        };
        auto delegate = std::make_shared<Done>(&done);
        auto r = makeRequest("GetStore", params);
        r->setDelegate(delegate);
        r->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil([&] { return done; })) << s.how;
        ASSERT_EQ(server.requestCount(), before + 1) << s.how;
        const RecordedRequest got = server.requests().back();
        EXPECT_EQ(got.header("w_devid"), s.id) << s.how;
        // The signature is rebuilt from the headers the server recorded and the same params body,
        // so it must match the identifier that was actually sent.
        EXPECT_EQ(got.header("w_sign"), expectedSign([&](const std::string& h) { return got.header(h); }, params.dump()))
            << s.how;
    }
}

}  // namespace

#include <Foundation/Keychain.h>
#include <Foundation/NSBundle.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "../../Support/SandboxLogTest.h"

namespace fs = std::filesystem;

namespace {

class KeychainTest : public SandboxLogTest {
protected:
    KeychainTest() : SandboxLogTest("plumet-keychain") {}
    void TearDown() override {
        for (const auto& h : otherHomes) fs::remove_all(h);
        SandboxLogTest::TearDown();
    }
    std::vector<std::string> otherHomes;
};

// Rewrites the file where it is (same inode), as an editor or a restore in place would.
void rewriteInPlace(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// What happens to the file after it has been read; then the item must read as `expected`.
struct Change {
    const char* name;
    std::function<void(const std::string& file)> apply;
    std::optional<std::string> expected;
};

const std::vector<Change>& changes() {
    static const std::vector<Change> list = {
        {"written through the keychain",
         [](const std::string&) { ASSERT_TRUE(Keychain::shared().setStringForItem("PASSWORD", "new-1")); }, "new-1"},
        {"replaced by another writer",
         [](const std::string& f) { ASSERT_TRUE(writeFileAtomically(f, R"({"PASSWORD":"new-2"})", 0600)); }, "new-2"},
        {"rewritten in place with the same size",
         [](const std::string& f) { rewriteInPlace(f, R"({"PASSWORD":"new-3"})"); }, "new-3"},
        {"removed", [](const std::string& f) { fs::remove(f); }, std::nullopt},
        {"damaged", [](const std::string& f) { rewriteInPlace(f, R"({"PASSWORD":)"); }, std::nullopt},
    };
    return list;
}

void expectEachChangeSeen(const std::function<void(size_t)> &enter) {
    for (size_t i = 0; i < changes().size(); ++i) {
        const Change& c = changes()[i];
        enter(i);
        const std::string file = Sandbox::keychainFile();
        ASSERT_EQ(Keychain::shared().stringForItem("PASSWORD"), "old-1") << c.name;
        c.apply(file);
        EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), c.expected) << c.name;
        EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), c.expected) << c.name << " (read again)";
    }
}

TEST_F(KeychainTest, AChangeRightAfterAWriteIsSeen) {
    expectEachChangeSeen([](size_t) { ASSERT_TRUE(Keychain::shared().setStringForItem("PASSWORD", "old-1")); });
}

// Once the file has been still for a while the items are kept in memory; every kind of change,
// even one that leaves the size and the inode as they were, is still seen.
TEST_F(KeychainTest, AChangeToAFileThatHasBeenStillIsSeen) {
    for (size_t i = 0; i < changes().size(); ++i) {
        otherHomes.push_back(Sandbox::makeTemporaryHome("plumet-keychain"));
        ASSERT_TRUE(Keychain::shared().setStringForItem("PASSWORD", "old-1"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));  // past the file system's time grain
    expectEachChangeSeen([this](size_t i) {
        Sandbox::setHome(otherHomes[i]);
        ASSERT_EQ(Keychain::shared().stringForItem("PASSWORD"), "old-1");  // now held in memory
    });
    EXPECT_TRUE(logMentions("keychain: damaged file"));
}

TEST_F(KeychainTest, EachHomeHasItsOwnItems) {
    ASSERT_TRUE(Keychain::shared().setStringForItem("PASSWORD", "first"));
    otherHomes.push_back(Sandbox::makeTemporaryHome("plumet-keychain"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    ASSERT_TRUE(Keychain::shared().setStringForItem("PASSWORD", "second"));
    Sandbox::setHome(home);
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "first");
}

}  // namespace

// The tour walks the app end to end on both screen heights; every picture it names is written,
// whole and not blank, and the root tab bar's row sits at the bottom of its screen.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include "../AppShell/AppShellFixture.h"
#include "StopSignalsPutBack.h"
#include "CoreGraphics/CGImage.h"
#include "Tour/Tour.h"

namespace {

class TourFixture : public AppShellFixture {
protected:
    void setUpTour(int height) {
        // Each tour walks against a service in its first state.
        TearDownTestSuite();
        SetUpTestSuite();
        AppShellFixture::SetUp();
        // As the app's tour runs: the clock moves only once the replies under way are in.
        clock_->setWaitsForOutsideWork(true);
        Settings::shared().set("device.screen_height", height);
        UIScreen::mainScreen().resetToSettings();
    }
};

class TourTest : public TourFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { setUpTour(GetParam()); }
};

// The share of pixels in a rectangle (in points) close to a colour.
double shareOfColour(const CGImage& image, CGRect points, int r, int g, int b) {
    int near = 0, all = 0;
    for (int y = static_cast<int>(points.origin.y * 2); y < static_cast<int>(CGRectGetMaxY(points) * 2); ++y) {
        for (int x = static_cast<int>(points.origin.x * 2); x < static_cast<int>(CGRectGetMaxX(points) * 2); ++x) {
            const CGColor c = image.pixelAt(x, y);
            ++all;
            if (std::abs(std::lround(c.r * 255) - r) <= 3 && std::abs(std::lround(c.g * 255) - g) <= 3 &&
                std::abs(std::lround(c.b * 255) - b) <= 3)
                ++near;
        }
    }
    return all ? static_cast<double>(near) / all : 0;
}

// The picture's name without its place in the visit ("07-tab-recommend.png" -> "tab-recommend").
std::string nameOf(const std::string& file) {
    const auto dash = file.find('-');
    const auto dot = file.rfind(".png");
    return dash == std::string::npos || dot == std::string::npos ? file : file.substr(dash + 1, dot - dash - 1);
}

std::string fileNamed(const TourResult& tour, const std::string& name) {
    for (const auto& f : tour.pictures)
        if (nameOf(f) == name) return f;
    return "";
}

TEST_P(TourTest, WritesEveryPictureWholeOnThisScreen) {
    const int height = GetParam();
    launch();
    const std::string out = home_ + "/tour";
    TourResult tour = runTour(out);
    ASSERT_TRUE(tour.ok) << tour.error;

    for (const std::string name : {"guide-1", "login", "tab-recommend", "tab-store", "tab-me", "push-order", "push-product",
                                   "home-recommend", "home-recommend-page-2", "home-me-settings", "home-store-sort-menu",
                                   "home-store-category-menu", "home-share-panel", "home-message-composer", "news-list",
                                   "news-page", "about", "help", "help-end", "feedback", "web-product", "web-product-added",
                                   "web-share-panel", "web-store-page", "web-paid-order",
                                   "tab-recommend-share-panel", "tab-store-specials", "tab-store-pinned-bar",
                                   "tab-store-share-panel", "tab-store-no-data", "tab-me-entries", "tab-me-settings", "tab-me-logout-sheet",
                                   "store-editor", "store-editor-source-sheet", "store-editor-photos", "store-editor-new-logo",
                                   "store-editor-saved", "home-store-new-logo", "product-editor", "picker",
                                   "picker-category-menu", "picker-chosen", "picker-added",
                                   "groups", "group-detail-full", "group-share-panel", "group-detail-removed",
                                   "group-editor-chosen", "group-editor-keyboard", "group-saved",
                                   "register", "register-counting", "register-agreement", "store-create",
                                   "store-logo-source", "store-logo-chosen", "store-created", "store-home",
                                   "change-password", "profile", "mail", "profile-mail", "bank-card", "bank-card-list",
                                   "bank-card-bound", "change-number", "change-number-done",
                                   "forgot-code", "new-password", "new-password-done"})
        EXPECT_FALSE(fileNamed(tour, name).empty()) << name;

    auto index = readFile(out + "/index.md");
    ASSERT_TRUE(index);
    std::set<std::string> names;
    for (size_t i = 0; i < tour.pictures.size(); ++i) {
        const std::string& file = tour.pictures[i];
        SCOPED_TRACE(file);
        char number[32];
        std::snprintf(number, sizeof number, "%02zu-", i + 1);
        EXPECT_EQ(file.rfind(number, 0), 0u) << "numbered in the order of the visit";
        EXPECT_TRUE(names.insert(nameOf(file)).second) << "one picture per name";
        EXPECT_NE(index->find(file), std::string::npos);
        auto png = readFile(out + "/" + file);
        ASSERT_TRUE(png);
        auto image = CGImage::decodePNG(*png);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 640);
        EXPECT_EQ(image->height(), 2 * height);
        // Not one flat colour: something is drawn.
        const CGColor first = image->pixelAt(0, 0);
        bool varied = false;
        for (int y = 0; y < image->height() && !varied; y += 7)
            for (int x = 0; x < image->width() && !varied; x += 7) {
                const CGColor c = image->pixelAt(x, y);
                varied = std::abs(c.r - first.r) + std::abs(c.g - first.g) + std::abs(c.b - first.b) > 0.1;
            }
        EXPECT_TRUE(varied);
    }

    // The orders and customers walk: the unpaid rows carry their red bar, the paid ones none; the order
    // detail's status block and header bars lie where the page puts them, under the navigation bar.
    for (const std::string name : {"order-list", "order-list-paid", "order-reminder-panel", "order-reminder-message",
                                   "order-reminder-sent", "order-delete-alert", "order-detail", "order-detail-copied",
                                   "order-logistics", "customer-list", "customer-detail"})
        EXPECT_FALSE(fileNamed(tour, name).empty()) << name;
    auto picture = [&](const std::string& name) {
        auto bytes = readFile(out + "/" + fileNamed(tour, name));
        return bytes ? CGImage::decodePNG(*bytes) : nullptr;
    };
    if (auto list = picture("order-list")) {
        // Below the 44-point tab row the first row's block is 96 points high, then its 31-point bar.
        EXPECT_GT(shareOfColour(*list, CGRectMake(0, 64 + 44 + 96 + 2, 320, 27), 0xE9, 0x39, 0x5B), 0.6);
        EXPECT_LT(shareOfColour(*list, CGRectMake(0, 64 + 44 + 2, 320, 90), 0xE9, 0x39, 0x5B), 0.01);
    }
    if (auto paid = picture("order-list-paid")) {
        EXPECT_LT(shareOfColour(*paid, CGRectMake(0, 64 + 44 + 96 + 2, 320, 27), 0xE9, 0x39, 0x5B), 0.01);
    }
    if (auto detail = picture("order-detail")) {
        EXPECT_GT(shareOfColour(*detail, CGRectMake(130, 64 + 2, 180, 36), 66, 68, 67), 0.9) << "status block";
        EXPECT_GT(shareOfColour(*detail, CGRectMake(140, 64 + 40 + 2, 170, 36), 0xE9, 0x39, 0x5B), 0.9) << "recipient header";
        EXPECT_GT(shareOfColour(*detail, CGRectMake(140, 64 + 255 + 2, 170, 36), 0xE9, 0x39, 0x5B), 0.9) << "products header";
    }

    auto png = readFile(out + "/" + fileNamed(tour, "tab-recommend"));
    ASSERT_TRUE(png);
    auto image = CGImage::decodePNG(*png);
    ASSERT_TRUE(image);
    const CGFloat top = height - 49;
    // Background "#F9F9F9" on the row's left edge, the 0.5-point line "#DDDDDD" on its top edge.
    EXPECT_GT(shareOfColour(*image, CGRectMake(0, top + 2, 6, 45), 0xF9, 0xF9, 0xF9), 0.95);
    EXPECT_GT(shareOfColour(*image, CGRectMake(0, top, 320, 0.5), 0xDD, 0xDD, 0xDD), 0.95);
    EXPECT_LT(shareOfColour(*image, CGRectMake(0, top - 10, 320, 9), 0xF9, 0xF9, 0xF9), 0.05) << "nothing of the row above it";
    // The selected (first) button carries the selected colour "#EA385C"; the other two do not.
    const CGFloat w = 320.0 / 3;
    EXPECT_GT(shareOfColour(*image, CGRectMake(0, top, w, 49), 0xEA, 0x38, 0x5C), 0.005);
    EXPECT_EQ(shareOfColour(*image, CGRectMake(w, top, w, 49), 0xEA, 0x38, 0x5C), 0);
    EXPECT_EQ(shareOfColour(*image, CGRectMake(2 * w, top, w, 49), 0xEA, 0x38, 0x5C), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, TourTest, ::testing::Values(480, 568),
                         [](const ::testing::TestParamInfo<int>& info) { return "h" + std::to_string(info.param); });

// The index of a whole tour: its pictures, in order, and nothing else.
// The index's opening: the device, today's date and the build, the same for every tour of one build
// on one day.
std::string indexHeader(int height) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return "# Plumet tour\n\n- device: iPhone 8.1, screen 320 x " + std::to_string(height) + " points\n- date: " + date +
           "\n- build: commit " + PLUMET_COMMIT + "\n\n";
}

std::string wholeIndex(const TourResult& tour, int height = 568) {
    std::string text = indexHeader(height);
    for (const auto& p : tour.pictures) text += "- [" + p + "](" + p + ")\n";
    return text;
}

class TourOnOneScreenTest : public TourFixture {
protected:
    void SetUp() override {
        setUpTour(568);
        unsetenv("PLUMET_SERVICE_LOG");
    }
};

// The first page of orders comes seconds late in real time, as from a slow machine: the tour's
// clock stands still meanwhile, so no limit of the app or of the tour measured on it runs out, and
// the tour goes on and ends whole.
TEST_F(TourOnOneScreenTest, WaitsForAnAnswerHeldForSecondsOfRealTime) {
    launch();
    service_->scriptNext("GetOrderList", ScriptedAnswer::held());
    std::atomic<bool> held{false}, clockStill{false};
    std::mutex ending;
    std::condition_variable ended;
    bool tourOver = false;
    std::thread slowService([&] {
        if (!service_->waitForHeld(1, std::chrono::seconds(120))) return;
        held = true;
        const double at = clock_->now();
        // The slow service: the answer stays out for six seconds of real time, unless the tour has
        // already ended without it (then there is nothing left to hold it for).
        {
            std::unique_lock lock(ending);
            ended.wait_for(lock, std::chrono::seconds(6), [&] { return tourOver; });
        }
        clockStill = clock_->now() == at;
        service_->releaseHeld("GetOrderList");
    });
    const std::string out = home_ + "/tour";
    TourResult tour = runTour(out);
    {
        std::lock_guard lock(ending);
        tourOver = true;
    }
    ended.notify_all();
    slowService.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(clockStill);
    ASSERT_TRUE(tour.ok) << tour.error;
    EXPECT_FALSE(fileNamed(tour, "order-list").empty());
    EXPECT_FALSE(fileNamed(tour, "new-password-done").empty());
    EXPECT_EQ(readFile(out + "/index.md").value_or(""), wholeIndex(tour));
}

// A tour that stops says where and why, on its result and below the pictures of its index, and
// sends the reader to the service's log.
TEST_F(TourOnOneScreenTest, AStoppedTourSaysWhereAndWhyInItsIndex) {
    launch();
    service_->scriptNext("VerifyAccount", ScriptedAnswer::withCode(500, "服务器繁忙"), 5);
    const std::string out = home_ + "/tour";
    TourResult tour = runTour(out);
    ASSERT_FALSE(tour.ok);
    ASSERT_FALSE(tour.pictures.empty());
    EXPECT_FALSE(fileNamed(tour, "login-filled").empty());
    const std::string where = "app shell, after " + tour.pictures.back() + ": no tab bar after the login (";
    EXPECT_EQ(tour.error.rfind(where, 0), 0u) << tour.error;
    const std::string log = "; see the service's output, where it was started (its terminal, say)";
    ASSERT_GT(tour.error.size(), log.size());
    EXPECT_EQ(tour.error.substr(tour.error.size() - log.size()), log) << tour.error;
    EXPECT_EQ(readFile(out + "/index.md").value_or(""),
              wholeIndex(tour) + "\n**The tour stopped** in the walk \"app shell\", " + tour.error.substr(11) + ".\n");
}

// Told where scripts/run keeps the service's log, a stopped tour names that file.
TEST_F(TourOnOneScreenTest, AStoppedTourNamesTheLogScriptsRunKeeps) {
    launch();
    setenv("PLUMET_SERVICE_LOG", "/runs/7/tour/service.log", 1);
    service_->scriptNext("VerifyAccount", ScriptedAnswer::withCode(500, "服务器繁忙"), 5);
    TourResult tour = runTour(home_ + "/tour");
    unsetenv("PLUMET_SERVICE_LOG");
    ASSERT_FALSE(tour.ok);
    const std::string log = "; see the service's log, /runs/7/tour/service.log";
    ASSERT_GT(tour.error.size(), log.size());
    EXPECT_EQ(tour.error.substr(tour.error.size() - log.size()), log) << tour.error;
}

// SIGINT while the walk waits for an answer the service holds stops the tour there: the index says
// by which signal, without guessing where it came from (a kill sends it as well as a Ctrl-C).
TEST_F(TourOnOneScreenTest, ASignalWhileTheWalkWaitsStopsTheTourAndTheIndexNamesIt) {
    StopSignalsPutBack putBack;
    launch();
    service_->scriptNext("VerifyAccount", ScriptedAnswer::held());
    std::thread sender([] {
        if (service_->waitForHeld(1, std::chrono::seconds(120))) ::kill(::getpid(), SIGINT);
    });
    const std::string out = home_ + "/tour";
    TourResult tour = runTour(out, 600);
    sender.join();
    service_->releaseHeld("VerifyAccount");
    ASSERT_FALSE(tour.ok);
    ASSERT_FALSE(tour.pictures.empty());
    const std::string stopped = "by SIGINT, in the walk \"app shell\", after " + tour.pictures.back();
    EXPECT_EQ(tour.error, stopped);
    EXPECT_EQ(readFile(out + "/index.md").value_or(""), wholeIndex(tour) + "\n**The tour stopped** " + stopped + ".\n");
}

// A tour that reads another outbox than its service's finds no code there: it says which file it
// read and the variable that points it at the right one.
TEST_F(TourOnOneScreenTest, ACodeNotInTheOutboxNamesTheFileAndTheVariable) {
    launch();
    const std::string elsewhere = home_ + "/another-service/outbox.txt";
    Settings::shared().set("service.outbox", elsewhere);
    TourResult tour = runTour(home_ + "/tour");
    ASSERT_FALSE(tour.ok);
    EXPECT_NE(tour.error.find("no registration code in the outbox " + elsewhere + " (the setting service.outbox, or PLUMET_SERVICE_OUTBOX"),
              std::string::npos)
        << tour.error;
}

}  // namespace

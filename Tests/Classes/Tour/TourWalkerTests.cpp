// A reply can end the session while a walk waits (every screen sends the app back to the login page
// on code 40105): the walk then stops with its reason instead of going on with screens that have gone.
#include "../AppShell/AppShellFixture.h"
#include "Foundation/NSTimer.h"
#include "Tour/TourWalker.h"

namespace {

class TourWalkerTest : public AppShellFixture {
protected:
    // What a screen does with an answer of 40105, `seconds` from now on the app's clock.
    void sessionEndsIn(double seconds) {
        auto app = delegate_;
        NSTimer::scheduledTimerWithTimeInterval(seconds, false, [app](const std::shared_ptr<NSTimer>&) { app->backToLoginPage(); });
    }
};

class PushedScreen : public UIViewController {};

TEST_F(TourWalkerTest, TabRootIsNotReachedWhenTheTabBarGoesMeanwhile) {
    loggedInBefore();
    TourWalker w(home_ + "/tour", 1);
    ASSERT_TRUE(w.toTabRoot(0)) << w.result().error;
    sessionEndsIn(0.2);
    EXPECT_FALSE(w.toTabRoot(2));
    EXPECT_EQ(w.result().error, "the tab bar has gone");
    EXPECT_TRUE(onLoginPage());
    EXPECT_FALSE(w.tabs());
    EXPECT_FALSE(w.selectedStack());
}

TEST_F(TourWalkerTest, AScreenWaitedForMustStillBeThereWhenTheWaitEnds) {
    loggedInBefore();
    TourWalker w(home_ + "/tour", 1);
    ASSERT_TRUE(w.toTabRoot(0)) << w.result().error;
    auto stack = w.selectedStack();
    ASSERT_TRUE(stack);
    stack->pushViewController(std::make_shared<PushedScreen>(), true);
    sessionEndsIn(0.2);
    EXPECT_FALSE(w.waitForTop<PushedScreen>("pushed screen"));
    EXPECT_EQ(w.result().error, "no pushed screen");
    EXPECT_FALSE(w.topAs<PushedScreen>());
    EXPECT_TRUE(onLoginPage());
}

}  // namespace

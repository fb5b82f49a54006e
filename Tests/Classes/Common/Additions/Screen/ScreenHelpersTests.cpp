/*
 * Exercises the screen helpers: hex colour parsing, the message and share-result alerts, the
 * easing curves and KQView animations driven by the main run loop. Colour inputs run as a
 * parameterised suite. AlertTest gives each test a fresh sandbox home, reset user defaults and
 * default settings, and clears visible alerts before and after each test. TweenViewTest installs a
 * manual clock so that only explicit advance() calls move animations forward.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Additions/Screen/KQTweenUtils.h"
#include "Common/Additions/Screen/KQView.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "../../../../Support/TempDir.h"

namespace {

// One input string and the 0–255 channel values it is expected to produce.
struct ColourCase {
    const char* input;
    int red, green, blue;
};

class ColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTest, ReadsSixHexDigitsAfterTheAllowedPrefixes) {
    const ColourCase& c = GetParam();
    auto colour = colorFromHexString(c.input);
    ASSERT_TRUE(colour);
    // Channels come back as fractions, so they are scaled by 255 and rounded; for example, e9
    // gives 233/255, which rounds back to 233.
    EXPECT_EQ(std::lround(colour->red() * 255), c.red) << c.input;
    EXPECT_EQ(std::lround(colour->green() * 255), c.green) << c.input;
    EXPECT_EQ(std::lround(colour->blue() * 255), c.blue) << c.input;
    EXPECT_EQ(colour->alpha(), 1.0);
}

// Accepted forms are an optional #, 0x or 0X# prefix, either letter case and surrounding
// whitespace. Each two-digit pair is scanned on its own: in "#1z9395" the red pair "1z" stops at z
// and gives 1, while 93 and 95 give 147 and 149.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ColourTest,
    ::testing::Values(ColourCase{"#e9395b", 233, 57, 91}, ColourCase{"e9395b", 233, 57, 91},
                      ColourCase{"0xe9395b", 233, 57, 91}, ColourCase{"0X#e9395b", 233, 57, 91},
                      ColourCase{" \n#E9395B \n", 233, 57, 91},
                      // Anything else is black.
                      ColourCase{"#fff", 0, 0, 0}, ColourCase{"#e9395b80", 0, 0, 0}, ColourCase{"", 0, 0, 0},
                      ColourCase{"#0xe9395b", 0, 0, 0},
                      // The scanner stops at the first character that is no hex digit.
                      ColourCase{"#zz9395", 0, 147, 149}, ColourCase{"#1z9395", 1, 147, 149}));

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sandbox::setHome(sandbox.create("screen"));
        NSUserDefaults::resetStandardUserDefaults();
        Settings::shared().loadDefaults();
        UIAlertView::dismissAll();
    }
    void TearDown() override {
        UIAlertView::dismissAll();
        sandbox.remove();
    }

    // Returns null unless exactly one alert is showing, so a stray second alert also fails the
    // calling test.
    static std::shared_ptr<UIAlertView> onlyAlert() {
        auto alerts = UIAlertView::visibleAlerts();
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }

    TempDir sandbox;
};

TEST_F(AlertTest, MessageAlertButtonFollowsTheSystemLanguage) {
    struct Case {
        Json languages;
        const char* button;
    };
    // The button follows the first AppleLanguages entry: zh-Hans gives 确定, while en or zh-Hant
    // gives OK.
    const Case cases[] = {{Json::array({"zh-Hans", "en"}), "确定"}, {Json::array({"en", "zh-Hans"}), "OK"},
                          {Json::array({"zh-Hant"}), "OK"}, {Json(), "确定"}};  // none stored: the device profile's
    for (const auto& c : cases) {
        UIAlertView::dismissAll();
        auto& defaults = NSUserDefaults::standardUserDefaults();
        // A null Json marks the case where the key is removed rather than set.
        if (c.languages.is_null()) defaults.removeObjectForKey("AppleLanguages");
        else defaults.setObject(c.languages, "AppleLanguages");
        showMessageAlert("库存不足");
        auto alert = onlyAlert();
        ASSERT_TRUE(alert) << c.languages.dump();
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "库存不足");
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), c.button) << c.languages.dump();
    }
}

TEST_F(AlertTest, ShareResultsNameThePlatformAndStaySilentForOtherStates) {
    struct Case {
        int platform, state;
        ShareResultTexts texts;
        const char* message;  // nullptr: no alert
    };
    // Set A names platforms 22, 23 and 6, and 24 falls back to a placeholder name; sets B and C
    // put spaces around the name. State 1 reads as success and 2 as failure, while 0 and 3 must
    // show no alert.
    const Case cases[] = {
        {22, 1, ShareResultTexts::A, "分享到微信好友成功！"},
        {23, 2, ShareResultTexts::A, "分享到微信朋友圈失败"},
        {6, 1, ShareResultTexts::A, "分享到QQ空间成功！"},
        {24, 1, ShareResultTexts::A, "分享到某个平台成功！"},
        {1, 1, ShareResultTexts::B, "分享到 新浪微博 成功！"},
        {2, 2, ShareResultTexts::C, "分享到 腾讯微博 失败"},
        {22, 3, ShareResultTexts::A, nullptr},
        {22, 0, ShareResultTexts::A, nullptr},
    };
    // Language 1 selects the Chinese texts expected in every case below.
    UserSqlList::shareUserSqlList()->setM_language(1);
    for (const auto& c : cases) {
        UIAlertView::dismissAll();
        shareResultHandler(c.platform, c.state, c.texts);
        auto alert = onlyAlert();
        if (!c.message) {
            EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << c.platform << "/" << c.state;
            continue;
        }
        ASSERT_TRUE(alert) << c.message;
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->title(), "提示");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
    }
}

TEST_F(AlertTest, PlatformShareResultsUseTheirFixedTextsInBothLanguages) {
    auto settings = UserSqlList::shareUserSqlList();
    settings->setM_language(1);
    platformShareResultHandler(ShareResultPlatform::QQ, 2);
    ASSERT_TRUE(onlyAlert());
    EXPECT_EQ(onlyAlert()->message(), "分享到QQ失败！");
    UIAlertView::dismissAll();
    settings->setM_language(2);
    platformShareResultHandler(ShareResultPlatform::Renren, 1);
    // The alert is captured before language 1 is restored, and the restore comes before the
    // ASSERT, so a failing check cannot leave language 2 set. Language 2 yields the English
    // message, title and button.
    auto alert = onlyAlert();
    settings->setM_language(1);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Share on RenRen.com success");
    EXPECT_EQ(alert->title(), "tips");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
}

// Every curve starts at b and ends at b + c.
TEST(TweenCurves, EveryTypeRunsFromBeginToBeginPlusChange) {
    // With b=10, c=5 and d=2, each type from 0 to 30 must give 10 at time 0 and 15 at time d;
    // types 31 and -1 fall outside and return 0.
    for (int type = 0; type <= 30; ++type) {
        EXPECT_NEAR(KQTweenUtils::ease(type, 0, 10, 5, 2), 10, 1e-4) << "type " << type;
        EXPECT_NEAR(KQTweenUtils::ease(type, 2, 10, 5, 2), 15, 1e-4) << "type " << type;
    }
    EXPECT_EQ(KQTweenUtils::ease(31, 1, 10, 5, 2), 0);
    EXPECT_EQ(KQTweenUtils::ease(-1, 1, 10, 5, 2), 0);
}

TEST(TweenCurves, MidpointsFollowTheirShapes) {
    // Ease-in curves lag the straight line at half time, ease-out ones lead it, in-out ones meet it.
    for (int family = 0; family < 10; ++family) {
        // Types come in triples from 1 (in, out, in-out), so family 0 covers types 1–3 and family
        // 9 covers types 28–30.
        const int in = 1 + family * 3;
        if (in == 22 || in == 25 || in == 28) continue;  // elastic, back and bounce swing
        EXPECT_LT(KQTweenUtils::ease(in, 0.5f, 0, 1, 1), 0.5f) << "type " << in;
        EXPECT_GT(KQTweenUtils::ease(in + 1, 0.5f, 0, 1, 1), 0.5f) << "type " << in + 1;
        EXPECT_NEAR(KQTweenUtils::ease(in + 2, 0.5f, 0, 1, 1), 0.5f, 1e-4) << "type " << in + 2;
    }
    EXPECT_LT(KQTweenUtils::backEaseInWithT(0.3f, 0, 1, 1), 0);         // backs off before it goes
    EXPECT_NEAR(KQTweenUtils::bounceEaseOutWithT(0.5f, 0, 1, 1), 0.765625f, 1e-5);
    // An overshoot of 0 reduces back easing to t cubed: 0.5³ = 0.125.
    EXPECT_NEAR(KQTweenUtils::backEaseInWithT(0.5f, 0, 1, 1, 0), 0.125f, 1e-6);  // no overshoot: cubic
}

class TweenViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        // With a manual clock, animation time passes only through advance(), so each check sees a
        // known point in the animation.
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    }
    void TearDown() override { NSRunLoop::mainRunLoop().reset(); }
};

// After 0.1 s the 0.25 s fade must sit strictly between 1 and 0. After a further second it must
// reach 0 exactly, run its block once, stop the tween and leave no timer on the run loop.
TEST_F(TweenViewTest, LinearFadeEndsExactlyAtTheTargetAndRunsItsBlockOnce) {
    auto view = std::make_shared<KQView>(CGRectMake(0, 0, 100, 100));
    int completions = 0;
    view->animationToAlpha(0, 0.25f, 0, [&] { ++completions; });
    NSRunLoop::mainRunLoop().advance(0.1);
    EXPECT_GT(view->alpha(), 0.0);
    EXPECT_LT(view->alpha(), 1.0);
    EXPECT_EQ(completions, 0);
    NSRunLoop::mainRunLoop().advance(1.0);
    EXPECT_EQ(view->alpha(), 0.0);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(view->tween()->isAnimating());
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 0u);
}

TEST_F(TweenViewTest, FrameMovesToTheTarget) {
    auto view = std::make_shared<KQView>(CGRectMake(10, 20, 100, 50));
    // Advancing one second runs well past the 0.5 s animation, so the frame must equal the target
    // exactly and not merely approach it.
    view->animationToRect(CGRectMake(110, 0, 50, 150), 0.5f, 3, nullptr);
    NSRunLoop::mainRunLoop().advance(1.0);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(110, 0, 50, 150)));
}

TEST_F(TweenViewTest, TypeOutsideTheCurvesDrivesEveryValueToZero) {
    auto view = std::make_shared<KQView>(CGRectMake(10, 20, 100, 50));
    // Type 99 is outside the curve range, so each animated value eases to 0; just over 1/60 s
    // later both the frame and the alpha are already zero.
    view->animationToRect(CGRectMake(50, 50, 50, 50), 0.5f, 0.2f, 99, nullptr);
    NSRunLoop::mainRunLoop().advance(1.0 / 60 + 0.001);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectZero));
    EXPECT_EQ(view->alpha(), 0.0);
}

TEST_F(TweenViewTest, NewAnimationStopsTheRunningOneWithoutItsBlock) {
    auto view = std::make_shared<KQView>(CGRectMake(0, 0, 100, 100));
    int first = 0, second = 0;
    view->animationToAlpha(0, 0.5f, 0, [&] { ++first; });
    NSRunLoop::mainRunLoop().advance(0.1);
    // Starting the scale animation during the fade cancels the fade without its block. Only the
    // second block may run, alpha must end at 1, and the transform must show scale 2 on both axes
    // and a y translation of 30.
    view->animationToScale(CGPointMake(2, 2), CGPointMake(1, 1), 0, 0, CGPointMake(0, 30), CGPointZero, 1, 0.2f, 0,
                           [&] { ++second; });
    NSRunLoop::mainRunLoop().advance(1.0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(view->alpha(), 1.0);
    const CGAffineTransform t = view->transform();
    EXPECT_NEAR(t.a, 2, 1e-4);
    EXPECT_NEAR(t.d, 2, 1e-4);
    EXPECT_NEAR(t.ty, 30, 1e-4);
}

}  // namespace

// The about, help and feedback screens of the me panel's settings menu.
#include <gtest/gtest.h>
#include "Information/AboutUsViewController.h"
#include "Information/FeedbackViewController.h"
#include "Information/HelpViewController.h"
#include "InformationScreensFixture.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIRender.h"

namespace {

using InformationPagesTest = InformationScreensTest;

// Looks only at the parent's direct subviews, not deeper, and returns the first image view whose
// image has this name; image views with no image are skipped, and nullptr comes back when none
// matches.
std::shared_ptr<UIImageView> pictureNamed(const std::shared_ptr<UIView>& parent, const std::string& name) {
    for (auto& v : parent->subviews())
        if (auto image = std::dynamic_pointer_cast<UIImageView>(v); image && image->image() && image->image()->name() == name)
            return image;
    return nullptr;
}

TEST_F(InformationPagesTest, AboutShowsTheVersionAboveTheBottomOnBothScreens) {
    // The short version is set first, so the label text to find reads "V1.2 for iOS".
    Settings::shared().set("app.short_version", "1.2");
    for (CGFloat height : {568.0, 480.0}) {
        SCOPED_TRACE(height);
        useScreenHeight(height);
        auto about = open<AboutUsViewController>();
        EXPECT_EQ(about->title(), "关于MorvalePlumet");
        auto scroll = about->my_scroll();
        // The scroll view leaves 64 points of the screen for the navigation bar, so it is 504
        // points tall at 568 and 416 at 480.
        EXPECT_TRUE(sameRect(scroll->frame(), CGRectMake(0, 0, 320, height - 64)));
        EXPECT_TRUE(scroll->isPagingEnabled());
        EXPECT_FALSE(scroll->isScrollEnabled());
        auto version = std::dynamic_pointer_cast<UILabel>(driver->findByText("V1.2 for iOS"));
        ASSERT_TRUE(version);
        // The label sits 57 points above the scroll view's bottom: y is 568 - 64 - 57 = 447, or
        // 359 at 480; x 110 with width 100 centres it on 160 of the 320-point width.
        EXPECT_TRUE(sameRect(version->frame(), CGRectMake(110, height - 64 - 57, 100, 17)));
        EXPECT_TRUE(version->font()->isBold());
        EXPECT_EQ(version->font()->pointSize(), 15);
        EXPECT_EQ(version->backgroundColor()->hexString(), "#efeeef");
        EXPECT_TRUE(version->textColor()->isEqual(*UIColor::grayColor()));
        // The picture's top 64 points lie above the scroll view, which clips them away.
        auto picture = pictureNamed(scroll, "kq_about_bg.png");
        ASSERT_TRUE(picture);
        // The picture keeps one frame on both screens; at 480 its part below the 416-point scroll
        // view is cut off as well.
        EXPECT_TRUE(sameRect(picture->frame(), CGRectMake(0, -64, 320, 568)));
        EXPECT_TRUE(scroll->clipsToBounds());
        EXPECT_EQ(about->contentView()->backgroundColor()->hexString(), "#efefef");
    }
}

TEST_F(InformationPagesTest, HelpScrollsOverItsWholePictureWithoutAnIndicator) {
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        useScreenHeight(height);
        auto help = open<HelpViewController>();
        EXPECT_EQ(help->title(), "新手帮助");
        auto scroll = help->my_scroll();
        EXPECT_EQ(help->contentView()->backgroundColor()->hexString(), "#f2f2f2");
        EXPECT_TRUE(sameRect(scroll->frame(), CGRectMake(0, 0, 320, height - 64)));
        EXPECT_EQ(scroll->contentSize().width, 320);
        // The content height is the same on both screens; only the visible part changes.
        EXPECT_EQ(scroll->contentSize().height, 1779);
        EXPECT_FALSE(scroll->showsVerticalScrollIndicator());
        EXPECT_FALSE(scroll->isPagingEnabled());
        auto picture = pictureNamed(scroll, "kq_help_bg.jpg");
        ASSERT_TRUE(picture);
        // A person swipes up until the end shows.
        for (int i = 0; i < 20 && scroll->contentOffset().y < scroll->maximumContentOffset().y; ++i)
            ASSERT_TRUE(driver->swipe(scroll, 0, -300)) << driver->lastError();
        // Worked: at 480 the end offset is 1779 - 416 = 1363; at 568 it is 1779 - 504 = 1275.
        EXPECT_EQ(scroll->contentOffset().y, 1779 - (height - 64));
        // Drawn, only the rows on screen are decoded: the long picture is never whole in memory.
        auto frame = UIWindowRenderImage(window, 2);
        ASSERT_TRUE(frame);
        EXPECT_FALSE(picture->image()->CGImage()->hasPixels());
        // The window's middle shows the picture's row as far above its end as the middle is above
        // the window's bottom.
        const int middle = static_cast<int>(height);
        // The picture holds 3558 rows, that is 1779 at scale 2. With the content scrolled to its
        // end, the window's middle lies height rows above the bottom, so at 480 its row is 3558 -
        // 480 = 3078. Column 320 is the horizontal middle.
        EXPECT_EQ(frame->pixelAt(320, middle), picture->image()->CGImage()->pixelAt(320, 3558 - middle));
    }
}

TEST_F(InformationPagesTest, FeedbackLayoutAndItsHiddenButton) {
    for (CGFloat height : {568.0, 480.0}) {
        SCOPED_TRACE(height);
        useScreenHeight(height);
        auto feedback = open<FeedbackViewController>();
        EXPECT_EQ(feedback->title(), "我要反馈");
        auto scroll = feedback->my_scroll();
        // Unlike the about and help screens, this scroll view covers the full screen height.
        EXPECT_TRUE(sameRect(scroll->frame(), CGRectMake(0, 0, 320, height)));
        EXPECT_TRUE(scroll->isPagingEnabled());
        EXPECT_FALSE(scroll->isScrollEnabled());
        auto picture = pictureNamed(scroll, "kq_feedback_kq.png");
        ASSERT_TRUE(picture);
        // In both cases the picture starts 120 points above the screen's bottom: 568 - 120 = 448
        // and 480 - 120 = 360.
        EXPECT_EQ(picture->frame().origin.y, height == 568 ? 448 : 360);
        ASSERT_TRUE(driver->findByText("多资讯信息。"));

        auto online = feedback->onlineButton();
        EXPECT_EQ(online->titleForState(UIControlStateNormal), "在线反馈");
        EXPECT_TRUE(online->isHidden());
        // Because the button is hidden, the driver finds neither its text nor the button itself to
        // tap.
        EXPECT_FALSE(driver->tapText("在线反馈"));
        EXPECT_FALSE(driver->tap(online));
    }
}

// The title is the custom button's white on the filled button picture, so it can be read.
TEST_F(InformationPagesTest, HotlineTitleIsSpacedAndReadable) {
    Settings::shared().set("app.hotline", "4001234567");
    auto feedback = open<FeedbackViewController>();
    auto button = feedback->hotlineButton();
    // The ten digits set above are shown in groups of 3, 3 and 4; the dialled number further down
    // keeps them unspaced.
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "咨询热线：400 123 4567");
    EXPECT_TRUE(button->titleColorForState(UIControlStateNormal)->isEqual(*UIColor::whiteColor()));
    EXPECT_EQ(button->titleLabel()->font()->pointSize(), 12);
    auto image = UIViewRenderImage(button, 2);
    // Weighted luma with the usual 0.3, 0.59 and 0.11 weights; results run from 0 for black to 1
    // for white.
    auto luminance = [](const CGColor& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; };
    // Beside the title the button is dark enough for white; the title itself is drawn white.
    EXPECT_LT(luminance(image->pixelAt(8, 30)), 0.6);
    bool whiteText = false;
    // Scans a block of the scale-2 image where the title lies; one pixel brighter than 0.95 is
    // enough proof of white text.
    for (int x = 100; x < 424 && !whiteText; ++x)
        for (int y = 16; y < 44 && !whiteText; ++y) whiteText = luminance(image->pixelAt(x, y)) > 0.95;
    EXPECT_TRUE(whiteText);
}

TEST_F(InformationPagesTest, HotlineCallsOnAPhoneAndApologisesOnOtherDevices) {
    Settings::shared().set("app.hotline", "4001234567");
    struct Case {
        const char* model;
        int language;
        bool dials;
        const char* title;
        const char* message;
    } cases[] = {
        {"iPhone", 1, true, "", ""},
        {"iphone", 1, true, "", ""},          // the check is exact: only the listed texts refuse
        {"iPod touch", 1, false, "对不起", "您的设备不支持电话功能"},
        {"iPad", 1, false, "对不起", "您的设备不支持电话功能"},
        {"iPhone Simulator", 1, false, "对不起", "您的设备不支持电话功能"},
        {"iPad Simulator", 1, false, "对不起", "您的设备不支持电话功能"},
        {"iPad", 2, false, "sorry", "Your device does not support the phone function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // Only the model text and the language change between cases; the hotline stays the one set
        // above.
        Settings::shared().set("device.model", c.model);
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        // Opened URLs and alerts are cleared before each case, so the checks below see only what
        // this tap caused.
        UIApplication::sharedApplication().reset();
        UIAlertView::dismissAll();
        auto feedback = open<FeedbackViewController>();
        ASSERT_TRUE(driver->tap(feedback->hotlineButton())) << driver->lastError();
        driver->settle();
        if (c.dials) {
            // The hotline is dialled through telprompt with the raw digits, not the spaced title
            // text.
            EXPECT_EQ(UIApplication::sharedApplication().openedURLs(), std::vector<std::string>{"telprompt://4001234567"});
            EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        } else {
            EXPECT_TRUE(UIApplication::sharedApplication().openedURLs().empty());
            ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
            auto alert = UIAlertView::topAlert();
            EXPECT_EQ(alert->title(), c.title);
            EXPECT_EQ(alert->message(), c.message);
            // The alert's one button follows the language: language 1 gets the Chinese title, any
            // other gets "OK".
            EXPECT_EQ(alert->buttonTitleAtIndex(0), c.language == 1 ? "确定" : "OK");
        }
    }
}

TEST_F(InformationPagesTest, BackButtonPopsEachScreen) {
    // Taps the custom back view of the given screen and expects the stack to be back to its plain
    // root alone after one second.
    auto check = [&](auto screen) {
        ASSERT_EQ(nav->topViewController(), screen);
        auto back = screen->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(back && back->customView());
        ASSERT_TRUE(driver->tap(back->customView())) << driver->lastError();
        driver->advance(1);
        EXPECT_NE(nav->topViewController(), screen);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    };
    check(open<AboutUsViewController>());
    check(open<HelpViewController>());
    check(open<FeedbackViewController>());
}

}  // namespace

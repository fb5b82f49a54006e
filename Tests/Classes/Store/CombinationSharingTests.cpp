// Sharing a product group from its detail: the texts of posts and text messages, QQ's check, the
// panel's place by screen, version and language, and the picture taken at each opening.
#include <gtest/gtest.h>
#include "CombinationFixture.h"
#include "Kits/RemoteImage.h"
#include "UIKit/UIBarButtonItem.h"

namespace {

using Detail = CombinationDetailViewController;

// Adds a detail opened with a scripted limit answer, and the share panel opened on it.
class CombinationSharingTest : public CombinationTest {
protected:
    void TearDown() override {
        // Restores the system version that the panel-place test changes, before the base tear-down
        // runs.
        Settings::shared().loadDefaults();
        CombinationTest::TearDown();
    }
    std::shared_ptr<Detail> openShared(const Json& record) {
        // Five groups and five products per group; the script covers only the next limit request,
        // so every openShared call scripts it again.
        service_->scriptNext("get_product_group_limit", ScriptedAnswer::withResultText(limits(5, 5)));
        return openDetail(record);
    }
    // The share button, and the panel slid up.
    void openPanel(const std::shared_ptr<Detail>& detail) {
        // The share button is the custom view of the right bar item; waiting the slide duration
        // plus 0.05 leaves the panel at rest.
        auto item = detail->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(item && item->customView());
        ASSERT_TRUE(driver->tap(item->customView())) << driver->lastError();
        driver->advance(MySheetShareViews::kSlideDuration + 0.05);
    }
    static const SocialSharing::Post& lastPost() { return SocialSharing::posts().back(); }
};

TEST_F(CombinationSharingTest, PostsAndTextMessagesCarryTitleBlankLineFeedAndLink) {
    const struct {
        const char* what;
        // A null value here means the key is erased from the record, so the missing-key cases
        // reach the screen.
        Json title, shareUrl;   // null: the key is missing
        const char* text;
    } cases[] = {
        {"title and link", "丝巾三件组合", "http://web/g/2", "丝巾三件组合 \nhttp://web/g/2"},
        {"no title", nullptr, "http://web/g/2", " \nhttp://web/g/2"},
        {"no link", "丝巾三件组合", nullptr, "丝巾三件组合 \n"},
        {"neither", nullptr, nullptr, " \n"},
    };
    // With sending allowed, tag 16 presents a composer instead of doing nothing.
    MFMessageComposeViewController::setCanSendText(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SocialSharing::reset();
        UIAlertView::dismissAll();
        // The text is the title, a space, a line break and the link; with neither present the
        // space and the line break still remain, giving " \n".
        Json record = group(2, 3);
        record.erase("title");
        record.erase("share_url");
        if (!c.title.is_null()) record["title"] = c.title;
        if (!c.shareUrl.is_null()) record["share_url"] = c.shareUrl;
        auto detail = openShared(record);
        openPanel(detail);
        // Recorded so the test can check that the panel does not move after a post.
        const CGRect shown = detail->shareViews.shareView->frame();

        ASSERT_TRUE(driver->tapTag(10)) << driver->lastError();   // WeChat contacts
        driver->settle();
        ASSERT_EQ(SocialSharing::posts().size(), 1u);
        EXPECT_EQ(lastPost().type, SharePlatform::WeChatFriends);
        EXPECT_EQ(lastPost().content->content, c.text);
        EXPECT_EQ(lastPost().content->defaultContent, c.text);
        // A missing key gives an empty title and an empty link, not an absent field.
        EXPECT_EQ(lastPost().content->title, c.title.is_null() ? "" : c.title.get<std::string>());
        EXPECT_EQ(lastPost().content->url, c.shareUrl.is_null() ? "" : c.shareUrl.get<std::string>());
        EXPECT_EQ(lastPost().content->description, "");

        // The panel stays up for another target at once.
        UIAlertView::dismissAll();
        EXPECT_TRUE(sameRect(detail->shareViews.shareView->frame(), shown));
        EXPECT_FALSE(detail->shareViews.shareChildView->isHidden());
        ASSERT_TRUE(driver->tapTag(12)) << driver->lastError();   // WeChat Moments
        driver->settle();
        ASSERT_EQ(SocialSharing::posts().size(), 2u);
        EXPECT_EQ(lastPost().type, SharePlatform::WeChatMoments);
        EXPECT_EQ(lastPost().content->content, c.text);
        UIAlertView::dismissAll();

        ASSERT_TRUE(driver->tapTag(16)) << driver->lastError();   // text message
        driver->advance(0.5);
        // The composer is presented by the detail itself, with no recipients filled in.
        auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(detail->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->body(), c.text);
        EXPECT_TRUE(composer->recipients().empty());
        // Dismissed so the next case's detail opens with nothing presented.
        composer->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(CombinationSharingTest, NoTextMessageWhereNoneCanBeSent) {
    MFMessageComposeViewController::setCanSendText(false);
    auto detail = openShared(group(2, 3));
    openPanel(detail);
    ASSERT_TRUE(driver->tapTag(16)) << driver->lastError();
    driver->advance(0.5);
    // With sending refused, tapping tag 16 presents nothing.
    EXPECT_FALSE(detail->presentedViewController());
}

TEST_F(CombinationSharingTest, QQNeedsItsClientWithTheOpenInterface) {
    const struct {
        bool installed, api;
        const char* alert;
        bool posted;
    } cases[] = {
        {false, false, "QQ is not installed", false},
        {true, false, "Open API is not supported by current QQ", false},
        {true, true, "", true},
    };
    UserSqlList::shareUserSqlList()->setM_language(2);   // the warning is English in either language
    // The panel is opened once and reused across the three cases; posts and alerts are cleared at
    // the start of each case.
    auto detail = openShared(group(2, 3));
    openPanel(detail);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        SocialSharing::reset();
        UIAlertView::dismissAll();
        // Not installed gives the "not installed" warning; installed without the open interface
        // gives the second warning; only both together post directly.
        QQClient::setInstalled(c.installed);
        QQClient::setSupportsApi(c.api);
        ASSERT_TRUE(driver->tapTag(14)) << driver->lastError();
        driver->settle();
        if (c.posted) {
            // Any other alert, such as the kit's report of the post, is allowed, but not one
            // titled "warning".
            EXPECT_TRUE(!UIAlertView::topAlert() || UIAlertView::topAlert()->title() != "warning");
            ASSERT_EQ(SocialSharing::posts().size(), 1u);
            EXPECT_EQ(lastPost().type, SharePlatform::QQFriends);
            EXPECT_EQ(lastPost().route, ShareRoute::Direct);
        } else {
            ASSERT_TRUE(UIAlertView::topAlert());
            EXPECT_EQ(UIAlertView::topAlert()->title(), "warning");
            EXPECT_EQ(alertMessage(), c.alert);
            EXPECT_EQ(UIAlertView::topAlert()->buttonTitleAtIndex(0), "ok");
            EXPECT_TRUE(SocialSharing::posts().empty());
        }
    }
}

// At the place the group share has always used, except where the lower row of targets would fall
// below the view: a 480-point screen from iOS 7 on, whose view ends at 416 under the navigation bar.
TEST_F(CombinationSharingTest, ThePanelsPlaceByScreenVersionAndLanguage) {
    // The panel bottoms out at the view's end: 238 + 178 = 416 on a 480-point screen and 326 + 178
    // = 504 on a 568-point one, while language 2's shorter panel gives 308 + 108 = 416.
    const struct {
        CGFloat screen;
        const char* version;
        int language;
        CGRect frame;
    } cases[] = {
        {480, "7.0", 1, CGRectMake(0, 238, 320, 178)}, {480, "6.1", 1, CGRectMake(0, 238, 320, 178)},
        {568, "7.0", 1, CGRectMake(0, 326, 320, 178)}, {568, "6.1", 1, CGRectMake(0, 326, 320, 178)},
        {480, "7.0", 2, CGRectMake(0, 308, 320, 108)}, {480, "6.1", 2, CGRectMake(0, 308, 320, 108)},
        {568, "8.1", 2, CGRectMake(0, 396, 320, 108)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + c.version + " " + std::to_string(c.language));
        // Screen, window, version and language are all set before the detail opens, so it builds
        // its panel from them.
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, c.screen));
        window->setFrame(CGRectMake(0, 0, 320, c.screen));
        Settings::shared().set("device.system_version", c.version);
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        auto detail = openShared(group(2, 3));
        openPanel(detail);
        auto holder = detail->shareViews.shareView;
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->superview(), detail->contentView);
        // The dimming layer is a 1024-point square, larger than any screen used here, so it covers
        // the whole view.
        EXPECT_TRUE(sameRect(detail->shareViews.shareChildView->frame(), CGRectMake(0, 0, 1024, 1024)));
        EXPECT_TRUE(sameRect(detail->m_sheetView()->frame(), CGRectMake(0, 0, 320, 243)));
        EXPECT_TRUE(sameRect(holder->frame(), c.frame));
        EXPECT_LE(CGRectGetMaxY(holder->frame()), detail->view()->frame().size.height);
        if (c.language == 1) {
            // The lower row is within reach.
            QQClient::setInstalled(true);
            QQClient::setSupportsApi(true);
            // Tag 14 sits in the lower row, so a post there shows the row can be reached.
            ASSERT_TRUE(driver->tapTag(14)) << driver->lastError();
            driver->settle();
            ASSERT_EQ(SocialSharing::posts().size(), 1u);
            EXPECT_EQ(SocialSharing::posts().back().type, SharePlatform::QQFriends);
            SocialSharing::reset();
            UIAlertView::dismissAll();   // the kit's report of the post
        }

        // The layer's tap slides it out and hides the layer; the next opening starts anew.
        auto layer = detail->shareViews.shareChildView;
        // The point (160, 120) lies above every panel top in the cases (238 at least), so the tap
        // lands on the layer.
        ASSERT_TRUE(driver->tapAt(CGPointMake(160, 120))) << driver->lastError();
        driver->advance(MySheetShareViews::kSlideDuration + 0.05);
        // Slid out to y 570, below even the 568-point screen, at the 350 height it starts from.
        EXPECT_TRUE(sameRect(holder->frame(), CGRectMake(0, 570, 320, 350)));
        EXPECT_TRUE(layer->isHidden());
        // Opening again builds a new holder, and the old layer is taken out of the view tree.
        detail->btnShareAction();
        EXPECT_NE(detail->shareViews.shareView, holder);
        EXPECT_FALSE(layer->superview());
        UIAlertView::dismissAll();
    }
}

// The picture is taken as the panel opens: the loader's picture when it has it, else "icon.png";
// a first product without a picture stands for the default sharing picture.
TEST_F(CombinationSharingTest, ThePictureIsTakenAtOnceAtEachOpening) {
    // Loading the picture into a throwaway view first puts it in the loader's cache.
    const std::string launcher = service_->webHost() + "/images/ic_launcher.png";
    auto cached = std::make_shared<UIImageView>(CGRectMake(0, 0, 10, 10));
    bool loaded = false;
    // Counted as loaded only when an image came back without failure.
    setRemoteImage(cached, launcher, nullptr, [&](const std::shared_ptr<UIImage>& image, bool failed) { loaded = image && !failed; });
    ASSERT_TRUE(driver->runUntil([&] { return loaded; }, 60));

    Json record = group(2, 3);
    // Product 22 loses its picture, so it has none once it becomes the first product.
    record["product"][1]["productImage"] = "";
    auto detail = openShared(record);
    openPanel(detail);
    // The thumbnail is the first product's picture, 21's; nothing is served on port 9, so the
    // loader has no picture for it.
    EXPECT_EQ(detail->discounThumbnails, "http://127.0.0.1:9/none/21.png");
    ASSERT_TRUE(detail->discountImg);
    EXPECT_EQ(detail->discountImg->name(), "icon.png") << "not in the loader's cache";
    // The Weibo post carries the very image object taken at opening.
    ASSERT_TRUE(driver->tapTag(11)) << driver->lastError();   // Sina Weibo
    driver->settle();
    ASSERT_EQ(SocialSharing::posts().size(), 1u);
    ASSERT_TRUE(lastPost().content->image);
    EXPECT_EQ(lastPost().content->image->image, detail->discountImg);
    EXPECT_EQ(lastPost().type, SharePlatform::SinaWeibo);
    UIAlertView::dismissAll();

    // The first product goes; the next opening takes the new first one, which has no picture.
    detail->comArr->erase(detail->comArr->begin());
    // Product 22 is now first, with an empty picture, so the cached launcher picture is used.
    detail->btnShareAction();
    EXPECT_EQ(detail->discounThumbnails, "");
    EXPECT_EQ(detail->discountImg, cached->image()) << "the default sharing picture, from the loader";
}

TEST_F(CombinationSharingTest, AGroupWithoutProductsSharesNoPicture) {
    Json record = group(2, 0);
    auto detail = openShared(record);
    openPanel(detail);
    // With no products there is no first product, so no picture is taken at all.
    EXPECT_FALSE(detail->discountImg);
    ASSERT_TRUE(driver->tapTag(15)) << driver->lastError();   // Tencent Weibo
    driver->settle();
    ASSERT_EQ(SocialSharing::posts().size(), 1u);
    EXPECT_EQ(lastPost().type, SharePlatform::TencentWeibo);
    // The text still carries the title and link: "组合2", a space, a line break, then the group's
    // link.
    EXPECT_EQ(lastPost().content->content, "组合2 \nhttp://127.0.0.1:9/g/2");
}

}  // namespace

// The payment reminder of an unpaid order: the text to the payer, the share panel's channels, and
// the edited text message.
#include <gtest/gtest.h>
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "OrderListFixture.h"
#include "UIKit/UIKeyboard.h"

namespace {

// Opens the payment reminder from a scripted list row. Each test starts with the sharing and QQ
// kits reset and a customer service phone set for the text to quote.
class PaymentReminderTest : public OrderListTest {
protected:
    void SetUp() override {
        OrderListTest::SetUp();
        SocialSharing::reset();
        QQClient::reset();
        Settings::shared().set("app.customer_service_phone", "4006021788");
    }
    // The list with one scripted page, and the reminder of its first row open.
    std::shared_ptr<Order_1_ViewController> remind() {
        // Three rows starting at id 1, so the reminder uses row 1's payer, product and pay link.
        scriptPages({3});
        auto list = showList();
        // tapRowButton maps every title other than "删除订单" to the row's withBtn.
        EXPECT_TRUE(tapRowButton(list, 0, "我要催款"));
        settleReplies();
        return list;
    }
    // Built from row 1 of pageRows: contactname, product, the 99.00 price, quantity 2 and the
    // payurl, plus the phone set in SetUp.
    static std::string expectedText() {
        return "尊敬的张丽，您好！您在MorvalePlumet购买的商品:围巾售价:99.00数量:2件还未支付，如未支付，系统将在24小时后关闭订单，"
               "如有疑问,请拨打客服电话4006021788按“4手机订单”，服务时间9：00~22：00，请点击支付http://pay.example/p?o=1&k=1";
    }
    // Share targets are found by view tag; the helper returns false when no view has the tag.
    bool tapTarget(long tag) {
        auto target = driver->findByTag(tag);
        if (!target) return false;
        const bool tapped = driver->tap(target);
        settleReplies();
        return tapped;
    }
};

TEST_F(PaymentReminderTest, TheReminderIsWrittenToThePayerAndOpensThePanel) {
    auto list = remind();
    EXPECT_EQ(list->discountContent, expectedText());
    // The number is the row's telphone, not its phoneNumber.
    EXPECT_EQ(list->phoneNumber, "13900002222") << "the payer's number, not the recipient's";
    EXPECT_EQ(list->payerName, "张丽");
    // With no row picture, the path falls back to ic_launcher.png on the web host.
    EXPECT_EQ(list->discountPicPath, service_->webHost() + "/images/ic_launcher.png") << "a row without picture";
    auto sheet = list->m_sheetView();
    ASSERT_TRUE(sheet);
    const CGFloat screen = UIScreen::mainScreen().bounds().size.height;
    // The share view's top sits 242 points above the screen's bottom, and the view is 178 points
    // tall.
    EXPECT_TRUE(sameRect(list->shareViews.shareView->frame(), CGRectMake(0, screen - 242, 320, 178)));
    EXPECT_TRUE(driver->findByTag(MySheetView::kFirstTargetTag));

    // A missing value is the empty text, never "(null)".
    Json row = pageRows(1, 1)[0];
    // Without product, the text must read "商品:售价" with nothing in between.
    row.erase("product");
    EXPECT_EQ(Order_1_ViewController::reminderText(row, "x").find("(null)"), std::string::npos);
    EXPECT_NE(Order_1_ViewController::reminderText(row, "x").find("商品:售价"), std::string::npos);
}

// With an empty first page the table is hidden, so neither the row button nor share opens the
// sheet.
TEST_F(PaymentReminderTest, NoPanelWhileTheTableIsHidden) {
    scriptPages({0});
    auto list = showList();
    list->onClickOrderBtn(0);
    list->onClickShare();
    EXPECT_FALSE(list->m_sheetView());
}

// Each channel: the kit's platform, the route, and the content; the direct posts carry a QZone unit.
TEST_F(PaymentReminderTest, EachChannelPostsTheComposedReminderItsOwnWay) {
    struct Case {
        long tag;
        SharePlatform platform;
        ShareRoute route;
        bool qzoneUnit;
    };
    // Tag 16 is left out because it opens the text popup instead. WeChat friends, WeChat Moments,
    // QZone and QQ friends post directly, and Sina Weibo posts through the client. Tencent Weibo
    // and Renren go through the edit view.
    const Case cases[] = {
        {10, SharePlatform::WeChatFriends, ShareRoute::Direct, true},
        {11, SharePlatform::SinaWeibo, ShareRoute::Client, false},
        {12, SharePlatform::WeChatMoments, ShareRoute::Direct, true},
        {13, SharePlatform::QZone, ShareRoute::Direct, true},
        {14, SharePlatform::QQFriends, ShareRoute::Direct, false},
        {15, SharePlatform::TencentWeibo, ShareRoute::EditView, false},
        {17, SharePlatform::Renren, ShareRoute::EditView, false},
    };
    // QQ must look installed and able to use its interface, or tag 14 only shows an alert.
    QQClient::setInstalled(true);
    QQClient::setSupportsApi(true);
    auto list = remind();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Counting the posts before each tap checks that each tap adds exactly one.
        const size_t before = SocialSharing::posts().size();
        ASSERT_TRUE(tapTarget(c.tag)) << driver->lastError();
        ASSERT_EQ(SocialSharing::posts().size(), before + 1);
        const auto& post = SocialSharing::posts().back();
        EXPECT_EQ(post.type, c.platform);
        EXPECT_EQ(post.route, c.route);
        EXPECT_EQ(post.content->content, expectedText());
        EXPECT_EQ(post.content->description, expectedText());
        EXPECT_EQ(post.content->title, "尊敬的张丽");
        EXPECT_EQ(post.content->url, "http://pay.example/p?o=1&k=1");
        EXPECT_EQ(post.content->mediaType, ShareMedia::News);
        EXPECT_FALSE(post.content->image) << "the posts carry no picture";
        ASSERT_EQ(post.content->qzoneUnit != nullptr, c.qzoneUnit);
        if (c.qzoneUnit) {
            EXPECT_EQ(post.content->qzoneUnit->title, "尊敬的张丽");
            EXPECT_EQ(post.content->qzoneUnit->url, post.content->url);
            EXPECT_EQ(post.content->qzoneUnit->comment, expectedText());
            EXPECT_EQ(post.content->qzoneUnit->summary, expectedText());
            EXPECT_EQ(post.content->qzoneUnit->type, 4);
            EXPECT_EQ(post.content->qzoneUnit->closing, 1);
        }
        // shareType records the last platform as its int value.
        EXPECT_EQ(list->shareType, static_cast<int32_t>(c.platform));
        // Edit views and result alerts go; the panel stays where it is.
        if (auto edit = SocialSharing::editView()) edit->removeFromSuperview();
        UIAlertView::dismissAll();
        driver->settle();
        EXPECT_TRUE(list->shareViews.shareView->superview());
    }
}

// When QQ is missing or lacks its interface, tag 14 posts nothing and shows one "warning" alert
// with the kit's message.
TEST_F(PaymentReminderTest, QQMissingOrWithoutTheInterfacePostsNothing) {
    struct Case {
        bool installed, api;
        const char* message;
    };
    for (const Case& c : {Case{false, false, "QQ is not installed"}, Case{true, false, "Open API is not supported by current QQ"}}) {
        SCOPED_TRACE(c.message);
        QQClient::setInstalled(c.installed);
        QQClient::setSupportsApi(c.api);
        UIAlertView::dismissAll();
        remind();
        ASSERT_TRUE(tapTarget(14));
        EXPECT_TRUE(SocialSharing::posts().empty());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{"warning"});
        EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
    }
}

TEST_F(PaymentReminderTest, TheEditedTextReachesTheServiceIntactAndCancelSendsNothing) {
    auto list = remind();
    // Tag 16 opens the popup prefilled with the reminder, and makes no share post.
    ASSERT_TRUE(tapTarget(16));
    ASSERT_TRUE(list->oneTextView);
    EXPECT_EQ(list->oneTextView->text(), expectedText());
    EXPECT_TRUE(SocialSharing::posts().empty());
    // Cancel removes the popup and its title, and sends no SendMsg.
    ASSERT_TRUE(driver->tap(list->cancelBtn));
    settleReplies();
    EXPECT_FALSE(list->middleView);
    EXPECT_TRUE(driver->findAllByText("编辑短信内容").empty());
    EXPECT_TRUE(service_->requests("SendMsg").empty());

    ASSERT_TRUE(tapTarget(16));
    ASSERT_TRUE(driver->tap(list->oneTextView)) << driver->lastError();
    settleReplies();
    // The keyboard lifts the popup 140 points above the screen's top, and lets it down again.
    EXPECT_EQ(list->middleView->frame().origin.y, -140);
    // Markup and an ampersand check that the text is sent exactly as typed.
    list->oneTextView->setText("张丽您好 <b> & 请付款");
    ASSERT_TRUE(driver->tap(list->confirmBtn)) << driver->lastError();
    ASSERT_TRUE(waitFor([&] { return !service_->requests("SendMsg").empty(); }));
    ASSERT_TRUE(waitFor([&] { return !alertMessages().empty(); }));
    settleReplies();
    auto sentMessages = service_->requests("SendMsg");
    ASSERT_EQ(sentMessages.size(), 1u);
    // The message goes to the payer's number with the edited content.
    EXPECT_EQ(dataOf(sentMessages[0]), (Json{{"mobinum", "13900002222"}, {"content", "张丽您好 <b> & 请付款"}}));
    EXPECT_EQ(service_->lastSentMessage("13900002222"), "张丽您好 <b> & 请付款");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"短信发送成功"});
    // Only the page request posted the HUD notification; SendMsg did not.
    EXPECT_EQ(posted["HUD_SHOW_NOTIFICATION"], 1) << "only the page request shows the overlay";
    EXPECT_TRUE(driver->findAllByText("编辑短信内容").empty());
}

// Posting the will-show and will-hide notifications directly moves the popup to y = -140 and back
// to 0, with its width and height unchanged. Advancing 0.5 s outlasts the 0.25 s animation.
TEST_F(PaymentReminderTest, KeyboardMovesAnOpenPopupUpAndBack) {
    auto list = remind();
    ASSERT_TRUE(tapTarget(16));
    const CGFloat height = list->middleView->frame().size.height;
    auto& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName(UIKeyboardWillShowNotification, nullptr, Json{{UIKeyboardAnimationDurationUserInfoKey, 0.25}});
    driver->advance(0.5);
    EXPECT_TRUE(sameRect(list->middleView->frame(), CGRectMake(0, -140, 320, height)));
    center.postNotificationName(UIKeyboardWillHideNotification, nullptr, Json{{UIKeyboardAnimationDurationUserInfoKey, 0.25}});
    driver->advance(0.5);
    EXPECT_TRUE(sameRect(list->middleView->frame(), CGRectMake(0, 0, 320, height)));
}

}  // namespace

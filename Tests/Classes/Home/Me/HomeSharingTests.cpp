#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "HomeMeFixture.h"
#include "UIKit/UIButton.h"

using plumet::service::ScriptedAnswer;

namespace {

class HomeSharingTest : public HomeMeTest {
protected:
    void SetUp() override {
        HomeMeTest::SetUp();
        // The application delegate registers the kit and its platforms at start-up.
        SocialSharing::start("app");
        SocialSharing::connect(SharePlatform::WeChatFriends, {{"appId", "wx"}});
        SocialSharing::connect(SharePlatform::WeChatMoments, {{"appId", "wx"}});
        SocialSharing::connect(SharePlatform::QZone, {{"appKey", "qz"}, {"appSecret", "s"}});
        SocialSharing::connect(SharePlatform::SinaWeibo, {{"appKey", "sina"}, {"appSecret", "s"}, {"redirectUri", "http://r"}});
        SocialSharing::connect(SharePlatform::TencentWeibo, {{"appKey", "tx"}, {"appSecret", "s"}, {"redirectUri", "http://r"}});
        SocialSharing::connect(SharePlatform::Renren, {{"appId", "rr"}, {"appKey", "k"}, {"appSecret", "s"}});
        SocialSharing::connect(SharePlatform::QQFriends, {{"appKey", "qq"}});
        for (SharePlatform t : {SharePlatform::WeChatFriends, SharePlatform::WeChatMoments, SharePlatform::QQFriends, SharePlatform::SinaWeibo})
            SocialSharing::setClientApp(t, true);
        QQClient::setInstalled(true);
        QQClient::setSupportsApi(true);
        MFMessageComposeViewController::setCanSendText(true);
    }

    // The home screen once its first recommend page is in.
    std::shared_ptr<HomeScreenCore> showWithRecommendations() {
        auto c = show();
        EXPECT_TRUE(driver->runUntil([&] { return !c->recommend_arr.empty(); }, 60));
        // The loyalty-point options follow the first recommend page; they are in before a test sets its own.
        EXPECT_TRUE(driver->runUntil([&] { return c->integralRequest_ && c->integralRequest_->isFinished(); }, 60));
        driver->settle();
        return c;
    }
    void openPanelOnRecommendRow(const std::shared_ptr<HomeScreenCore>& c, int32_t row) {
        c->onClickShopShare(row);
        driver->advance(0.3);
        driver->settle();
    }
    bool panelUp(const std::shared_ptr<HomeScreenCore>& c) const {
        return c->shareViews.shareChildView && c->shareViews.shareChildView->superview();
    }

    // Taps the panel's own icon with this tag, as the storekeeper does, so the panel's wiring of
    // its icons to the targets is tried with the rest.
    void tapTarget(HomeScreenCore& c, long tag) {
        auto sheet = c.m_sheetView();
        ASSERT_TRUE(sheet);
        auto icon = sheet->viewWithTag(tag);
        ASSERT_TRUE(icon) << tag;
        ASSERT_TRUE(driver->tap(icon)) << tag << ": " << driver->lastError();
    }

    // Presses Send on the kit's edit view when one is open; the result comes on a later turn.
    void sendEditView() {
        auto edit = SocialSharing::editView();
        if (!edit) return;
        for (auto& button : driver->findAll<UIButton>(true))
            if (button->isDescendantOfView(edit.get()) && button->titleForState(UIControlStateNormal) == "发送")
                button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    }

    struct Route {
        long tag;
        SharePlatform platform;
        ShareRoute route;
        const char* success;
        const char* failure;
    };
    static constexpr Route kRoutes[] = {
        {10, SharePlatform::WeChatFriends, ShareRoute::Direct, "分享到微信好友成功！", "分享到微信好友失败"},
        {11, SharePlatform::SinaWeibo, ShareRoute::Client, "分享到新浪微博成功！", "分享到新浪微博失败"},
        {12, SharePlatform::WeChatMoments, ShareRoute::Direct, "分享到微信朋友圈成功！", "分享到微信朋友圈失败"},
        {13, SharePlatform::QZone, ShareRoute::Direct, "分享到QQ空间成功！", "分享到QQ空间失败"},
        {14, SharePlatform::QQFriends, ShareRoute::Direct, "分享到QQ成功！", "分享到QQ失败！"},
        {15, SharePlatform::TencentWeibo, ShareRoute::EditView, "分享到腾讯微博成功！", "分享到腾讯微博失败"},
        {17, SharePlatform::Renren, ShareRoute::EditView, "分享到人人网成功！", "分享到人人网失败！"},
    };

    // Posts through one route and waits for the result alert.
    const SocialSharing::Post* post(HomeScreenCore& c, const Route& r, ShareState outcome) {
        UIAlertView::dismissAll();
        SocialSharing::setOutcome(r.platform, outcome);
        size_t before = SocialSharing::posts().size();
        tapTarget(c, r.tag);
        sendEditView();
        const char* expected = outcome == ShareState::Succeeded ? r.success : r.failure;
        EXPECT_TRUE(driver->runUntil([&] { return alertShown(expected); }, 60)) << expected;
        if (SocialSharing::posts().size() != before + 1) return nullptr;
        return &SocialSharing::posts().back();
    }
};

// Every product target: its platform number, its route, the texts of the post and the result alert.
TEST_F(HomeSharingTest, ProductRoutesPostTheRowsOwnRecord) {
    auto c = showWithRecommendations();
    c->_IntegralArr = Json::array();
    ProductRecord row(c->recommend_arr[0]);
    ASSERT_FALSE(row.url().empty());
    openPanelOnRecommendRow(c, 0);
    ASSERT_TRUE(panelUp(c));
    EXPECT_EQ(stored("is_shop"), "0");
    const std::string title = row.productName() + " 价格:" + row.productPrice();
    const std::string content = title + "\n" + row.url();
    for (const auto& r : kRoutes) {
        for (auto outcome : {ShareState::Succeeded, ShareState::Failed}) {
            SCOPED_TRACE(std::to_string(r.tag) + (outcome == ShareState::Succeeded ? " success" : " failure"));
            auto p = post(*c, r, outcome);
            ASSERT_TRUE(p);
            EXPECT_EQ(p->type, r.platform);
            EXPECT_EQ(p->route, r.route);
            EXPECT_EQ(p->content->content, content);
            EXPECT_EQ(p->content->defaultContent, content);
            EXPECT_EQ(p->content->title, title);
            EXPECT_EQ(p->content->url, row.url());
            EXPECT_EQ(p->content->mediaType, ShareMedia::News);
            EXPECT_EQ(c->m_sheetView()->m_shareType(), static_cast<int>(r.platform));
            // A product post leaves the panel up.
            EXPECT_TRUE(panelUp(c));
        }
    }
}

// The store header's share: its own texts (QQ with its own wording), no product description, and
// the panel slides out after the post.
TEST_F(HomeSharingTest, StoreRoutesPostTheStoreAndClose) {
    auto c = showWithRecommendations();
    c->recommend_arr = Json::array({Json{{"productName", "N"}, {"productPrice", "9"}, {"url", "u"},
                                         {"productDescription", "a product's words"}}});
    c->cell_index = 0;
    c->clickMyTableToShare(true);
    c->storeInfo = StoreInfo(Json{{"storeName", "小白"}, {"storeUrl", "http://shop/7"}, {"storeLogo", ""}});
    for (const auto& r : kRoutes) {
        SCOPED_TRACE(r.tag);
        c->clickShopToShare();
        c->onClickShopShare();
        driver->advance(0.3);
        ASSERT_TRUE(panelUp(c));
        auto p = post(*c, r, ShareState::Succeeded);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->type, r.platform);
        EXPECT_EQ(p->route, r.route);
        const std::string shop = r.tag == 14 ? "Plumet品店" : "Plumet店";
        EXPECT_EQ(p->content->content, "欢迎光临小白的" + shop + "!\nhttp://shop/7");
        EXPECT_EQ(p->content->title, "欢迎光临小白的Plumet店!");
        EXPECT_EQ(p->content->url, "http://shop/7");
        EXPECT_EQ(p->content->description, "");
        EXPECT_FALSE(panelUp(c));
    }
}

// A search field that begins editing closes a store's share panel (a product's stays up) and,
// while the store field is edited, no snapshot is taken.
TEST_F(HomeSharingTest, SearchFieldBeginningToEditClosesTheStorePanel) {
    auto c = showWithRecommendations();
    c->storeInfo = StoreInfo(Json{{"storeName", "小白"}, {"storeUrl", "http://shop/7"}, {"storeLogo", ""}});
    struct Case { bool storeShared; bool recommendField; };
    for (const Case& k : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "store " << k.storeShared << " recommend field " << k.recommendField);
        if (k.storeShared) {
            c->clickShopToShare();
            c->onClickShopShare();
            driver->advance(0.3);
        } else {
            openPanelOnRecommendRow(c, 0);
        }
        ASSERT_TRUE(panelUp(c));
        auto field = k.recommendField ? c->searchTextField_ : c->search;
        ASSERT_TRUE(field->becomeFirstResponder());
        driver->advance(0.3);
        EXPECT_EQ(panelUp(c), !k.storeShared);
        // The recommend field hands over to the product picker at once, which allows sharing again.
        if (!k.recommendField) {
            EXPECT_FALSE(c->isHasClick);
        }
        c->textFieldShouldReturn(field);
        EXPECT_TRUE(c->isHasClick);
        c->onClickShareHide();
        driver->advance(0.3);
        ASSERT_FALSE(panelUp(c));
    }
}

// A row shares its own record: an empty link stays empty in the text while the link and the
// snapshot get the stand-in; a missing description is never "(null)".
TEST_F(HomeSharingTest, EmptyLinkAndMissingDescriptionGetTheirStandIns) {
    auto c = showWithRecommendations();
    c->_IntegralArr = Json::array();
    c->recommend_arr = Json::array({Json{{"productName", "茶"}, {"productPrice", "12"}, {"url", ""}},
                                    Json{{"productName", "壶"}, {"productPrice", "30"}, {"url", "http://p/2"},
                                         {"productDescription", ""}}});
    // A search field being edited does not stop a row's share.
    c->isHasClick = false;
    openPanelOnRecommendRow(c, 0);
    auto p = post(*c, kRoutes[0], ShareState::Succeeded);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->content->content, "茶 价格:12\n");
    EXPECT_EQ(p->content->title, "茶 价格:12");
    EXPECT_EQ(p->content->url, "该产品暂时没有链接地址");
    EXPECT_EQ(c->discountUrl, "该产品暂时没有链接地址");
    EXPECT_EQ(p->content->description, "该产品暂时没有描述");

    openPanelOnRecommendRow(c, 1);
    p = post(*c, kRoutes[0], ShareState::Succeeded);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->content->url, "http://p/2");
    EXPECT_EQ(p->content->description, "该产品暂时没有描述");
}

// The text message: the title, a line break, the post text and a final line break; nothing when the
// device cannot send or there is nothing to send.
TEST_F(HomeSharingTest, TextMessageBody) {
    auto c = showWithRecommendations();
    c->_IntegralArr = Json::array({Json{{"integral", 10}}, Json{{"integral", 20}}});
    c->recommend_arr = Json::array({Json{{"productName", "茶"}, {"productPrice", "12"}, {"url", "http://p/1"}, {"rebates", 4}},
                                    Json{{"productName", "壶"}, {"productPrice", "30"}, {"url", "http://p/2"}, {"rebates", 12.5}}});
    struct Case { int32_t row; std::string body; };
    const Case cases[] = {
        {0, "茶 价格:12\n茶 价格:12\nhttp://p/1\n"},
        {1, "壶 价格:30\n亲，给你分享一个宝贝！:http://p/2\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.row);
        openPanelOnRecommendRow(c, k.row);
        tapTarget(*c, 16);
        driver->settle();
        auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(screen_->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->body(), k.body);
        EXPECT_TRUE(composer->recipients().empty());
        if (k.row == 0) driver->writePNG(pngPath("text_message.png"));
        composer->send();
        driver->advance(0.5);
        driver->settle();
        EXPECT_FALSE(screen_->presentedViewController());
        ASSERT_FALSE(MFMessageComposeViewController::sentMessages().empty());
        EXPECT_EQ(MFMessageComposeViewController::sentMessages().back().body, k.body);
    }

    MFMessageComposeViewController::setCanSendText(false);
    tapTarget(*c, 16);
    driver->settle();
    EXPECT_FALSE(screen_->presentedViewController());

    // A store snapshot refused while a search field is edited leaves nothing to send.
    MFMessageComposeViewController::setCanSendText(true);
    c->isHasClick = false;
    c->clickShopToShare();
    c->onClickShopShare();
    driver->advance(0.3);
    tapTarget(*c, 16);
    driver->settle();
    EXPECT_FALSE(screen_->presentedViewController());
}

// The options the service lists decide the product text: the second one (or the only one) counts.
TEST_F(HomeSharingTest, LoyaltyPointsChooseTheText) {
    HomeScreenCore core(HomeTabConfig::fullHome());
    core.productName = "茶";
    core.productPrice = "价格:12";
    core.discountUrl = "http://p/1";
    const std::string plain = "茶 价格:12\nhttp://p/1";
    struct Case { Json options; float rebates; int language; std::string text; };
    const Case cases[] = {
        {Json::array(), 12.5f, 1, plain},
        {Json::array({Json{{"integral", 10}}, Json{{"integral", 20}}}), 12.5f, 1, "亲，给你分享一个宝贝！:http://p/1"},
        {Json::array({Json{{"integral", 10}}, Json{{"integral", 20}}}), 4.0f, 1, plain},
        {Json::array({Json{{"integral", 50}}, Json{{"integral", 5}}}), 12.5f, 1, plain},
        {Json::array({Json{{"integral", 20}}}), 12.5f, 1, "亲，给你分享一个宝贝！:http://p/1"},
        {Json::array({Json{{"id", 1}}}), 12.5f, 1, plain},
        {Json::array({Json{{"integral", 10}}, Json{{"integral", 20}}}), 12.5f, 0,
         "I am sharing something I love with you (the buyer will be awarded,2loyalty points for this item)）:http://p/1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.options.dump() + " " + std::to_string(k.rebates));
        UserSqlList::shareUserSqlList()->setM_language(k.language);
        core.integralListSucceeded(Json{{"code", 200}, {"data", {{"integral", k.options}}}});
        core._fRebates = k.rebates;
        EXPECT_EQ(core.shareIntegral(), k.text);
    }
}

// The options are fetched once per appearance, after the first recommend page, and the list keeps
// the service's second option in front; fetching them leaves the store-list chain alone.
TEST_F(HomeSharingTest, OptionsFetchedOncePerAppearance) {
    const Json options = Json::array({Json{{"id", 1}, {"description", "A"}, {"integral", 5}},
                                      Json{{"id", 2}, {"description", "B"}, {"integral", 20}},
                                      Json{{"id", 3}, {"description", "C"}, {"integral", 50}}});
    service_->scriptNext("GetIntegralList", ScriptedAnswer::withResultText(compactJSONText(
                                                Json{{"code", 200}, {"message", "成功"}, {"data", {{"integral", options}}}})));
    auto c = showWithRecommendations();
    ASSERT_TRUE(driver->runUntil([&] { return !c->_IntegralArr.empty(); }, 60));
    EXPECT_EQ(c->_IntegralArr, Json::array({options[1], options[2], options[0]}));
    EXPECT_FALSE(c->_isCanRequest);

    // Another recommend page in the same appearance does not fetch them again.
    c->isFirstRecommend = true;
    c->goRecommand();
    sent("todayRecommed", 2);
    driver->runUntil([&] { return c->recommendRequest() && c->recommendRequest()->isFinished(); }, 60);
    driver->settle();
    EXPECT_EQ(service_->requests("GetIntegralList").size(), 1u);
    // The store list the store record asked for was answered despite the fetch.
    EXPECT_FALSE(c->comArr.empty());
}

// With another language flag a product share posts nothing, a store share posts in English.
TEST_F(HomeSharingTest, OtherLanguageOnlyTheStoreIsShared) {
    UserSqlList::shareUserSqlList()->setM_language(0);
    auto c = showWithRecommendations();
    openPanelOnRecommendRow(c, 0);
    tapTarget(*c, 10);
    driver->settle();
    EXPECT_TRUE(SocialSharing::posts().empty());

    c->storeInfo = StoreInfo(Json{{"storeName", "Bo"}, {"storeUrl", "http://shop/9"}});
    c->clickShopToShare();
    c->onClickShopShare();
    driver->advance(0.3);
    // At its fixed place on the screen, whatever the host's own origin.
    auto onScreen = c->shareViews.shareView->convertRectToView(c->shareViews.shareView->bounds(), window.get());
    EXPECT_TRUE(sameRect(onScreen, CGRectMake(0, 302 + 70, 320, 108)));
    tapTarget(*c, 10);
    ASSERT_TRUE(driver->runUntil([] { return !SocialSharing::posts().empty(); }, 60));
    EXPECT_EQ(SocialSharing::posts().back().content->content, "Welcome to Bo's Plumet!\nhttp://shop/9");
    EXPECT_EQ(SocialSharing::posts().back().content->title, "Welcome to Bo's Plumet!");
}

// QQ missing or too old: the English warning and no post.
TEST_F(HomeSharingTest, QQCheckStopsThePost) {
    auto c = showWithRecommendations();
    struct Case { bool installed, supported; const char* message; };
    const Case cases[] = {{false, false, "QQ is not installed"}, {true, false, "Open API is not supported by current QQ"}};
    openPanelOnRecommendRow(c, 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.message);
        UIAlertView::dismissAll();
        QQClient::setInstalled(k.installed);
        QQClient::setSupportsApi(k.supported);
        tapTarget(*c, 14);
        driver->settle();
        ASSERT_TRUE(UIAlertView::topAlert());
        EXPECT_EQ(UIAlertView::topAlert()->title(), "warning");
        EXPECT_EQ(UIAlertView::topAlert()->message(), k.message);
        EXPECT_TRUE(SocialSharing::posts().empty());
    }
}

// The panel over its transparent layer: the layer covers the screen, the holder shows the target
// grid, a tap on a shown icon posts, a tap on the layer slides the panel out.
TEST_F(HomeSharingTest, PanelOverItsTransparentLayer) {
    auto c = showWithRecommendations();
    auto host = screen_->view();
    c->search->setText("茶");
    openPanelOnRecommendRow(c, 0);
    auto& views = c->shareViews;
    ASSERT_TRUE(views.shareChildView && views.shareView && views.m_sheetView);
    EXPECT_EQ(views.shareChildView->superview().get(), host.get());
    EXPECT_EQ(views.shareView->superview().get(), host.get());
    EXPECT_TRUE(sameRect(views.shareChildView->frame(), CGRectMake(0, 0, 1024, 1024)));
    // The host starts below the navigation bar; the holder still lies at its fixed place on the
    // screen, its bottom on the screen's, so both rows of targets can be reached.
    auto onScreen = views.shareView->convertRectToView(views.shareView->bounds(), window.get());
    EXPECT_TRUE(sameRect(onScreen, CGRectMake(0, 302, 320, 178)));
    CGPoint lastTarget;
    EXPECT_TRUE(driver->tapPointFor(views.m_sheetView->viewWithTag(17), lastTarget)) << driver->lastError();
    EXPECT_TRUE(sameRect(views.m_sheetView->frame(), CGRectMake(0, 0, 320, 243)));
    EXPECT_EQ(c->search->text(), "");
    ASSERT_TRUE(driver->writePNG(pngPath("share_panel.png")));

    // The first row of the grid is on screen and live.
    ASSERT_TRUE(driver->tapTag(10)) << driver->lastError();
    ASSERT_TRUE(driver->runUntil([] { return !SocialSharing::posts().empty(); }, 60));
    EXPECT_EQ(SocialSharing::posts().back().type, SharePlatform::WeChatFriends);

    // Opening again throws the first panel away.
    auto first = views.m_sheetView;
    openPanelOnRecommendRow(c, 0);
    EXPECT_NE(views.m_sheetView, first);
    EXPECT_FALSE(first->superview());

    UIAlertView::dismissAll();
    ASSERT_TRUE(driver->tapAt(CGPointMake(160, 120)));
    EXPECT_FALSE(views.shareChildView->superview());
    driver->advance(0.3);
    EXPECT_TRUE(sameRect(views.shareView->frame(), CGRectMake(0, 570, 320, 425)));
}

}  // namespace

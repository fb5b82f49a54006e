// The right button: adding the product to the store and sharing the page.
#include "InfoWebFixture.h"

namespace {

using plumet::service::ScriptedAnswer;

// An empty flage means the setter is never called, so the page keeps whatever flag it starts with.
struct ButtonCase {
    std::optional<std::string> flage;
    bool hide;
    const char* picture;   // "" = no right button
};

}  // namespace

TEST_F(InfoWebTest, RightButtonFollowsTheFlagUnlessHidden) {
    // Flag "0" shows the add picture and "1" the share picture; an unset flag or "2" gives no
    // button, and hiding removes the button in all four flag cases.
    const ButtonCase cases[] = {
        {"0", false, "icon_add"}, {"1", false, "icon_nav_share"}, {std::nullopt, false, ""}, {"2", false, ""},
        {"0", true, ""},          {"1", true, ""},                {std::nullopt, true, ""},  {"2", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flage.value_or("unset") + (c.hide ? " hidden" : ""));
        // The callback sets the page's properties inside open, so the right button is built from
        // them.
        open([&](InfoWebViewController& p) {
            if (c.flage) p.setM_flage(*c.flage);
            p.setIsHideRightBtn(c.hide);
        });
        auto button = rightButton();
        // An empty picture text means no right button is expected, and the other checks are
        // skipped for that case.
        if (!*c.picture) {
            EXPECT_FALSE(button);
            continue;
        }
        ASSERT_TRUE(button);
        EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed(c.picture));
        // Exclusive touch keeps this button from taking a tap at the same moment as another
        // control.
        EXPECT_TRUE(button->isExclusiveTouch());
    }
}

TEST_F(InfoWebTest, AddedProductTurnsTheButtonIntoShareReloadsThroughTheFilterAndAsksForARecommendReload) {
    open([&](InfoWebViewController& p) {
        p.setDiscountUrl(web("/product/60/0.html"));
        p.setM_flage("0");
        p.setM_productId("60");
    });
    // The first load must finish so that the reload after the add can be counted as the second
    // request for this page.
    ASSERT_TRUE(waitFor([&] { return pageRequests("/product/60/0.html").size() == 1 && !page->webView()->isLoading(); }));
    // Held, so that the second tap meets the add on its way.
    service_->scriptNext("AddProducts", ScriptedAnswer::held());
    ASSERT_TRUE(driver->tap(rightButton())) << driver->lastError();
    // The second tap falls while the first add is held, yet only one AddProducts request is
    // recorded below, so the tap starts no second add.
    ASSERT_TRUE(driver->tap(rightButton())) << driver->lastError();   // while the add is under way
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return UIAlertView::topAlert() != nullptr; }));
    EXPECT_EQ(service_->requests("AddProducts").size(), 1u);
    // The product id goes as text in productIds, not as a number.
    EXPECT_EQ(dataOf(service_->requests("AddProducts")[0]), (Json{{"productIds", "60"}}));
    EXPECT_EQ(topAlertMessage(), "添加商品成功!");
    EXPECT_EQ(UIAlertView::topAlert()->title(), "提示");
    // After success the flag turns from "0" to "1", the right button shows the share picture, and
    // refresh_recommend is stored as "1".
    EXPECT_EQ(page->m_flage(), "1");
    EXPECT_EQ(rightButton()->imageForState(UIControlStateNormal), UIImage::imageNamed("icon_nav_share"));
    EXPECT_EQ(stored("refresh_recommend"), "1");
    // The reload goes through the filter: it carries the headers again.
    ASSERT_TRUE(waitFor([&] { return pageRequests("/product/60/0.html").size() == 2; }));
    EXPECT_TRUE(pageRequests("/product/60/0.html")[1].header("w_apikey").has_value());
    const auto inStore = service_->storeProductIds();
    // The service's store now holds product 60, so the add reached the service and not just the
    // screen.
    EXPECT_NE(std::find(inStore.begin(), inStore.end(), 60), inStore.end());
}

// One failing answer to the add. toLogin means the screen is expected to send the person back to
// the login once.
struct AddCase {
    const char* name;
    std::function<ScriptedAnswer()> answer;
    const char* alert;          // "" = none
    const char* renewal;        // an operation the screen sends next, "" = none
    bool toLogin;
};

TEST_F(InfoWebTest, FailedAddKeepsTheAddButtonWhichAddsAgain) {
    const AddCase cases[] = {
        {"202", [] { return ScriptedAnswer::withCode(202, "商品不存在"); }, "添加商品失败!", "", false},
        {"other code", [] { return ScriptedAnswer::withCode(500, "x"); }, "添加商品失败!", "", false},
        {"40104", [] { return ScriptedAnswer::withCode(40104, "access_token已过期"); }, "", "assign_new_access_token", false},
        {"40105", [] { return ScriptedAnswer::withCode(40105, "登录已失效"); }, "", "", true},
        {"非法请求", [] { return ScriptedAnswer::withResultText("非法请求"); }, "", "", false},
        {"failure", [] { return ScriptedAnswer::closed(); }, "您的网络请求超时!", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter and the stored flag are reset first, so each case counts only its own
        // effects.
        backToLogin = 0;
        store("refresh_recommend", "0");
        open([&](InfoWebViewController& p) {
            p.setM_flage("0");
            p.setM_productId("9");
        });
        // Requests and alerts caused by opening the page are drained and cleared, so only the
        // add's own effects are counted.
        drain();
        UIAlertView::dismissAll();
        service_->clearRequests();
        service_->scriptNext("AddProducts", c.answer());
        // onShare is called directly rather than through a tap, so the button's state does not
        // gate the add.
        page->onShare();
        ASSERT_TRUE(waitFor([&] { return !service_->requests("AddProducts").empty(); }));
        drain();
        EXPECT_EQ(topAlertMessage(), c.alert);
        EXPECT_EQ(page->m_flage(), "0");
        EXPECT_EQ(rightButton()->imageForState(UIControlStateNormal), UIImage::imageNamed("icon_add"));
        // A failed add leaves refresh_recommend at the "0" set above; only a success turns it to
        // "1".
        EXPECT_EQ(stored("refresh_recommend"), "0");
        EXPECT_EQ(backToLogin, c.toLogin ? 1 : 0);
        if (*c.renewal) {
            EXPECT_EQ(service_->requests(c.renewal).size(), 1u);
        }
        UIAlertView::dismissAll();
        page->onShare();
        // A second AddProducts request after the failure proves the add button still works.
        ASSERT_TRUE(waitFor([&] { return service_->requests("AddProducts").size() == 2; }));
    }
}

TEST_F(InfoWebTest, OptionsSurviveAnEarlyAddAndTheHomeReloadsItsFirstPageOnReturn) {
    // Showing the home screen makes it ask for todayRecommed; its requests are drained and cleared
    // before the page is pushed.
    show();
    ASSERT_TRUE(waitFor([&] { return !service_->requests("todayRecommed").empty(); }));
    drain();
    service_->clearRequests();
    // The options request is held, so the add below is answered while the options are still
    // pending.
    service_->scriptNext("GetIntegralList", ScriptedAnswer::held());
    page = std::make_shared<InfoWebViewController>();
    page->setM_flage("0");
    page->setM_productId("61");
    screen_->navigationController()->pushViewController(page, false);
    driver->settle();
    page->onShare();
    // The flag turns to "1" while the options are still held, so the add does not wait for them.
    ASSERT_TRUE(waitFor([&] { return page->m_flage() == "1"; })) << "the add is answered before the options";
    service_->releaseHeld();
    // Once released, the options still arrive and are kept, so the early add did not drop them.
    ASSERT_TRUE(waitFor([&] { return !page->integralArr().empty(); }));
    UIAlertView::dismissAll();

    screen_->navigationController()->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return !service_->requests("todayRecommed").empty(); }));
    // Returning home sends a fresh todayRecommed asking for page "1".
    EXPECT_EQ(dataOf(service_->requests("todayRecommed")[0])["pageindex"], "1");
}

// integrals are sent as the options list in this order, with ids counting from 1; the language is
// switched only after the options have arrived.
struct TextCase {
    std::vector<int> integrals;   // the service's options, in its order
    float rebates;
    int language;
    const char* text;             // "%s" = the link
};

TEST_F(InfoWebTest, ShareTextNamesPointsOnlyInEnglishAndFromTheServicesSecondOption) {
    // The English text naming 3 points is expected only with language 2, rebates of 15 and a last
    // option of 20. An empty list, a last option of 5 or rebates of 0 fall back to the Chinese
    // text, as language 1 always does.
    const TextCase cases[] = {
        {{10, 20}, 15, 1, "亲，给你分享一个宝贝！:%s"},
        {{10, 20}, 15, 2, "I am sharing something I love with you (the buyer will be awarded,3loyalty points for this item)）:%s"},
        {{20}, 15, 2, "I am sharing something I love with you (the buyer will be awarded,3loyalty points for this item)）:%s"},
        {{}, 15, 2, "亲，给你分享一个宝贝！:%s"},
        {{10, 5}, 15, 2, "亲，给你分享一个宝贝！:%s"},
        {{10, 20}, 0, 2, "亲，给你分享一个宝贝！:%s"},
    };
    for (const auto& c : cases) {
        Json options = Json::array();
        for (size_t i = 0; i < c.integrals.size(); ++i)
            options.push_back(Json{{"id", i + 1}, {"description", "d"}, {"integral", c.integrals[i]}});
        // Loading runs in language 1 and the case's language is set just before the call, so the
        // share text follows the language at the time it is built.
        UserSqlList::shareUserSqlList()->setM_language(1);
        service_->scriptNext("GetIntegralList",
                             ScriptedAnswer::withResultText(Json{{"code", 200}, {"message", ""}, {"data", {{"integral", options}}}}.dump()));
        open([&](InfoWebViewController& p) {
            p.setDiscountUrl(web("/product/3/0.html"));
            p.setFRebates(c.rebates);
        });
        // With no options the wait cannot come true, so that case passes through the second clause
        // once the wait gives up.
        ASSERT_TRUE(waitFor([&] { return page->integralArr().size() == c.integrals.size() && !c.integrals.empty(); }, 2) ||
                    c.integrals.empty());
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        std::string expected = c.text;
        // The %s in the expected text is replaced by the page's link, so the text must end with
        // the discount URL.
        expected.replace(expected.find("%s"), 2, web("/product/3/0.html"));
        EXPECT_EQ(page->shareIntegral(), expected) << c.integrals.size() << " " << c.rebates << " " << c.language;
    }
}

TEST_F(InfoWebTest, ProductZeroPostsAtOnceAndHidesThePanelOthersChooseOnlyInChinese) {
    struct PathCase {
        const char* productId;
        int language;
        bool posts;
        bool panelStays;
    } cases[] = {{"0", 1, true, false}, {"0", 2, true, false}, {"9", 1, true, true}, {"9", 2, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.productId) + " " + std::to_string(c.language));
        SocialSharing::reset();
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        open([&](InfoWebViewController& p) {
            p.setDiscountUrl(web("/product/9/15.html"));
            p.setDiscounTitle("围巾 价格:99");
            p.setM_flage("1");
            p.setM_productId(c.productId);
        });
        ASSERT_TRUE(driver->tap(rightButton())) << driver->lastError();
        driver->advance(0.3);
        const auto holder = page->shareViews().shareView;
        ASSERT_TRUE(holder);
        // The panel holder sits on the page's bottom edge and is 178 points tall.
        EXPECT_TRUE(sameRect(holder->frame(), CGRectMake(0, page->view()->frame().size.height - 178, 320, 178)));
        // The Moments target.
        ASSERT_TRUE(driver->tapTag(12)) << driver->lastError();
        driver->advance(0.5);
        ASSERT_EQ(SocialSharing::posts().size(), c.posts ? 1u : 0u);
        if (c.posts) {
            const auto& post = SocialSharing::posts()[0];
            EXPECT_EQ(post.type, SharePlatform::WeChatMoments);
            EXPECT_EQ(post.content->title, "围巾 价格:99");
            EXPECT_EQ(post.content->url, web("/product/9/15.html"));
            // The post's description is empty, while the title and link come from the page's
            // discount title and URL.
            EXPECT_EQ(post.content->description, "");
            EXPECT_EQ(post.content->mediaType, ShareMedia::News);
        }
        if (c.panelStays) {
            EXPECT_FALSE(page->shareViews().shareChildView->isHidden());
            // When the panel stays, indexShared is 2 after the Moments tap.
            EXPECT_EQ(page->indexShared(), 2);
        } else {
            // When hidden, the holder moves to y 570 and becomes 350 tall, which puts it below a
            // 568-point screen.
            EXPECT_TRUE(sameRect(holder->frame(), CGRectMake(0, 570, 320, 350)));
            EXPECT_TRUE(page->shareViews().shareChildView->isHidden());
        }
        UIAlertView::dismissAll();
    }
}

TEST_F(InfoWebTest, QQNeedsItsClientAndTheTextMessageCarriesTitleBlankLineFeedAndLink) {
    open([&](InfoWebViewController& p) {
        p.setDiscountUrl(web("/product/9/15.html"));
        p.setDiscounTitle("T");
        p.setM_flage("1");
        p.setM_productId("0");
    });
    const struct {
        bool installed, api;
        const char* message;
    } qq[] = {{false, false, "QQ is not installed"}, {true, false, "Open API is not supported by current QQ"}};
    for (const auto& c : qq) {
        // The two flags are set separately, so a missing client and a client without the API each
        // give their own warning.
        QQClient::setInstalled(c.installed);
        QQClient::setSupportsApi(c.api);
        page->onClickShare();
        driver->advance(0.3);
        page->openQQView();
        EXPECT_EQ(topAlertMessage(), c.message);
        EXPECT_EQ(UIAlertView::topAlert()->title(), "warning");
        // In both failures nothing is posted.
        EXPECT_TRUE(SocialSharing::posts().empty());
        UIAlertView::dismissAll();
    }

    page->onClickShare();
    driver->advance(0.3);
    page->openMessageView();
    driver->settle();
    auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(page->presentedViewController());
    ASSERT_TRUE(composer);
    // The text message body is the title, a space, a line feed and then the link, with no
    // recipients filled in.
    EXPECT_EQ(composer->body(), "T \n" + web("/product/9/15.html"));
    EXPECT_TRUE(composer->recipients().empty());
    composer->cancel();
    driver->advance(1);
    // Cancelling the composer dismisses it, so nothing is presented afterwards.
    EXPECT_FALSE(page->presentedViewController());
}

TEST_F(InfoWebTest, SharePictureIsThePlaceholderWhenNothingIsAtHandAndEmptyThumbnailsGetTheDefault) {
    open([&](InfoWebViewController& p) { p.setDiscounThumbnails(""); });
    // An empty thumbnail text makes the page use the icon.png picture and the default launcher
    // image URL on the web host.
    EXPECT_EQ(page->discountImg(), UIImage::imageNamed("icon.png"));
    EXPECT_EQ(page->discounThumbnails(), web("/images/ic_launcher.png"));
    auto own = UIImage::imageNamed("icon_add");
    open([&](InfoWebViewController& p) { p.setDiscountImg(own); });
    EXPECT_EQ(page->discountImg(), own);
    // When an own picture is given, that picture is used and the thumbnail text stays empty.
    EXPECT_EQ(page->discounThumbnails(), "");
}

/*
 * Drives each posting operation of MySheetView against the recording SocialSharing kit and checks
 * two things: what reaches the kit, and which alert follows. Every test opens the panel through
 * the SheetTest fixture, fills it with the fill helper and calls a posting operation through a
 * member pointer. It then lets driver->settle() deliver the kit's answer before reading the
 * topmost UIAlertView. Alerts are compared as the single string that show builds, so one mismatch
 * prints title, message and button together. Language is switched per case through UserSqlList,
 * and outcomes per platform through SocialSharing::setOutcome, and each case sets both itself.
 */
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include "SheetFixture.h"

namespace {

using SheetPostingTest = SheetTest;

// Plain copy of an alert's visible texts; the defaulted equality compares all three fields.
struct Alert {
    std::string title, message, button;
    bool operator==(const Alert&) const = default;
};

// Returns nullopt when no alert is showing; otherwise it copies the title, the message and only
// the first button's title, so alerts that differ only in later buttons look the same.
std::optional<Alert> topAlert() {
    auto a = UIAlertView::topAlert();
    if (!a) return std::nullopt;
    return Alert{a->title(), a->message(), a->buttonTitleAtIndex(0)};
}

// Produces "title | message | button" or "no alert", the form the tables' expected strings use;
// e.g. an alert with 提示, 分享到QQ成功！ and 知道了 becomes "提示 | 分享到QQ成功！ | 知道了".
std::string show(const std::optional<Alert>& a) {
    return a ? a->title + " | " + a->message + " | " + a->button : std::string("no alert");
}

using Post = void (MySheetView::*)();

// Only the two fields the cases vary; fill supplies the remaining texts as fixed values.
struct Fill {
    int32_t shareType;
    std::shared_ptr<UIImage> image;
};

// Sets every content field the posting operations read, with content and defaultContent given the
// same text; the expectations then compare each posted field with exactly these strings.
void fill(MySheetView& panel, const Fill& f) {
    panel.setM_shareType(f.shareType);
    panel.setM_content("好物推荐 http://127.0.0.1/p/1");
    panel.setM_defaultContent("好物推荐 http://127.0.0.1/p/1");
    panel.setM_image(f.image);
    panel.setM_title("玫瑰精油 价格:88.00");
    panel.setM_url("http://127.0.0.1/p/1");
    panel.setM_description("深层滋养");
}

// Where each posting operation sends the post, whatever the owner left in m_shareType.
TEST_F(SheetPostingTest, EachOperationPostsToItsPlatformAndRoute) {
    // expectOptions says whether the post carries edit-view options at all; simpleOptions is the
    // value options->simple must have, and only when it is false are the platform list and the
    // hide and raise flags checked.
    struct Case {
        const char* name;
        Post post;
        int32_t shareType;
        SharePlatform expectedType;
        ShareRoute route;
        bool expectOptions;
        bool simpleOptions;
    };
    // For sharkMessage the shareType picks the platform: 22, 23 and 6 map to WeChatFriends,
    // WeChatMoments and QZone. For the other operations it is an unrelated value that the platform
    // must not follow; e.g. sharkSinaWeibo with 23 still posts to SinaWeibo.
    const Case cases[] = {
        {"sharkMessage wechat", &MySheetView::sharkMessage, 22, SharePlatform::WeChatFriends, ShareRoute::Direct, false, false},
        {"sharkMessage moments", &MySheetView::sharkMessage, 23, SharePlatform::WeChatMoments, ShareRoute::Direct, false, false},
        {"sharkMessage qzone", &MySheetView::sharkMessage, 6, SharePlatform::QZone, ShareRoute::Direct, false, false},
        {"sharkQQWeibo", &MySheetView::sharkQQWeibo, 2, SharePlatform::TencentWeibo, ShareRoute::EditView, true, true},
        {"sharkSinaWeibo", &MySheetView::sharkSinaWeibo, 23, SharePlatform::SinaWeibo, ShareRoute::Client, false, false},
        {"shareToQQ", &MySheetView::shareToQQ, 22, SharePlatform::QQFriends, ShareRoute::Direct, false, false},
        {"shareRenren", &MySheetView::shareRenren, 2, SharePlatform::Renren, ShareRoute::EditView, true, false},
    };
    // A bundled PNG, so the posted image can be checked for identity and for the image/png MIME
    // type.
    auto picture = UIImage::imageNamed("ic_share_qq.png");
    ASSERT_TRUE(picture);
    auto panel = openPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting posts before the call requires exactly one new post per operation, not just a
        // non-empty log.
        size_t before = SocialSharing::posts().size();
        fill(*panel, {c.shareType, picture});
        ((*panel).*c.post)();
        // ASSERT_EQ returns from the whole test, so a failing case also skips the cases after it;
        // back() is read only once exactly one post was added.
        ASSERT_EQ(SocialSharing::posts().size(), before + 1);
        const auto& p = SocialSharing::posts().back();
        EXPECT_EQ(p.type, c.expectedType);
        EXPECT_EQ(p.route, c.route);
        ASSERT_TRUE(p.content);
        EXPECT_EQ(p.content->content, "好物推荐 http://127.0.0.1/p/1");
        EXPECT_EQ(p.content->defaultContent, "好物推荐 http://127.0.0.1/p/1");
        EXPECT_EQ(p.content->title, "玫瑰精油 价格:88.00");
        EXPECT_EQ(p.content->url, "http://127.0.0.1/p/1");
        EXPECT_EQ(p.content->description, "深层滋养");
        EXPECT_EQ(p.content->mediaType, ShareMedia::News);
        ASSERT_TRUE(p.content->image);
        EXPECT_EQ(p.content->image->image, picture);
        EXPECT_EQ(p.content->image->mimeType, "image/png");
        // Options are present only on the EditView rows; the cast compares presence, not contents.
        EXPECT_EQ(static_cast<bool>(p.options), c.expectOptions);
        if (p.options) {
            EXPECT_EQ(p.options->title, "内容分享");
            EXPECT_EQ(p.options->simple, c.simpleOptions);
            // Only the full option set, which the shareRenren row expects, must have an empty
            // platform list and every hide and raise flag off.
            if (!c.simpleOptions) {
                EXPECT_TRUE(p.options->platforms.empty());
                EXPECT_FALSE(p.options->hideQQButton);
                EXPECT_FALSE(p.options->hideWeChatFriendsButton);
                EXPECT_FALSE(p.options->hideWeChatMomentsButton);
                EXPECT_FALSE(p.options->raiseKeyboard);
            }
        }
        // Close any edit view so the next post starts alone.
        if (SocialSharing::editView()) {
            // If the cancel button 取消 cannot be found, the ASSERT ends the test rather than
            // letting the open edit view sit over later cases.
            ASSERT_TRUE(driver->tapText("取消"));
        }
        // settle runs pending work, including the kit's answer, and dismissAll then clears the
        // resulting alert so the next case starts with none.
        driver->settle();
        UIAlertView::dismissAll();
    }
}

// With only m_shareType set, the content fields go out as empty strings with no image attached,
// and the post still ends in the QZone success alert.
TEST_F(SheetPostingTest, EmptyFieldsAndNoPictureGoToTheKitAsTheyAre) {
    auto panel = openPanel();
    panel->setM_shareType(6);
    panel->sharkMessage();
    ASSERT_FALSE(SocialSharing::posts().empty());
    const auto& p = SocialSharing::posts().back();
    EXPECT_EQ(p.type, SharePlatform::QZone);
    EXPECT_EQ(p.content->content, "");
    EXPECT_EQ(p.content->title, "");
    EXPECT_FALSE(p.content->image);
    driver->settle();
    EXPECT_EQ(show(topAlert()), "提示 | 分享到QQ空间成功！ | 知道了");
}

// The alert each operation leaves after the kit's outcome, in either language.
TEST_F(SheetPostingTest, OutcomeAlerts) {
    // outcomeFor names the platform whose answer is preset; expected is nullopt where no alert may
    // remain.
    struct Case {
        const char* name;
        Post post;
        int32_t shareType;
        SharePlatform outcomeFor;
        ShareState outcome;
        int language;
        std::optional<Alert> expected;
    };
    // zh wraps a message in the Chinese frame 提示 and 知道了 taken from tips; en uses the English
    // frame tips and OK.
    const Alert tips{"提示", "", "知道了"};
    auto zh = [&](const char* m) { return std::optional<Alert>(Alert{tips.title, m, tips.button}); };
    auto en = [](const char* m) { return std::optional<Alert>(Alert{"tips", m, "OK"}); };
    // A Cancelled outcome expects no alert at all. The sharkSinaWeibo row with language 0 still
    // expects the Chinese text.
    const Case cases[] = {
        {"wechat ok", &MySheetView::sharkMessage, 22, SharePlatform::WeChatFriends, ShareState::Succeeded, 1, zh("分享到微信好友成功！")},
        {"moments fail", &MySheetView::sharkMessage, 23, SharePlatform::WeChatMoments, ShareState::Failed, 1, zh("分享到微信朋友圈失败")},
        {"qzone fail en", &MySheetView::sharkMessage, 6, SharePlatform::QZone, ShareState::Failed, 0, en("Share on  QQ Zone failure")},
        {"wechat ok en", &MySheetView::sharkMessage, 22, SharePlatform::WeChatFriends, ShareState::Succeeded, 0,
         en("Share on WeChat Contacts success！")},
        {"direct cancelled", &MySheetView::sharkMessage, 23, SharePlatform::WeChatMoments, ShareState::Cancelled, 1, std::nullopt},
        {"sina ok en", &MySheetView::sharkSinaWeibo, 2, SharePlatform::SinaWeibo, ShareState::Succeeded, 0, zh("分享到新浪微博成功！")},
        {"sina fail", &MySheetView::sharkSinaWeibo, 1, SharePlatform::SinaWeibo, ShareState::Failed, 1, zh("分享到新浪微博失败")},
        {"qq ok", &MySheetView::shareToQQ, 6, SharePlatform::QQFriends, ShareState::Succeeded, 1, zh("分享到QQ成功！")},
        {"qq fail en", &MySheetView::shareToQQ, 24, SharePlatform::QQFriends, ShareState::Failed, 0, en("Share on QQ failure")},
    };
    auto panel = openPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps an alert left by the previous case from satisfying the checks
        // below.
        UIAlertView::dismissAll();
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        SocialSharing::setOutcome(c.outcomeFor, c.outcome);
        // No picture: the outcome alerts do not depend on an image.
        fill(*panel, {c.shareType, nullptr});
        ((*panel).*c.post)();
        // Before settle the kit's answer has not been delivered, so an alert here would come from
        // the operation itself.
        EXPECT_FALSE(topAlert()) << "the alert waits for the kit's answer";
        driver->settle();
        EXPECT_EQ(show(topAlert()), show(c.expected));
        // At most one alert may be visible, so no second alert is stacked on the outcome alert.
        EXPECT_LE(UIAlertView::visibleAlerts().size(), 1u);
    }
}

// Marking the QQ client as not installed makes shareToQQ report failure without any preset
// outcome.
TEST_F(SheetPostingTest, QQMissingIsAFailure) {
    SocialSharing::setClientApp(SharePlatform::QQFriends, false);
    auto panel = openPanel();
    panel->shareToQQ();
    driver->settle();
    EXPECT_EQ(show(topAlert()), "提示 | 分享到QQ失败！ | 知道了");
}

// A QQ post needs a client that is installed and supports the open API; otherwise the warning says
// which is missing (an absent client supports nothing), and the phone's usual client passes.
TEST_F(SheetPostingTest, CheckQQWantsAnInstalledClientWithTheOpenApi) {
    // shown is the expected show() string. A missing client gives the not-installed warning
    // whatever api says, so the api flag matters only when installed is true.
    const struct {
        bool installed, api;
        const char* shown;
    } cases[] = {
        {true, true, "no alert"},
        {true, false, "warning | Open API is not supported by current QQ | ok"},
        {false, true, "warning | QQ is not installed | ok"},
        {false, false, "warning | QQ is not installed | ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        UIAlertView::dismissAll();
        QQClient::setInstalled(c.installed);
        QQClient::setSupportsApi(c.api);
        // checkQQ must return true only when both flags hold, checked against installed && api for
        // all four combinations.
        EXPECT_EQ(MySheetView::checkQQ(), c.installed && c.api);
        driver->settle();
        EXPECT_EQ(show(topAlert()), c.shown);
    }
    // QQClient::reset restores the default client, which must pass with no warning; dismissing
    // first keeps the last case's warning from counting.
    UIAlertView::dismissAll();
    QQClient::reset();
    EXPECT_TRUE(MySheetView::checkQQ());
    EXPECT_EQ(show(topAlert()), "no alert");
}

// The two edit-view routes: Send posts and reports, Cancel shows nothing.
TEST_F(SheetPostingTest, EditViewOutcomes) {
    // button is the edit view's text to tap; editTitle must be both the options title and a text
    // visible on screen.
    struct Case {
        const char* name;
        Post post;
        int language;
        const char* button;
        std::string editTitle;
        std::string expected;
    };
    // Every case fills with shareType 2 and no picture. editTitle follows the language (内容分享 for
    // 1, Content Sharing for 0), while the sharkQQWeibo alert stays Chinese for language 0.
    const Case cases[] = {
        {"tencent weibo sent", &MySheetView::sharkQQWeibo, 1, "发送", "内容分享", "提示 | 分享到腾讯微博成功！ | 知道了"},
        {"tencent weibo sent en", &MySheetView::sharkQQWeibo, 0, "发送", "Content Sharing", "提示 | 分享到腾讯微博成功！ | 知道了"},
        {"tencent weibo cancelled", &MySheetView::sharkQQWeibo, 1, "取消", "内容分享", "no alert"},
        {"renren sent", &MySheetView::shareRenren, 1, "发送", "内容分享", "提示 | 分享到人人网成功！ | 知道了"},
        {"renren sent en", &MySheetView::shareRenren, 0, "发送", "Content Sharing", "tips | Share on RenRen.com success | OK"},
        {"renren cancelled", &MySheetView::shareRenren, 0, "取消", "Content Sharing", "no alert"},
    };
    auto panel = openPanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIAlertView::dismissAll();
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        fill(*panel, {2, nullptr});
        ((*panel).*c.post)();
        // settle lets the edit view appear before it is looked for; the post, with its options, is
        // already in the log at that point.
        driver->settle();
        ASSERT_TRUE(SocialSharing::editView());
        EXPECT_EQ(SocialSharing::posts().back().options->title, c.editTitle);
        EXPECT_TRUE(driver->findByText(c.editTitle));
        // lastError explains a failed tap, e.g. no visible view with that text.
        ASSERT_TRUE(driver->tapText(c.button)) << driver->lastError();
        driver->settle();
        EXPECT_EQ(show(topAlert()), c.expected);
    }
}

// The failure is preset before the panel opens, but it is reported only after 发送 is tapped in the
// edit view.
TEST_F(SheetPostingTest, TencentWeiboFailureAlert) {
    SocialSharing::setOutcome(SharePlatform::TencentWeibo, ShareState::Failed);
    auto panel = openPanel();
    panel->setM_shareType(2);
    panel->sharkQQWeibo();
    driver->settle();
    ASSERT_TRUE(driver->tapText("发送")) << driver->lastError();
    driver->settle();
    EXPECT_EQ(show(topAlert()), "提示 | 分享到腾讯微博失败 | 知道了");
}

// The result routines as other sharing screens call them.
TEST_F(SheetPostingTest, ResultRoutineTexts) {
    // call wraps one of the two result routines with every argument fixed except the state.
    struct Case {
        const char* name;
        std::function<void(ShareState)> call;
        ShareState state;
        int language;
        std::string expected;
    };
    // shareResultHandler gets the platform, the state, two null pointers, true and a text set; its
    // message depends on both the platform and the set.
    auto varying = [](SharePlatform type, ShareResultTexts texts) {
        return [type, texts](ShareState s) { shareResultHandler(type, s, nullptr, nullptr, true, texts); };
    };
    // The SharePlatform argument is always QQFriends here, so differences between these rows come
    // only from the ShareResultPlatform p.
    auto fixed = [](ShareResultPlatform p) {
        return [p](ShareState s) { platformShareResultHandler(p, SharePlatform::QQFriends, s, nullptr, nullptr, true); };
    };
    // Begun and Cancelled leave no alert in either routine. Platforms a text set does not name get
    // a generic text: 某个平台 or Unknown platform for set A, and Pinterest in English for sets B and
    // C. Set B puts spaces around the name; set C does so only on failure.
    const Case cases[] = {
        {"QQ code names no platform", varying(SharePlatform::QQFriends, ShareResultTexts::A), ShareState::Succeeded, 1, "提示 | 分享到某个平台成功！ | 知道了"},
        {"unknown en A", varying(SharePlatform::Renren, ShareResultTexts::A), ShareState::Failed, 0, "tips | Share on Unknown platform failure | OK"},
        {"sina A", varying(SharePlatform::SinaWeibo, ShareResultTexts::A), ShareState::Failed, 1, "提示 | 分享到新浪微博失败 | 知道了"},
        {"tencent en", varying(SharePlatform::TencentWeibo, ShareResultTexts::A), ShareState::Succeeded, 0, "tips | Share on Tencent Weibo success！ | OK"},
        {"begin shows nothing", varying(SharePlatform::WeChatFriends, ShareResultTexts::A), ShareState::Begun, 1, "no alert"},
        {"cancel shows nothing", varying(SharePlatform::WeChatFriends, ShareResultTexts::A), ShareState::Cancelled, 0, "no alert"},
        {"B success", varying(SharePlatform::WeChatFriends, ShareResultTexts::B), ShareState::Succeeded, 1, "提示 | 分享到 微信好友 成功！ | 知道了"},
        {"B failure", varying(SharePlatform::QZone, ShareResultTexts::B), ShareState::Failed, 1, "提示 | 分享到 QQ空间 失败 | 知道了"},
        {"B unknown en", varying(SharePlatform::QQFriends, ShareResultTexts::B), ShareState::Succeeded, 0, "tips | Share on Pinterest success！ | OK"},
        {"C success", varying(SharePlatform::WeChatMoments, ShareResultTexts::C), ShareState::Succeeded, 1, "提示 | 分享到微信朋友圈成功！ | 知道了"},
        {"C failure", varying(SharePlatform::WeChatMoments, ShareResultTexts::C), ShareState::Failed, 1, "提示 | 分享到 微信朋友圈 失败 | 知道了"},
        {"C unknown en", varying(SharePlatform::Renren, ShareResultTexts::C), ShareState::Failed, 0, "tips | Share on Pinterest failure | OK"},
        {"renren failure", fixed(ShareResultPlatform::Renren), ShareState::Failed, 1, "提示 | 分享到人人网失败！ | 知道了"},
        {"renren failure en", fixed(ShareResultPlatform::Renren), ShareState::Failed, 0, "tips | Share on RenRen.com failure | OK"},
        {"facebook success", fixed(ShareResultPlatform::Facebook), ShareState::Succeeded, 1, "提示 | 分享到Facebook 成功！ | 知道了"},
        {"twitter failure", fixed(ShareResultPlatform::Twitter), ShareState::Failed, 1, "提示 | 分享到Twitter失败！ | 知道了"},
        {"linkedin failure", fixed(ShareResultPlatform::LinkedIn), ShareState::Failed, 1, "提示 | 分享到LinkedIn 失败！ | 知道了"},
        {"linkedin success en", fixed(ShareResultPlatform::LinkedIn), ShareState::Succeeded, 0, "tips | Share on LinkedIn success | OK"},
        {"fixed begin shows nothing", fixed(ShareResultPlatform::QQ), ShareState::Begun, 1, "no alert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIAlertView::dismissAll();
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        // No settle before reading: these routines must show their alert synchronously.
        c.call(c.state);
        EXPECT_EQ(show(topAlert()), c.expected);
    }
}

// The kit may answer after the owner has thrown the panel away.
TEST_F(SheetPostingTest, AnswerAfterThePanelIsGoneStillAlerts) {
    // The weak reference lets the test confirm that the panel is destroyed before the kit's answer
    // arrives.
    std::weak_ptr<MySheetView> weak;
    {
        auto panel = openPanel();
        weak = panel;
        fill(*panel, {22, nullptr});
        panel->sharkMessage();
    }
    // The local shared_ptr ended with the block; removing the holder and replacing the view set
    // drops the owner's references as well.
    owner->views.shareView->removeFromSuperview();
    owner->views = MySheetShareViews{};
    EXPECT_TRUE(weak.expired());
    // The answer delivered now must still produce the WeChatFriends success alert, although the
    // panel no longer exists.
    driver->settle();
    EXPECT_EQ(show(topAlert()), "提示 | 分享到微信好友成功！ | 知道了");
}

}  // namespace

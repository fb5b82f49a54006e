// The news and promotions list against the in-process local service, on the manual clock.
#include <gtest/gtest.h>
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Information/InfoWebViewController.h"
#include "InformationScreensFixture.h"
#include "Information/InformationViewController.h"
#include "UIKit/UIImageView.h"

namespace {

using plumet::service::ScriptedAnswer;

// Adds to the screens fixture a record of overlay and session notifications in arrival order,
// builders for scripted list replies, and helpers that reach cards by tag.
class InformationListTest : public InformationScreensTest {
protected:
    void SetUp() override {
        InformationScreensTest::SetUp();
        // Each observer only appends one word, so tests compare the whole overlay sequence,
        // including its order.
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "HUD_SHOW_NOTIFICATION",
                                                               [this](const NSNotification&) { overlay.push_back("show"); });
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "HUD_HIDDEN_NOTIFICATION",
                                                               [this](const NSNotification&) { overlay.push_back("hide"); });
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "GETSESSION",
                                                               [this](const NSNotification&) { overlay.push_back("session"); });
    }

    // Item i gets id i, title and description suffixed with i, page and picture addresses under
    // news.local, and day i % 9 + 1 of the month; item 10, for example, gets day 2.
    static Json item(int i) {
        const std::string n = std::to_string(i);
        return Json{{"id", i},
                    {"title", "标题" + n},
                    {"description", "描述" + n},
                    {"url", "http://news.local/" + n + ".html"},
                    {"effectiveTime", "2014-11-0" + std::to_string(i % 9 + 1) + " 08:00:00"},
                    {"Images", Json::array({Json{{"offersImages", "http://news.local/" + n + ".png"}}})}};
    }
    static Json items(size_t n) {
        Json list = Json::array();
        for (size_t i = 0; i < n; ++i) list.push_back(item(static_cast<int>(i)));
        return list;
    }
    // Wraps a list in a code 200 reply under data.informationList, the shape the screen reads its
    // cards from.
    static ScriptedAnswer listReply(const Json& list) {
        return ScriptedAnswer::withResultText(compactJSONText(Json{{"code", 200}, {"message", "成功"},
                                                                   {"data", {{"informationList", list}}}}));
    }

    // The list screen pushed, its request answered.
    std::shared_ptr<InformationViewController> openAnswered() {
        auto screen = open<InformationViewController>();
        // A positive content height on the scroll view is the sign the reply was laid out; the
        // wait gives up at the limit of 60.
        EXPECT_TRUE(driver->runUntil([&] { return screen->myScroll() && screen->myScroll()->contentSize().height > 0; }, 60));
        driver->settle();
        return screen;
    }
    // The list screen pushed, its request over without a list.
    std::shared_ptr<InformationViewController> openUnanswered(const std::function<bool()>& over) {
        // Here the content height stays zero, so the caller passes its own end condition, and the
        // replies are also waited on until read before settling.
        auto screen = open<InformationViewController>();
        EXPECT_TRUE(driver->runUntil(over, 60));
        EXPECT_TRUE(waitForRepliesRead(*service_));
        driver->settle();
        return screen;
    }

    // Cards are tagged kCardTagBase plus their index inside the scroll view; an index past the
    // last card finds no view.
    static std::shared_ptr<UIView> card(const InformationViewController& screen, size_t i) {
        return screen.myScroll()->viewWithTag(InformationViewController::kCardTagBase + static_cast<long>(i));
    }
    static std::vector<std::string> cardTexts(const std::shared_ptr<UIView>& card) {
        std::vector<std::string> out;
        for (auto& v : card->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
        return out;
    }
    static std::shared_ptr<UIImageView> cardPicture(const std::shared_ptr<UIView>& card) {
        // The second subview of a card is its picture; the first is the background checked in
        // CardTextsAndPictures.
        return std::dynamic_pointer_cast<UIImageView>(card->subviews().at(1));
    }
    // Parses minute-precision text as Asia/Shanghai time, giving the value the manual clock is set
    // to.
    static double shanghai(const std::string& when) { return *NSDateParse(when, "yyyy-MM-dd HH:mm", "Asia/Shanghai"); }

    std::vector<std::string> overlay;
};

TEST_F(InformationListTest, CardsStandInTwoStaggeredColumnsAndTheContentFollowsTheirCount) {
    struct Case {
        size_t n;
        CGFloat height;
    } cases[] = {{0, 258}, {1, 460}, {2, 460}, {3, 662}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        service_->scriptNext("getInformationList", listReply(items(c.n)));
        auto screen = openAnswered();
        EXPECT_EQ(screen->myScroll()->contentSize().height, c.height);
        EXPECT_EQ(screen->myScroll()->contentSize().width, 320);
        EXPECT_EQ(screen->infoArr().size(), c.n);
        EXPECT_EQ(screen->urlArr().size(), c.n);
        // The right column starts 44 points above the left one and rows step by 210, so card 2
        // sits at 58 + 210 = 268.
        const CGRect frames[] = {CGRectMake(11, 58, 146, 202), CGRectMake(161, 14, 146, 202), CGRectMake(11, 268, 146, 202)};
        for (size_t i = 0; i < c.n; ++i) {
            auto v = card(*screen, i);
            ASSERT_TRUE(v) << i;
            EXPECT_TRUE(sameRect(v->frame(), frames[i])) << i;
            EXPECT_EQ(screen->urlArr()[i], "http://news.local/" + std::to_string(i) + ".html");
        }
        // No card exists at the index just past the last one.
        EXPECT_FALSE(card(*screen, c.n));
        // The date block comes with the cards.
        EXPECT_FALSE(driver->findAllContainingText("农历  ").empty());
    }
    // A reply without the list shows the date block alone.
    service_->scriptNext("getInformationList",
                         ScriptedAnswer::withResultText(R"({"code":200,"message":"成功","data":{}})"));
    auto screen = openAnswered();
    EXPECT_EQ(screen->myScroll()->contentSize().height, 258);
    EXPECT_FALSE(driver->findAllContainingText("农历  ").empty());
}

// Every card of a long list can be scrolled fully into view above the screen's bottom edge.
TEST_F(InformationListTest, LongListLetsItsLastCardScrollFullyIntoView) {
    // 101 per item, rounded up to a full pair: 35 items are counted as 36, so both give the same
    // height.
    EXPECT_EQ(InformationViewController::contentHeightForItems(36), 101 * 36 + 258);
    EXPECT_EQ(InformationViewController::contentHeightForItems(35), 101 * 35 + 258 + 101);
    service_->scriptNext("getInformationList", listReply(items(40)));
    auto screen = openAnswered();
    auto scroll = screen->myScroll();
    // With 40 cards the height is the bottom of card 38, the last one in the left column at 58 +
    // 210 * 19 + 202, plus 64 below it.
    EXPECT_EQ(scroll->contentSize().height, 210 * 19 + 58 + 202 + 64);
    // Swipes up at most 40 times, stopping as soon as the offset reaches its maximum.
    for (int i = 0; i < 40 && scroll->contentOffset().y < scroll->maximumContentOffset().y; ++i)
        ASSERT_TRUE(driver->swipe(scroll, 0, -400)) << driver->lastError();
    EXPECT_EQ(scroll->contentOffset().y, scroll->maximumContentOffset().y);
    // Both last cards must end above the window's bottom edge and start at or below y 64.
    for (size_t i : {38u, 39u}) {
        CGRect inWindow = card(*screen, i)->convertRect(card(*screen, i)->bounds(), nullptr);
        EXPECT_LE(CGRectGetMaxY(inWindow), window->bounds().size.height) << i;
        EXPECT_GE(inWindow.origin.y, 64) << i;
    }
    // The last left card must still take a tap once scrolled into view.
    EXPECT_TRUE(driver->tap(card(*screen, 38))) << driver->lastError();
}

TEST_F(InformationListTest, AsksOnceForTheWholeListUnderTheOverlay) {
    // The answer is held so the screen can be checked before any reply arrives.
    service_->scriptNext("getInformationList", ScriptedAnswer::held());
    auto screen = open<InformationViewController>();
    // Until the answer, only the grey background: no date block yet.
    EXPECT_TRUE(screen->myScroll()->subviews().empty());
    EXPECT_TRUE(driver->findAllContainingText("农历").empty());
    // Only show has been posted while the request is held.
    EXPECT_EQ(overlay, (std::vector<std::string>{"show"}));
    service_->releaseHeld();
    ASSERT_TRUE(driver->runUntil([&] { return screen->myScroll()->contentSize().height > 0; }, 60));
    driver->settle();
    auto sentList = sent("getInformationList");
    ASSERT_EQ(sentList.size(), 1u);
    // Exactly one list request, asking with an empty keyword, signed, and carrying the stored
    // token.
    EXPECT_EQ(dataOf(sentList[0]), (Json{{"keywords", ""}}));
    EXPECT_FALSE(sentList[0].header("w_sign").value_or("").empty());
    EXPECT_EQ(sentList[0].header("w_atoken"), stored("received_token"));
    EXPECT_EQ(screen->runningRequest()->tag(), 706);
    EXPECT_EQ(overlay, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(screen->title(), "促销资讯");
    EXPECT_EQ(screen->infoArr().size(), 7u);  // the demo list
    // my_scroll and myScroll are checked apart: the first pages but does not scroll, the second
    // fills the 320x480 screen.
    EXPECT_TRUE(screen->my_scroll()->isPagingEnabled());
    EXPECT_FALSE(screen->my_scroll()->isScrollEnabled());
    EXPECT_TRUE(sameRect(screen->myScroll()->frame(), CGRectMake(0, 0, 320, 480)));
}

// Whatever the answer short of a list, the screen keeps only its grey background.
TEST_F(InformationListTest, AnswersWithoutAListLeaveTheScreenEmpty) {
    // A null alert message means no alert is expected; an empty title means an alert is shown
    // without one.
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::vector<std::string> overlay;
        const char* alertTitle;
        const char* alertMessage;
    } cases[] = {
        {"202", ScriptedAnswer::withCode(202, "暂停服务"), {"show", "hide"}, "", "暂停服务"},
        {"other code", ScriptedAnswer::withCode(500, "出错"), {"show", "hide"}, nullptr, nullptr},
        {"illegal", ScriptedAnswer::withResultText("非法请求"), {"show", "session", "hide"}, nullptr, nullptr},
        // A JSON answer that merely mentions it is read as any other.
        {"202 naming it", ScriptedAnswer::withCode(202, "非法请求参数"), {"show", "hide"}, "", "非法请求参数"},
        {"closed", ScriptedAnswer::closed(), {"show", "hide"}, "提示", "您的网络请求超时!"},
        {"http 500", ScriptedAnswer::withStatus(500), {"show", "hide"}, "提示", "您的网络请求超时!"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay.clear();
        // Overlay words and alerts from the previous case are cleared, so each case counts only
        // its own.
        UIAlertView::dismissAll();
        service_->scriptNext("getInformationList", c.answer);
        // Waits until as many overlay words have arrived as the case expects, then checks their
        // order.
        auto screen = openUnanswered([&] { return overlay.size() >= c.overlay.size(); });
        EXPECT_EQ(overlay, c.overlay);
        EXPECT_TRUE(screen->myScroll()->subviews().empty());
        // The content height stays 0, unlike the 258 that a code 200 reply without a list gives.
        EXPECT_EQ(screen->myScroll()->contentSize().height, 0);
        if (c.alertMessage) {
            ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
            EXPECT_EQ(UIAlertView::topAlert()->title(), c.alertTitle);
            EXPECT_EQ(UIAlertView::topAlert()->message(), c.alertMessage);
        } else {
            EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        }
    }
}

TEST_F(InformationListTest, ExpiredTokenIsRenewedWithoutAskingForTheListAgain) {
    const std::string before = stored("received_token");
    // The end condition is the stored token changing, which happens only after the renewal is
    // answered.
    service_->scriptNext("getInformationList", ScriptedAnswer::withCode(40104, "access_token已过期"));
    auto screen = openUnanswered([&] { return stored("received_token") != before; });
    auto renewal = sent("assign_new_access_token");
    ASSERT_EQ(renewal.size(), 1u);
    // The renewal sends the old token as referer_token, and the list is not asked for a second
    // time.
    EXPECT_EQ(dataOf(renewal[0]), (Json{{"referer_token", before}}));
    EXPECT_FALSE(stored("received_token").empty());
    EXPECT_EQ(service_->requests("getInformationList").size(), 1u);
    EXPECT_TRUE(screen->myScroll()->subviews().empty());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(InformationListTest, RevokedLoginLeavesTheSession) {
    int backToLogin = 0;
    // The back-to-login hook only counts calls, and is cleared afterwards so it does not outlive
    // this test.
    ServiceRequestKit::setBackToLoginHandler([&] { ++backToLogin; });
    NSUserDefaults::standardUserDefaults().setBool(true, "ISLOGIN");
    // This code must clear the login flag and the stored token and call the hook exactly once.
    service_->scriptNext("getInformationList", ScriptedAnswer::withCode(40105, "登录已失效"));
    openUnanswered([&] { return backToLogin > 0; });
    ServiceRequestKit::setBackToLoginHandler(nullptr);
    EXPECT_EQ(backToLogin, 1);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("received_token").has_value());
}

TEST_F(InformationListTest, CardTextsAndPictures) {
    // Odd items: an empty picture address, an empty or missing description, a short or missing
    // time, null fields, and a number as title.
    Json odd = Json::array({
        Json{{"title", "有描述"}, {"description", "短文"}, {"url", "u0"}, {"effectiveTime", "2014-11-20 09:00:00"},
             {"Images", Json::array({Json{{"offersImages", ""}}})}},
        Json{{"title", "描述为空"}, {"description", ""}, {"url", "u1"}, {"effectiveTime", "2014-11-20"}},
        Json{{"title", "没有描述"}, {"url", "u2"}, {"effectiveTime", "2014-11"}, {"Images", Json::array()}},
        Json{{"description", nullptr}, {"effectiveTime", nullptr}, {"Images", Json::array({Json::object()})}},
        Json{{"title", 12}, {"description", "数字标题"}, {"url", "u4"}},
    });
    // The text is the description; an empty one shows the title instead, while a missing or null
    // one shows nothing. The time is the prefix followed by at most the first ten characters of
    // effectiveTime, so "2014-11-20 09:00:00" shows its date and "2014-11" stays whole.
    struct Expect {
        const char* text;
        const char* time;
    } expect[] = {
        {"短文", "发布时间：2014-11-20"},
        {"描述为空", "发布时间：2014-11-20"},
        {"", "发布时间：2014-11"},
        {"", "发布时间："},
        {"数字标题", "发布时间："},
    };
    service_->scriptNext("getInformationList", listReply(odd));
    auto screen = openAnswered();
    auto placeholder = UIImage::imageNamed("促销1_03.png");
    for (size_t i = 0; i < std::size(expect); ++i) {
        SCOPED_TRACE(i);
        auto v = card(*screen, i);
        ASSERT_TRUE(v);
        EXPECT_EQ(cardTexts(v), (std::vector<std::string>{expect[i].text, expect[i].time}));
        // The first subview of every card is the same background picture.
        EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(v->subviews().at(0))->image()->name(), "kq_promotion_bg.png");
        // Without a picture address the placeholder stays and the page is handed an empty one.
        EXPECT_EQ(cardPicture(v)->image(), placeholder);
        // For every odd item the picture address kept for the page is an empty string.
        EXPECT_EQ(screen->imgArr()[i], "");
    }
    // Titles and addresses are kept as text: a missing field becomes empty and the number 12
    // becomes "12".
    EXPECT_EQ(screen->titleArr(), (std::vector<std::string>{"有描述", "描述为空", "没有描述", "", "12"}));
    EXPECT_EQ(screen->urlArr(), (std::vector<std::string>{"u0", "u1", "u2", "", "u4"}));
    // No null field may surface as the word null anywhere on screen.
    for (const auto& text : driver->visibleTexts()) EXPECT_EQ(text.find("null"), std::string::npos) << text;
}

TEST_F(InformationListTest, CardPicturesComeFromTheWebHost) {
    // Uses the fixture's default reply; card 0's placeholder is replaced once its download
    // arrives.
    auto screen = openAnswered();
    auto placeholder = UIImage::imageNamed("促销1_03.png");
    auto picture = cardPicture(card(*screen, 0));
    EXPECT_TRUE(driver->runUntil([&] { return picture->image() && picture->image() != placeholder; }, 60));
    EXPECT_TRUE(sameRect(picture->frame(), CGRectMake(0.5, 1, 145, 139)));
    // The address kept for the page is the item's first offersImages exactly as given.
    EXPECT_EQ(screen->imgArr()[0], screen->infoArr()[0]["Images"][0]["offersImages"]);
}

TEST_F(InformationListTest, DateBlockOnAFixedClock) {
    struct Case {
        const char* now;  // in the device time zone, Asia/Shanghai
        const char* first;
        const char* lunar;
        const char* day;
    } cases[] = {
        {"2026-02-17 12:00", "星期二      2026.02", "农历  正月初一", "17"},
        {"2026-03-05 23:59", "星期四      2026.03", "农历  正月十七", "05"},
        {"2025-08-01 09:00", "星期五      2025.08", "农历  六月初八", "01"},   // the leap sixth month
        {"2026-01-18 10:00", "星期日      2026.01", "农历  冬月三十", "18"},
        {"2026-02-05 10:00", "星期四      2026.02", "农历  腊月十八", "05"},
        // Still the 16th in UTC, already the 17th on the device.
        {"2026-02-17 00:30", "星期二      2026.02", "农历  正月初一", "17"},
    };
    // The device time zone is set so the date block is worked out in Shanghai time, as the last
    // case needs.
    Settings::shared().set("device.time_zone", "Asia/Shanghai");
    service_->scriptNext("getInformationList", listReply(items(0)));
    auto screen = openAnswered();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        clock->set(shanghai(c.now));
        // The subview list is copied first, so removing views does not change the list being
        // walked, and each rebuild shows only the date block for the new clock time.
        for (auto subviews = screen->myScroll()->subviews(); auto& v : subviews) v->removeFromSuperview();
        screen->createItems();
        auto first = std::dynamic_pointer_cast<UILabel>(driver->findByText(c.first));
        ASSERT_TRUE(first);
        // The label holding the year and month has a fixed frame and is black; the lunar label is
        // right-aligned and grey.
        EXPECT_TRUE(sameRect(first->frame(), CGRectMake(17, 20, 176, 11)));
        EXPECT_EQ(first->textColor()->hexString(), "#000000");
        auto lunar = std::dynamic_pointer_cast<UILabel>(driver->findByText(c.lunar));
        ASSERT_TRUE(lunar);
        EXPECT_EQ(lunar->textAlignment(), NSTextAlignmentRight);
        EXPECT_EQ(lunar->textColor()->hexString(), "#a1a1a1");
        auto day = std::dynamic_pointer_cast<UILabel>(driver->findByText(c.day));
        ASSERT_TRUE(day);
        EXPECT_TRUE(sameRect(day->frame(), CGRectMake(115, 20, 45, 31)));
        EXPECT_EQ(day->font()->pointSize(), 30);
        EXPECT_EQ(day->textColor()->hexString(), "#e9395b");
    }
    // The raw calendar text joins three parts with underscores.
    EXPECT_EQ(InformationViewController::getChineseCalendarWithDate(shanghai("2026-02-16 12:00")), "腊月_廿九_星期一");
}

TEST_F(InformationListTest, TappingTheFourthCardOpensItsPageWithoutARightButton) {
    auto screen = openAnswered();
    ASSERT_GE(screen->infoArr().size(), 4u);
    const Json& fourth = screen->infoArr()[3];
    ASSERT_TRUE(driver->tap(card(*screen, 3))) << driver->lastError();
    // Advancing one unit lets the push finish before the top controller is read.
    driver->advance(1);
    auto web = std::dynamic_pointer_cast<InfoWebViewController>(nav->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->discountUrl(), fourth["url"]);
    EXPECT_EQ(web->discounTitle(), fourth["title"]);
    EXPECT_EQ(web->discounThumbnails(), fourth["Images"][0]["offersImages"]);
    // A news page opens with an empty flag and no product id.
    EXPECT_EQ(web->m_flage(), "");
    EXPECT_EQ(web->m_productId(), "");
    // No picture is handed over: the page settles its share picture itself when its view is built.
    EXPECT_TRUE(web->discountImg());
    EXPECT_TRUE(web->hidesBottomBarWhenPushed());
    EXPECT_FALSE(web->navigationItem()->rightBarButtonItem());
    // The list screen keeps the address and title of the last card it opened.
    EXPECT_EQ(screen->preUrl(), fourth["url"]);
    EXPECT_EQ(screen->postTitle(), fourth["title"]);
}

}  // namespace

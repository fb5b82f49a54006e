// The sales statistics screen: its chain of four answers, the series, the share and the entries.
#include "StatisticsFixture.h"

#include "Statistics/FirmRankViewController.h"
#include "Statistics/QVGraphView.h"
#include "Statistics/RankViewController.h"
#include "Statistics/SalesManagementViewController.h"
#include "Statistics/SellInfoViewController.h"

namespace {

// Looks up the container by tag in the outer scroll view, then walks the views beneath it depth
// first with an explicit stack. It returns the first QVGraphView it meets, which may be the
// container itself. It returns nullptr when the tag is absent or no graph lies beneath. Subviews
// pushed last are visited first, so if several charts lay under one container, the last subview's
// branch would win.
std::shared_ptr<QVGraphView> chartIn(const std::shared_ptr<SalesManagementViewController>& s, long containerTag) {
    auto container = s->myScroll->viewWithTag(containerTag);
    if (!container) return nullptr;
    std::vector<std::shared_ptr<UIView>> stack{container};
    while (!stack.empty()) {
        auto v = stack.back();
        stack.pop_back();
        if (auto g = std::dynamic_pointer_cast<QVGraphView>(v)) return g;
        for (auto& sub : v->subviews()) stack.push_back(sub);
    }
    return nullptr;
}

// The three daily operations in the order the chain sends them. The failure matrix indexes this by
// step and pairs it with kOrdersContainerTag + step.
const char* const kDaily[] = {"dailyOrders", "dailyTurnover", "dailyTVisits"};

}  // namespace

class SalesManagementTest : public StatisticsTest {
protected:
    // The statistics screen, opened and left to finish its chain.
    std::shared_ptr<SalesManagementViewController> openAndFinish() {
        auto s = open<SalesManagementViewController>();
        // GetSalesOrder is the chain's last answer, and it is what fills the names or moves the
        // share label off its starting "0%". EXPECT rather than ASSERT lets a timeout still hand
        // back the screen, so later checks report what they see.
        EXPECT_TRUE(waitFor([&] { return !s->nameArr().empty() || s->rankNmuberlabel->text() != "0%"; }));
        return s;
    }
};

TEST_F(SalesManagementTest, TheChainAsksOneAfterAnotherAndDrawsThreeCharts) {
    auto s = openAndFinish();
    const auto all = service_->requests();
    std::vector<std::string> ops;
    // Comparing the whole list, not just membership, makes any extra, missing or reordered request
    // fail.
    for (const auto& r : all) ops.push_back(r.operation);
    EXPECT_EQ(ops, (std::vector<std::string>{"dailyOrders", "dailyTurnover", "dailyTVisits", "GetSalesOrder"}));
    for (const char* op : kDaily) {
        // at(0) throws std::out_of_range if the operation was never sent, and gtest reports that
        // as an exception in the test.
        auto r = service_->requests(op).at(0);
        EXPECT_FALSE(r.hasData) << op;
        // The first "<op" in the body must be the one followed by " xmlns", so the operation
        // element carries its namespace declaration where it first appears.
        EXPECT_EQ(r.body.find("<" + std::string(op) + " xmlns"), r.body.find("<" + std::string(op)));
    }
    EXPECT_EQ(dataOf(service_->requests("GetSalesOrder").at(0)), (Json{{"Countdate", s->yesterday()}}));
    // Seven days a series, 90 points each, latest first.
    for (long tag : {SalesManagementViewController::kOrdersContainerTag, SalesManagementViewController::kTurnoverContainerTag,
                     SalesManagementViewController::kVisitorsContainerTag}) {
        auto chart = chartIn(s, tag);
        ASSERT_TRUE(chart) << tag;
        // Each point takes 90 wide, so seven points give 7 × 90 = 630.
        EXPECT_EQ(chart->frame().size.width, 630) << tag;
        EXPECT_EQ(chart->buttons().size(), 7u) << tag;
    }
    // Keys are zero-padded dates such as "2015-03-03", which compare as text in date order. A
    // first key greater than the seventh therefore means the latest day comes first.
    EXPECT_GT(s->orderKeyArr()[0].get<std::string>(), s->orderKeyArr()[6].get<std::string>());
    EXPECT_EQ(chartIn(s, SalesManagementViewController::kTurnoverContainerTag)->graphColor()->CGColor(),
              colorFromHexString("#ffc95c")->CGColor());
    EXPECT_TRUE(s->isHasOrder() && s->isHasMoney() && s->isHasGuest());
    // The demo store is ranked among all stores.
    EXPECT_EQ(s->sumNumLabel->text(), "12");
    // The share formula is traced in TheShareStaysWithinZeroAndAHundredPercent; here the figures
    // come from the default demo answer.
    EXPECT_EQ(s->rankNmuberlabel->text(), "58.3%");
    EXPECT_EQ(s->nameArr().size(), 12u);
    // The sentence's pieces follow one another, each figure whole and clear of the words around it.
    std::vector<std::shared_ptr<UILabel>> sentence;
    for (const char* piece : {"你已击败", "的小伙伴,总计", "人"}) {
        auto label = std::dynamic_pointer_cast<UILabel>(driver->findByText(piece));
        ASSERT_TRUE(label) << piece;
        sentence.push_back(label);
    }
    // Left-to-right order of the sentence: words, share, words, total, words.
    const std::shared_ptr<UILabel> inOrder[] = {sentence[0], s->rankNmuberlabel, sentence[1], s->sumNumLabel, sentence[2]};
    for (size_t i = 0; i < std::size(inOrder); ++i) {
        const auto& label = inOrder[i];
        SCOPED_TRACE(label->text());
        // All pieces share the line at y 126.
        EXPECT_DOUBLE_EQ(label->frame().origin.y, 126);
        // A frame at least as wide as the measured text, and an unshrunk fitted font, together
        // mean the figure is neither cut off nor scaled down.
        EXPECT_GE(label->frame().size.width, sizeWithFont(label->text(), label->font()).width);
        EXPECT_EQ(label->fittedFont(), label->font());
        if (i > 0) {
            // Each piece starts exactly where the previous one ends, so there are no gaps or
            // overlaps between words and figures.
            EXPECT_DOUBLE_EQ(label->frame().origin.x, CGRectGetMaxX(inOrder[i - 1]->frame()));
        }
    }
    EXPECT_DOUBLE_EQ(sentence[0]->frame().origin.x, 44);
    // A figure keeps a blank's width of space on either side.
    NSTextAttributes attributes;
    attributes.font = UIFont::systemFontOfSize(13);
    // The width of one space in the 13-point system font is the unit for the padding checked next.
    const CGFloat blank = sizeWithAttributes(" ", attributes).width;
    EXPECT_GE(s->rankNmuberlabel->frame().size.width, sizeWithFont("58.3%", s->rankNmuberlabel->font()).width + 2 * blank);
    // Saves a picture of the finished screen for inspection; a failed write fails the test.
    ASSERT_TRUE(driver->writePNG(outputPath("sales-statistics.png")));
}

// yesterday() is the clock minus 24 hours, shown in the device zone as "yyyy-MM-dd  HH:mm:ss" with
// two spaces. For example, 1425315600 minus a day is 2015-03-01 17:00 UTC. In Shanghai (+8) that
// is already 2015-03-02 01:00, so the zone can change the date.
TEST_F(SalesManagementTest, CountdateIsYesterdayOnTheRunLoopClockInTheDeviceZone) {
    struct Case {
        double now;
        const char* zone;
        const char* expected;
    };
    // 2015-03-03 06:05:09 UTC and 2015-03-02 17:00:00 UTC (after midnight in Shanghai).
    const Case cases[] = {{1425362709, "Asia/Shanghai", "2015-03-02  14:05:09"},
                          {1425362709, "UTC", "2015-03-02  06:05:09"},
                          {1425315600, "Asia/Shanghai", "2015-03-02  01:00:00"},
                          {1425315600, "UTC", "2015-03-01  17:00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clock and zone are both set before each open, so every new screen sees them.
        clock->set(c.now);
        Settings::shared().set("device.time_zone", c.zone);
        auto s = open<SalesManagementViewController>();
        EXPECT_EQ(s->yesterday(), c.expected);
    }
}

TEST_F(SalesManagementTest, SeriesTakeDayKeysLatestFirstWithoutTheTotal) {
    Json keys, values;
    const Json example = {{"2015-03-02", 5}, {"2015-03-01", "3"}, {"2015-03-03", 7}, {"Count", 15}};
    // "Count" is left out, the keys come out sorted descending, and each value keeps its own type,
    // so the string "3" stays a string.
    SalesManagementViewController::seriesFromData(&example, keys, values);
    EXPECT_EQ(keys, (Json{"2015-03-03", "2015-03-02", "2015-03-01"}));
    EXPECT_EQ(values, (Json{7, 5, "3"}));
    // Any other key is a point; byte order, upper case before lower.
    Json other = {{"b", 1}, {"B", 2}, {"2015-1-9", 3}, {"Count", 4}};
    // Descending byte order: "b" (0x62) before "B" (0x42) before "2015-1-9" (starts 0x32). Keys
    // that are not dates still become points.
    SalesManagementViewController::seriesFromData(&other, keys, values);
    EXPECT_EQ(keys, (Json{"b", "B", "2015-1-9"}));
    // A null data pointer empties both outputs, even though the previous call filled them.
    SalesManagementViewController::seriesFromData(nullptr, keys, values);
    EXPECT_TRUE(keys.empty() && values.empty());

    service_->scriptNext("dailyOrders", ScriptedAnswer::withResultText(
        R"({"code":200,"message":"成功","data":{"2015-03-02":5,"2015-03-01":3,"2015-03-03":7,"Count":15}})"));
    auto s = openAndFinish();
    EXPECT_EQ(s->orderKeyArr(), (Json{"2015-03-03", "2015-03-02", "2015-03-01"}));
    // Three points at 90 each give the chart width of 270 checked below.
    EXPECT_EQ(s->orderData(), (Json{7, 5, 3}));
    auto chart = chartIn(s, SalesManagementViewController::kOrdersContainerTag);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->frame().size.width, 270);
    EXPECT_EQ(chart->buttons().size(), 3u);
}

// Seven answers for each of the three steps: 21 runs of the screen, each reset on its own.
TEST_F(SalesManagementTest, EachDailyAnswerEitherLetsTheChainGoOnOrEndsIt) {
    struct Answer {
        const char* name;
        ScriptedAnswer answer;
        bool goesOn;
        const char* alert;   // "" for none
    };
    // goesOn means the later daily steps and GetSalesOrder are still sent. alert is the one
    // message expected on screen, or none.
    const Answer answers[] = {
        {"raw 无记录", ScriptedAnswer::withResultText("无记录"), true, ""},
        {"message 无记录", ScriptedAnswer::withCode(200, "无记录"), true, "无记录"},
        {"202", ScriptedAnswer::withCode(202, "统计暂不可用"), true, "统计暂不可用"},
        {"40104", ScriptedAnswer::withCode(40104, "access_token已过期"), false, ""},
        {"40105", ScriptedAnswer::withCode(40105, "登录已失效"), false, ""},
        {"failure", ScriptedAnswer::withStatus(500), false, "您的网络请求超时!"},
        {"非法请求", ScriptedAnswer::withResultText("非法请求"), false, ""},
    };
    for (int step = 0; step < 3; ++step) {
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(kDaily[step]) + " answered " + a.name);
            // A fresh token: the step before may have spent or dropped it.
            NSUserDefaults::standardUserDefaults().removeObjectForKey("received_token");
            logIn();
            service_->clearRequests();
            service_->clearScripts();
            UIAlertView::dismissAll();
            backToLogin = sessions = 0;
            // Only the step under test is scripted; every other operation gets the service's
            // default answer.
            service_->scriptNext(kDaily[step], a.answer);
            auto s = open<SalesManagementViewController>();
            if (a.goesOn) {
                // The share label moves off "0%" only when GetSalesOrder is answered, so this
                // waits for the whole chain.
                ASSERT_TRUE(waitFor([&] { return s->rankNmuberlabel->text() != "0%"; }));
            } else {
                // A stopping run ends in one of four visible ways: token renewal, back to login, a
                // GETSESSION post, or an alert. drain() then lets pending replies land, so the
                // counts below are final.
                ASSERT_TRUE(waitFor([&] {
                    return count("assign_new_access_token") > 0 || backToLogin > 0 || sessions > 0 ||
                           !alertMessages().empty();
                }));
                drain();
            }
            // The requests that followed the scripted step.
            for (int later = step + 1; later < 3; ++later) EXPECT_EQ(count(kDaily[later]), a.goesOn ? 1u : 0u);
            EXPECT_EQ(count("GetSalesOrder"), a.goesOn ? 1u : 0u);
            const bool has[] = {s->isHasOrder(), s->isHasMoney(), s->isHasGuest()};
            if (a.goesOn) {
                // The scripted step answered without points, so its flag stays false even though
                // the chain went on.
                EXPECT_FALSE(has[step]);
            }
            // An empty alert string marks the cases that expect no alert; checking the first
            // character tells them apart.
            if (*a.alert) {
                EXPECT_EQ(alertMessages(), (std::vector<std::string>{a.alert}));
            } else {
                EXPECT_TRUE(alertMessages().empty());
            }
            // Each side effect belongs to exactly one answer: 40104 renews the token, 40105 calls
            // the back-to-login handler, and "非法请求" posts GETSESSION.
            EXPECT_EQ(count("assign_new_access_token"), std::string(a.name) == "40104" ? 1u : 0u);
            EXPECT_EQ(backToLogin, std::string(a.name) == "40105" ? 1 : 0);
            EXPECT_EQ(sessions, std::string(a.name) == "非法请求" ? 1 : 0);
            // The flat container of an unanswered or empty series shows nothing.
            auto chart = chartIn(s, SalesManagementViewController::kOrdersContainerTag + step);
            if (a.goesOn) {
                // An empty series still gets a chart, 0 points × 90 = 0 wide. When the chain
                // stops, no chart is made for that step.
                ASSERT_TRUE(chart && chart->frame().size.width == 0);
            } else {
                EXPECT_FALSE(chart);
            }
        }
    }
}

// The expected shares fit (totalSales − myorder + 1) / totalSales. For example, (200 − 1 + 1)/200
// = 100.0%, (200 − 200 + 1)/200 = 0.5% and (3 − 2 + 1)/3 = 66.7%. A zero myorder, a zero
// totalSales and a myorder above totalSales all show 0.0%. The total label follows Stores, "0"
// when it is absent, and values given as strings count the same as numbers.
TEST_F(SalesManagementTest, TheShareStaysWithinZeroAndAHundredPercent) {
    struct Case {
        Json data;
        const char* share;
        const char* total;
    };
    const Case cases[] = {
        {{{"totalSales", 200}, {"myorder", 1}, {"Stores", 200}}, "100.0%", "200"},
        {{{"totalSales", "200"}, {"myorder", "200"}, {"Stores", "201"}}, "0.5%", "201"},
        {{{"totalSales", 3}, {"myorder", 2}, {"Stores", 3}}, "66.7%", "3"},
        {{{"totalSales", 200}, {"myorder", 0}, {"Stores", 9}}, "0.0%", "9"},
        {{{"totalSales", 0}, {"myorder", 4}}, "0.0%", "0"},
        {{{"totalSales", 10}, {"myorder", 12}}, "0.0%", "0"},
        {Json::object(), "0.0%", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.dump());
        service_->scriptNext("GetSalesOrder",
                             ScriptedAnswer::withResultText(Json{{"code", 200}, {"message", "成功"}, {"data", c.data}}.dump()));
        auto s = open<SalesManagementViewController>();
        // An answered zero shows "0.0%" with one decimal, unlike the starting "0%", so this wait
        // ends even for the zero cases.
        ASSERT_TRUE(waitFor([&] { return s->sumNumLabel->text() != "0" || s->rankNmuberlabel->text() != "0%"; }));
        EXPECT_EQ(s->rankNmuberlabel->text(), c.share);
        EXPECT_EQ(s->sumNumLabel->text(), c.total);
    }
}

TEST_F(SalesManagementTest, EntriesOpenTheirScreensBeforeAndAfterTheData) {
    // Nothing has come yet.
    service_->scriptNext("dailyOrders", ScriptedAnswer::held());
    auto s = open<SalesManagementViewController>();
    // The header row's clear button lies over the section's title; the container covers its lower part.
    auto header = driver->findByTag(SalesManagementViewController::kTurnoverButtonTag);
    ASSERT_TRUE(header);
    // (160, 8) is in the header's own coordinates, near its top, where the clear button lies over
    // the title. It is converted to window coordinates for the tap.
    ASSERT_TRUE(driver->tapAt(header->convertPointToView(CGPointMake(160, 8), nullptr)));
    driver->advance(1);
    auto detail = top<SellInfoViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->sellInfoTitle(), "全部成交金额");
    // Before any data, the detail still opens, with empty series.
    EXPECT_TRUE(detail->dataArr().empty() && detail->datKeyArr().empty());
    nav->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(tapWhere("点击查看前100位排名")) << driver->lastError();
    // The top-100 entry refuses with an alert while the names are empty, and pushes nothing.
    EXPECT_TRUE(alertShown("暂时没有数据"));
    EXPECT_EQ(nav->topViewController(), s);
    UIAlertView::dismissAll();
    // The company rank entry pushes its screen whether or not data has come.
    ASSERT_TRUE(tapWhere("查看企业销售排名")) << driver->lastError();
    driver->advance(1);
    EXPECT_TRUE(top<FirmRankViewController>());
    // Lets the held answer go, so no request is left waiting at teardown.
    service_->releaseHeld();
}

TEST_F(SalesManagementTest, ChartsOpenTheDetailOfTheirSeriesAndThePanelTheTop100) {
    auto s = openAndFinish();
    // The turnover chart's own button lies under the header's, which came to the front.
    auto turnover = s->myScroll->viewWithTag(SalesManagementViewController::kTurnoverContainerTag);
    // Scrolling down 200 brings the turnover container on screen; the tap at y 60 falls below the
    // header's button, which covers the container's upper part.
    s->myScroll->setContentOffset(CGPointMake(0, 200));
    driver->settle();
    CGPoint p = turnover->convertPointToView(CGPointMake(150, 60), nullptr);
    ASSERT_TRUE(driver->tapAt(p));
    driver->advance(1);
    auto detail = top<SellInfoViewController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->sellInfoTitle(), "全部成交金额");
    // The detail receives the same turnover series the screen holds, values and day keys alike.
    EXPECT_EQ(detail->dataArr(), s->moneyData());
    EXPECT_EQ(detail->datKeyArr(), s->moneyKeyArr());
    nav->popViewControllerAnimated(false);
    // Back to the top, so the top-100 entry is on screen for tapTo.
    s->myScroll->setContentOffset(CGPointZero);
    driver->settle();
    ASSERT_TRUE(tapWhere("点击查看前100位排名")) << driver->lastError();
    driver->advance(1);
    auto rank = top<RankViewController>();
    ASSERT_TRUE(rank);
    // The rank screen gets the screen's full name list.
    EXPECT_EQ(rank->rankArr(), s->nameArr());
}

// The dates under each chart show whole: inside the chart's own scroll view and above the separator
// that follows the chart, which they do not cross.
TEST_F(SalesManagementTest, ChartDatesLieWholeAboveTheNextSeparator) {
    auto s = openAndFinish();
    std::vector<CGRect> separators;
    // Separators are recognised as direct subviews of the outer scroll view with this background
    // colour and a height of 2. Three sections need exactly two.
    for (const auto& v : s->myScroll->subviews())
        if (v->backgroundColor() && v->backgroundColor()->hexString() == "#edebea" && v->frame().size.height == 2)
            separators.push_back(v->frame());
    ASSERT_EQ(separators.size(), 2u);
    for (long tag : {SalesManagementViewController::kOrdersContainerTag, SalesManagementViewController::kTurnoverContainerTag,
                     SalesManagementViewController::kVisitorsContainerTag}) {
        SCOPED_TRACE(tag);
        auto container = s->myScroll->viewWithTag(tag);
        auto chart = chartIn(s, tag);
        ASSERT_TRUE(container && chart);
        ASSERT_EQ(chart->lables().size(), 7u);
        CGFloat below = s->myScroll->contentSize().height;
        for (const CGRect& line : separators)
            if (line.origin.y > container->frame().origin.y) below = std::min(below, line.origin.y);
        // The chart's superview is the horizontal scroll view it sits in; dates outside its bounds
        // would be clipped.
        auto sideways = chart->superview();
        ASSERT_TRUE(sideways);
        for (const auto& date : chart->lables()) {
            SCOPED_TRACE(date->text());
            EXPECT_FALSE(date->text().empty());
            // Converted into the outer scroll view's coordinates, so they can be compared with the
            // separator frames found there.
            const CGRect inScreen = date->convertRectToView(date->bounds(), s->myScroll.get());
            EXPECT_LE(CGRectGetMaxY(inScreen), below);
            for (const CGRect& line : separators) EXPECT_FALSE(CGRectIntersectsRect(inScreen, line));
            const CGRect inChart = date->convertRectToView(date->bounds(), sideways.get());
            EXPECT_GE(CGRectGetMinY(inChart), CGRectGetMinY(sideways->bounds()));
            EXPECT_LE(CGRectGetMaxY(inChart), CGRectGetMaxY(sideways->bounds()));
        }
    }
}

/*
 * Builds the sales statistics screen in one tall scroll view: a rank panel at the top and three
 * chart sections whose charts are filled from daily answers. Loading starts a fixed chain of
 * requests: orders, then turnover, then visitors, then the rank for yesterday. Each daily reply
 * that reaches these handlers goes through finishSeries. finishSeries stores the series, draws it
 * into the container found by tag and sends the next request. The Series record from seriesOf is
 * the only link from a reply's tag to its storage, its drawing method and its successor. Tapping a
 * section or chart pushes the detail screen with the stored series, and tapping the rank panel
 * pushes the ranking list.
 */
#include "Statistics/SalesManagementViewController.h"

#include <algorithm>
#include "Statistics/FirmRankViewController.h"
#include "Foundation/NSDate.h"
#include "Common/Service/HomeRecords.h"
#include "Statistics/QVGraphView.h"
#include "Statistics/RankViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Statistics/SellInfoViewController.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

using statistics::addLabel;

namespace {
// What a daily operation answers for a store without records.
constexpr const char* kNoRecords = "无记录";
// Shared by every section title, including the rank row's.
const std::string kTitleColor = "#4c373c";
}  // namespace

// The views are built before the first request goes out, so the tagged chart containers already
// exist when finishSeries looks them up.
void SalesManagementViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    view()->setBackgroundColor(colorFromHexString("#f2f2f2"));
    setTitle("销售统计");
    backButtonWithSelector(&SalesManagementViewController::btnBackAction);
    // The run loop's clock and the device's time zone.
    yesterday_ = NSDateFormat(NSDateNow() - 86400, "yyyy-MM-dd  HH:mm:ss");
    addView();
    // Starts the chain; the other three requests are sent only from finishSeries, one for each
    // finished daily reply, so yesterday_ must already be set here.
    sendGetDailyOrdersRequest();
}

// Lays out one chart section. It adds a title, an icon and link text, then a full-width 60-point
// button over the title row that opens the detail with buttonTag. Last comes an empty 302×80
// container tagged containerTag, which finishSeries later finds and draws into. onSellInfo reads
// buttonTag to choose the series, so the three button tags must stay distinct.
void SalesManagementViewController::addSection(CGFloat titleY, CGFloat titleWidth, const std::string& title,
                                               const std::string& icon, CGRect iconFrame, const std::string& link,
                                               CGFloat linkY, long buttonTag, CGFloat containerY, long containerTag) {
    addLabel(myScroll, CGRectMake(12, titleY, titleWidth, 15), title, 14, colorFromHexString(kTitleColor));
    auto picture = std::make_shared<UIImageView>(iconFrame);
    picture->setImage(UIImage::imageNamed(icon));
    myScroll->addSubview(picture);
    addLabel(myScroll, CGRectMake(244, linkY, 66, 12), link, 11, UIColor::grayColor());
    auto header = UIButton::buttonWithType(UIButtonTypeCustom);
    header->setFrame(CGRectMake(0, titleY, UIScreen::mainScreen().bounds().size.width, 60));
    header->setBackgroundColor(UIColor::clearColor());
    header->setTag(buttonTag);
    header->addTarget(sharedAs<SalesManagementViewController>(), &SalesManagementViewController::onSellInfo,
                      UIControlEventTouchUpInside);
    myScroll->addSubview(header);
    // Added after the header button, so where the two overlap (orders: header 203–263, container
    // from 223) the container lies on top until addGraphView1 or addGraphView2 brings the header
    // forward.
    auto container = std::make_shared<UIView>(CGRectMake(8, containerY, 302, 80));
    container->setBackgroundColor(UIColor::clearColor());
    container->setTag(containerTag);
    myScroll->addSubview(container);
}

void SalesManagementViewController::addView() {
    auto self = sharedAs<SalesManagementViewController>();
    const CGFloat screenWidth = UIScreen::mainScreen().bounds().size.width;
    // Sized to the view and stretched with it. The 662-point content height is fixed and is not
    // derived from the sections, so it must be raised by hand if a section moves lower; the last
    // container starts at 563 and is 80 tall.
    myScroll = std::make_shared<UIScrollView>(view()->bounds());
    myScroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    myScroll->setBackgroundColor(UIColor::clearColor());
    myScroll->setShowsVerticalScrollIndicator(false);
    myScroll->setContentSize(CGSizeMake(screenWidth, 662));
    view()->addSubview(myScroll);

    // Rank row and its link to the branch ranking.
    addLabel(myScroll, CGRectMake(12, 11, 74, 15), "销售排名", 14, colorFromHexString(kTitleColor));
    auto rankIcon = std::make_shared<UIImageView>(CGRectMake(205, 14, 11, 9));
    rankIcon->setImage(UIImage::imageNamed("kq_xstj_rank.png"));
    myScroll->addSubview(rankIcon);
    addLabel(myScroll, CGRectMake(220, 14, 101, 12), "查看企业销售排名", 11, UIColor::grayColor());
    auto firm = UIButton::buttonWithType(UIButtonTypeCustom);
    // Covers both the icon and the link text, so a tap on either opens the firm ranking.
    firm->setFrame(CGRectMake(200, 2, 121, 36));
    firm->setBackgroundColor(UIColor::clearColor());
    firm->addTarget(self, &SalesManagementViewController::viewRankOfFirm, UIControlEventTouchUpInside);
    myScroll->addSubview(firm);

    // The top-100 panel: the whole panel opens the ranking.
    const CGRect panelFrame = CGRectMake(10, 47, 300, 128);
    auto panel = std::make_shared<UIImageView>(panelFrame);
    panel->setBackgroundColor(colorFromHexString("#f4f1e6"));
    panel->layer()->setCornerRadius(5);
    panel->setClipsToBounds(true);
    myScroll->addSubview(panel);
    addLabel(myScroll, CGRectMake(25, 67, 57, 15), "TOP", 14, colorFromHexString("#e9395b"));
    addLabel(myScroll, CGRectMake(53, 66, 107, 38), "100", 50, colorFromHexString("#e9395b"));
    auto top = UIButton::buttonWithType(UIButtonTypeCustom);
    top->setFrame(CGRectMake(180, 74, 126, 30));
    top->setBackgroundImage(UIImage::imageNamed("kq_xstj_top100.png"), UIControlStateNormal);
    top->setTitle("点击查看前100位排名", UIControlStateNormal);
    top->titleLabel()->setFont(UIFont::systemFontOfSize(11));
    top->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    myScroll->addSubview(top);
    // layOutRankSentence reads the pieces by index and returns unless there are exactly three, so
    // they are pushed in sentence order; all start with the same frame and get their x there.
    rankSentence_.clear();
    for (const char* piece : {"你已击败", "的小伙伴,总计", "人"})
        rankSentence_.push_back(addLabel(myScroll, CGRectMake(44, 126, 232, 14), piece, 13, UIColor::grayColor()));
    // The figures read 0% and 0 until showRank fills them.
    rankNmuberlabel = addLabel(myScroll, CGRectMake(99, 126, 40, 14), "0%", 13, UIColor::grayColor(), NSTextAlignmentCenter);
    showWholeText(rankNmuberlabel);
    sumNumLabel = addLabel(myScroll, CGRectMake(217, 126, 40, 14), "0", 13, UIColor::grayColor(), NSTextAlignmentCenter);
    showWholeText(sumNumLabel);
    // First layout with the placeholder figures; showRank lays out again after changing their
    // text.
    layOutRankSentence();
    // Added after every panel label and the top button, and covering the whole panel frame, so it
    // lies above them. Any touch on the panel, including on the top button, therefore reaches
    // onBankView.
    auto panelButton = UIButton::buttonWithType(UIButtonTypeCustom);
    panelButton->setFrame(panelFrame);
    panelButton->setBackgroundColor(UIColor::clearColor());
    panelButton->addTarget(self, &SalesManagementViewController::onBankView, UIControlEventTouchUpInside);
    myScroll->addSubview(panelButton);

    auto separator = [&](CGFloat y) {
        auto line = std::make_shared<UIView>(CGRectMake(8, y, 303, 2));
        line->setBackgroundColor(colorFromHexString("#edebea"));
        myScroll->addSubview(line);
    };
    // Orders section; its daily reply is drawn into the container found by kOrdersContainerTag.
    addSection(203, 74, "每日订单", "kq_xstj_cjdd.png", CGRectMake(233, 206, 8, 9), "全部成交订单", 206, kOrdersButtonTag,
               223, kOrdersContainerTag);
    separator(334);
    addSection(377, 84, "每日成交金额", "kq_xstj_cjje.png", CGRectMake(231, 379, 11, 11), "全部成交金额", 379,
               kTurnoverButtonTag, 393, kTurnoverContainerTag);
    // As far below its chart as the first one: higher up it would cross the chart's dates.
    separator(504);
    addSection(527, 84, "每日访客", "kq_xstj_cjdd.png", CGRectMake(234, 529, 8, 9), "全部访问人数", 529, kVisitorsButtonTag,
               563, kVisitorsContainerTag);
}

// ---- Requests: no overlay, no parameters for the daily ones.

void SalesManagementViewController::sendGetDailyOrdersRequest() {
    // The tag routes the reply: seriesOf maps kOrdersTag to the orders storage and names the
    // turnover request as the next step.
    setRunningRequest(startServiceRequest("dailyOrders", kOrdersTag, Json()));
}

void SalesManagementViewController::sendGetDailyTurnoverRequest() {
    setRunningRequest(startServiceRequest("dailyTurnover", kTurnoverTag, Json()));
}

void SalesManagementViewController::sendGetDailyTVisitsRequest() {
    setRunningRequest(startServiceRequest("dailyTVisits", kVisitorsTag, Json()));
}

void SalesManagementViewController::sendGetSalesOrderRequest() {
    // The only request with a parameter: yesterday_ as formatted in viewDidLoad, time of day
    // included. Its answer goes to showRank and ends the chain.
    setRunningRequest(startServiceRequest("GetSalesOrder", kRankTag, Json{{"Countdate", yesterday_}}));
}

// ---- Replies.

bool SalesManagementViewController::seriesOf(int64_t tag, Series& out) {
    // Only the three daily tags have a series; kRankTag and any other tag return false, which is
    // how every handler tells the rank answer apart. The Series holds pointers into this object's
    // members, so it stays valid only as long as the controller does.
    switch (tag) {
    case kOrdersTag:
        out = {&orderKeyArr_, &orderData_, &isHasOrder_, kOrdersContainerTag, &SalesManagementViewController::addGraphView,
               &SalesManagementViewController::sendGetDailyTurnoverRequest};
        return true;
    case kTurnoverTag:
        out = {&moneyKeyArr_, &moneyData_, &isHasMoney_, kTurnoverContainerTag,
               &SalesManagementViewController::addGraphView1, &SalesManagementViewController::sendGetDailyTVisitsRequest};
        return true;
    case kVisitorsTag:
        out = {&guestKeyArr_, &guestData_, &isHasGuest_, kVisitorsContainerTag,
               &SalesManagementViewController::addGraphView2, &SalesManagementViewController::sendGetSalesOrderRequest};
        return true;
    default: return false;
    }
}

// Keys sort by bytes, not by number. For keys "10", "9" and "Count", the order is "Count", "9",
// "10"; "Count" is then dropped, giving keys ["9", "10"] with values in the same order, so keys[i]
// always labels values[i].
void SalesManagementViewController::seriesFromData(const Json* data, Json& keys, Json& values) {
    keys = Json::array();
    values = Json::array();
    if (!data || !data->is_object()) return;
    std::vector<std::string> sorted;
    for (auto it = data->begin(); it != data->end(); ++it) sorted.push_back(it.key());
    // Plain byte order, latest day first.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (const auto& key : sorted) {
        if (key == "Count") continue;
        keys.push_back(key);
        values.push_back((*data)[key]);
    }
}

void SalesManagementViewController::finishSeries(const Series& series, const Json* data, bool received) {
    // Whatever the outcome, the series is overwritten, its flag becomes received, the chart is
    // drawn (even an empty one) and the next request is sent. Skipping this for any daily reply
    // would stall the chain.
    if (received) {
        seriesFromData(data, *series.keys, *series.values);
    } else {
        *series.keys = Json::array();
        *series.values = Json::array();
    }
    *series.flag = received;
    // The lookup fails only when myScroll is missing or holds no view with the tag; drawing is
    // then skipped, but the next request still goes out.
    if (auto container = myScroll ? myScroll->viewWithTag(series.containerTag) : nullptr)
        (this->*series.draw)(container, *series.values, *series.keys);
    (this->*series.next)();
}

void SalesManagementViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                       const std::string& result, const std::string& responseData) {
    Series series{};
    // Checked on the raw reply before the base class sees it. A match finishes the series empty
    // without an alert, and the base class is never called for that reply.
    if (seriesOf(request->tag(), series) && JSONString(replyText(responseData)) == kNoRecords) {
        // Nothing recorded: the series stays empty and the chain goes on.
        finishSeries(series, nullptr, false);
        return;
    }
    // Rank replies, and daily replies with any other text, go to ServiceRequestKit unchanged.
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void SalesManagementViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                     const Json& result) {
    Series series{};
    // Non-daily tags end here: the rank answer is shown and nothing further is sent; any other tag
    // is ignored.
    if (!seriesOf(request->tag(), series)) {
        if (request->tag() == kRankTag) showRank(result);
        return;
    }
    const std::string message = textOrEmpty(valueForKey(result, "message"));
    // Unlike the raw-text case in netRequestFinished, this no-records answer raises an alert.
    if (message == kNoRecords) {
        // The message shows, and the series stays empty; the other answers still follow.
        showMessageAlert(message);
        finishSeries(series, nullptr, false);
        return;
    }
    // data may be absent; seriesFromData then yields empty arrays, yet the flag is still set to
    // true, so onSellInfo hands on those empty arrays.
    finishSeries(series, valueForKey(result, "data"), true);
}

void SalesManagementViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request,
                                                   const Json& result) {
    // The alert shows for rank replies too. Only daily ones finish their series, empty, so a
    // refused rank answer leaves nameArr_ as it was.
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
    Series series{};
    if (seriesOf(request->tag(), series)) finishSeries(series, nullptr, false);
}

void SalesManagementViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request,
                                                     const Json& result) {
    // An answer with another code is read by its data alone.
    requestSucceeded(request, result);
}

void SalesManagementViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    // No series is finished here, so a failed daily request stops the chain: the later charts stay
    // undrawn and the rank request is never sent.
    statistics::requestFailed();
}

void SalesManagementViewController::showRank(const Json& result) {
    const Json* data = valueForKey(result, "data");
    // A missing data field is read as an empty Json. If countorderlist is absent or not an array,
    // nameArr_ stays empty, and onBankView answers that with a no-data alert.
    SalesRankSummary rank(data ? *data : Json());
    const Json* list = rank.countorderlist();
    nameArr_ = list && list->is_array() ? *list : Json::array();
    sumNumLabel->setText(std::to_string(rank.stores()));
    rankNmuberlabel->setText(rank.beatenShareText());
    // Laid out again because the new figure texts may be wider than their runs of blanks.
    layOutRankSentence();
}

// "你已击败           的小伙伴,总计          人": each figure sits centred in its run of blanks (11 and
// 10 of them), which widens to keep a blank on either side of a longer figure.
void SalesManagementViewController::layOutRankSentence() {
    // Returns until addView has built all five labels.
    if (rankSentence_.size() != 3 || !rankNmuberlabel || !sumNumLabel) return;
    const auto font = UIFont::systemFontOfSize(13);
    NSTextAttributes attributes;
    attributes.font = font;
    // blank is the width of one space in the 13-point font; x starts at the pieces' original left
    // edge, 44.
    const CGFloat blank = sizeWithAttributes(" ", attributes).width;
    CGFloat x = 44;
    auto place = [&](const std::shared_ptr<UILabel>& label, CGFloat width) {
        CGRect f = label->frame();
        label->setFrame(CGRectMake(x, f.origin.y, width, f.size.height));
        x += width;
    };
    auto run = [&](const std::shared_ptr<UILabel>& figure, int blanks) {
        // Worked case: with a 4-point blank, the rank run is max(44, text width + 8). "0%" at 16
        // points gets 44, while a 40-point figure gets 48 and pushes everything after it 4 points
        // right.
        place(figure, std::max(blanks * blank, sizeWithFont(figure->text(), font).width + 2 * blank));
    };
    // Order matters: each place call advances x by its label's width, so these five calls lay the
    // sentence out left to right with no gaps besides the runs of blanks.
    place(rankSentence_[0], sizeWithFont(rankSentence_[0]->text(), font).width);
    run(rankNmuberlabel, 11);
    place(rankSentence_[1], sizeWithFont(rankSentence_[1]->text(), font).width);
    run(sumNumLabel, 10);
    place(rankSentence_[2], sizeWithFont(rankSentence_[2]->text(), font).width);
}

// ---- Charts.

void SalesManagementViewController::drawChart(const std::shared_ptr<UIView>& container, const Json& values,
                                              const Json& keys, const std::string& color, long buttonTag) {
    // From system 7 on, this is turned off so the scroll views keep their frames instead of being
    // inset for the bars.
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize size = container->bounds().size;
    // 90 points per day: 7 keys give a 630-point graph that scrolls sideways inside the 302-point
    // container. No keys give width 0, so nothing is drawn or tappable.
    const CGFloat width = static_cast<CGFloat>(keys.size()) * 90;
    // 20 points taller than the container, so the graph can sit 10 points down with room left
    // below it.
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, size.width, size.height + 20));
    scroll->setBackgroundColor(UIColor::clearColor());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setContentSize(CGSizeMake(width, size.height + 20));
    auto graph = std::make_shared<QVGraphView>(CGRectMake(0, 10, width, size.height));
    graph->setValues(values);
    graph->setXvalues(keys);
    graph->setGraphColor(colorFromHexString(color));
    scroll->addSubview(graph);
    // A clear button over the whole content opens the detail on a tap anywhere on the chart. It
    // carries the header's tag, so onSellInfo picks the same series.
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, width, size.height + 20));
    button->setBackgroundColor(UIColor::clearColor());
    button->setTag(buttonTag);
    button->addTarget(sharedAs<SalesManagementViewController>(), &SalesManagementViewController::onSellInfo,
                      UIControlEventTouchUpInside);
    scroll->addSubview(button);
    container->addSubview(scroll);
}

void SalesManagementViewController::addGraphView(const std::shared_ptr<UIView>& container, const Json& values,
                                                 const Json& keys) {
    drawChart(container, values, keys, "#de5765", kOrdersButtonTag);
}

void SalesManagementViewController::addGraphView1(const std::shared_ptr<UIView>& container, const Json& values,
                                                  const Json& keys) {
    drawChart(container, values, keys, "#ffc95c", kTurnoverButtonTag);
    // The first direct subview of myScroll with this tag is the section's header button (the
    // chart's own button lies inside the container); it is raised above the container that
    // overlaps it.
    for (auto& v : myScroll->subviews())
        if (v->tag() == kTurnoverButtonTag) {
            myScroll->bringSubviewToFront(v);
            break;
        }
}

void SalesManagementViewController::addGraphView2(const std::shared_ptr<UIView>& container, const Json& values,
                                                  const Json& keys) {
    drawChart(container, values, keys, "#de5765", kVisitorsButtonTag);
    // Same as for turnover; the orders section skips this step.
    for (auto& v : myScroll->subviews())
        if (v->tag() == kVisitorsButtonTag) {
            myScroll->bringSubviewToFront(v);
            break;
        }
}

// ---- Navigation.

void SalesManagementViewController::onSellInfo(const std::shared_ptr<UIButton>& sender) {
    // A missing sender gives tag 0, which falls to the visitors title. The title string, not the
    // tag, then picks the series, and only a series whose flag is set is copied; otherwise the
    // detail gets empty arrays.
    const long tag = sender ? sender->tag() : 0;
    m_title = tag == kOrdersButtonTag ? "全部成交订单" : tag == kTurnoverButtonTag ? "全部成交金额" : "全部访问人数";
    dataKeyArr = Json::array();
    protData = Json::array();
    if (m_title == "全部成交订单" && isHasOrder_) {
        dataKeyArr = orderKeyArr_;
        protData = orderData_;
    } else if (m_title == "全部成交金额" && isHasMoney_) {
        dataKeyArr = moneyKeyArr_;
        protData = moneyData_;
    } else if (m_title == "全部访问人数" && isHasGuest_) {
        dataKeyArr = guestKeyArr_;
        protData = guestData_;
    }
    // Every setter runs before the push, since SellInfoViewController reads its title and arrays
    // when its view loads.
    auto detail = std::make_shared<SellInfoViewController>();
    detail->setDataArr(protData);
    detail->setSellInfoTitle(m_title);
    detail->setDatKeyArr(dataKeyArr);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void SalesManagementViewController::onBankView() {
    // nameArr_ is filled only by showRank, so until the rank answer arrives, or when it carries no
    // list, a tap shows the tip instead.
    if (nameArr_.empty()) {
        statistics::tipsAlert("暂时没有数据", "No data");
        return;
    }
    auto rank = std::make_shared<RankViewController>();
    rank->setRankArr(nameArr_);
    rank->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(rank, true);
}

void SalesManagementViewController::viewRankOfFirm() {
    auto firm = std::make_shared<FirmRankViewController>();
    firm->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(firm, true);
}

void SalesManagementViewController::btnBackAction() {
    // Does nothing outside a navigation controller.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

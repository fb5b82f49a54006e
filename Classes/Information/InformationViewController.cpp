/*
 * Builds the news list screen. viewDidLoad lays out a non-scrolling paging holder with a scrolling
 * inner view, then requests the list. A successful list reply clears the parallel address, title
 * and picture arrays and the inner view. createItems then redraws the date block and one tappable
 * card per item, and each card's tag records its index. A tap maps the card tag back to that index
 * and pushes the web page screen with the item's address, title and picture. The helpers at the
 * top pick lunar names, split the date text and cut a text to a number of UTF-8 characters.
 */
#include "Information/InformationViewController.h"

#include <algorithm>
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Information/InfoWebViewController.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

const char* const kMonthNames[] = {"正月", "二月", "三月", "四月", "五月", "六月",
                                   "七月", "八月", "九月", "十月", "冬月", "腊月"};
const char* const kDayNames[] = {"初一", "初二", "初三", "初四", "初五", "初六", "初七", "初八", "初九", "初十",
                                 "十一", "十二", "十三", "十四", "十五", "十六", "十七", "十八", "十九", "二十",
                                 "廿一", "廿二", "廿三", "廿四", "廿五", "廿六", "廿七", "廿八", "廿九", "三十"};
const char* const kWeekdayNames[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// Maps a 1-based number to its name; anything outside 1..N gives an empty string, so a lunar month
// of 13 or a day of 0 prints nothing.
template <size_t N>
std::string nameAt(const char* const (&names)[N], int number) {
    return number >= 1 && static_cast<size_t>(number) <= N ? names[number - 1] : "";
}

// Keeps empty fields and always returns at least one part: "x--y" splits into x, an empty part and
// y, and an empty text into one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// An index past the end gives an empty string, so a short date or an empty lunar text leaves gaps
// in the labels instead of failing.
std::string part(const std::vector<std::string>& parts, size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

// The first `count` characters; a shorter text whole.
std::string leadingCharacters(const std::string& text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) don't start a character. The text is cut at the
        // first byte of character number count+1, so three 3-byte characters with count 2 give the
        // first 6 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters++ == count) return text.substr(0, i);
    }
    return text;
}

std::shared_ptr<UILabel> label(CGRect frame, CGFloat fontSize, const std::string& color, const std::string& text,
                               long lines = 1) {
    auto l = std::make_shared<UILabel>(frame);
    l->setBackgroundColor(UIColor::clearColor());
    l->setFont(UIFont::systemFontOfSize(fontSize));
    l->setTextColor(colorFromHexString(color));
    l->setNumberOfLines(lines);
    l->setText(text);
    return l;
}

std::shared_ptr<UIView> plainView(CGRect frame, const std::string& color) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(colorFromHexString(color));
    return v;
}

}  // namespace

InformationViewController::InformationViewController() { setAutomaticallyAdjustsScrollViewInsets(false); }

void InformationViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    const CGSize screen = mainScreenSize();
    // The holder spans the whole main screen; scrolling it is turned off below, and the inner
    // myScroll_ does the scrolling instead.
    makeContentView("#efefef", CGRectMake(0, 0, screen.width, screen.height));
    my_scroll_->setDelegate(sharedAs<InformationViewController>());
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    setTitleAndBackButton("促销资讯");
    addView();
    // The list is requested only after the inner scroll view exists, since the reply draws into
    // it.
    sendGetInformationListRequest("");
}

void InformationViewController::addView() {
    // The fixed 320-point width fits the two card columns, which start 150 points apart; the
    // height follows the holder.
    myScroll_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, my_scroll_->frame().size.height));
    myScroll_->setBackgroundColor(UIColor::clearColor());
    myScroll_->setShowsVerticalScrollIndicator(true);
    myScroll_->setShowsHorizontalScrollIndicator(true);
    my_scroll_->addSubview(myScroll_);
}

void InformationViewController::sendGetInformationListRequest(const std::string& keywords) {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    setRunningRequest(startServiceRequest("getInformationList", kInformationListTag, Json{{"keywords", keywords}}));
}

void InformationViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                 const Json& result) {
    // Replies to other tags are ignored.
    if (request->tag() != kInformationListTag) return;
    // The three arrays are emptied because addSmallView appends one entry per card, which keeps
    // entry i in line with the card tagged kCardTagBase + i.
    urlArr_.clear();
    titleArr_.clear();
    imgArr_.clear();
    const Json* list = valueForKeyPath(result, "data.informationList");
    // A missing or non-array list becomes an empty one, which still redraws the date block with no
    // cards.
    infoArr_ = list && list->is_array() ? *list : Json::array();
    // Iterates a copy of the subviews, since removing a view changes the live list; this also
    // removes the date block, which createItems draws again.
    for (auto subviews = myScroll_->subviews(); auto& v : subviews) v->removeFromSuperview();
    createItems();
}

void InformationViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    showRequestTimeoutAlert();
}

std::string InformationViewController::getChineseCalendarWithDate(double date) {
    auto lunar = chineseLunarDate(date);
    // No lunar date gives an empty text, which split turns into one empty part, so the lunar
    // labels show only their fixed text.
    if (!lunar) return "";
    // A leap month carries the number of the month it follows, and so its name.
    return nameAt(kMonthNames, lunar->month) + "_" + nameAt(kDayNames, lunar->day) + "_" +
           nameAt(kWeekdayNames, lunar->weekday);
}

void InformationViewController::createItems() {
    const double now = NSDateNow();
    const std::string today = NSDateFormat(now, "yyyy-MM-dd");
    NSLogDebug("----" + today);
    const auto date = split(today, '-');
    // Today's text is parsed back into a date for the lunar lookup; if parsing fails, the current
    // time is used.
    const auto lunar = split(getChineseCalendarWithDate(NSDateParse(today, "yyyy-MM-dd").value_or(now)), '_');

    myScroll_->addSubview(label(CGRectMake(17, 20, 176, 11), 10, "#000000",
                                part(lunar, 2) + "      " + part(date, 0) + "." + part(date, 1)));
    myScroll_->addSubview(plainView(CGRectMake(55, 20, 0.5, 10), "#a1a1a1"));
    auto lunarLabel = label(CGRectMake(17, 38, 88, 11), 10, "#a1a1a1", "农历  " + part(lunar, 0) + part(lunar, 1));
    lunarLabel->setTextAlignment(NSTextAlignmentRight);
    myScroll_->addSubview(lunarLabel);
    // The day of the month, in large red digits.
    myScroll_->addSubview(label(CGRectMake(115, 20, 45, 31), 30, "#e9395b", part(date, 2)));
    myScroll_->addSubview(plainView(CGRectMake(11, 13, 144, 1), "#d7d7d7"));
    myScroll_->addSubview(plainView(CGRectMake(11, 51, 144, 1), "#d7d7d7"));

    const size_t n = infoArr_.size();
    for (size_t i = 0; i < n; ++i) {
        // The right column starts higher: the left one holds the date block at its top.
        const CGFloat y0 = i % 2 == 0 ? 58 : 14;
        // Columns are 150 points apart and rows 210 points apart; card 3, for example, lands at x
        // 161 and y 224 (210 + 14).
        auto card = std::make_shared<UIView>(CGRectMake(11 + 150 * (i % 2), 210 * (i / 2) + y0, 146, 202));
        card->setBackgroundColor(UIColor::clearColor());
        // The tag carries the card's index, which openPrewView recovers by subtracting
        // kCardTagBase.
        card->setTag(kCardTagBase + static_cast<long>(i));
        card->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(sharedAs<InformationViewController>(),
                                                                            &InformationViewController::openPrewView));
        myScroll_->addSubview(card);
        addSmallView(card, infoArr_[i]);
    }
    myScroll_->setContentSize(CGSizeMake(320, contentHeightForItems(n)));
}

CGFloat InformationViewController::contentHeightForItems(size_t n) {
    // For n = 3: 303 + 258 + 101 = 662 against 470 + 64 = 534, so the result is 662. The second
    // term wins only past 36 items; n = 40 gives 4314 over 4298.
    const CGFloat height = 101.0 * n + 258 + (n % 2 == 1 ? 101 : 0);
    if (n == 0) return height;
    // The lowest card is the last of the left column; the scroll views reach kBarsHeight below the screen.
    const size_t lastLeft = (n - 1) % 2 == 0 ? n - 1 : n - 2;
    const CGFloat lowestBottom = 210.0 * (lastLeft / 2) + 58 + 202;
    return std::max(height, lowestBottom + kBarsHeight);
}

void InformationViewController::addSmallView(const std::shared_ptr<UIView>& card, const Json& item) {
    const std::string title = textOrEmpty(valueForKey(item, "title"));
    // Only the first image's offersImages field is used; if it is absent, picture stays empty and
    // the placeholder is shown.
    const std::string picture = textOrEmpty(valueForKeyPath(item, "Images.0.offersImages"));
    urlArr_.push_back(textOrEmpty(valueForKey(item, "url")));
    titleArr_.push_back(title);
    imgArr_.push_back(picture);

    const CGSize size = card->frame().size;
    auto frame = std::make_shared<UIImageView>(CGRectMake(0, 0, size.width, size.height));
    frame->setImage(UIImage::imageNamed("kq_promotion_bg.png"));
    card->addSubview(frame);

    auto image = std::make_shared<UIImageView>(CGRectMake(0.5, 1, size.width - 1, 139));
    auto placeholder = UIImage::imageNamed("促销1_03.png");
    if (picture.empty()) image->setImage(placeholder);
    else setRemoteImage(image, picture, placeholder);
    card->addSubview(image);

    // An empty description gives way to the title; a missing one leaves the card without text.
    const Json* description = valueForKey(item, "description");
    const bool emptyText = description && description->is_string() && description->get<std::string>().empty();
    card->addSubview(label(CGRectMake(15, 146, 125, 25), 10, "#a1a1a1", emptyText ? title : textOrEmpty(description), 2));
    card->addSubview(label(CGRectMake(15, 176, 125, 25), 10, "#000000",
                           "发布时间：" + leadingCharacters(textOrEmpty(valueForKey(item, "effectiveTime")), 10), 2));
}

void InformationViewController::openPrewView(const std::shared_ptr<UIGestureRecognizer>& tap) {
    auto card = tap ? tap->view() : nullptr;
    // A tap without a view is ignored, and so is a tag outside the loaded arrays, for example
    // after a reload with fewer items.
    if (!card) return;
    const long index = card->tag() - kCardTagBase;
    if (index < 0 || static_cast<size_t>(index) >= urlArr_.size()) return;
    preUrl_ = urlArr_[index];
    postTitle_ = titleArr_[index];
    // Address, title and picture only: the web page screen then offers no right-hand button.
    auto web = std::make_shared<InfoWebViewController>();
    web->setDiscountUrl(preUrl_);
    web->setDiscounTitle(postTitle_);
    web->setDiscounThumbnails(imgArr_[index]);
    // Hides the tab bar while the web page is on screen.
    web->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(web, true);
}

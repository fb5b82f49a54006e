/*
 * The editor for a product group: a paged product listing with sort buttons, a category menu and a
 * search box above it, and a bar at the bottom with the chosen products' small pictures, the group
 * name field and the confirm button. The choice is kept in two lists in the same order: combineArr
 * holds the product ids and combineSmallArr their pictures. commodityIsCombined and removeIcon
 * change both lists, and changeItemButtonBg recolours each listing tile's badge from combineArr.
 * m_comGroupId_, m_title_, arrProducts_ and m_productIds_ are read in changeUI during viewDidLoad,
 * so they must be set before the view loads; a group id of 0 means a new group. Replies are routed
 * by tag: netRequestFinished handles the overlay and the pull first, requestSucceeded and
 * requestRefused handle each kind, and saving sends an add or an edit request depending on the
 * group id.
 */
#include "Store/CombinationDataViewController.h"

#include <algorithm>

#include "Store/CombinationViewController.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Information/InfoWebViewController.h"
#include "Kits/RemoteImage.h"
#include "Kits/StatusOverlay.h"
#include "Store/SearchBox.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

constexpr const char* kLoading = "加载中";
// The badge colour of a chosen product; kFreeBadge is the colour of one not yet chosen.
constexpr const char* kChosenBadge = "#b2b2b2";
constexpr const char* kFreeBadge = "#e9395b";
const std::shared_ptr<UIImage> placeholder() { return UIImage::imageNamed("icon_shopping_default"); }

// A small picture of the bar: it carries its product's id text, by which it is found again.
class SmallPicture : public UIImageView {
public:
    using UIImageView::UIImageView;
    // The id text of the picture's product. smallPictureFor and removeIcon match on it; the view's
    // tag holds only the id's numeric value.
    std::string productId;
};

std::string productIdOf(const Json& product) { return textOrEmpty(valueForKey(product, "id")); }

// The parts of "a,b,c"; the empty text has none.
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> ids;
    // Without this early return the empty text would give one empty id.
    if (text.empty()) return ids;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // Empty parts are kept. "3,,7" gives "3", "" and "7", and "3," gives "3" and "".
        ids.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return ids;
}

// Touches of the whole application are ignored while a picture moves; the end always comes,
// whether or not the screen is still there.
void ignoringTouchesAnimation(double duration, const std::function<void()>& animations, std::function<void()> done) {
    // Each begin is paired with an end in the completion, so touches come back even when done is
    // empty or the screen is gone.
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    // done is moved into the completion, so it lives past this call.
    UIView::animateWithDuration(duration, animations, [done = std::move(done)](bool) {
        UIApplication::sharedApplication().endIgnoringInteractionEvents();
        if (done) done();
    });
}

}  // namespace

std::shared_ptr<CombinationDataViewController> CombinationDataViewController::initWithNibName() {
    return std::make_shared<CombinationDataViewController>();
}

CombinationDataViewController::CombinationDataViewController() {
    // On iOS 7 and later no insets are added, because the layout places its views at fixed offsets
    // such as the listing at y 100.
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
}

CombinationDataViewController::~CombinationDataViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // Both pull views are detached from the listing before the screen goes away.
    if (header) header->detach();
    if (footer) footer->detach();
}

std::shared_ptr<CombinationDataViewController> CombinationDataViewController::self() {
    return sharedAs<CombinationDataViewController>();
}

void CombinationDataViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    // The first listing asks for descending order until the price button is tapped.
    _sequence = "desc";
    view()->setBackgroundColor(colorFromHexString("#efefef"));
    setTitle("搭配组合");
    backButtonWithSelector(&CombinationDataViewController::backbuttonAction);
    // createBody must run before updateGroup, which reads the search box's text.
    createBody();
    updateGroup();
}

void CombinationDataViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
    auto& center = NSNotificationCenter::defaultCenter();
    // The observers are removed before they are added, so repeated appearances never register
    // twice.
    center.removeObserver(this);
    center.addObserver(self(), &CombinationDataViewController::keyboardWillShow, UIKeyboardWillShowNotification);
    center.addObserver(self(), &CombinationDataViewController::keyboardWillHide, UIKeyboardWillHideNotification);
}

// A request cut off by the screen going gets no answer that would take the status overlay down.
void CombinationDataViewController::viewWillDisappear(bool animated) {
    BaseViewController_iPhone::viewWillDisappear(animated);
    NSNotificationCenter::defaultCenter().removeObserver(this);
    StatusOverlay::hide();
}

// ---- Building.

void CombinationDataViewController::createBody() {
    auto me = self();
    const CGRect screen = UIScreen::mainScreen().bounds();
    auto background = UIImage::imageNamed("kq_add_btnbg.png");
    const char* sortTitles[] = {"按价格", "按返利", "按销量", "按时间"};
    for (int i = 0; i < 4; ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        // The four buttons sit at x 11, 89, 167 and 245. Their tags, kFirstSortTag + i, are mapped
        // back to an index in sortAction.
        button->setFrame(CGRectMake(11 + 78 * i, 15, 67, 31));
        button->setTag(kFirstSortTag + i);
        button->setTitle(sortTitles[i], UIControlStateNormal);
        button->setBackgroundImage(background, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(11));
        button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        button->addTarget(me, &CombinationDataViewController::sortAction, UIControlEventTouchUpInside);
        view()->addSubview(button);
        view()->bringSubviewToFront(button);
    }

    auto category = UIButton::buttonWithType(UIButtonTypeCustom);
    category->setFrame(CGRectMake(11, 55, 67, 31));
    category->setTag(kCategoryButtonTag);
    category->setTitle("类型", UIControlStateNormal);
    // The right inset of 10 keeps the title clear of the arrow at x 50.
    category->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
    category->setBackgroundImage(background, UIControlStateNormal);
    category->setBackgroundColor(UIColor::clearColor());
    category->titleLabel()->setFont(UIFont::systemFontOfSize(11));
    category->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    category->addTarget(me, &CombinationDataViewController::onClickCategory, UIControlEventTouchUpInside);
    auto arrow = std::make_shared<UIImageView>(CGRectMake(50, 14, 7, 4));
    arrow->setImage(UIImage::imageNamed("kq_add_arrow.png"));
    arrow->setContentMode(UIViewContentModeScaleAspectFit);
    arrow->setTag(1);
    category->addSubview(arrow);
    view()->addSubview(category);

    search = store::addSearchField(*view(), {CGRectMake(89, 55, 168, 31), CGRectMake(15, 0, 135, 31), "搜索商品", 11}, "",
                                   background, me);
    store::addSearchButtons(*view(), me, &CombinationDataViewController::btnSearchResultAction);

    const bool tall = screen.size.height == 568;
    const bool modern = systemVersionAtLeast(7.0);
    // Four cases: a 568-high screen gets 468 on iOS 7 and later or 448 before; other screens get
    // 340 or 320.
    const CGFloat height = tall ? (modern ? 468 : 448) : (modern ? 340 : 320);
    BigScroll = std::make_shared<UIScrollView>(CGRectMake(0, 100, screen.size.width, height));
    BigScroll->setBackgroundColor(UIColor::clearColor());
    BigScroll->setShowsVerticalScrollIndicator(false);
    view()->addSubview(BigScroll);
    // The header and footer both attach to the listing and report to this screen, and
    // refreshViewBeginRefreshing treats them the same.
    header = PullRefreshHeader::make();
    header->setScrollView(BigScroll);
    header->setDelegate(me);
    footer = PullRefreshFooter::make();
    footer->setScrollView(BigScroll);
    footer->setDelegate(me);

    changeUI();
}

void CombinationDataViewController::changeUI() {
    auto me = self();
    const CGRect screen = UIScreen::mainScreen().bounds();
    // A hidden 1024 x 1024 layer is shown while the keyboard is up; a tap on it calls switchPanel.
    // It is added before the bar, so the bar stays above it and can still be touched.
    tapLayer = UIButton::buttonWithType(UIButtonTypeCustom);
    tapLayer->setFrame(CGRectMake(0, 0, 1024, 1024));
    tapLayer->setBackgroundColor(UIColor::clearColor());
    tapLayer->setTag(kTapLayerTag);
    tapLayer->setExclusiveTouch(true);
    tapLayer->setHidden(true);
    tapLayer->addTarget(me, &CombinationDataViewController::switchPanel, UIControlEventTouchUpInside);
    view()->addSubview(tapLayer);

    // The bar sits kBarHeight plus 64 above the screen's bottom, inset 10.5 on each side: on a
    // 320-wide screen it is 299 wide, as wide as its backdrop.
    bar = std::make_shared<UIView>(CGRectMake(10.5, screen.size.height - kBarHeight - 64, screen.size.width - 21, kBarHeight));
    bar->setBackgroundColor(UIColor::clearColor());
    bar->setTag(kBarTag);
    view()->addSubview(bar);

    auto backdrop = std::make_shared<UIImageView>(CGRectMake(0, 0, 299, kBarHeight));
    backdrop->setBackgroundColor(UIColor::blackColor());
    backdrop->setAlpha(0.5);
    backdrop->setUserInteractionEnabled(true);
    bar->addSubview(backdrop);

    auto nameBox = std::make_shared<UIImageView>(CGRectMake(9, 80, 219, 30));
    nameBox->setImage(UIImage::imageNamed("kq_login_input.png"));
    nameBox->setUserInteractionEnabled(true);
    nameBox->setBackgroundColor(UIColor::clearColor());
    bar->addSubview(nameBox);
    nameField = std::make_shared<UITextField>(CGRectMake(15, 0, screen.size.width - 64, 30));
    nameField->setBackgroundColor(UIColor::clearColor());
    nameField->setTag(kNameFieldTag);
    nameField->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    nameField->setKeyboardType(UIKeyboardTypeDefault);
    nameField->setDelegate(me);
    nameBox->addSubview(nameField);

    // The strip of small pictures fills the top 82 points of the bar; the name box starts at y 80.
    smallScroll = std::make_shared<UIScrollView>(CGRectMake(1, 0, bar->frame().size.width - 2, 82));
    smallScroll->setBackgroundColor(UIColor::clearColor());
    smallScroll->setShowsVerticalScrollIndicator(false);
    smallScroll->setTag(kSmallScrollTag);
    bar->addSubview(smallScroll);

    auto save = UIButton::buttonWithType(UIButtonTypeCustom);
    // On a 320-wide screen the confirm button sits at x 234, to the right of the name box.
    save->setFrame(CGRectMake(screen.size.width - 21 - 65, 80, 60, 30));
    save->setTitle("确 定", UIControlStateNormal);
    save->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    save->setBackgroundColor(colorFromHexString("#e9395b"));
    save->addTarget(me, &CombinationDataViewController::combineAction, UIControlEventTouchUpInside);
    bar->addSubview(save);

    // A new group, with id 0, starts with an empty name and no choice.
    if (m_comGroupId_ == 0) return;
    // An existing group starts with its name and products chosen.
    nameField->setText(m_title_);
    if (arrProducts_.is_array()) {
        CGFloat i = 0;
        for (const Json& product : arrProducts_) {
            auto picture = makeSmallPicture(product);
            // Pictures are laid out in the same slots that updateviewOfSmallScroll uses: slot i at
            // x kSmallStep * i + 9.
            picture->setFrame(CGRectMake(kSmallStep * i + 9, 10, 62, 62));
            smallScroll->addSubview(picture);
            combineSmallArr.push_back(picture);
            ++i;
        }
    }
    // The chosen ids are read from the id text, apart from the pictures built from arrProducts_.
    combineArr = splitIds(m_productIds_);
}

std::shared_ptr<UIImageView> CombinationDataViewController::makeSmallPicture(const Json& product) {
    auto picture = std::make_shared<SmallPicture>(CGRectZero);
    // The id text is kept for matching; the tag holds the id's numeric value.
    picture->productId = productIdOf(product);
    picture->setUserInteractionEnabled(true);
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    picture->setTag(intValue(valueForKey(product, "id")));
    setRemoteImage(picture, textOrEmpty(valueForKey(product, "productImage")), placeholder());
    // A tap on the picture removes its product from the choice.
    picture->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self(), &CombinationDataViewController::removeIcon));
    return picture;
}

// ---- The listing.

void CombinationDataViewController::updateGroup() {
    // A full reset: the list, the page and the category are all cleared before page 1 is
    // requested.
    comArr = Json::array();
    _pageIndex = 1;
    m_categoryId.clear();
    sendSearchRequest(segIndex, std::to_string(_pageIndex), search->text());
}

void CombinationDataViewController::sendSearchRequest(int64_t sort, const std::string& page, const std::string& keywords) {
    // clearRequest runs first, so a new listing replaces the running request rather than adding to
    // it.
    clearRequest();
    Json params = {{"sort", std::to_string(sort)}, {"pageindex", page}, {"keywords", keywords}};
    // Order is sent only without a category: a chosen category sends categoryId instead.
    if (m_categoryId.empty()) params["sequence"] = _sequence;
    else params["categoryId"] = m_categoryId;
    setRunningRequest(startServiceRequest("GetStoreProductList", kListTag, params));
}

void CombinationDataViewController::reloadFromFirstPage() {
    comArr = Json::array();
    _pageIndex = 1;
    sendSearchRequest(segIndex, "1", search->text());
}

void CombinationDataViewController::sortAction(const std::shared_ptr<UIButton>& sender) {
    // The sort codes for index 0 to 3 are 7, 8, 2 and 6; a chosen category uses 9. For example,
    // "按销量" (index 2) sends sort "2".
    static constexpr int64_t codes[] = {7, 8, 2, 6};
    const long index = sender->tag() - kFirstSortTag;
    if (index < 0 || index >= 4) return;
    m_categoryId.clear();
    segIndex = codes[index];
    if (index == 0) {
        // The first tap asks for ascending prices, the next one for descending.
        _sequence = sender->isSelected() ? "desc" : "asc";
        sender->setSelected(!sender->isSelected());
    }
    reloadFromFirstPage();
    // switchPanel closes the keyboard and lowers the bar.
    switchPanel();
}

void CombinationDataViewController::onClickCategory(const std::shared_ptr<UIButton>& sender) {
    if (sender->tag() == kCategoryButtonTag) sendParentCateGoryRequest(1);
}

void CombinationDataViewController::sendParentCateGoryRequest(int32_t kind) {
    // The list request it replaces gets no answer: its pull must not wait for one.
    endRefreshing();
    clearRequest();
    // The overlay lets touches through; categoryReplied or a failure takes it down.
    StatusOverlay::show(kLoading, StatusOverlayMask::PassTouches);
    setRunningRequest(startServiceRequest("GetParentCateGory", kCategoryTag, Json{{"type", std::to_string(kind)}}));
}

void CombinationDataViewController::createSortContent() {
    auto me = self();
    auto layer = UIButton::buttonWithType(UIButtonTypeCustom);
    // A clear full-screen layer under the menu closes the menu on a tap outside it.
    layer->setFrame(CGRectMake(0, 0, 1024, 1024));
    layer->setBackgroundColor(UIColor::clearColor());
    layer->setTag(kSortLayerTag);
    layer->setExclusiveTouch(true);
    layer->addTarget(me, &CombinationDataViewController::removeSortView, UIControlEventTouchUpInside);
    view()->addSubview(layer);

    auto menu = std::make_shared<UIImageView>(CGRectMake(11, 150, 107, 169));
    menu->setBackgroundColor(UIColor::whiteColor());
    menu->setTag(kSortMenuTag);
    menu->setUserInteractionEnabled(true);
    menu->layer()->setCornerRadius(2);
    menu->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    menu->layer()->setShadowOffset(CGSizeMake(0, 0));
    menu->layer()->setShadowOpacity(0.5);
    menu->layer()->setShadowRadius(1);
    view()->addSubview(menu);

    auto list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 107, 169));
    list->setBackgroundColor(UIColor::clearColor());
    list->setScrollEnabled(true);
    const size_t n = m_sortArr.size();
    // The content is 25 points per entry plus 16: with 10 entries it is 266 high in a 169-high
    // frame, so the list scrolls.
    list->setContentSize(CGSizeMake(107, 25.0 * static_cast<CGFloat>(n) + 16));
    menu->addSubview(list);
    for (size_t i = 0; i < n; ++i) {
        auto entry = UIButton::buttonWithType(UIButtonTypeCustom);
        entry->setFrame(CGRectMake(0, 25.0 * static_cast<CGFloat>(i) + 8, 107, 25));
        entry->setBackgroundColor(UIColor::clearColor());
        // An entry's tag minus kFirstSortEntryTag is its index in m_sortArr.
        entry->setTag(kFirstSortEntryTag + static_cast<long>(i));
        entry->setTitle(textOrEmpty(valueForKey(m_sortArr[i], "categoryName")), UIControlStateNormal);
        entry->titleLabel()->setFont(UIFont::systemFontOfSize(13));
        entry->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
        entry->setTitleColor(UIColor::blackColor(), UIControlStateHighlighted);
        entry->addTarget(me, &CombinationDataViewController::btnSortContent, UIControlEventTouchUpInside);
        list->addSubview(entry);
    }
}

void CombinationDataViewController::removeSortView() {
    for (long tag : {kSortMenuTag, kSortLayerTag})
        if (auto v = view()->viewWithTag(tag)) v->removeFromSuperview();
}

void CombinationDataViewController::btnSortContent(const std::shared_ptr<UIButton>& sender) {
    const long index = sender->tag() - kFirstSortEntryTag;
    if (index < 0 || static_cast<size_t>(index) >= m_sortArr.size()) return;
    // The entry is copied before the menu is removed.
    const Json entry = m_sortArr[static_cast<size_t>(index)];
    removeSortView();
    m_categoryId = textOrEmpty(valueForKey(entry, "categoryId"));
    // Sort 9 goes with the category id, and no order is sent.
    segIndex = 9;
    reloadFromFirstPage();
}

void CombinationDataViewController::btnSearchResultAction() {
    reloadFromFirstPage();
    search->resignFirstResponder();
}

// Both pulls ask for the next page and append it.
void CombinationDataViewController::refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {
    // Only one pull is active at a time: starting one ends the spinner of the other.
    if (refreshBaseView && refreshBaseView != refreshView) refreshBaseView->endRefreshing();
    refreshBaseView = refreshView;
    // A page index of 0 means the last page has already arrived, as listReplied sets it.
    if (_pageIndex == 0) {
        showMessageAlert("已经显示所有商品");
        refreshView->endRefreshing();
        return;
    }
    // _pageIndex is the next page to fetch, and listReplied appends that page to comArr.
    sendSearchRequest(segIndex, std::to_string(_pageIndex), search->text());
}

void CombinationDataViewController::endRefreshing() {
    if (refreshBaseView) refreshBaseView->endRefreshing();
}

void CombinationDataViewController::addScrollView(int64_t count) {
    _arr_all_Commodities.clear();
    // The content size comes from count, not from the tiles made: 20 products give 111 * 20 + 121
    // = 2341.
    BigScroll->setContentSize(CGSizeMake(320, 111.0 * static_cast<CGFloat>(count) + 121));
    auto me = self();
    // Tiles are made only for entries that exist: the count is clamped to comArr's size, and a
    // negative count makes none.
    const size_t n = std::min(static_cast<size_t>(std::max<int64_t>(count, 0)), comArr.size());
    for (size_t i = 0; i < n; ++i) {
        const Json& product = comArr[i];
        auto item = commodityItem::initWithFrame(CGRectMake(0, 111.0 * static_cast<CGFloat>(i), 320, 111));
        item->setBackgroundColor(UIColor::clearColor());
        // The tile's index into comArr, which commodityIsCombined checks against the id.
        item->set_nIndex(static_cast<int32_t>(i));
        item->setDelegate(me);
        item->set_strProductUrl(textOrEmpty(valueForKey(product, "url")));
        item->set_strId(productIdOf(product));
        item->_lblProductName->setText(textOrEmpty(valueForKey(product, "productName")));
        item->_lblProductPrice->setText("￥" + textOrEmpty(valueForKey(product, "productPrice")));
        setRemoteImage(item->_imgIcon, textOrEmpty(valueForKey(product, "productImage")), placeholder());
        item->set_isCombination(true);
        item->changeItemUI();
        item->_lblSelected->setBackgroundColor(colorFromHexString(hasChose(item->_strId()) ? kChosenBadge : kFreeBadge));
        BigScroll->addSubview(item);
        _arr_all_Commodities.push_back(item);
    }
}

void CombinationDataViewController::changeItemButtonBg() {
    for (const auto& item : _arr_all_Commodities)
        item->_lblSelected->setBackgroundColor(colorFromHexString(hasChose(item->_strId()) ? kChosenBadge : kFreeBadge));
}

void CombinationDataViewController::commodityIsPressed(const std::string& strProductUrl) {
    auto page = std::make_shared<InfoWebViewController>();
    page->setDiscountUrl(strProductUrl);
    page->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void CombinationDataViewController::backbuttonAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Replies.

void CombinationDataViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                       const std::string& result, const std::string& responseData) {
    const int64_t tag = request->tag();
    // Any reply to the save clears it, so the confirm button works again.
    if (request == saveRequest_) saveRequest_.reset();
    if (tag != kNewTokenTag) {
        // A refused session only takes the status overlay down here (and ends the pull).
        if (isIllegalRequestReply(replyText(responseData))) {
            StatusOverlay::hide();
            if (tag == kListTag) endRefreshing();
            return;
        }
        // These are the requests that showed the overlay when they were sent.
        if (tag == kCategoryTag || tag == kAddGroupTag || tag == kEditGroupTag) StatusOverlay::hide();
        // A page that is not shown still ends its pull.
        if (tag == kListTag && resultCode(serviceResult(responseData)) != 200) endRefreshing();
    }
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void CombinationDataViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    if (request == saveRequest_) saveRequest_.reset();
    // Every failure ends the pull and hides the overlay.
    endRefreshing();
    StatusOverlay::hide();
}

void CombinationDataViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kListTag: listReplied(result); break;
    case kCategoryTag: categoryReplied(result); break;
    case kAddGroupTag:
    case kEditGroupTag: saveReplied(request->tag(), result); break;
    default: break;
    }
}

void CombinationDataViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    const std::string message = textOrEmpty(valueForKey(result, "message"));
    switch (request->tag()) {
    case kListTag:
        showMessageAlert(message);
        StatusOverlay::hide();
        endRefreshing();
        break;
    // A refused add always shows the fixed text about the maximum number of groups, not the
    // service's message.
    case kAddGroupTag: showMessageAlert("已达到最大的分组数,不能再添加分组!"); break;
    case kEditGroupTag: showMessageAlert(message); break;
    default: break;
    }
}

void CombinationDataViewController::listReplied(const Json& result) {
    StatusOverlay::hide();
    const Json* products = valueForKeyPath(result, "data.product");
    const bool any = products && products->is_array() && !products->empty();
    // An empty or missing page shows the service's message.
    if (!any) showMessageAlert(textOrEmpty(valueForKey(result, "message")));
    // All tiles are removed here, and addScrollView rebuilds them from the whole comArr.
    for (const auto& item : _arr_all_Commodities) item->removeFromSuperview();
    if (any) {
        const size_t count = products->size();
        // A full page of kPageSize means there may be more, so the index moves on. A shorter page
        // sets 0, the end. A longer page leaves the index as it is.
        if (count == kPageSize) ++_pageIndex;
        else if (count < kPageSize) _pageIndex = 0;
        endRefreshing();
        for (const Json& product : *products) comArr.push_back(product);
        if (!comArr.empty()) {
            auto& defaults = NSUserDefaults::standardUserDefaults();
            // The whole accumulated list, not just this page, is stored under this key.
            defaults.setObject(comArr, "my_stroe_datas");
            defaults.synchronize();
        }
    } else {
        endRefreshing();
    }
    addScrollView(static_cast<int64_t>(comArr.size()));
    // Any old empty-list label is removed, and a new one is added only when the list is empty.
    if (auto old = view()->viewWithTag(kEmptyLabelTag)) old->removeFromSuperview();
    if (comArr.empty()) {
        auto label = std::make_shared<UILabel>(CGRectMake(0, 350, 320, 17));
        label->setTag(kEmptyLabelTag);
        label->setBackgroundColor(UIColor::clearColor());
        label->setFont(UIFont::boldSystemFontOfSize(16));
        label->setTextColor(UIColor::grayColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setText("没有相关数据");
        view()->addSubview(label);
    }
}

void CombinationDataViewController::categoryReplied(const Json& result) {
    const Json* categories = valueForKeyPath(result, "data.category");
    if (!categories || !categories->is_array() || categories->empty()) {
        showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        return;
    }
    const bool chinese = UserSqlList::shareUserSqlList()->m_language() == 1;
    m_sortArr = Json::array();
    // "All" comes first with categoryId "0". Since that id is not empty, choosing it sends
    // categoryId "0" with sort 9 and no order.
    m_sortArr.push_back(Json{{"categoryId", "0"}, {"categoryName", chinese ? "全部类型" : "All"}, {"categorySortId", "0"}});
    for (const Json& c : *categories) m_sortArr.push_back(c);
    createSortContent();
}

// ---- The choice.

bool CombinationDataViewController::hasChose(const std::string& productId) const {
    return std::find(combineArr.begin(), combineArr.end(), productId) != combineArr.end();
}

std::shared_ptr<UIImageView> CombinationDataViewController::smallPictureFor(const std::string& productId) const {
    for (const auto& picture : combineSmallArr)
        if (auto small = std::dynamic_pointer_cast<SmallPicture>(picture); small && small->productId == productId) return picture;
    return nullptr;
}

void CombinationDataViewController::commodityIsCombined(int32_t nIndex, const std::string& strId) {
    // A tile left from before a new listing emptied the list names an entry that is gone.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= comArr.size() || productIdOf(comArr[static_cast<size_t>(nIndex)]) != strId)
        return;
    if (hasChose(strId)) {
        // hasChose has just found the id, so find cannot return end here.
        combineArr.erase(std::find(combineArr.begin(), combineArr.end(), strId));
        if (auto picture = smallPictureFor(strId)) {
            combineSmallArr.erase(std::find(combineSmallArr.begin(), combineSmallArr.end(), picture));
            picture->removeFromSuperview();
        }
        // The remaining pictures slide left to close the gap.
        updateviewOfSmallScroll();
    } else if (combineArr.size() < kMaxChosen) {
        // c is the slot the new picture will take: the number already chosen.
        const CGFloat c = static_cast<CGFloat>(combineArr.size());
        auto picture = makeSmallPicture(comArr[static_cast<size_t>(nIndex)]);
        // The picture starts over the tapped tile, moved up by how far the listing is scrolled,
        // and is added to the screen's view so it can fly down to the bar.
        picture->setFrame(CGRectMake(10, 111.0 * nIndex + 164 - BigScroll->contentOffset().y, 117, 84));
        view()->addSubview(picture);
        const CGFloat bottom = view()->bounds().size.height - 111;
        auto scroll = smallScroll;
        // UIKit runs the animation block during the call, so its by-reference capture of these
        // locals holds.
        ignoringTouchesAnimation(
            0.5,
            [&] {
                // Slots 0 to 3 each have their own place. Any later slot lands at x 239, while the
                // strip scrolls one step and grows by one step.
                if (c < 4) {
                    picture->setFrame(CGRectMake(20 + kSmallStep * c, bottom, 62, 62));
                } else {
                    picture->setFrame(CGRectMake(239, bottom, 62, 62));
                    scroll->setContentOffset(CGPointMake(kSmallStep, 0));
                    const CGSize size = scroll->contentSize();
                    scroll->setContentSize(CGSizeMake(size.width + kSmallStep, size.height));
                }
            },
            [picture, scroll, c, weak = std::weak_ptr<CombinationDataViewController>(self())] {
                auto me = weak.lock();
                const bool stillChosen =
                    me && std::find(me->combineSmallArr.begin(), me->combineSmallArr.end(), picture) != me->combineSmallArr.end();
                if (!stillChosen) return;
                picture->removeFromSuperview();
                // Once it lands, the picture moves from the screen's view into the strip at slot
                // c, in the strip's coordinates.
                picture->setFrame(CGRectMake(kSmallStep * c + 9, 10, 62, 62));
                scroll->addSubview(picture);
            });
        // Both lists grow at once, before the flight ends, so a second tap already sees the
        // product as chosen.
        combineArr.push_back(strId);
        combineSmallArr.push_back(picture);
    } else {
        showMessageAlert("最多选择五款商品");
    }
    changeItemButtonBg();
}

void CombinationDataViewController::removeIcon(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    // The picture is the view that carries the tapped recognizer.
    auto small = std::dynamic_pointer_cast<SmallPicture>(recognizer ? recognizer->view() : nullptr);
    if (small && hasChose(small->productId)) {
        combineArr.erase(std::find(combineArr.begin(), combineArr.end(), small->productId));
        if (auto picture = smallPictureFor(small->productId)) {
            combineSmallArr.erase(std::find(combineSmallArr.begin(), combineSmallArr.end(), picture));
            picture->removeFromSuperview();
        }
        changeItemButtonBg();
    }
    // The strip is laid out again even when nothing was removed.
    updateviewOfSmallScroll();
}

void CombinationDataViewController::updateviewOfSmallScroll() {
    // The animation runs over a copy of the list.
    auto pictures = combineSmallArr;
    ignoringTouchesAnimation(
        0.5,
        [&] {
            CGFloat k = 0;
            for (const auto& picture : pictures) {
                picture->setFrame(CGRectMake(kSmallStep * k + 9, 10, 62, 62));
                ++k;
            }
        },
        nullptr);
}

// ---- The bar and the keyboard.

void CombinationDataViewController::keyboardWillShow(const NSNotification& note) {
    const CGRect frame = CGRectValue(valueForKey(note.userInfo, UIKeyboardFrameEndUserInfoKey));
    containerViewUpAnimation(frame, doubleValue(valueForKey(note.userInfo, UIKeyboardAnimationDurationUserInfoKey)),
                             intValue(valueForKey(note.userInfo, UIKeyboardAnimationCurveUserInfoKey)));
}

void CombinationDataViewController::keyboardWillHide(const NSNotification&) { lowerBar(); }

// The bar rises above the keyboard in a fixed 0.25 s, whatever the keyboard's own timing.
void CombinationDataViewController::containerViewUpAnimation(CGRect keyboardFrame, double, int) {
    tapLayer->setHidden(false);
    auto moving = bar;
    // The bar's new y is the view's height less the bar and keyboard heights, so it rests on the
    // keyboard.
    const CGFloat y = view()->bounds().size.height - (moving->frame().size.height + keyboardFrame.size.height);
    UIView::animateWithDuration(0.25, [&] {
        CGRect f = moving->frame();
        f.origin.y = y;
        moving->setFrame(f);
    });
}

void CombinationDataViewController::lowerBar() {
    auto moving = bar;
    auto layer = tapLayer;
    // The bar goes back to rest on the view's bottom edge.
    const CGFloat y = view()->bounds().size.height - kBarHeight;
    UIView::animateWithDuration(0.3, [&] { moving->setFrame(CGRectMake(10, y, 320, kBarHeight)); },
                                [layer](bool) { layer->setHidden(true); });
}

void CombinationDataViewController::switchPanel() {
    nameField->resignFirstResponder();
    lowerBar();
}

bool CombinationDataViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    if (textField->tag() == kNameFieldTag) {
        lowerBar();
        textField->resignFirstResponder();
    } else {
        // The search box starts no search on return.
        textField->resignFirstResponder();
    }
    return true;
}

// ---- Saving.

std::string CombinationDataViewController::joinedChoice() const {
    std::string out;
    // Ids are joined with commas in the order chosen: "3" and "7" give "3,7".
    for (const auto& id : combineArr) out += (out.empty() ? "" : ",") + id;
    return out;
}

// A second tap while a save is on its way is ignored, so its reply is not lost.
void CombinationDataViewController::combineAction() {
    if (saveRequest_) return;
    if (nameField->text().empty()) {
        showMessageAlert("组合名称不能为空!");
        return;
    }
    m_title_ = nameField->text();
    // An edit goes straight on; sendEditStoreProductGroupRequest checks the two-product minimum
    // itself.
    if (m_comGroupId_ != 0) {
        sendEditStoreProductGroupRequest();
        return;
    }
    if (combineArr.size() < 2) {
        showMessageAlert("请至少选择2款商品!");
        return;
    }
    sendAddStoreProductGroupRequest();
}

void CombinationDataViewController::sendAddStoreProductGroupRequest() {
    StatusOverlay::show(kLoading, StatusOverlayMask::PassTouches);
    // The group is sent with an empty description.
    saveRequest_ = startServiceRequest("AddStoreProductGroup", kAddGroupTag,
                                       Json{{"title", m_title_}, {"productId", joinedChoice()}, {"description", ""}});
}

void CombinationDataViewController::sendEditStoreProductGroupRequest() {
    if (combineArr.size() < 2) {
        showMessageAlert("至少选择2款商品");
        return;
    }
    StatusOverlay::show(kLoading, StatusOverlayMask::PassTouches);
    saveRequest_ = startServiceRequest("EditStoreProductGroup", kEditGroupTag,
                                       Json{{"groupId", std::to_string(m_comGroupId_)},
                                            {"title", m_title_},
                                            {"productId", joinedChoice()},
                                            {"description", ""}});
}

void CombinationDataViewController::saveReplied(int64_t, const Json&) {
    showMessageAlert("创建商品组成功");
    // The flag is set before the screen leaves; btnBackToShop also marks the groups as changed.
    isCallAddProduct = true;
    btnBackToShop();
}

void CombinationDataViewController::btnBackToShop() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The flag "combine_update" is written before any pop, even when there is no navigation
    // controller.
    defaults.setObject("1", "combine_update");
    defaults.synchronize();
    auto nav = navigationController();
    if (!nav) return;
    // Past the group detail when the editor came from there.
    for (const auto& screen : nav->viewControllers()) {
        // The first group detail screen in the stack is the one popped back to.
        if (std::dynamic_pointer_cast<CombinationViewController>(screen)) {
            nav->popToViewController(screen, true);
            return;
        }
    }
    nav->popViewControllerAnimated(true);
}

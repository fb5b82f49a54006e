/*
 * Shows the sharing panel as a grid of eight target icons with captions, routes a tap on an icon
 * to the delegate, and posts content to the chosen platform through SocialSharing. The grid is
 * built lazily: when display is pending, moving into a window or a layout pass rebuilds it, and
 * each rebuild removes the views of the previous one. MySheetShareViews owns the panel's holder
 * and a layer that catches taps, and it animates the holder in and out. Share results are shown by
 * alert handlers that use either fixed texts or per-platform texts.
 */
#include "Home/Share/MySheetView.h"

#include <array>
#include "Kits/QQClient.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// The picture file name and caption for one grid cell.
struct Target {
    const char* picture;
    const char* caption;
};
// In grid order (tag 10 + index), four to a row.
constexpr std::array<Target, MySheetView::kTargetCount> kTargets{{
    {"ic_share_wechat.png", "微 信"},
    {"ic_share_xlweibo.png", "新浪微博"},
    {"ic_share_friends.png", "朋友圈"},
    {"ic_share_qzone.png", "QQ空间"},
    {"ic_share_qq.png", "QQ好友"},
    {"ic_share_txweibo.png", "腾讯微博"},
    {"ic_share_sms.png", "短信"},
    {"ic_share_renren.png", "人人网"},
}};

// A language value of 1 selects the Chinese edit-view title; any other value selects English.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void showAlert(const std::string& title, const std::string& message, const std::string& button) {
    // An alert with no delegate and a single button.
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, button);
    alert->show();
}

std::string editViewTitle() { return chinese() ? "内容分享" : "Content Sharing"; }

// The two Weibo alerts stay Chinese in either language.
ShareReport weiboAlert(std::string success, std::string failure) {
    // The texts are moved into the closure, so it owns them after weiboAlert returns; states other
    // than Succeeded or Failed show nothing.
    return [success = std::move(success), failure = std::move(failure)](
               SharePlatform, ShareState state, const std::shared_ptr<SharePostInfo>&,
               const std::shared_ptr<ShareError>&, bool) {
        if (state == ShareState::Succeeded) showAlert("提示", success, "知道了");
        else if (state == ShareState::Failed) showAlert("提示", failure, "知道了");
    };
}

// Captures the platform, so a report with the plain signature can reach the per-platform handler.
ShareReport platformAlert(ShareResultPlatform platform) {
    return [platform](SharePlatform type, ShareState state, const std::shared_ptr<SharePostInfo>& info,
                      const std::shared_ptr<ShareError>& error, bool end) {
        platformShareResultHandler(platform, type, state, info, error, end);
    };
}

std::shared_ptr<UIView> makeLine(CGRect frame) {
    auto line = std::make_shared<UIView>(frame);
    line->setBackgroundColor(UIColor::blackColor());
    return line;
}

}  // namespace

MySheetView::MySheetView() : UIView(CGRectZero) {}

std::shared_ptr<MySheetView> MySheetView::init() { return std::make_shared<MySheetView>(); }

// The phone draws a view in a window at its next display pass; here the first layout pass stands in
// for it, so the grid can be touched before anything renders a picture.
void MySheetView::didMoveToWindow() {
    // Acts only when the view is in a window with display pending: it requests a layout pass, and
    // layoutSubviews builds the grid there.
    if (windowRaw() && needsDisplay()) setNeedsLayout();
}

void MySheetView::layoutSubviews() {
    // Builds the grid and clears the pending flag, so later layout passes do not rebuild it;
    // drawRect still rebuilds if display becomes pending again.
    if (windowRaw() && needsDisplay()) {
        buildContents();
        clearNeedsDisplay();
    }
}

void MySheetView::drawRect(CGContext&, CGRect) {
    if (needsDisplay()) buildContents();
}

void MySheetView::buildContents() {
    // The old container leaves the tree together with its backdrop, scroll view and icons.
    if (oneView_) oneView_->removeFromSuperview();
    // Lines of an earlier build go too, so redraws do not pile them up.
    for (auto& line : gridLines_) line->removeFromSuperview();
    gridLines_.clear();

    CGRect b = bounds();
    oneView_ = std::make_shared<UIImageView>(b);
    oneView_->setUserInteractionEnabled(true);
    oneView_->setBackgroundColor(UIColor::clearColor());
    addSubview(oneView_);

    // Vertical lines at x 80, 160 and 240 split 320 points into four 80-point columns; horizontal
    // lines at y 89 and 178 separate the rows. The lines sit on the sheet itself, outside the
    // container.
    for (CGFloat x : {80.0, 160.0, 240.0}) gridLines_.push_back(makeLine(CGRectMake(x, 0, 0.5, kGridHeight)));
    for (CGFloat y : {89.0, 178.0}) gridLines_.push_back(makeLine(CGRectMake(0, y, 320, 0.5)));
    for (auto& line : gridLines_) addSubview(line);

    auto backdrop = std::make_shared<UIImageView>(b);
    backdrop->setBackgroundColor(UIColor::blackColor());
    backdrop->setAlpha(0.8);
    oneView_->addSubview(backdrop);

    myScroll_ = std::make_shared<UIScrollView>(b);
    myScroll_->setBackgroundColor(UIColor::clearColor());
    myScroll_->setDelegate(std::dynamic_pointer_cast<MySheetView>(shared_from_this()));
    myScroll_->setPagingEnabled(true);
    // The content width equals the bounds width, so paging can only move vertically, and only when
    // the bounds are shorter than 186.
    myScroll_->setContentSize(CGSizeMake(b.size.width, 186));
    oneView_->addSubview(myScroll_);

    auto self = std::dynamic_pointer_cast<MySheetView>(shared_from_this());
    for (int i = 0; i < kTargetCount; ++i) {
        // Cell i sits at column i % 4 and row i / 4. For example, index 5 gives column 1 and row
        // 1, with the icon at (95, 97) and the caption at (80, 153).
        CGFloat col = i % 4, row = i / 4;
        auto icon = std::make_shared<UIImageView>(CGRectMake(80 * col + 15, 85 * row + 12, 50, 50));
        icon->setImage(UIImage::imageNamed(kTargets[i].picture));
        icon->setUserInteractionEnabled(true);
        // dispatchTap uses this tag to find the target: index 5 carries kFirstTargetTag + 5.
        icon->setTag(kFirstTargetTag + i);
        icon->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &MySheetView::onTargetTap));
        myScroll_->addSubview(icon);

        auto caption = std::make_shared<UILabel>(CGRectMake(80 * col, 85 * row + 68, 80, 12));
        caption->setText(kTargets[i].caption);
        caption->setFont(UIFont::systemFontOfSize(11));
        caption->setTextColor(UIColor::whiteColor());
        caption->setTextAlignment(NSTextAlignmentCenter);
        caption->setBackgroundColor(UIColor::clearColor());
        myScroll_->addSubview(caption);
    }
}

void MySheetView::onTargetTap(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    // The recognizer's view is the tapped icon; a recognizer without a view does nothing.
    if (auto view = recognizer ? recognizer->view() : nullptr) dispatchTap(view->tag());
}

void MySheetView::dispatchTap(long tag) {
    using Call = void (MySheetViewDelegate::*)();
    struct Route {
        bool hideFirst;
        Call then;
    };
    // The routes follow the order of kTargets. hideFirst makes the delegate hide the panel before
    // the target opens; entries 4 and 7 open without hiding it.
    static const std::array<Route, kTargetCount> routes{{
        {true, &MySheetViewDelegate::openWenxinView},
        {true, &MySheetViewDelegate::openSinaWeiBoView},
        {true, &MySheetViewDelegate::openFirendsView},
        {true, &MySheetViewDelegate::openQQZoneView},
        {false, &MySheetViewDelegate::openQQView},
        {true, &MySheetViewDelegate::openQQWeiBoView},
        {true, &MySheetViewDelegate::openMessageView},
        {false, &MySheetViewDelegate::openRenRenView},
    }};
    // Tags outside the icons' range are ignored, which keeps the index below inside the array.
    if (tag < kFirstTargetTag || tag >= kFirstTargetTag + kTargetCount) return;
    const Route& route = routes[static_cast<size_t>(tag - kFirstTargetTag)];
    if (route.hideFirst)
        if (auto d = delegate()) d->hideView();
    // Calls the chosen member function on the delegate; without a delegate nothing happens.
    if (auto d = delegate()) ((*d).*route.then)();
}

std::shared_ptr<ShareContent> MySheetView::makeContent() const {
    // Every post builds its content from the same fields: the image converted to PNG and the media
    // type set to News.
    return SocialSharing::makeContent(content_, defaultContent_, SocialSharing::pictureAsPNG(image_), title_, url_, description_,
                             ShareMedia::News);
}

bool MySheetView::checkQQ() {
    // Passes only when QQ is installed and supports the API; otherwise an alert names the check
    // that failed.
    if (QQClient::isInstalled() && QQClient::supportsApi()) return true;
    const char* message = QQClient::isInstalled() ? "Open API is not supported by current QQ" : "QQ is not installed";
    std::make_shared<UIAlertView>("warning", message, nullptr, "ok")->show();
    return false;
}

void MySheetView::sharkMessage() {
    auto content = makeContent();
    // The QZone unit is added to the content only when addsQZoneUnit_ is set.
    if (addsQZoneUnit_)
        SocialSharing::addQZoneUnit(content, content->title, content->url, content->content, content->description,
                                    content->image, 4, 1);
    // shareType_ is cast straight to SharePlatform, so it must hold one of that enum's values; the
    // result is reported with text set A.
    SocialSharing::postDirect(content, static_cast<SharePlatform>(shareType_),
                           [](SharePlatform type, ShareState state, const std::shared_ptr<SharePostInfo>& info,
                              const std::shared_ptr<ShareError>& error, bool end) {
                               shareResultHandler(type, state, info, error, end, ShareResultTexts::A);
                           });
}

void MySheetView::sharkQQWeibo() {
    // Opens an edit view, titled in the user's language, before posting.
    SocialSharing::postWithEditView(static_cast<SharePlatform>(shareType_), makeContent(),
                                    SocialSharing::simpleEditOptions(editViewTitle()),
                                    weiboAlert("分享到腾讯微博成功！", "分享到腾讯微博失败"));
}

void MySheetView::sharkSinaWeibo() {
    SocialSharing::postThroughClient(makeContent(), SharePlatform::SinaWeibo,
                                 weiboAlert("分享到新浪微博成功！", "分享到新浪微博失败"));
}

void MySheetView::shareToQQ() {
    SocialSharing::postDirect(makeContent(), SharePlatform::QQFriends, platformAlert(ShareResultPlatform::QQ));
}

void MySheetView::shareRenren() {
    // An edit view with no extra platforms and all four flags off.
    auto options = SocialSharing::editOptionsWithPlatforms(editViewTitle(), {}, false, false, false, false);
    SocialSharing::postWithEditView(SharePlatform::Renren, makeContent(), options,
                                    platformAlert(ShareResultPlatform::Renren));
}

void shareResultHandler(SharePlatform type, ShareState state, const std::shared_ptr<SharePostInfo>&,
                        const std::shared_ptr<ShareError>&, bool, ShareResultTexts texts) {
    // Forwards only the type and state, as ints, to the int overload; the post info, error and end
    // flag are dropped.
    shareResultHandler(static_cast<int>(type), static_cast<int>(state), texts);
}

void platformShareResultHandler(ShareResultPlatform platform, SharePlatform, ShareState state,
                                const std::shared_ptr<SharePostInfo>&, const std::shared_ptr<ShareError>&, bool) {
    // Only the platform and the state reach the int overload.
    platformShareResultHandler(platform, static_cast<int>(state));
}

void MySheetShareViews::build(const std::shared_ptr<UIView>& host, const std::shared_ptr<MySheetViewDelegate>& delegate,
                              const std::shared_ptr<UITapGestureRecognizer>& layerTap) {
    // The earlier views leave the host first, so repeated builds keep a single set.
    if (shareView) shareView->removeFromSuperview();
    if (shareChildView) shareChildView->removeFromSuperview();
    if (m_sheetView) m_sheetView->removeFromSuperview();

    // This layer catches taps through layerTap over a kLayerSize square at the host's top left.
    shareChildView = std::make_shared<UIView>(CGRectMake(0, 0, kLayerSize, kLayerSize));
    shareChildView->setBackgroundColor(UIColor::clearColor());
    shareChildView->addGestureRecognizer(layerTap);
    host->addSubview(shareChildView);

    // The holder starts at the host's bottom edge, below the visible area, until slideIn moves it.
    shareView = std::make_shared<UIView>(CGRectMake(0, host->bounds().size.height, MySheetView::kPanelWidth, kHolderHeight));
    shareView->setBackgroundColor(UIColor::clearColor());
    host->addSubview(shareView);

    m_sheetView = MySheetView::init();
    m_sheetView->setFrame(CGRectMake(0, 0, MySheetView::kPanelWidth, MySheetView::kPanelHeight));
    m_sheetView->setBackgroundColor(UIColor::clearColor());
    m_sheetView->setDelegate(delegate);
    shareView->addSubview(m_sheetView);
}

void MySheetShareViews::slideIn(CGRect frame, std::function<void(bool)> completion) {
    // The copy keeps the holder alive during the animation even if shareView is replaced; when
    // there is no holder, the completion never runs.
    auto holder = shareView;
    if (!holder) return;
    UIView::animateWithDuration(kSlideDuration, 0, UIViewAnimationOptionCurveLinear,
                                [holder, frame] { holder->setFrame(frame); }, std::move(completion));
}

void MySheetShareViews::slideOut(CGRect frame, std::function<void(bool)> completion) {
    if (auto holder = shareView)
        UIView::animateWithDuration(kSlideDuration, 0, UIViewAnimationOptionCurveEaseIn,
                                    [holder, frame] { holder->setFrame(frame); }, std::move(completion));
    // The layer is removed at once rather than after the animation, so taps stop reaching it while
    // the panel slides out.
    if (shareChildView) shareChildView->removeFromSuperview();
}

void MySheetShareViews::slideAway(CGRect frame) {
    if (auto holder = shareView)
        UIView::animateWithDuration(kSlideDuration, 0, UIViewAnimationOptionCurveEaseIn,
                                    [holder, frame] { holder->setFrame(frame); }, nullptr);
    // Here the layer is only hidden and stays in the host; the next build removes it.
    if (shareChildView) shareChildView->setHidden(true);
}

#pragma once
#include "Common/Additions/Screen/ScreenHelpers.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Kits/SocialSharing.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"

// What the share panel tells its owner. Every message is optional; the panel itself sends only the
// target messages of its grid (and hideView before most of them), the rest are for owners' own use.
class MySheetViewDelegate {
public:
    virtual ~MySheetViewDelegate() = default;
    virtual void hideView() {}
    virtual void hideViewShop() {}
    virtual void openIntegralView() {}
    virtual void openIntegralDes() {}
    virtual void openFacebookView() {}
    virtual void openTwitterView() {}
    virtual void openPinterestView() {}
    virtual void openLinkedinView() {}
    virtual void openEdit() {}
    virtual void openPreview() {}
    virtual void openCopyInfo() {}
    virtual void openWenxinView() {}
    virtual void openFirendsView() {}
    virtual void openQQWeiBoView() {}
    virtual void openSinaWeiBoView() {}
    virtual void openQQZoneView() {}
    virtual void openMessageView() {}
    virtual void openDeleteView() {}
    virtual void openQQView() {}
    virtual void openRenRenView() {}
};

// The share panel: a grid of eight share targets over a dark backdrop. A tap on a target only tells
// the owner; the owner fills the content properties and then calls one of the posting operations,
// which hand the content to the sharing kit and report its outcome in an alert.
class MySheetView : public UIView, public UIScrollViewDelegate {
public:
    static constexpr CGFloat kPanelWidth = 320;
    static constexpr CGFloat kPanelHeight = 243;
    // The part of the panel owners slide on screen: the target grid.
    static constexpr CGFloat kGridHeight = 178;
    static constexpr long kFirstTargetTag = 10;
    static constexpr int kTargetCount = 8;

    // The plain initializer: no frame, nothing built until the panel is first drawn.
    MySheetView();
    static std::shared_ptr<MySheetView> init();

    std::shared_ptr<MySheetViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MySheetViewDelegate>& d) { delegate_ = d; }

    int32_t m_shareType() const { return shareType_; }
    void setM_shareType(int32_t type) { shareType_ = type; }
    const std::string& m_content() const { return content_; }
    void setM_content(const std::string& s) { content_ = s; }
    const std::string& m_defaultContent() const { return defaultContent_; }
    void setM_defaultContent(const std::string& s) { defaultContent_ = s; }
    const std::string& m_title() const { return title_; }
    void setM_title(const std::string& s) { title_ = s; }
    const std::string& m_url() const { return url_; }
    void setM_url(const std::string& s) { url_ = s; }
    const std::string& m_description() const { return description_; }
    void setM_description(const std::string& s) { description_ = s; }
    std::shared_ptr<UIImage> m_image() const { return image_; }
    void setM_image(const std::shared_ptr<UIImage>& image) { image_ = image; }
    // Direct posts carry a QZone unit made from the content (title, link, text as comment,
    // description as summary, picture; type 4, closing after the post).
    bool m_addsQZoneUnit() const { return addsQZoneUnit_; }
    void setM_addsQZoneUnit(bool adds) { addsQZoneUnit_ = adds; }

    // The QQ client is there and supports the open interface; otherwise a "warning" alert says why.
    static bool checkQQ();

    // Posting: each reads the properties as they are at the call.
    void sharkMessage();
    void sharkQQWeibo();
    void sharkSinaWeibo();
    void shareToQQ();
    void shareRenren();

    // Inner views of the current build (nullptr before the first draw).
    std::shared_ptr<UIImageView> oneView() const { return oneView_; }
    std::shared_ptr<UIScrollView> myScroll() const { return myScroll_; }

    void drawRect(CGContext& context, CGRect rect) override;
    void layoutSubviews() override;
    void didMoveToWindow() override;

private:
    // Rebuilds everything the panel shows; runs when the panel needs display.
    void buildContents();
    void onTargetTap(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void dispatchTap(long tag);
    std::shared_ptr<ShareContent> makeContent() const;

    std::weak_ptr<MySheetViewDelegate> delegate_;
    int32_t shareType_ = 0;
    std::string content_, defaultContent_, title_, url_, description_;
    std::shared_ptr<UIImage> image_;
    bool addsQZoneUnit_ = false;

    std::shared_ptr<UIImageView> oneView_;
    std::shared_ptr<UIScrollView> myScroll_;
    std::vector<std::shared_ptr<UIView>> gridLines_;
};

// The kit's result callbacks, read by the app-wide share-result routines.
void shareResultHandler(SharePlatform type, ShareState state, const std::shared_ptr<SharePostInfo>& statusInfo,
                        const std::shared_ptr<ShareError>& error, bool end, ShareResultTexts texts = ShareResultTexts::A);
void platformShareResultHandler(ShareResultPlatform platform, SharePlatform type, ShareState state,
                                const std::shared_ptr<SharePostInfo>& statusInfo,
                                const std::shared_ptr<ShareError>& error, bool end);

// The owners' way of showing the panel: a clear 1024 x 1024 layer over the host whose tap slides the
// panel out, and a clear 320-point-wide holder below the host's bottom edge with the panel at its
// top-left corner, slid up and back on the run loop's clock. Each share starts from new views.
class MySheetShareViews {
public:
    std::shared_ptr<UIView> shareChildView;
    std::shared_ptr<UIView> shareView;
    std::shared_ptr<MySheetView> m_sheetView;

    // Throws away the views of an earlier share and builds new ones in `host`; the layer's tap calls
    // `onLayerTap` on `target` (held weakly).
    template <class T>
    void createShareView(const std::shared_ptr<UIView>& host, const std::shared_ptr<MySheetViewDelegate>& delegate,
                         const std::shared_ptr<T>& target, void (T::*onLayerTap)()) {
        auto layerTap = std::make_shared<UITapGestureRecognizer>(target, onLayerTap);
        build(host, delegate, layerTap);
    }
    // 0.2 s, linear: the holder moves to `frame`.
    void slideIn(CGRect frame, std::function<void(bool)> completion = nullptr);
    // 0.2 s, ease-in: the holder moves to `frame`; the layer goes at once, without fading.
    void slideOut(CGRect frame, std::function<void(bool)> completion = nullptr);
    // 0.2 s, ease-in: the holder moves to `frame`; the layer stays, hidden, until the next share.
    void slideAway(CGRect frame);

    static constexpr double kSlideDuration = 0.2;
    static constexpr CGFloat kLayerSize = 1024;
    static constexpr CGFloat kHolderHeight = 425;

private:
    void build(const std::shared_ptr<UIView>& host, const std::shared_ptr<MySheetViewDelegate>& delegate,
               const std::shared_ptr<UITapGestureRecognizer>& layerTap);
};

/*
 * Checks MySheetView's share grid: when it is built, its layout, how taps reach the owner, and how
 * the owner's views slide in and out. Each test opens the panel through SheetTest::openPanel,
 * which has RecordingOwner build the layer, holder and sheet, slide them to kShownFrame and settle
 * the layout. Taps go through the headless driver and land in owner->calls, so each expected call
 * list fixes both which delegate methods run and their order. The last test renders the window and
 * samples pixels at twice the point scale.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include "SheetFixture.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRender.h"

namespace {

using SheetPanelTest = SheetTest;

// One icon of the grid: its tag, the name its image must start with, its caption, the expected
// frames in scroll coordinates and the owner calls that a tap must produce.
struct TargetCase {
    long tag;
    const char* picture;
    const char* caption;
    CGRect icon;
    CGRect captionFrame;
    std::vector<std::string> calls;
};

// Four columns of 80 points and rows 85 apart. Icons are 50 square at x = 15 + 80 × column and y =
// 12 or 97, and captions span their column 56 points below the icon's top. Tags 14 and 17 are the
// only ones without a leading hideView.
const std::vector<TargetCase>& targetCases() {
    static const std::vector<TargetCase> cases = {
        {10, "ic_share_wechat.png", "微 信", {{15, 12}, {50, 50}}, {{0, 68}, {80, 12}}, {"hideView", "openWenxinView"}},
        {11, "ic_share_xlweibo.png", "新浪微博", {{95, 12}, {50, 50}}, {{80, 68}, {80, 12}}, {"hideView", "openSinaWeiBoView"}},
        {12, "ic_share_friends.png", "朋友圈", {{175, 12}, {50, 50}}, {{160, 68}, {80, 12}}, {"hideView", "openFirendsView"}},
        {13, "ic_share_qzone.png", "QQ空间", {{255, 12}, {50, 50}}, {{240, 68}, {80, 12}}, {"hideView", "openQQZoneView"}},
        {14, "ic_share_qq.png", "QQ好友", {{15, 97}, {50, 50}}, {{0, 153}, {80, 12}}, {"openQQView"}},
        {15, "ic_share_txweibo.png", "腾讯微博", {{95, 97}, {50, 50}}, {{80, 153}, {80, 12}}, {"hideView", "openQQWeiBoView"}},
        {16, "ic_share_sms.png", "短信", {{175, 97}, {50, 50}}, {{160, 153}, {80, 12}}, {"hideView", "openMessageView"}},
        {17, "ic_share_renren.png", "人人网", {{255, 97}, {50, 50}}, {{240, 153}, {80, 12}}, {"openRenRenView"}},
    };
    return cases;
}

// Linear search over the scroll view's direct subviews only; it returns nullptr when no label has
// exactly this text.
std::shared_ptr<UILabel> captionWithText(const std::shared_ptr<MySheetView>& panel, const std::string& text) {
    for (auto& v : panel->myScroll()->subviews())
        if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == text) return label;
    return nullptr;
}

// A frame and a layout pass alone build nothing; oneView and the tagged icons exist only after the
// panel joins the host in the window and settles.
TEST_F(SheetPanelTest, NothingIsBuiltUntilThePanelIsInAWindowAndLaidOut) {
    auto panel = MySheetView::init();
    panel->setFrame(CGRectMake(0, 0, 320, 243));
    panel->layoutIfNeeded();
    EXPECT_FALSE(panel->oneView());
    EXPECT_TRUE(panel->subviews().empty());
    host->addSubview(panel);
    driver->settle();
    ASSERT_TRUE(panel->oneView());
    EXPECT_TRUE(panel->viewWithTag(10));
}

TEST_F(SheetPanelTest, GridLayout) {
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    auto one = panel->oneView();
    ASSERT_TRUE(one);
    EXPECT_TRUE(sameRect(one->frame(), CGRectMake(0, 0, 320, 243)));
    EXPECT_TRUE(one->isUserInteractionEnabled());
    // The backdrop darkens the whole panel; the grid scrolls nowhere within it.
    ASSERT_GE(one->subviews().size(), 2u);
    auto backdrop = one->subviews()[0];
    EXPECT_TRUE(sameRect(backdrop->frame(), panel->bounds()));
    EXPECT_EQ(backdrop->backgroundColor()->hexString(), "#000000");
    EXPECT_NEAR(backdrop->alpha(), 0.8, 1e-6);
    auto scroll = panel->myScroll();
    EXPECT_EQ(one->subviews()[1], scroll);
    EXPECT_TRUE(scroll->isPagingEnabled());
    // The content is exactly 320 × 186 and must not scroll in either direction.
    EXPECT_EQ(scroll->contentSize().width, 320);
    EXPECT_EQ(scroll->contentSize().height, 186);
    EXPECT_FALSE(scroll->canScrollVertically());
    EXPECT_FALSE(scroll->canScrollHorizontally());

    for (const auto& c : targetCases()) {
        SCOPED_TRACE(c.tag);
        auto icon = std::dynamic_pointer_cast<UIImageView>(panel->viewWithTag(c.tag));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->superviewRaw(), scroll.get());
        EXPECT_TRUE(sameRect(icon->frame(), c.icon)) << describeRect(icon->frame());
        ASSERT_TRUE(icon->image());
        // A find result of 0 means the image name begins with the picture name, so a longer name
        // that starts with it also passes.
        EXPECT_EQ(icon->image()->name().find(c.picture), 0u) << icon->image()->name();
        EXPECT_TRUE(icon->isUserInteractionEnabled());
        auto caption = captionWithText(panel, c.caption);
        ASSERT_TRUE(caption);
        EXPECT_TRUE(sameRect(caption->frame(), c.captionFrame)) << describeRect(caption->frame());
        EXPECT_EQ(caption->font()->pointSize(), 11);
        EXPECT_EQ(caption->textColor()->hexString(), "#ffffff");
        EXPECT_EQ(caption->textAlignment(), NSTextAlignmentCenter);
    }

    // Black half-point lines lie on the panel itself, above the backdrop and the grid.
    std::vector<CGRect> expectedLines = {CGRectMake(80, 0, 0.5, 178), CGRectMake(160, 0, 0.5, 178),
                                         CGRectMake(240, 0, 0.5, 178), CGRectMake(0, 89, 320, 0.5),
                                         CGRectMake(0, 178, 320, 0.5)};
    const auto& subs = panel->subviews();
    // oneView must be the lowest subview, so the lines at later indexes are drawn over it; the
    // search therefore starts at 1.
    ASSERT_EQ(subs.front(), one);
    // Three vertical lines at the column borders x = 80, 160 and 240, and two horizontal ones at y
    // = 89 and 178, each 0.5 thick; each must match some black subview.
    for (CGRect expected : expectedLines) {
        bool found = false;
        for (size_t i = 1; i < subs.size(); ++i)
            if (sameRect(subs[i]->frame(), expected) && subs[i]->backgroundColor()->hexString() == "#000000") found = true;
        EXPECT_TRUE(found) << describeRect(expected);
    }
}

TEST_F(SheetPanelTest, GridStaysPutUnderASwipe) {
    auto panel = openPanel();
    // A vertical swipe and then a horizontal one must both leave the offset at the origin.
    driver->swipe(panel->myScroll(), 0, -80);
    driver->swipe(panel->myScroll(), -120, 0);
    EXPECT_EQ(panel->myScroll()->contentOffset().x, 0);
    EXPECT_EQ(panel->myScroll()->contentOffset().y, 0);
}

// A redraw must replace oneView, detach the old one and keep the subview count, so repeated draws
// do not accumulate views.
TEST_F(SheetPanelTest, EveryDrawRebuildsWithoutPilingUpViews) {
    auto panel = openPanel();
    auto first = panel->oneView();
    size_t count = panel->subviews().size();
    panel->setNeedsDisplay();
    // Rendering at scale 1 runs the draw pass that rebuilds the grid.
    ASSERT_TRUE(UIWindowRenderImage(window, 1));
    EXPECT_NE(panel->oneView(), first);
    EXPECT_EQ(first->superviewRaw(), nullptr);
    EXPECT_EQ(panel->subviews().size(), count);
    // The new grid still answers taps.
    ASSERT_TRUE(driver->tapTag(10)) << driver->lastError();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"hideView", "openWenxinView"}));
}

TEST_F(SheetPanelTest, EachTargetTellsTheOwner) {
    // Each target gets its own panel, so every tap starts from a freshly built grid, and each call
    // list is cleared first.
    for (const auto& c : targetCases()) {
        SCOPED_TRACE(c.tag);
        owner->calls.clear();
        auto panel = openPanel();
        ASSERT_TRUE(driver->tap(panel->viewWithTag(c.tag))) << driver->lastError();
        EXPECT_EQ(owner->calls, c.calls);
    }
}

TEST_F(SheetPanelTest, CaptionsAndGapsDoNothing) {
    auto panel = openPanel();
    ASSERT_TRUE(driver->tap(captionWithText(panel, "新浪微博"))) << driver->lastError();
    ASSERT_TRUE(driver->tap(captionWithText(panel, "人人网"))) << driver->lastError();
    // Between two icons of the top row.
    ASSERT_TRUE(driver->tapAt(CGPointMake(80, kShownFrame.origin.y + 30)));
    EXPECT_TRUE(owner->calls.empty());
    // The layer staying attached shows the panel remained open.
    EXPECT_TRUE(owner->views.shareChildView->superview());
}

// A plain MySheetViewDelegate receives the tap on 10 without recording anything. After the test
// drops its reference, the tap on 14, which has no hideView, must produce neither an owner call
// nor an alert.
TEST_F(SheetPanelTest, TapWithoutAListeningOwnerDoesNothing) {
    auto panel = openPanel();
    auto silent = std::make_shared<MySheetViewDelegate>();
    panel->setDelegate(silent);
    ASSERT_TRUE(driver->tapTag(10));
    silent.reset();
    ASSERT_TRUE(driver->tapTag(14));
    EXPECT_TRUE(owner->calls.empty());
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

// An owner may throw the panel away when told to hide; it still hears the target, and nothing keeps
// the panel alive afterwards.
TEST_F(SheetPanelTest, OwnerDroppingThePanelOnHideStillHearsTheTarget) {
    // openPanel's result is held only weakly, so owner->views holds the only references the test
    // knows of until DropPanel clears them.
    std::weak_ptr<MySheetView> weakPanel = openPanel();
    owner->onHide = RecordingOwner::OnHide::DropPanel;
    ASSERT_TRUE(driver->tapTag(12));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"hideView", "openFirendsView"}));
    driver->settle();
    // After settle nothing keeps the panel, so the weak reference expires.
    EXPECT_TRUE(weakPanel.expired());
}

TEST_F(SheetPanelTest, OpeningStartsBelowTheEdgeAndSlidesUpOnTheClock) {
    // createShareView without slideIn leaves the holder at y 480, just below the 480-point screen.
    owner->views.createShareView(host, owner, owner, &RecordingOwner::onClickShareHide);
    driver->settle();
    auto& v = owner->views;
    // The layer covers 1024 × 1024, and the layer, holder and sheet backgrounds all have zero
    // alpha.
    EXPECT_TRUE(sameRect(v.shareChildView->frame(), CGRectMake(0, 0, 1024, 1024)));
    EXPECT_EQ(v.shareChildView->backgroundColor()->alpha(), 0);
    EXPECT_TRUE(sameRect(v.shareView->frame(), CGRectMake(0, 480, 320, 425)));
    EXPECT_EQ(v.shareView->backgroundColor()->alpha(), 0);
    EXPECT_EQ(v.m_sheetView->superview(), v.shareView);
    EXPECT_TRUE(sameRect(v.m_sheetView->frame(), CGRectMake(0, 0, 320, 243)));
    EXPECT_EQ(v.m_sheetView->backgroundColor()->alpha(), 0);
    EXPECT_EQ(v.m_sheetView->delegate(), owner);
    // Below the bottom edge nothing can be touched.
    EXPECT_FALSE(driver->tapTag(10));

    bool done = false;
    // slideIn sets the final frame at once; only the completion waits kSlideDuration on the manual
    // clock.
    v.slideIn(kShownFrame, [&done](bool) { done = true; });
    EXPECT_TRUE(sameRect(v.shareView->frame(), kShownFrame));
    driver->advance(MySheetShareViews::kSlideDuration / 2);
    EXPECT_FALSE(done);
    // The extra millisecond moves the clock just past kSlideDuration, so the completion has fired.
    driver->advance(MySheetShareViews::kSlideDuration / 2 + 0.001);
    EXPECT_TRUE(done);
    ASSERT_TRUE(driver->tapTag(10)) << driver->lastError();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"hideView", "openWenxinView"}));
}

// A tap on the layer above the grid, or on the panel's lower part outside the holder, closes it.
TEST_F(SheetPanelTest, TapOutsideTheGridSlidesThePanelOut) {
    struct Case {
        const char* what;
        CGRect shown;
        CGPoint tap;
    };
    // In the second case the tap at y 422 is 122 points below the holder's top. That is past its
    // 108-point height but inside the second icon row, which spans 97 to 147.
    const Case cases[] = {
        {"above the grid", kShownFrame, CGPointMake(160, 100)},
        // A holder 108 points high: the second icon row lies in the panel but outside the holder.
        {"lower part of the panel", CGRectMake(0, 300, 320, 108), CGPointMake(40, 300 + 122)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        owner->calls.clear();
        openPanel(c.shown);
        auto layer = owner->views.shareChildView;
        ASSERT_TRUE(driver->tapAt(c.tap));
        EXPECT_EQ(owner->calls, (std::vector<std::string>{"onClickShareHide"}));
        // onClickShareHide ran slideOut, which detaches the layer at once and puts the holder at
        // kHiddenFrame.
        EXPECT_EQ(layer->superviewRaw(), nullptr);
        EXPECT_TRUE(sameRect(owner->views.shareView->frame(), RecordingOwner::kHiddenFrame));
        // Gone layer, panel below the edge: another tap there reaches no share view.
        ASSERT_TRUE(driver->tapAt(c.tap));
        EXPECT_EQ(owner->calls.size(), 1u);
    }
}

TEST_F(SheetPanelTest, SlideOutDropsTheLayerAtOnceAndEndsOnTheClock) {
    openPanel();
    auto& v = owner->views;
    bool done = false;
    // done is false after 0.1 s and true after 0.201 s, so the slide-out ends between the two.
    v.slideOut(RecordingOwner::kHiddenFrame, [&done](bool) { done = true; });
    EXPECT_EQ(v.shareChildView->superviewRaw(), nullptr);
    EXPECT_TRUE(sameRect(v.shareView->frame(), RecordingOwner::kHiddenFrame));
    driver->advance(0.1);
    EXPECT_FALSE(done);
    driver->advance(0.101);
    EXPECT_TRUE(done);
}

// hideView as a store share handles it: the owner slides the panel out and the target still follows.
TEST_F(SheetPanelTest, HideViewClosingThePanelBeforeTheTarget) {
    openPanel();
    owner->onHide = RecordingOwner::OnHide::SlideOut;
    // Tag 16 sends hideView then openMessageView; with SlideOut the first call detaches the layer,
    // yet the second still arrives.
    ASSERT_TRUE(driver->tapTag(16));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"hideView", "openMessageView"}));
    EXPECT_EQ(owner->views.shareChildView->superviewRaw(), nullptr);
    // The holder has left the screen, so another target cannot be tapped.
    EXPECT_FALSE(driver->tapTag(11));
}

// A second openPanel must detach the first sheet, layer and holder, leaving the host exactly two
// subviews, and the new grid must answer taps.
TEST_F(SheetPanelTest, SecondShareThrowsTheFirstViewsAway) {
    auto first = openPanel();
    auto firstLayer = owner->views.shareChildView;
    auto firstHolder = owner->views.shareView;
    auto second = openPanel();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->superviewRaw(), nullptr);
    EXPECT_EQ(firstLayer->superviewRaw(), nullptr);
    EXPECT_EQ(firstHolder->superviewRaw(), nullptr);
    EXPECT_EQ(host->subviews().size(), 2u);
    ASSERT_TRUE(driver->tapTag(14));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"openQQView"}));
}

// True when every channel is within tolerance of the expected value; channels are on the 0 to 1
// scale.
bool near(const CGColor& c, double r, double g, double b, double tolerance = 0.06) {
    return std::abs(c.r - r) < tolerance && std::abs(c.g - g) < tolerance && std::abs(c.b - b) < tolerance;
}

// The panel over its clear layer on a 480-point screen, written to <build>/HomeShare/share_panel.png.
TEST_F(SheetPanelTest, PanelDrawnOverItsClearLayer) {
    // A blue band at y 40 to 100, above the panel, makes the layer's transparency visible in the
    // render.
    auto band = std::make_shared<UIView>(CGRectMake(0, 40, 320, 60));
    band->setBackgroundColor(UIColor::colorWithHex(0x3b7dd8));
    host->addSubview(band);
    openPanel();
    std::string path = outputDir() + "/share_panel.png";
    ASSERT_TRUE(driver->writePNG(path)) << driver->lastError();
    EXPECT_GT(std::filesystem::file_size(path), 1000u);

    // Rendered at scale 2, so at() doubles point coordinates into pixel indexes; e.g. (160, 70)
    // reads pixel (320, 140).
    auto image = UIWindowRenderImage(window, 2);
    ASSERT_TRUE(image);
    auto at = [&](CGFloat x, CGFloat y) { return image->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    const CGFloat top = kShownFrame.origin.y;
    // The layer is clear: the host shows through above the panel.
    EXPECT_TRUE(near(at(160, 70), 0x3b / 255.0, 0x7d / 255.0, 0xd8 / 255.0));
    // At y 200 the white host shows: the band ends at 100 and the panel starts at 302.
    EXPECT_TRUE(near(at(160, 200), 1, 1, 1));
    // The backdrop darkens white to a fifth.
    EXPECT_TRUE(near(at(72, top + 40), 0.2, 0.2, 0.2));
    // Grid lines are black.
    EXPECT_TRUE(near(at(80.1, top + 40), 0, 0, 0, 0.03));
    // x 80.1 and y 89.1 fall just inside the 0.5-point vertical and horizontal lines, where the
    // tighter tolerance of 0.03 applies.
    EXPECT_TRUE(near(at(40, top + 89.1), 0, 0, 0, 0.03));
    // The WeChat icon's green fills the middle of its cell's upper half.
    auto green = at(40, top + 20);
    // Green must exceed both red and blue by more than 0.2.
    EXPECT_GT(green.g, green.r + 0.2);
    EXPECT_GT(green.g, green.b + 0.2);
    // Captions are white on the dark backdrop somewhere on their line.
    bool white = false;
    // Scans the second column's caption band, x 82 to 158 and y top + 68 to top + 80, in
    // half-point steps, and stops at the first near-white pixel within 0.15.
    for (CGFloat x = 82; x < 158 && !white; x += 0.5)
        for (CGFloat y = top + 68; y < top + 80 && !white; y += 0.5) white = near(at(x, y), 1, 1, 1, 0.15);
    EXPECT_TRUE(white);
}

}  // namespace

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <thread>
#include <memory>
#include <vector>

#include "Foundation/NSBundle.h"
#include "../../Support/CapturedLog.h"
#include "UIKitFixture.h"

namespace {

struct AutoresizeCase {
    const char* name;
    unsigned mask;
    CGSize newSuperSize;
    CGRect expected;
};

class AutoresizeTest : public UIKitTest, public ::testing::WithParamInterface<AutoresizeCase> {};

TEST_P(AutoresizeTest, SubviewFollowsItsMaskWhenTheSuperviewResizes) {
    const auto& c = GetParam();
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 40, 40));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, c.newSuperSize.width, c.newSuperSize.height));
    CGRect f = child->frame();
    EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-6);
    EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-6);
    EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-6);
    EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-6);
}

// Super 100x100, child (10, 10, 40, 40): right and bottom margins are 50.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizeTest,
    ::testing::Values(
        AutoresizeCase{"none", UIViewAutoresizingNone, {200, 150}, CGRectMake(10, 10, 40, 40)},
        AutoresizeCase{"width", UIViewAutoresizingFlexibleWidth, {200, 150}, CGRectMake(10, 10, 140, 40)},
        AutoresizeCase{"left", UIViewAutoresizingFlexibleLeftMargin, {200, 150}, CGRectMake(110, 10, 40, 40)},
        AutoresizeCase{"right", UIViewAutoresizingFlexibleRightMargin, {200, 150}, CGRectMake(10, 10, 40, 40)},
        AutoresizeCase{"bothMargins", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
                       {200, 100}, CGRectMake(10 + 100.0 * 10 / 60, 10, 40, 40)},
        AutoresizeCase{"leftAndWidth", UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth,
                       {200, 100}, CGRectMake(30, 10, 120, 40)},
        AutoresizeCase{"height", UIViewAutoresizingFlexibleHeight, {100, 150}, CGRectMake(10, 10, 40, 90)},
        AutoresizeCase{"topMargin", UIViewAutoresizingFlexibleTopMargin, {100, 150}, CGRectMake(10, 60, 40, 40)},
        AutoresizeCase{"fill", UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight, {60, 70},
                       CGRectMake(10, 10, 0, 10)},
        AutoresizeCase{"shrinkBottomPinned", UIViewAutoresizingFlexibleTopMargin, {100, 60}, CGRectMake(10, 10 - 40, 40, 40)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIKitTest, AutoresizingIsSkippedWhenTheSuperviewDoesNotAutoresize) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<UIView>(CGRectMake(10, 10, 40, 40));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setAutoresizesSubviews(false);
    parent->setFrame(CGRectMake(0, 0, 300, 100));
    EXPECT_EQ(child->frame(), CGRectMake(10, 10, 40, 40));
}

struct HitCase {
    const char* name;
    std::function<void(UIView& outer, UIView& inner)> setup;
    CGPoint point;
    const char* expected;  // "inner", "outer" or "window"
};

class HitTestTable : public UIKitTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTestTable, FindsTheDeepestTouchableView) {
    auto outer = std::make_shared<UIView>(CGRectMake(20, 20, 100, 100));
    auto inner = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
    outer->addSubview(inner);
    window->addSubview(outer);
    GetParam().setup(*outer, *inner);
    auto hit = window->hitTest(GetParam().point, nullptr);
    std::string name = hit == inner ? "inner" : hit == outer ? "outer" : hit == window ? "window" : "other";
    EXPECT_EQ(name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestTable,
    ::testing::Values(
        HitCase{"plain", [](UIView&, UIView&) {}, {35, 35}, "inner"},
        HitCase{"outsideInner", [](UIView&, UIView&) {}, {100, 100}, "outer"},
        HitCase{"hiddenInner", [](UIView&, UIView& i) { i.setHidden(true); }, {35, 35}, "outer"},
        HitCase{"nearlyTransparent", [](UIView&, UIView& i) { i.setAlpha(0.005); }, {35, 35}, "outer"},
        HitCase{"faintButVisible", [](UIView&, UIView& i) { i.setAlpha(0.02); }, {35, 35}, "inner"},
        HitCase{"noInteraction", [](UIView&, UIView& i) { i.setUserInteractionEnabled(false); }, {35, 35}, "outer"},
        HitCase{"parentNoInteraction", [](UIView& o, UIView&) { o.setUserInteractionEnabled(false); }, {35, 35}, "window"},
        HitCase{"parentHidden", [](UIView& o, UIView&) { o.setHidden(true); }, {35, 35}, "window"},
        // A subview sticking out of its parent is not hit outside the parent, clipping or not.
        HitCase{"outsideParentBounds", [](UIView&, UIView& i) { i.setFrame(CGRectMake(90, 90, 50, 50)); }, {130, 130}, "window"},
        HitCase{"scrolledBounds", [](UIView& o, UIView&) { o.setBounds(CGRectMake(30, 30, 100, 100)); }, {25, 25}, "inner"},
        HitCase{"scaled", [](UIView& o, UIView&) { o.setTransform(CGAffineTransformMakeScale(0.5, 0.5)); }, {62, 62}, "inner"},
        HitCase{"scaledMiss", [](UIView& o, UIView&) { o.setTransform(CGAffineTransformMakeScale(0.5, 0.5)); }, {40, 40}, "window"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIKitTest, ConvertsPointsBetweenViewsThroughBoundsAndTransforms) {
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 200, 200));
    auto b = std::make_shared<UIView>(CGRectMake(30, 40, 100, 100));
    a->addSubview(b);
    window->addSubview(a);
    EXPECT_EQ(b->convertPoint(CGPointMake(5, 5), nullptr), CGPointMake(45, 65));
    EXPECT_EQ(b->convertPointFromView(CGPointMake(45, 65), nullptr), CGPointMake(5, 5));
    a->setBounds(CGRectMake(0, 100, 200, 200));  // scrolled down by 100
    EXPECT_EQ(b->convertPoint(CGPointMake(5, 5), nullptr), CGPointMake(45, -35));
    auto c = std::make_shared<UIView>(CGRectMake(0, 0, 20, 20));
    window->addSubview(c);
    CGRect r = b->convertRect(CGRectMake(0, 0, 10, 10), c);
    EXPECT_EQ(r, CGRectMake(40, -40, 10, 10));
    b->setTransform(CGAffineTransformMakeScale(2, 2));
    // Scaling is about the centre (80, 90 in a): the origin moves out by half the size.
    EXPECT_EQ(b->convertPointToView(CGPointMake(0, 0), a.get()), CGPointMake(-20, -10));
}

TEST_F(UIKitTest, SubviewOrderOperations) {
    auto parent = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), c = std::make_shared<UIView>();
    auto d = std::make_shared<UIView>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);                 // c a b
    parent->insertSubviewAbove(d, c);            // c d a b
    using V = std::vector<std::shared_ptr<UIView>>;
    EXPECT_EQ(parent->subviews(), (V{c, d, a, b}));
    parent->bringSubviewToFront(c);              // d a b c
    parent->sendSubviewToBack(b);                // b d a c
    EXPECT_EQ(parent->subviews(), (V{b, d, a, c}));
    parent->addSubview(b);                       // re-adding moves to the front: d a c b
    EXPECT_EQ(parent->subviews(), (V{d, a, c, b}));
    parent->insertSubviewBelow(b, d);            // b d a c
    EXPECT_EQ(parent->subviews(), (V{b, d, a, c}));
    auto other = std::make_shared<UIView>();
    other->addSubview(a);                        // moving takes it out of the old parent
    EXPECT_EQ(parent->subviews(), (V{b, d, c}));
    EXPECT_EQ(a->superview(), other);
    c->removeFromSuperview();
    EXPECT_EQ(c->superview(), nullptr);
    EXPECT_EQ(parent->subviews(), (V{b, d}));
    parent->addSubview(parent);                  // a view cannot contain itself
    d->addSubview(parent);                       // nor an ancestor
    EXPECT_EQ(parent->subviews(), (V{b, d}));
    EXPECT_EQ(parent->superview(), nullptr);
}

TEST_F(UIKitTest, ViewWithTagSearchesDepthFirstIncludingTheReceiver) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), deep = std::make_shared<UIView>(), b = std::make_shared<UIView>();
    a->setTag(1);
    deep->setTag(7);
    b->setTag(7);
    root->addSubview(a);
    a->addSubview(deep);
    root->addSubview(b);
    EXPECT_EQ(root->viewWithTag(7), deep);
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

class CountingView : public UIView {
public:
    using UIView::UIView;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

TEST_F(UIKitTest, LayoutRunsOnceOnTheNextTurnAfterASizeChange) {
    auto v = std::make_shared<CountingView>(CGRectMake(0, 0, 50, 50));
    window->addSubview(v);
    advance(0);
    int before = v->layouts;
    EXPECT_GE(before, 1);
    v->setFrame(CGRectMake(0, 0, 60, 60));
    v->setFrame(CGRectMake(0, 0, 70, 60));
    EXPECT_EQ(v->layouts, before);
    advance(0);
    EXPECT_EQ(v->layouts, before + 1);
    v->setFrame(CGRectMake(5, 5, 70, 60));  // moving alone does not lay out
    advance(0);
    EXPECT_EQ(v->layouts, before + 1);
    v->setNeedsLayout();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, before + 2);
}

TEST_F(UIKitTest, AnimationSetsFinalValuesAtOnceAndCompletesAfterItsDuration) {
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    std::vector<bool> done;
    UIView::animateWithDuration(0.3, 0.2, UIViewAnimationOptionCurveEaseIn,
                                [&] { v->setFrame(CGRectMake(50, 0, 10, 10)); v->setAlpha(0); },
                                [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(v->frame().origin.x, 50);
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_TRUE(done.empty());
    advance(0.49);
    EXPECT_TRUE(done.empty());
    advance(0.02);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0]);
    advance(5);
    EXPECT_EQ(done.size(), 1u);
}

TEST_F(UIKitTest, ZeroDurationAnimationStillCompletesOnALaterTurn) {
    int calls = 0;
    UIView::animateWithDuration(0, [] {}, [&](bool) { ++calls; });
    EXPECT_EQ(calls, 0);
    advance(0);
    EXPECT_EQ(calls, 1);
}

class TouchRecorder : public UIView {
public:
    using UIView::UIView;
    std::vector<std::string> log;
    void touchesBegan(const UITouchSet&, UIEvent*) override { log.push_back("began"); }
    void touchesMoved(const UITouchSet&, UIEvent*) override { log.push_back("moved"); }
    void touchesEnded(const UITouchSet& t, UIEvent*) override {
        log.push_back("ended");
        // Only what the test reads: a touch holds its view, so keeping it would make a cycle.
        endView = anyObject(t)->view();
        endPoint = anyObject(t)->locationInView(this);
        endTaps = anyObject(t)->tapCount();
    }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { log.push_back("cancelled"); }
    std::weak_ptr<UIView> endView;
    CGPoint endPoint;
    int endTaps = 0;
};

TEST_F(UIKitTest, TouchesGoToTheHitViewAndUnhandledOnesClimbTheResponderChain) {
    auto parent = std::make_shared<TouchRecorder>(CGRectMake(0, 100, 320, 200));
    auto plain = std::make_shared<UIView>(CGRectMake(10, 10, 50, 50));
    parent->addSubview(plain);
    window->addSubview(parent);
    window->sendTouch(UITouchPhaseBegan, CGPointMake(20, 120));
    window->sendTouch(UITouchPhaseMoved, CGPointMake(200, 250));
    window->sendTouch(UITouchPhaseEnded, CGPointMake(200, 250));
    EXPECT_EQ(parent->log, (std::vector<std::string>{"began", "moved", "ended"}));
    EXPECT_EQ(parent->endView.lock(), plain);  // the touch stays with the view it began in
    EXPECT_EQ(parent->endPoint, CGPointMake(200, 150));
    EXPECT_EQ(parent->endTaps, 1);
}

TEST_F(UIKitTest, IgnoringInteractionEventsDropsNewTouches) {
    auto v = std::make_shared<TouchRecorder>(CGRectMake(0, 0, 100, 100));
    window->addSubview(v);
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    UIApplication::sharedApplication().beginIgnoringInteractionEvents();
    window->tapAt(CGPointMake(10, 10));
    UIApplication::sharedApplication().endIgnoringInteractionEvents();
    window->tapAt(CGPointMake(10, 10));
    EXPECT_TRUE(v->log.empty());
    UIApplication::sharedApplication().endIgnoringInteractionEvents();
    window->tapAt(CGPointMake(10, 10));
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "ended"}));
}

}  // namespace

namespace {

// Writes a w x h picture of one colour as a PNG file.
void writePicture(const std::string& path, int w, int h, CGColor color) {
    auto cg = CGImage::create(w, h);
    CGContext ctx(cg, 1);
    ctx.setFillColor(color);
    ctx.fillRect(CGRectMake(0, 0, w, h));
    ASSERT_TRUE(cg->writePNG(path));
}

// A w x h picture of one colour with a patch of another, so that a wrong scale or offset shows.
CGImageRef patchedPicture(int w, int h, CGColor ground, CGRect patch, CGColor colour) {
    auto cg = CGImage::create(w, h);
    CGContext ctx(cg, 1);
    ctx.setFillColor(ground);
    ctx.fillRect(CGRectMake(0, 0, w, h));
    ctx.setFillColor(colour);
    ctx.fillRect(patch);
    return cg;
}

TEST_F(UIKitTest, ImageNamedPrefersTallScreenAndDoubleScaleFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-images-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writePicture((dir / "uikt_box.png").string(), 10, 10, {1, 0, 0, 1});
    writePicture((dir / "uikt_box@2x.png").string(), 20, 20, {0, 1, 0, 1});
    writePicture((dir / "uikt_bg@2x.png").string(), 640, 960, {0, 0, 1, 1});
    writePicture((dir / "uikt_bg-568h@2x.png").string(), 640, 1136, {0, 0, 1, 1});
    writePicture((dir / "uikt_launch@2x~iphone.png").string(), 640, 960, {0, 0, 0, 1});
    NSBundle::mainBundle().addResourceDir(dir.string());

    auto box = UIImage::imageNamed("uikt_box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->scale(), 2);
    EXPECT_EQ(box->size(), CGSizeMake(10, 10));
    EXPECT_EQ(UIImage::imageNamed("uikt_box"), box);  // cached under its name
    EXPECT_EQ(UIImage::imageNamed("uikt_box.png")->scale(), 2);
    EXPECT_EQ(UIImage::imageNamed("uikt_bg")->size(), CGSizeMake(320, 568));
    EXPECT_EQ(UIImage::imageNamed("uikt_launch~iphone")->size(), CGSizeMake(320, 480));
    EXPECT_EQ(UIImage::imageNamed("uikt_missing"), nullptr);
    UIScreen::mainScreen().setBoundsSize({320, 480});
    EXPECT_EQ(UIImage::imageNamed("uikt_bg")->size(), CGSizeMake(320, 480));
    // Nobody holds the box any more: the cache lets it go, and a new call loads it afresh.
    std::weak_ptr<UIImage> unheld = box;
    box.reset();
    EXPECT_TRUE(unheld.expired());
    ASSERT_TRUE(UIImage::imageNamed("uikt_box"));
    EXPECT_EQ(UIImage::imageNamed("uikt_box")->size(), CGSizeMake(10, 10));
    fs::remove_all(dir);
}

// A named picture drawn at another size is drawn from its copy at that size, and its whole pixels go
// meanwhile; drawn at its own size, it reads them again. Both draw what the same file decoded and
// kept whole draws.
TEST_F(UIKitTest, ANamedPictureDrawnAtAnotherSizeKeepsOnlyItsCopy) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-copied-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto cg = patchedPicture(120, 80, {1, 0, 0, 1}, CGRectMake(17, 9, 61, 33), {0, 0, 1, 0.5});
    const std::string file = (dir / "uikt_copied@2x.png").string();
    ASSERT_TRUE(cg->writePNG(file));
    NSBundle::mainBundle().addResourceDir(dir.string());
    auto picture = UIImage::imageNamed("uikt_copied");
    ASSERT_TRUE(picture);
    auto reference = UIImage::imageWithData(cg->encodePNG(), 2);

    auto drawn = [](const std::shared_ptr<UIImage>& image, CGFloat w, CGFloat h) {
        auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h));
        view->setImage(image);
        auto out = UIViewRenderImage(view, 2);
        return out ? out->encodePNG() : std::string();
    };
    const std::string small = drawn(picture, 31, 19);
    ASSERT_FALSE(small.empty());
    EXPECT_EQ(small, drawn(reference, 31, 19));
    EXPECT_FALSE(picture->CGImage()->hasPixels()) << "only the copy at the view's size is kept";
    EXPECT_EQ(drawn(picture, 60, 40), drawn(reference, 60, 40));
    EXPECT_TRUE(picture->CGImage()->hasPixels());
    EXPECT_EQ(drawn(picture, 31, 19), small);
    fs::remove_all(dir);
}

// A named picture whose reading ahead throws (memory running out in its decode) is reported as that
// picture's failure and the reader goes on with the next; read again when asked for on the main
// thread, a throw there too draws nothing this time instead of reaching the drawing, and the next ask
// reads it.
TEST_F(UIKitTest, ANamedPictureWhoseReadThrowsIsReportedAndReadAgainWhenAskedFor) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-unread-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string failing = (dir / "uikt_failing.png").string(), next = (dir / "uikt_next.png").string();
    writePicture(failing, 20, 10, {1, 0, 0, 1});
    writePicture(next, 30, 10, {0, 1, 0, 1});
    const std::string failingBytes = readFile(failing).value_or(""), nextBytes = readFile(next).value_or("");
    ASSERT_FALSE(failingBytes.empty());

    std::atomic<int> throwsLeft{2};
    std::promise<std::thread::id> nextDecoded;
    std::atomic<bool> nextSeen{false};
    CGImage::setDecodeHook([&](const std::string& bytes) {
        if (bytes == nextBytes && !nextSeen.exchange(true)) nextDecoded.set_value(std::this_thread::get_id());
        if (bytes == failingBytes && throwsLeft.fetch_sub(1) > 0) throw std::bad_alloc();
    });
    CapturedLog::start();
    auto picture = UIImage::imageWithResourceFile(failing, 1);
    auto after = UIImage::imageWithResourceFile(next, 1);
    ASSERT_TRUE(picture && after);
    // The reader takes its jobs in turn: the next one's decode comes after the failure's report.
    auto decoded = nextDecoded.get_future();
    ASSERT_EQ(decoded.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_NE(decoded.get(), std::this_thread::get_id()) << "the reader did not go on";
    EXPECT_EQ(throwsLeft.load(), 1);
    EXPECT_TRUE(CapturedLog::logMentions("the picture " + failing + " could not be read (" + std::bad_alloc().what() + ")"));
    EXPECT_FALSE(picture->CGImageIfRead());

    CGImageRef retried;
    EXPECT_NO_THROW(retried = picture->CGImage());
    EXPECT_FALSE(retried);
    EXPECT_EQ(throwsLeft.load(), 0);
    ASSERT_TRUE(picture->CGImage());
    EXPECT_EQ(picture->CGImage()->width(), 20);
    EXPECT_TRUE(after->CGImage());
    CapturedLog::stop();
    CGImage::setDecodeHook(nullptr);
    fs::remove_all(dir);
}

// A named picture that cannot be handed to the pictures' reader (memory running out as the job is
// queued) is still given to the caller, logged, and read by the first draw; no work is left counted
// that the tour's clock would wait for, and the reader goes on with the next picture.
TEST_F(UIKitTest, ANamedPictureWhoseHandOverToTheReaderThrowsIsReadWhenDrawn) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-unhanded-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string unhanded = (dir / "uikt_unhanded.png").string(), next = (dir / "uikt_after.png").string();
    writePicture(unhanded, 20, 10, {1, 0, 0, 1});
    writePicture(next, 30, 10, {0, 1, 0, 1});
    CapturedLog::start();
    UIImageFailNextReadAheads(1);
    std::shared_ptr<UIImage> picture;
    EXPECT_NO_THROW(picture = UIImage::imageWithResourceFile(unhanded, 1));
    UIImageFailNextReadAheads(0);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(CapturedLog::logMentions(std::string("the hand-over of a picture to the pictures' reader failed: ") +
                                         std::bad_alloc().what()));
    EXPECT_EQ(NSRunLoop::mainRunLoop().outsideWorkCount(), 0u);
    auto after = UIImage::imageWithResourceFile(next, 1);
    ASSERT_TRUE(after);
    EXPECT_TRUE(UIImageWaitForReadAheads(60)) << "the reader hangs";
    EXPECT_TRUE(after->CGImageIfRead()) << "the reader did not go on";
    EXPECT_FALSE(picture->CGImageIfRead()) << "read ahead, though it was never handed over";
    ASSERT_TRUE(picture->CGImage());
    EXPECT_EQ(picture->CGImage()->width(), 20);
    CapturedLog::stop();
    fs::remove_all(dir);
}

// A panel hidden on the screen (a tab not shown) lets the pictures it drew at their own size go, named
// ones too, and draws the same when shown again; one hidden before it was ever drawn keeps what was
// read ahead for it, and a view merely leaving the window keeps a named picture its neighbours share.
TEST_F(UIKitTest, AHiddenPanelLetsThePicturesItDrewGo) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-hidden-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto cg = patchedPicture(80, 60, {0, 0.5, 1, 1}, CGRectMake(11, 7, 23, 31), {1, 0, 0, 1});
    ASSERT_TRUE(cg->writePNG((dir / "uikt_panel@2x.png").string()));
    ASSERT_TRUE(cg->writePNG((dir / "uikt_unseen@2x.png").string()));
    NSBundle::mainBundle().addResourceDir(dir.string());

    auto panel = std::make_shared<UIView>(CGRectMake(0, 0, 320, 200));
    auto shown = std::make_shared<UIImageView>(CGRectMake(10, 10, 40, 30));  // the picture's own size
    shown->setImage(UIImage::imageNamed("uikt_panel"));
    panel->addSubview(shown);
    window->addSubview(panel);
    auto unseen = std::make_shared<UIImageView>(CGRectMake(0, 0, 40, 30));
    unseen->setImage(UIImage::imageNamed("uikt_unseen"));
    unseen->setHidden(true);
    window->addSubview(unseen);

    const std::string before = UIWindowRenderImage(window, 2)->encodePNG();
    auto pixels = shown->image()->CGImage();
    ASSERT_TRUE(pixels && pixels->hasPixels());
    auto unseenPixels = unseen->image()->CGImage();
    ASSERT_TRUE(unseenPixels && unseenPixels->hasPixels());

    panel->setHidden(true);
    EXPECT_FALSE(pixels->hasPixels()) << "the hidden panel's picture kept its pixels";
    unseen->setHidden(false);
    unseen->setHidden(true);
    EXPECT_TRUE(unseenPixels->hasPixels()) << "a picture never drawn lost what was read ahead";

    panel->setHidden(false);
    EXPECT_EQ(UIWindowRenderImage(window, 2)->encodePNG(), before);
    EXPECT_TRUE(pixels->hasPixels());
    shown->removeFromSuperview();
    EXPECT_TRUE(pixels->hasPixels()) << "a named picture went with a view leaving the window";
    fs::remove_all(dir);
}

// A list's placeholder is let go by every row whose own picture is in and asked for by the next:
// small pictures stay a while unheld, within a bound; a large one nobody holds goes at once.
TEST_F(UIKitTest, ImageNamedKeepsSmallPicturesAWhileAndLetsLargeOnesGo) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uikit-kept-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    writePicture((dir / "uikt_placeholder@2x.png").string(), 40, 40, {1, 0, 0, 1});
    writePicture((dir / "uikt_guide@2x.png").string(), 640, 920, {0, 0, 1, 1});
    // Seven pictures of a million bytes each when decoded: more than the cache keeps unheld.
    for (int i = 0; i < 7; ++i) writePicture((dir / ("uikt_mid" + std::to_string(i) + ".png")).string(), 500, 500, {0, 1, 0, 1});
    NSBundle::mainBundle().addResourceDir(dir.string());

    std::weak_ptr<UIImage> placeholder = UIImage::imageNamed("uikt_placeholder");
    std::weak_ptr<UIImage> guide = UIImage::imageNamed("uikt_guide");
    EXPECT_FALSE(placeholder.expired());
    EXPECT_TRUE(guide.expired());
    EXPECT_EQ(UIImage::imageNamed("uikt_placeholder"), placeholder.lock());
    ASSERT_TRUE(UIImage::imageNamed("uikt_guide"));

    std::vector<std::weak_ptr<UIImage>> mids;
    for (int i = 0; i < 7; ++i) {
        mids.push_back(UIImage::imageNamed("uikt_mid" + std::to_string(i)));
        // The placeholder is asked for between them, as each row asks for it.
        UIImage::imageNamed("uikt_placeholder");
    }
    EXPECT_TRUE(mids[0].expired());
    EXPECT_FALSE(mids[6].expired());
    EXPECT_FALSE(placeholder.expired());
    UIImage::clearNamedCache();
    EXPECT_TRUE(placeholder.expired());
    fs::remove_all(dir);
}

}  // namespace

/*
 * Drives view-controller containers through the fixture's window and checks the lifecycle callback
 * order, view hierarchy and frames they produce. Screen and NavDelegate append to one shared Log,
 * so each expected vector is the interleaving of controller and delegate callbacks. Tests clear
 * the log just before the step they check, so only that step's entries are compared. Frames are
 * checked against a 320x568 window. Modal completion blocks run only once the fixture's clock is
 * advanced.
 */
#include <gtest/gtest.h>

#include "UIKitFixture.h"

namespace {

using Log = std::vector<std::string>;

// Appends "name.event" for each lifecycle callback to a Log it does not own, so the Log must
// outlive it. A null Log turns recording off, which the frame-only tests use.
class Screen : public UIViewController {
public:
    Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const char* what) { if (log_) log_->push_back(name_ + "." + what); }
    std::string name_;
    Log* log_;
};

// Logs willShow/didShow with the shown controller's title. log is dereferenced unchecked, so it
// must be set before the delegate is attached.
class NavDelegate : public NSObject, public UINavigationControllerDelegate {
public:
    Log* log = nullptr;
    void willShowViewController(const std::shared_ptr<UINavigationController>&, const std::shared_ptr<UIViewController>& c,
                                bool) override {
        log->push_back("willShow " + c->title());
    }
    void didShowViewController(const std::shared_ptr<UINavigationController>&, const std::shared_ptr<UIViewController>& c,
                               bool) override {
        log->push_back("didShow " + c->title());
    }
};

TEST_F(UIKitTest, NavigationStackSendsAppearanceCallsInOrder) {
    Log log;
    auto root = std::make_shared<Screen>("root", &log);
    auto second = std::make_shared<Screen>("second", &log);
    root->setTitle("A");
    second->setTitle("B");
    auto nav = UINavigationController::initWithRootViewController(root);
    auto delegate = std::make_shared<NavDelegate>();
    delegate->log = &log;
    nav->setDelegate(delegate);
    window->setRootViewController(nav);
    // Installing the root loads its view first. Then the delegate's willShow and didShow bracket
    // the appearance calls.
    EXPECT_EQ(log, (Log{"root.load", "willShow A", "root.willAppear", "root.didAppear", "didShow A"}));
    EXPECT_EQ(root->navigationController(), nav);

    log.clear();
    // On a push the delegate hears willShow before the new screen loads. The outgoing and incoming
    // calls then interleave: both wills first, then both dids.
    nav->pushViewController(second, true);
    EXPECT_EQ(log, (Log{"willShow B", "second.load", "root.willDisappear", "second.willAppear", "root.didDisappear",
                        "second.didAppear", "didShow B"}));
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->view()->superview(), nav->view());
    // The covered screen's view is taken out of the hierarchy, not merely hidden behind the new
    // one.
    EXPECT_EQ(root->view()->superview(), nullptr);

    log.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), second);
    EXPECT_EQ(log, (Log{"willShow A", "second.willDisappear", "root.willAppear", "second.didDisappear", "root.didAppear",
                        "didShow A"}));
    EXPECT_EQ(second->navigationController(), nullptr);
    log.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);  // the root stays
    // A refused pop fires no callbacks at all.
    EXPECT_TRUE(log.empty());
}

TEST_F(UIKitTest, PopToRootSkipsTheMiddleScreensAppearance) {
    Log log;
    auto a = std::make_shared<Screen>("a", &log), b = std::make_shared<Screen>("b", &log), c = std::make_shared<Screen>("c", &log);
    auto nav = UINavigationController::initWithRootViewController(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log.clear();
    auto popped = nav->popToRootViewControllerAnimated(false);
    // Both b and c are returned, but only c and the root get appearance calls; b is never told
    // anything.
    EXPECT_EQ(popped.size(), 2u);
    EXPECT_EQ(log, (Log{"c.willDisappear", "a.willAppear", "c.didDisappear", "a.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(UIKitTest, ContentStartsBelowAnOpaqueBarOrWhenNotExtendedAndFillsWhenTheBarHides) {
    auto root = std::make_shared<Screen>("root", nullptr);
    auto nav = UINavigationController::initWithRootViewController(root);
    window->setRootViewController(nav);
    auto bar = nav->navigationBar();
    // The bar sits below a 20-point strip, so content that does not extend under it starts at 20 +
    // 44 = 64.
    EXPECT_EQ(bar->frame(), CGRectMake(0, 20, 320, 44));
    // A default bar is translucent: a screen that extends its edges starts under it.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 568));
    root->setEdgesForExtendedLayout(UIRectEdgeNone);
    // Frames are checked only after an explicit layoutContent call following the edge change.
    nav->layoutContent();
    // Not extended, the view gets origin 64 and height 568 - 64 = 504.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 64, 320, 504));
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    // A hidden bar gives the whole window back, even with edges not extended.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 320, 568));
    nav->setNavigationBarHidden(false);
    // An opaque background picture makes the bar opaque.
    root->setEdgesForExtendedLayout(UIRectEdgeAll);
    bar->setBackgroundImage(UIImage::imageWithColor(UIColor::colorWithHexString("#e9395b"), {320, 64}), UIBarMetricsDefault);
    EXPECT_FALSE(bar->isTranslucent());
    nav->layoutContent();
    // The opaque bar keeps content at 64 although the screen asks for all edges.
    EXPECT_EQ(root->view()->frame().origin.y, 64);
}

TEST_F(UIKitTest, BarShowsTheTopItemAndABackButtonThatPops) {
    auto root = std::make_shared<Screen>("root", nullptr), second = std::make_shared<Screen>("second", nullptr);
    root->setTitle("首页");
    second->setTitle("详情");
    auto nav = UINavigationController::initWithRootViewController(root);
    window->setRootViewController(nav);
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), "首页");
    // The root has nothing to go back to, so there is no back button.
    EXPECT_EQ(bar->backButton(), nullptr);
    nav->pushViewController(second, true);
    EXPECT_EQ(bar->titleLabel()->text(), "详情");
    ASSERT_TRUE(bar->backButton());
    // Converting to a nullptr view gives window coordinates, so the tap lands at the button's
    // centre.
    CGRect back = bar->backButton()->convertRect(bar->backButton()->bounds(), nullptr);
    window->tapAt(CGPointMake(CGRectGetMidX(back), CGRectGetMidY(back)));
    EXPECT_EQ(nav->topViewController(), root);
    // A custom left item replaces the back button; a title view replaces the title.
    nav->pushViewController(second, false);
    auto custom = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
    second->navigationItem()->setLeftBarButtonItem(std::make_shared<UIBarButtonItem>(custom));
    EXPECT_EQ(bar->backButton(), nullptr);
    EXPECT_EQ(custom->superview(), bar);
    // 7 centres the 30-point button in the 44-point bar: (44 - 30) / 2 = 7.
    EXPECT_EQ(custom->frame(), CGRectMake(16, 7, 30, 30));
}

TEST_F(UIKitTest, HidesBottomBarWhenPushedHidesTheTabBarForThatScreen) {
    auto home = std::make_shared<Screen>("home", nullptr);
    auto detail = std::make_shared<Screen>("detail", nullptr);
    detail->setHidesBottomBarWhenPushed(true);
    home->setEdgesForExtendedLayout(UIRectEdgeNone);
    detail->setEdgesForExtendedLayout(UIRectEdgeNone);
    auto nav = UINavigationController::initWithRootViewController(home);
    auto other = UINavigationController::initWithRootViewController(std::make_shared<Screen>("other", nullptr));
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({nav, other});
    window->setRootViewController(tabs);
    auto tabBar = tabs->tabBar();
    // The tab bar takes the bottom 49 points (568 - 49 = 519). Home runs from 64 down to it, 568 -
    // 64 - 49 = 455 tall.
    EXPECT_EQ(tabBar->frame(), CGRectMake(0, 519, 320, 49));
    EXPECT_EQ(home->view()->frame(), CGRectMake(0, 64, 320, 568 - 64 - 49));
    nav->pushViewController(detail, true);
    EXPECT_FALSE(tabs->isTabBarShownFor(detail));
    EXPECT_GE(tabBar->frame().origin.y, 568);
    EXPECT_EQ(detail->view()->frame(), CGRectMake(0, 64, 320, 568 - 64));
    // y 540 lies in the old tab-bar strip, but it now hits the detail's view, so the moved bar
    // takes no touches there.
    EXPECT_EQ(window->hitTest(CGPointMake(160, 540), nullptr), detail->view());
    nav->popViewControllerAnimated(true);
    EXPECT_EQ(tabBar->frame(), CGRectMake(0, 519, 320, 49));
    EXPECT_TRUE(tabs->isTabBarShownFor(home));
}

// Records each index after the base class has applied it, to show which selections go through the
// virtual setter.
class RecordingTabs : public UITabBarController {
public:
    std::vector<size_t> selections;
    void setSelectedIndex(size_t i) override {
        UITabBarController::setSelectedIndex(i);
        selections.push_back(i);
    }
};

TEST_F(UIKitTest, TabBarSelectsByTapAndRoutesTheFirstSelectionThroughSetSelectedIndex) {
    Log log;
    auto a = std::make_shared<Screen>("a", &log), b = std::make_shared<Screen>("b", &log);
    a->setTitle("商品推荐");
    b->setTitle("我");
    auto tabs = std::make_shared<RecordingTabs>();
    tabs->setViewControllers({a, b});
    // setViewControllers already selects index 0 through the overridable setSelectedIndex, before
    // any window is involved.
    EXPECT_EQ(tabs->selections, (std::vector<size_t>{0}));
    window->setRootViewController(tabs);
    EXPECT_EQ(tabs->tabBar()->items()[0]->title(), "商品推荐");
    log.clear();
    // x 240 is in the right half of the 320-wide bar, which with two items is the second tab.
    window->tapAt(CGPointMake(240, 540));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(tabs->selectedViewController(), b);
    // b loads only on its first selection, before the handover calls.
    EXPECT_EQ(log, (Log{"b.load", "a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear"}));
    EXPECT_EQ(b->tabBarController(), tabs);
}

TEST_F(UIKitTest, ReplacingTheRootSetsUpTheNewViewUnderViewsAlreadyOverTheWindow) {
    Log log;
    auto first = std::make_shared<Screen>("first", &log), second = std::make_shared<Screen>("second", &log);
    window->setRootViewController(first);
    auto overlay = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    window->addSubview(overlay);
    log.clear();
    window->setRootViewController(second);
    // Replacing the root runs the same handover order as a push: the new screen loads, then both
    // wills, then both dids.
    EXPECT_EQ(log, (Log{"second.load", "first.willDisappear", "second.willAppear", "first.didDisappear", "second.didAppear"}));
    EXPECT_EQ(second->view()->frame(), window->bounds());
    // The new root view goes to the bottom of the window's subviews, so the overlay added earlier
    // stays on top.
    EXPECT_EQ(window->subviews().front(), second->view());
    EXPECT_EQ(window->subviews().back(), overlay);
    EXPECT_EQ(first->view()->superview(), nullptr);
}

TEST_F(UIKitTest, PresentAndDismissAModalScreen) {
    Log log;
    auto base = std::make_shared<Screen>("base", &log);
    auto nav = UINavigationController::initWithRootViewController(base);
    window->setRootViewController(nav);
    auto modal = std::make_shared<Screen>("modal", &log);
    auto modalNav = UINavigationController::initWithRootViewController(modal);
    int completions = 0;
    log.clear();
    base->presentViewController(modalNav, true, [&] { ++completions; });
    // Unlike a push, base is told willDisappear before the modal screen loads.
    EXPECT_EQ(log, (Log{"base.willDisappear", "modal.load", "modal.willAppear", "base.didDisappear", "modal.didAppear"}));
    EXPECT_EQ(base->presentedViewController(), modalNav);
    // The presenting controller is the navigation controller holding base, not base itself.
    EXPECT_EQ(modal->presentingViewController(), nav);
    EXPECT_EQ(modalNav->view()->superview(), window);
    // The completion does not run inside presentViewController; advance(0) lets it fire.
    EXPECT_EQ(completions, 0);
    advance(0);
    EXPECT_EQ(completions, 1);
    log.clear();
    modal->dismissViewControllerAnimated(true, [&] { ++completions; });
    EXPECT_EQ(log, (Log{"modal.willDisappear", "base.willAppear", "modal.didDisappear", "base.didAppear"}));
    EXPECT_EQ(modalNav->view()->superview(), nullptr);
    // Dismissal is asked of the modal screen, yet it clears the presentation recorded on nav.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    advance(0);
    EXPECT_EQ(completions, 2);
}

}  // namespace

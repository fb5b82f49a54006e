/*
 * Keeps a stack of view controllers and shows the top one's view in a container beneath a shared
 * navigation bar. Pushes, pops and replacements all go through one transition routine. A root
 * given to the constructor joins the stack only once a shared_ptr owns the controller, so the
 * public entry points call adoptPending first. Each transition loads the incoming view, wraps the
 * view swap in appearance calls, rebuilds the bar's items, clears leaving controllers' parents,
 * and tells the delegate before and after. The container calls layoutContent whenever it lays out,
 * keeping the bar and the top view's frame in step.
 */
#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"

// The root view lays out by asking its owner, which it holds weakly so the view does not keep the
// controller alive.
class UINavigationController::ContainerView : public UIView {
public:
    explicit ContainerView(CGRect frame) : UIView(frame) {}
    std::weak_ptr<UINavigationController> owner;
    void layoutSubviews() override {
        if (auto nav = owner.lock()) nav->layoutContent();
    }
};

UINavigationController::UINavigationController() = default;

// shared_from_this cannot be used inside a constructor, so the root waits in pendingRoot_.
UINavigationController::UINavigationController(const std::shared_ptr<UIViewController>& root) : pendingRoot_(root) {}

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root) {
    auto nav = std::make_shared<UINavigationController>(root);
    nav->adoptPending();
    return nav;
}

void UINavigationController::adoptPending() {
    // Does nothing until a shared_ptr owns this object. The pending root is then used up once, and
    // dropped without being added if the stack already has entries.
    if (!pendingRoot_ || weak_from_this().expired()) return;
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    if (stack_.empty()) {
        auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
        root->setParent(self);
        stack_.push_back(root);
    }
}

const std::vector<std::shared_ptr<UIViewController>>& UINavigationController::viewControllers() {
    adoptPending();
    return stack_;
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() {
    adoptPending();
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() {
    auto top = topViewController();
    // A controller presented by the top screen counts as visible in its place; only one level is
    // checked.
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

// Created on first use at screen width, below the status bar; its back action pops with animation
// and holds this controller weakly.
std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
    if (!bar_) {
        CGFloat w = UIScreen::mainScreen().bounds().size.width;
        bar_ = std::make_shared<UINavigationBar>(
            CGRectMake(0, UINavigationBar::kStatusBarHeight, w, UINavigationBar::kHeight));
        std::weak_ptr<UINavigationController> weak =
            std::dynamic_pointer_cast<UINavigationController>(weak_from_this().lock());
        bar_->setBackAction([weak] { if (auto nav = weak.lock()) nav->popViewControllerAnimated(true); });
        bar_->setHidden(navigationBarHidden_);
    }
    return bar_;
}

void UINavigationController::loadView() {
    adoptPending();
    // The container fills the main screen and resizes with its superview.
    auto v = std::make_shared<ContainerView>(UIScreen::mainScreen().bounds());
    v->owner = std::static_pointer_cast<UINavigationController>(shared_from_this());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
    auto bar = navigationBar();
    bar->setFrame(CGRectMake(0, UINavigationBar::kStatusBarHeight, v->bounds().size.width, UINavigationBar::kHeight));
    v->addSubview(bar);
    if (auto top = topViewController()) {
        auto tv = top->view();
        tv->setFrame(contentFrameFor(top));
        // Content goes in at index 0, beneath the bar.
        v->insertSubview(tv, 0);
    }
    updateBar();
}

// Content starts below the status bar and the bar, unless the controller extends under the top
// edge and the bar is translucent or the controller opts in for opaque bars. It loses the tab
// bar's height only when the tab bar shows for it and it does not extend under the bottom. The
// height never goes below 0.
CGRect UINavigationController::contentFrameFor(const std::shared_ptr<UIViewController>& c) {
    CGRect b = view()->bounds();
    CGFloat top = 0, bottom = b.size.height;
    bool barShows = !navigationBarHidden_;
    if (barShows && c) {
        bool underBar = (c->edgesForExtendedLayout() & UIRectEdgeTop) &&
                        (navigationBar()->isTranslucent() || c->extendedLayoutIncludesOpaqueBars());
        if (!underBar) top = UINavigationBar::kStatusBarHeight + UINavigationBar::kHeight;
    }
    if (auto tab = tabBarController(); tab && c) {
        if (tab->isTabBarShownFor(c) && !(c->edgesForExtendedLayout() & UIRectEdgeBottom))
            bottom -= tab->tabBar()->frame().size.height;
    }
    return CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, bottom - top));
}

void UINavigationController::layoutContent() {
    // Before the view loads there is nothing to lay out; a bar never created is skipped too.
    if (!isViewLoaded()) return;
    auto v = view();
    if (bar_) {
        bar_->setFrame(CGRectMake(0, UINavigationBar::kStatusBarHeight, v->bounds().size.width, UINavigationBar::kHeight));
        bar_->setHidden(navigationBarHidden_);
        // The bar is raised on every pass, so content stays underneath it.
        v->bringSubviewToFront(bar_);
    }
    // Only a top view that is actually in the container is resized.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superviewRaw() == v.get())
        top->view()->setFrame(contentFrameFor(top));
}

// The animated flag is ignored; the change takes effect at once.
void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
    navigationBarHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    layoutContent();
}

void UINavigationController::updateBar() {
    std::vector<std::shared_ptr<UINavigationItem>> items;
    // The bar's items mirror the whole stack in order, so the back button's title comes from the
    // controller below the top.
    for (auto& c : stack_) items.push_back(c->navigationItem());
    navigationBar()->setItems(items);
}

void UINavigationController::tellTabBar() {
    if (auto tab = tabBarController()) tab->updateTabBarVisibility();
}

void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool animated,
                                        const std::vector<std::shared_ptr<UIViewController>>& leaving) {
    auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
    // Appearance calls go out only when the container is loaded and visible; otherwise the views
    // are still swapped silently.
    bool onScreen = isViewLoaded() && isVisible();
    if (to) {
        if (auto d = delegate_.lock()) d->willShowViewController(self, to, animated);
    }
    // The tab bar is updated before the incoming frame is computed below, and that computation
    // asks it whether it shows.
    tellTabBar();
    if (isViewLoaded()) {
        // The incoming screen loads its view before anyone is told of the change.
        if (to) to->view();
        // The old screen begins disappearing before the new view is inserted; when from and to are
        // the same controller, both sides are skipped.
        if (onScreen && from && from != to) from->beginAppearanceTransition(false, animated);
        if (to) {
            auto tv = to->view();
            tv->setFrame(contentFrameFor(to));
            tv->setHidden(false);
            view()->insertSubview(tv, 0);
            // Keeps the bar above the newly inserted content.
            if (bar_) view()->bringSubviewToFront(bar_);
            if (onScreen && from != to) to->beginAppearanceTransition(true, animated);
        }
        // The old view is removed only if it is still in this container.
        if (from && from != to && from->isViewLoaded() && from->view()->superviewRaw() == view().get())
            from->view()->removeFromSuperview();
        // Removes the other leaving views too, such as the middle screens of a pop to root.
        for (auto& c : leaving)
            if (c != from && c->isViewLoaded() && c->view()->superviewRaw() == view().get()) c->view()->removeFromSuperview();
        updateBar();
        // End calls come after the bar update, old screen first.
        if (onScreen && from && from != to) from->endAppearanceTransition();
        if (onScreen && to && from != to) to->endAppearanceTransition();
    }
    // Parents are cleared even for controllers whose views never loaded.
    for (auto& c : leaving) c->setParent(nullptr);
    if (to) {
        if (auto d = delegate_.lock()) d->didShowViewController(self, to, animated);
    }
}

void UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated) {
    adoptPending();
    // A null controller, or one already in the stack, is ignored.
    if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
    auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
    auto from = stack_.empty() ? nullptr : stack_.back();
    controller->setParent(self);
    stack_.push_back(controller);
    transition(from, controller, animated, {});
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
    adoptPending();
    // The root is never popped: with fewer than two entries nothing happens and null is returned.
    if (stack_.size() < 2) return nullptr;
    auto from = stack_.back();
    stack_.pop_back();
    transition(from, stack_.back(), animated, {from});
    return from;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& target, bool animated) {
    adoptPending();
    auto it = std::find(stack_.begin(), stack_.end(), target);
    // An unknown target, or one already on top, pops nothing.
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    // Returned bottom to top: popping A B C D to B returns C, D.
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
    auto from = stack_.back();
    stack_.erase(it + 1, stack_.end());
    transition(from, target, animated, popped);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
    adoptPending();
    if (stack_.empty()) return {};
    // A one-entry stack returns empty through the top-target check in popToViewController.
    return popToViewController(stack_.front(), animated);
}

void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated) {
    adoptPending();
    auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
    auto from = stack_.empty() ? nullptr : stack_.back();
    std::vector<std::shared_ptr<UIViewController>> leaving;
    // Only controllers missing from the new list are treated as leaving; every controller in the
    // new list is parented to this one.
    for (auto& c : stack_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
    stack_ = controllers;
    for (auto& c : stack_) c->setParent(self);
    // An empty list transitions to nothing: the old top's view is removed and the delegate is not
    // told.
    transition(from, stack_.empty() ? nullptr : stack_.back(), animated, leaving);
}

void UINavigationController::viewWillAppear(bool animated) {
    auto top = topViewController();
    if (!top) return;
    // The first showing of the stack is a transition to its top screen too.
    if (!shownOnce_)
        if (auto d = delegate_.lock())
            d->willShowViewController(std::static_pointer_cast<UINavigationController>(shared_from_this()), top, animated);
    // The container's appearance is passed on to the top screen only; lower screens get no calls.
    top->beginAppearanceTransition(true, animated);
}
void UINavigationController::viewDidAppear(bool animated) {
    auto top = topViewController();
    if (!top) return;
    top->endAppearanceTransition();
    // shownOnce_ is set here rather than in viewWillAppear, so a will-appear without a following
    // did-appear sends will-show again next time.
    if (!shownOnce_) {
        shownOnce_ = true;
        if (auto d = delegate_.lock())
            d->didShowViewController(std::static_pointer_cast<UINavigationController>(shared_from_this()), top, animated);
    }
}
void UINavigationController::viewWillDisappear(bool animated) {
    if (auto top = topViewController()) top->beginAppearanceTransition(false, animated);
}
void UINavigationController::viewDidDisappear(bool animated) {
    if (auto top = topViewController()) top->endAppearanceTransition();
}

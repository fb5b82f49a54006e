/*
 * Manages a screen's view lifecycle. The view is loaded lazily on first access, and appearance
 * callbacks are driven by a four-state machine. Controllers form parent/child chains that
 * navigation and tab lookups walk upward. Modal presentation links presenter and presented
 * controllers both ways, adds the presented view full-size to the window, and hides the
 * presenter's view; dismissal undoes this. The present and dismiss completions are dispatched to
 * the main queue rather than run inline.
 */
#include "UIKit/UIViewController.h"

#include "Foundation/Dispatch.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"

UIViewController::UIViewController() : navigationItem_(std::make_shared<UINavigationItem>()) {}

UIViewController::~UIViewController() = default;

std::shared_ptr<UIView> UIViewController::view() {
    // loadingView_ stops view() from recursing when loadView itself asks for the view; that inner
    // call returns null. If an override sets no view, the base loadView makes a screen-sized one.
    // viewDidLoad runs after the flag is cleared.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) UIViewController::loadView();
        loadingView_ = false;
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(const std::shared_ptr<UIView>& view) {
    if (view_ == view) return;
    if (view_) view_->setViewController(nullptr);
    view_ = view;
    // weak_from_this gives null when this controller is not shared-owned, in which case the view
    // is linked to no controller.
    if (view_) view_->setViewController(std::dynamic_pointer_cast<UIViewController>(weak_from_this().lock()));
}

void UIViewController::loadView() {
    auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    // Flexible width and height let the view follow its superview's size through autoresizing.
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    if (isAppearing) {
        // Repeated calls in the same direction are ignored, so the will callbacks fire once per
        // transition. Appearing loads the view before viewWillAppear.
        if (appearState_ == Appearing || appearState_ == Appeared) return;
        appearState_ = Appearing;
        view();
        viewWillAppear(animated);
    } else {
        if (appearState_ == Disappearing || appearState_ == Disappeared) return;
        appearState_ = Disappearing;
        viewWillDisappear(animated);
    }
}

void UIViewController::endAppearanceTransition() {
    // Without a pending transition this does nothing. The did callbacks are passed false whatever
    // animated flag the begin call got.
    if (appearState_ == Appearing) {
        appearState_ = Appeared;
        viewDidAppear(false);
    } else if (appearState_ == Disappearing) {
        appearState_ = Disappeared;
        viewDidDisappear(false);
    }
}

void UIViewController::setTitle(const std::string& title) {
    title_ = title;
    // The title is copied to the navigation item and, if it has been created, the tab bar item.
    navigationItem_->setTitle(title);
    if (tabBarItem_) tabBarItem_->setTitle(title);
}

std::shared_ptr<UITabBarItem> UIViewController::tabBarItem() {
    // Created on first request with the current title.
    if (!tabBarItem_) tabBarItem_ = std::make_shared<UITabBarItem>(title_, nullptr, 0);
    return tabBarItem_;
}

void UIViewController::setTabBarItem(const std::shared_ptr<UITabBarItem>& item) { tabBarItem_ = item; }

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    // Finds the nearest ancestor that is a navigation controller; the receiver itself is not
    // checked.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<UITabBarController>(p)) return tab;
    return nullptr;
}

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
    if (!child || child.get() == this) return;
    auto self = std::dynamic_pointer_cast<UIViewController>(shared_from_this());
    // A child of another parent is removed from that parent first. Re-adding a child to the same
    // parent changes nothing, and no didMoveToParentViewController call is sent here.
    if (auto old = child->parent_.lock(); old && old != self) child->removeFromParentViewController();
    if (std::find(children_.begin(), children_.end(), child) == children_.end()) {
        child->willMoveToParentViewController(self);
        children_.push_back(child);
        child->parent_ = self;
    }
}

void UIViewController::removeFromParentViewController() {
    auto parent = parent_.lock();
    if (!parent) return;
    auto self = std::dynamic_pointer_cast<UIViewController>(shared_from_this());
    auto& list = parent->children_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    parent_.reset();
    // Sends didMoveToParentViewController(nullptr) without a matching will call.
    didMoveToParentViewController(nullptr);
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
    // A child reports what its nearest presenting ancestor presents, so any controller inside a
    // presenting container finds the modal.
    for (const UIViewController* c = this; c; c = c->parent_.lock().get())
        if (c->presented_) return c->presented_;
    return nullptr;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
    for (const UIViewController* c = this; c; c = c->parent_.lock().get())
        if (auto p = c->presenting_.lock()) return p;
    return nullptr;
}

namespace {

std::shared_ptr<UIViewController> rootOf(std::shared_ptr<UIViewController> c) {
    while (auto p = c->parentViewController()) c = p;
    return c;
}

UIWindow* windowFor(const std::shared_ptr<UIViewController>& c) {
    // Uses the window holding the loaded view, else the key window; an unloaded view is not forced
    // to load here.
    if (c->isViewLoaded() && c->view()->windowRaw()) return c->view()->windowRaw();
    auto key = UIWindow::keyWindow();
    return key.get();
}

}  // namespace

void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                                             std::function<void()> completion) {
    if (!controller) return;
    auto self = std::dynamic_pointer_cast<UIViewController>(shared_from_this());
    // The presentation context is the outermost container; a context that already presents
    // something hands the new screen on to what it presents.
    auto presenter = rootOf(self);
    while (presenter->presented_) presenter = presenter->presented_;
    // Presenting the current top screen onto itself, or a controller that is already presented, is
    // ignored.
    if (presenter == controller || controller->presenting_.lock()) return;
    UIWindow* window = windowFor(presenter);
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    // The presenter begins disappearing before the new screen begins appearing. Both transitions
    // end after the view is inserted, and the presenter's view is hidden between the two ends.
    presenter->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    // Without a window, the controllers still go through appearance, but the view is placed
    // nowhere.
    if (window) {
        auto v = controller->view();
        v->setFrame(window->bounds());
        window->addSubview(v);
    }
    presenter->endAppearanceTransition();
    if (presenter->isViewLoaded()) presenter->view()->setHidden(true);
    controller->endAppearanceTransition();
    if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    std::shared_ptr<UIViewController> presenter, presented;
    // Searches the receiver and its parents for the first one that is presenting something.
    for (auto c = std::dynamic_pointer_cast<UIViewController>(shared_from_this()); c; c = c->parent_.lock()) {
        if (c->presented_) { presenter = c; presented = c->presented_; break; }
    }
    if (!presented) {
        // Nothing presented by the receiver: it dismisses itself (its presenter does the work).
        auto p = presentingViewController();
        if (!p) {
            // Even with nothing to dismiss, the completion still runs asynchronously.
            if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
            return;
        }
        return p->dismissViewControllerAnimated(animated, std::move(completion));
    }
    // Anything the presented screen presents goes too.
    if (presented->presented_) presented->dismissViewControllerAnimated(false);
    // Mirrors presenting: the leaving screen begins disappearing, the presenter is unhidden and
    // begins appearing, the links are cleared, then both transitions end.
    presented->beginAppearanceTransition(false, animated);
    if (presenter->isViewLoaded()) presenter->view()->setHidden(false);
    presenter->beginAppearanceTransition(true, animated);
    if (presented->isViewLoaded()) presented->view()->removeFromSuperview();
    presenter->presented_.reset();
    presented->presenting_.reset();
    presented->endAppearanceTransition();
    presenter->endAppearanceTransition();
    if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

UIResponder* UIViewController::nextResponder() const {
    // A controller passes events to its view's superview, not to a parent controller; without a
    // view in a superview, the chain ends here.
    if (view_ && view_->superviewRaw()) return view_->superviewRaw();
    return nullptr;
}

/*
 * Lays out a bottom tab bar and switches between child view controllers. UITabBar splits its width
 * into equal slots, draws each item's image, title and badge, and reports a tapped slot through
 * its onSelect_ callback without selecting anything itself. UITabBarController builds the bar's
 * items from its children's tabBarItem in list order, so bar index and controller index always
 * match. A tap runs userSelected, which asks the delegate and then calls setSelectedIndex; that
 * calls show, which swaps the child view and forwards the appearance calls. show then calls
 * updateTabBarVisibility, which ends in layoutContent. ContainerView calls back into layoutContent
 * on every layout through a weak owner pointer.
 */
#include "UIKit/UITabBarController.h"

#include <algorithm>
#include <cmath>

#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIScreen.h"

// ---- UITabBar ----

UITabBar::UITabBar(CGRect frame) : UIView(frame) {
    // The bar keeps to the bottom edge and stretches with the superview's width. It is non-opaque
    // because the fill in drawRect can be translucent.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    setOpaque(false);
}

void UITabBar::setItems(const std::vector<std::shared_ptr<UITabBarItem>>& items) {
    items_ = items;
    // Items are compared by pointer. If the selected item is not in the new list, the selection is
    // dropped so drawRect will not highlight an item that is gone.
    if (selected_ && std::find(items_.begin(), items_.end(), selected_) == items_.end()) selected_.reset();
    setNeedsDisplay();
}

CGRect UITabBar::itemRect(size_t index) const {
    if (items_.empty()) return CGRectZero;
    // All slots have equal width. For example, a width of 320 with 4 items gives slots 80 wide,
    // and index 2 starts at x = 160.
    CGFloat w = bounds().size.width / static_cast<CGFloat>(items_.size());
    return CGRectMake(w * static_cast<CGFloat>(index), 0, w, bounds().size.height);
}

void UITabBar::touchesEnded(const UITouchSet& touches, UIEvent*) {
    auto touch = anyObject(touches);
    if (!touch || items_.empty()) return;
    CGPoint p = touch->locationInView(this);
    if (!pointInside(p, nullptr)) return;
    // The slot index is x divided by the slot width, so x = 250 with 80-wide slots gives 3. The
    // min on the next line keeps a point on the right edge inside the last slot.
    size_t index = static_cast<size_t>(p.x / (bounds().size.width / static_cast<CGFloat>(items_.size())));
    index = std::min(index, items_.size() - 1);
    // The bar only reports the index. The controller decides, and it marks the item through
    // setSelectedItem, so a delegate veto leaves the highlight unchanged.
    if (onSelect_) onSelect_(index);
}

std::string UITabBar::visibleText() const {
    std::string out;
    for (auto& i : items_) out += (out.empty() ? "" : " ") + i->title();
    return out;
}

void UITabBar::drawRect(CGContext& context, CGRect) {
    CGRect b = bounds();
    if (background_ && background_->CGImage()) {
        background_->drawInContext(context, b);
    } else {
        // Without a background image, the bar gets a near-white, slightly translucent fill and a
        // 0.5-point dark hairline along its top edge.
        context.setFillColor(barTint_ ? barTint_->CGColor() : ::CGColor{0.97, 0.97, 0.97, 0.98});
        context.fillRect(b);
        context.setFillColor({0, 0, 0, 0.3});
        context.fillRect(CGRectMake(0, 0, b.size.width, 0.5));
    }
    // selectedTint_ wins; when it is not set, the view's inherited tintColor colours the selected
    // title.
    auto tint = selectedTint_ ? selectedTint_ : tintColor();
    auto font = UIFont::systemFontOfSize(10);
    for (size_t i = 0; i < items_.size(); ++i) {
        const auto& item = items_[i];
        bool selected = item == selected_;
        CGRect r = itemRect(i);
        // selectedImage is used only when the item is selected and has one; otherwise the normal
        // image is drawn.
        auto image = selected && item->selectedImage() ? item->selectedImage() : item->image();
        if (image && image->CGImage()) {
            CGSize s = image->size();
            // The image is centred in its slot 4 points below the top, with x rounded to whole
            // points.
            image->drawInContext(context, CGRectMake(std::round(r.origin.x + (r.size.width - s.width) / 2), 4, s.width, s.height));
        }
        if (!item->title().empty()) {
            ::CGColor c = selected ? tint->CGColor() : ::CGColor{0.57, 0.57, 0.57, 1};
            // The title sits in a 13-point strip 15 points above the bottom, on one line,
            // truncated at the tail.
            drawTextInContext(context, item->title(), CGRectMake(r.origin.x, r.size.height - 15, r.size.width, 13), font, c,
                              NSTextAlignmentCenter, NSLineBreakByTruncatingTail, 1, false);
        }
        if (!item->badgeValue().empty()) {
            CGSize ts = sizeWithFont(item->badgeValue(), font);
            // The badge starts 6 points right of the slot centre and is the text width plus 10,
            // but at least 18. A 20-point text gives 30. A radius of 9, half of the 18 height,
            // makes a pill shape.
            CGRect badge = CGRectMake(r.origin.x + r.size.width / 2 + 6, 2, std::max<CGFloat>(18, ts.width + 10), 18);
            context.setFillColor({1, 0.23, 0.19, 1});
            context.beginPath();
            context.addRoundedRect(badge, 9);
            context.fillPath();
            drawTextInContext(context, item->badgeValue(), badge, font, {1, 1, 1, 1}, NSTextAlignmentCenter,
                              NSLineBreakByClipping, 1, true);
        }
    }
}

// ---- UITabBarController ----

class UITabBarController::ContainerView : public UIView {
public:
    explicit ContainerView(CGRect frame) : UIView(frame) {}
    // The pointer is weak so the view does not keep its controller alive; layoutSubviews does
    // nothing once the controller is gone.
    std::weak_ptr<UITabBarController> owner;
    void layoutSubviews() override {
        if (auto tab = owner.lock()) tab->layoutContent();
    }
};

UITabBarController::UITabBarController() = default;

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
    // The bar is created lazily with a frame based on the screen. loadView sets its frame again
    // from the container's bounds.
    if (!tabBar_) {
        CGRect s = UIScreen::mainScreen().bounds();
        tabBar_ = std::make_shared<UITabBar>(CGRectMake(0, s.size.height - UITabBar::kHeight, s.size.width, UITabBar::kHeight));
        // If the controller is not owned by a shared_ptr, weak_from_this is empty. Taps then find
        // no controller and are ignored.
        std::weak_ptr<UITabBarController> weak = std::dynamic_pointer_cast<UITabBarController>(weak_from_this().lock());
        tabBar_->setOnSelect([weak](size_t i) { if (auto tab = weak.lock()) tab->userSelected(i); });
    }
    return tabBar_;
}

void UITabBarController::loadView() {
    auto v = std::make_shared<ContainerView>(UIScreen::mainScreen().bounds());
    // shared_from_this requires the controller to be held by a shared_ptr before its view is
    // loaded.
    v->owner = std::static_pointer_cast<UITabBarController>(shared_from_this());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(v);
    auto bar = tabBar();
    CGRect b = v->bounds();
    bar->setFrame(CGRectMake(0, b.size.height - UITabBar::kHeight, b.size.width, UITabBar::kHeight));
    v->addSubview(bar);
    // A selection set before the view existed only stored its index; the child view is attached
    // here.
    if (!controllers_.empty()) show(selectedIndex_);
}

void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool) {
    auto self = std::static_pointer_cast<UITabBarController>(shared_from_this());
    // Only controllers dropped from the new list are detached. If one of them is shown, its view
    // is removed, and disappearance calls wrap the removal only while this controller is visible.
    for (auto& c : controllers_)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) {
            if (c == shown_ && c->isViewLoaded()) {
                if (isVisible()) c->beginAppearanceTransition(false, false);
                c->view()->removeFromSuperview();
                if (isVisible()) c->endAppearanceTransition();
                shown_.reset();
            }
            c->setParent(nullptr);
        }
    controllers_ = controllers;
    std::vector<std::shared_ptr<UITabBarItem>> items;
    for (auto& c : controllers_) {
        c->setParent(self);
        items.push_back(c->tabBarItem());
    }
    tabBar()->setItems(items);
    if (controllers_.empty()) return;
    // An index that no longer fits the new list goes back to 0. For example, index 5 with 3
    // controllers becomes 0.
    if (selectedIndex_ >= controllers_.size()) selectedIndex_ = 0;
    setSelectedIndex(selectedIndex_);
}

void UITabBarController::setSelectedIndex(size_t index) {
    // Out-of-range indices are ignored. The bar's item at the same index is used because
    // setViewControllers built the items in controller order.
    if (index >= controllers_.size()) return;
    selectedIndex_ = index;
    tabBar()->setSelectedItem(tabBar()->items()[index]);
    // Before the view loads, only the index and the bar highlight change; loadView shows the child
    // later.
    if (isViewLoaded()) show(index);
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
    return selectedIndex_ < controllers_.size() ? controllers_[selectedIndex_] : nullptr;
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& c) {
    auto it = std::find(controllers_.begin(), controllers_.end(), c);
    if (it != controllers_.end()) setSelectedIndex(static_cast<size_t>(it - controllers_.begin()));
}

void UITabBarController::userSelected(size_t index) {
    if (index >= controllers_.size()) return;
    auto self = std::static_pointer_cast<UITabBarController>(shared_from_this());
    auto c = controllers_[index];
    // The delegate can veto the tap. didSelectViewController is sent even when the tapped tab was
    // already selected.
    if (auto d = delegate_.lock(); d && !d->shouldSelectViewController(self, c)) return;
    setSelectedIndex(index);
    if (auto d = delegate_.lock()) d->didSelectViewController(self, c);
}

void UITabBarController::show(size_t index) {
    auto c = controllers_[index];
    auto v = view();
    // If this child is already shown and its view is still attached to the container, nothing
    // needs to change.
    if (c == shown_ && c->isViewLoaded() && c->view()->superviewRaw() == v.get()) return;
    auto old = shown_;
    bool onScreen = isVisible();
    auto cv = c->view();
    // Appearance calls are only sent while on screen. The order is: old begins disappearing, new
    // view is inserted, new begins appearing, old view is removed, then both end.
    if (onScreen && old && old != c) old->beginAppearanceTransition(false, false);
    shown_ = c;
    cv->setFrame(v->bounds());
    cv->setHidden(false);
    // Inserting at index 0 puts the child view under the tab bar and any other container subviews.
    v->insertSubview(cv, 0);
    if (onScreen) c->beginAppearanceTransition(true, false);
    if (old && old != c && old->isViewLoaded() && old->view()->superviewRaw() == v.get()) old->view()->removeFromSuperview();
    if (onScreen && old && old != c) old->endAppearanceTransition();
    if (onScreen) c->endAppearanceTransition();
    updateTabBarVisibility();
}

// The answer depends only on the bar's hidden flag and the selected navigation stack. Any
// controller above the root with hidesBottomBarWhenPushed set hides the bar; the root at index 0
// is never checked.
bool UITabBarController::isTabBarShownFor(const std::shared_ptr<UIViewController>&) {
    auto bar = tabBar();
    if (bar->isHidden()) return false;
    auto selected = selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(selected)) {
        const auto& stack = nav->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed()) return false;
    }
    return true;
}

void UITabBarController::updateTabBarVisibility() {
    auto selected = selectedViewController();
    auto nav = std::dynamic_pointer_cast<UINavigationController>(selected);
    // The flag is recomputed from the current stack each time, so popping back to the root clears
    // it.
    barHiddenByPush_ = false;
    if (nav) {
        const auto& stack = nav->viewControllers();
        for (size_t i = 1; i < stack.size(); ++i)
            if (stack[i]->hidesBottomBarWhenPushed()) barHiddenByPush_ = true;
    }
    layoutContent();
    // After the bar moves, the selected child lays out its own content again.
    if (selected) selected->layoutContent();
}

void UITabBarController::layoutContent() {
    if (!isViewLoaded() || !tabBar_) return;
    CGRect b = view()->bounds();
    // A bar hidden for a pushed screen moves below the bottom edge.
    CGFloat y = barHiddenByPush_ ? b.size.height : b.size.height - UITabBar::kHeight;
    tabBar_->setFrame(CGRectMake(0, y, b.size.width, UITabBar::kHeight));
    // The bar is raised above the child view, which fills the whole bounds behind it.
    view()->bringSubviewToFront(tabBar_);
    // The child is resized only if its view is actually inside the container.
    if (shown_ && shown_->isViewLoaded() && shown_->view()->superviewRaw() == view().get()) shown_->view()->setFrame(b);
}

void UITabBarController::viewWillAppear(bool animated) {
    // Appearance is forwarded only when the selected child is the one actually shown; a selection
    // not yet shown gets it from show instead.
    if (auto c = selectedViewController(); c && c == shown_) c->beginAppearanceTransition(true, animated);
}
void UITabBarController::viewDidAppear(bool) {
    if (auto c = selectedViewController(); c && c == shown_) c->endAppearanceTransition();
}
void UITabBarController::viewWillDisappear(bool animated) {
    if (shown_) shown_->beginAppearanceTransition(false, animated);
}
void UITabBarController::viewDidDisappear(bool) {
    if (shown_) shown_->endAppearanceTransition();
}

/*
 * Replaces the platform tab bar with a row of custom buttons built from three parallel lists:
 * normal icon, selected icon and title per tab. Each setter stores a changed list and asks for a
 * rebuild. The rebuild happens only while all three lists have the same length. Each button's tag
 * is its tab index, so a tap runs tabBarItemAction, then setSelectedIndex, which moves the
 * platform selection and marks the matching button.
 */
#include "AppShell/UITabbarController_iPhone.h"
#include <cmath>
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void UITabbarController_iPhone::setIconNameList(const std::vector<std::string>& list) {
    // An equal list returns early, so setting the same list twice causes no rebuild.
    if (list == iconNameList_) return;
    iconNameList_ = list;
    listsChanged();
}

void UITabbarController_iPhone::setSelectedIconNameList(const std::vector<std::string>& list) {
    if (list == selectedIconNameList_) return;
    selectedIconNameList_ = list;
    listsChanged();
}

void UITabbarController_iPhone::setTitleList(const std::vector<std::string>& list) {
    if (list == titleList_) return;
    titleList_ = list;
    listsChanged();
}

void UITabbarController_iPhone::listsChanged() {
    // Each list must hold one entry per tab. With 4 icons set and the titles still empty, nothing
    // is built, because the loop indexes all three lists by the same i.
    if (iconNameList_.size() == selectedIconNameList_.size() && iconNameList_.size() == titleList_.size()) {
        reloadTabbarItems();
    }
}

void UITabbarController_iPhone::reloadTabbarItems() {
    if (iconNameList_.empty()) return;
    auto root = view();
    // The container is made only once, over the platform bar's frame. A flexible top margin and
    // width keep it on the bottom edge as the root view resizes, and a 0.5-point line along its
    // top forms the separator.
    if (!tabbarContainer_) {
        tabbarContainer_ = std::make_shared<UIView>(tabBar()->frame());
        tabbarContainer_->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
        tabbarContainer_->setBackgroundColor(colorFromHexString("#F9F9F9"));
        root->addSubview(tabbarContainer_);
        auto line = std::make_shared<UIView>(CGRectMake(0, 0, tabbarContainer_->frame().size.width, 0.5));
        line->setBackgroundColor(colorFromHexString("#DDDDDD"));
        line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        tabbarContainer_->addSubview(line);
    }
    // The tabs share the root width equally: 320 points over 4 tabs gives 80-point buttons at x =
    // 0, 80, 160 and 240.
    const CGFloat w = root->frame().size.width / static_cast<CGFloat>(iconNameList_.size());
    const CGFloat h = tabbarContainer_->frame().size.height;
    auto titleFont = UIFont::systemFontOfSize(12);
    for (size_t i = 0; i < iconNameList_.size(); ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(w * static_cast<CGFloat>(i), 0, w, h));
        button->setImage(UIImage::imageNamed(iconNameList_[i]), UIControlStateNormal);
        button->setImage(UIImage::imageNamed(selectedIconNameList_[i]), UIControlStateSelected);
        const std::string& title = titleList_[i];
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
        button->setTitleColor(UIColor::lightGrayColor(), UIControlStateHighlighted);
        button->setTitleColor(colorFromHexString("#EA385C"), UIControlStateSelected);
        button->titleLabel()->setFont(titleFont);
        // Content is aligned top-left so the insets below place the image 6 points down and the
        // title 30 points down. With w = 80 the image's left inset is (80 - 20) / 2 = 30, and a
        // 24-point title gets |80 - 24| / 2 - 20 = 8.
        button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        button->setContentVerticalAlignment(UIControlContentVerticalAlignmentTop);
        const CGFloat titleWidth = sizeWithFont(title, titleFont).width;
        button->setTitleEdgeInsets(UIEdgeInsetsMake(30, std::fabs(w - titleWidth) / 2 - 20, 0, 0));
        button->setImageEdgeInsets(UIEdgeInsetsMake(6, (w - 20) / 2, 0, 0));
        button->imageView()->setContentMode(UIViewContentModeCenter);
        button->setAdjustsImageWhenHighlighted(false);
        button->setShowsTouchWhenHighlighted(true);
        button->setExclusiveTouch(true);
        // The tag carries the tab index that tabBarItemAction and setSelectedIndex read back.
        button->setTag(static_cast<long>(i));
        button->addTarget(sharedAs<UITabbarController_iPhone>(), &UITabbarController_iPhone::tabBarItemAction,
                          UIControlEventTouchUpInside);
        tabbarContainer_->addSubview(button);
    }
    tabBar()->setHidden(true);
}

void UITabbarController_iPhone::setSelectedIndex(size_t index) {
    UITabBarController::setSelectedIndex(index);
    if (!tabbarContainer_) return;
    // Only buttons take part, since the separator line fails the cast. An index beyond the tab
    // count leaves every button's selected state as it was.
    for (const auto& subview : tabbarContainer_->subviews()) {
        auto button = std::dynamic_pointer_cast<UIButton>(subview);
        if (!button) continue;
        if (index < iconNameList_.size()) button->setSelected(button->tag() == static_cast<long>(index));
    }
}

void UITabbarController_iPhone::tabBarItemAction(const std::shared_ptr<UIButton>& button) {
    if (button) setSelectedIndex(static_cast<size_t>(button->tag()));
}

void UITabbarController_iPhone::showTabbarAnimated(bool animated) {
    // Both slide calls do nothing unless animated is true and the row exists. The lambda holds its
    // own pointer, which keeps the row alive for the animation.
    if (!animated || !tabbarContainer_) return;
    auto row = tabbarContainer_;
    UIView::animateWithDuration(0.2, [row] { row->setTransform(CGAffineTransformIdentity); });
}

void UITabbarController_iPhone::hideTabbarAnimated(bool animated) {
    if (!animated || !tabbarContainer_) return;
    auto row = tabbarContainer_;
    // Slides the row down by its own height. Beginning from the current state lets it interrupt a
    // running show, and showTabbarAnimated brings the row back by restoring the identity
    // transform.
    UIView::animateWithDuration(0.2, 0, UIViewAnimationOptionBeginFromCurrentState,
                                [row] { row->setTransform(CGAffineTransformMakeTranslation(0, row->bounds().size.height)); },
                                nullptr);
}

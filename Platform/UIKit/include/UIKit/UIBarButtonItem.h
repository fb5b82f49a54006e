/*
 * A bar item holds either a custom view or a title or image with a style, plus at most one action
 * stored as a callback. The templated factories build the item with make_shared and bind a
 * target's member function. setTarget captures the target weakly, so an item never keeps its
 * target alive, and sendAction calls the bound method only while the target still exists.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>
#include "Foundation/NSObject.h"
#include "UIKit/UIImage.h"

class UIView;

enum UIBarButtonItemStyle { UIBarButtonItemStylePlain, UIBarButtonItemStyleBordered, UIBarButtonItemStyleDone };
enum UIBarButtonSystemItem { UIBarButtonSystemItemDone, UIBarButtonSystemItemCancel, UIBarButtonSystemItemEdit,
                             UIBarButtonSystemItemSave, UIBarButtonSystemItemAdd, UIBarButtonSystemItemFlexibleSpace };

// A bar item: a custom view, or a title or picture with a target-action.
class UIBarButtonItem : public NSObject {
public:
    // An item built around a custom view has an empty title and no image, and keeps the plain
    // style.
    explicit UIBarButtonItem(const std::shared_ptr<UIView>& customView) : customView_(customView) {}
    UIBarButtonItem(const std::string& title, UIBarButtonItemStyle style) : title_(title), style_(style) {}
    UIBarButtonItem(const std::shared_ptr<UIImage>& image, UIBarButtonItemStyle style) : image_(image), style_(style) {}

    static std::shared_ptr<UIBarButtonItem> initWithCustomView(const std::shared_ptr<UIView>& view) {
        return std::make_shared<UIBarButtonItem>(view);
    }
    // This overload passes the tapped item to the action as its sender, cast to S.
    template <class T, class S>
    static std::shared_ptr<UIBarButtonItem> initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<T>& target,
                                                          void (T::*action)(const std::shared_ptr<S>&)) {
        auto item = std::make_shared<UIBarButtonItem>(title, style);
        item->setTarget(target, action);
        return item;
    }
    template <class T>
    static std::shared_ptr<UIBarButtonItem> initWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<T>& target, void (T::*action)()) {
        auto item = std::make_shared<UIBarButtonItem>(title, style);
        item->setTarget(target, action);
        return item;
    }
    template <class T>
    static std::shared_ptr<UIBarButtonItem> initWithImage(const std::shared_ptr<UIImage>& image, UIBarButtonItemStyle style,
                                                          const std::shared_ptr<T>& target, void (T::*action)()) {
        auto item = std::make_shared<UIBarButtonItem>(image, style);
        item->setTarget(target, action);
        return item;
    }

    template <class T>
    void setTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
        // A weak capture: once the target is destroyed, a tap does nothing instead of calling into
        // a dead object.
        std::weak_ptr<T> weak = target;
        action_ = [weak, action](UIBarButtonItem*) { if (auto s = weak.lock()) ((*s).*action)(); };
    }
    template <class T, class S>
    void setTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<S>&)) {
        std::weak_ptr<T> weak = target;
        // shared_from_this needs the item to be owned by a shared_ptr when tapped, which the
        // factories' make_shared provides; if the item is not an S, the cast yields null and the
        // action receives a null sender.
        action_ = [weak, action](UIBarButtonItem* item) {
            if (auto s = weak.lock())
                ((*s).*action)(std::dynamic_pointer_cast<S>(item->shared_from_this()));
        };
    }
    // True once either setTarget overload has bound an action.
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a tap on a drawn item does.
    void sendAction() { if (action_) action_(this); }

    std::shared_ptr<UIView> customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<UIView>& v) { customView_ = v; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& i) { image_ = i; }
    UIBarButtonItemStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    // sendAction does not consult this flag.
    void setEnabled(bool e) { enabled_ = e; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }

private:
    std::shared_ptr<UIView> customView_;
    std::string title_;
    std::shared_ptr<UIImage> image_;
    // Plain is the default for items built around a custom view.
    UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
    bool enabled_ = true;
    long tag_ = 0;
    // Each setTarget call replaces the previous action, so an item has at most one target-action.
    std::function<void(UIBarButtonItem*)> action_;
};

#pragma once
#include <memory>
#include <string>
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

// The search row of the product-group picker and of the library picker: a field in the row's box
// and, right of it, the search button with its icon.
namespace store {

struct SearchBoxLook {
    CGRect box;    // in the view
    CGRect field;  // in the box
    std::string placeholder;
    CGFloat fontSize = 11;
};

// The box (drawn with `background`) and its field, added to `view`.
std::shared_ptr<UITextField> addSearchField(UIView& view, const SearchBoxLook& look, const std::string& text,
                                            const std::shared_ptr<UIImage>& background,
                                            const std::shared_ptr<UITextFieldDelegate>& delegate);

// The search button and its icon over it, both sending `action` to `target`.
template <class T>
void addSearchButtons(UIView& view, const std::shared_ptr<T>& target, void (T::*action)()) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(260, 55, 51, 31));
    button->setBackgroundImage(UIImage::imageNamed("kq_add_searchbg.png"), UIControlStateNormal);
    button->addTarget(target, action, UIControlEventTouchUpInside);
    view.addSubview(button);
    auto icon = UIButton::buttonWithType(UIButtonTypeCustom);
    icon->setFrame(CGRectMake(276, 62, 19, 19));
    icon->setImage(UIImage::imageNamed("kq_add_search_icon.png"), UIControlStateNormal);
    icon->addTarget(target, action, UIControlEventTouchUpInside);
    view.addSubview(icon);
}

}  // namespace store

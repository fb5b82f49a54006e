/*
 * Builds the search box for a view: an image-backed box with a clear, centred text field inside
 * it. The field is wired to the given delegate and returned so the caller can read and reset its
 * text.
 */
#include "Store/SearchBox.h"

#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"

namespace store {

std::shared_ptr<UITextField> addSearchField(UIView& view, const SearchBoxLook& look, const std::string& text,
                                            const std::shared_ptr<UIImage>& background,
                                            const std::shared_ptr<UITextFieldDelegate>& delegate) {
    auto box = std::make_shared<UIImageView>(look.box);
    box->setImage(background);
    // A UIImageView ignores touches by default; enabling them lets the field inside the box take
    // taps.
    box->setUserInteractionEnabled(true);
    auto field = std::make_shared<UITextField>(look.field);
    field->setBackgroundColor(UIColor::clearColor());
    field->setPlaceholder(look.placeholder);
    field->setFont(UIFont::systemFontOfSize(look.fontSize));
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    field->setText(text);
    field->setDelegate(delegate);
    // Only the field is returned; the box stays alive as a subview of view.
    box->addSubview(field);
    view.addSubview(box);
    return field;
}

}  // namespace store

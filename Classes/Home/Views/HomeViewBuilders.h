#pragma once
// Small builders the home-screen views share: the rows and tiles make many plain labels and pictures.
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace homeviews {

inline std::shared_ptr<UILabel> makeLabel(CGRect frame, CGFloat fontSize, const std::shared_ptr<UIColor>& color) {
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::systemFontOfSize(fontSize));
    label->setTextColor(color);
    return label;
}

inline std::shared_ptr<UIImageView> makePicture(const std::string& name, CGRect frame) {
    auto view = std::make_shared<UIImageView>(frame);
    view->setImage(UIImage::imageNamed(name));
    view->setContentMode(UIViewContentModeScaleAspectFit);
    return view;
}

// The named pictures found among `names`, asked for now, for the caller to keep (a list's rows'
// pictures, read ahead of its first page).
inline std::vector<std::shared_ptr<UIImage>> namedPictures(std::initializer_list<const char*> names) {
    std::vector<std::shared_ptr<UIImage>> pictures;
    for (const char* name : names)
        if (auto picture = UIImage::imageNamed(name)) pictures.push_back(std::move(picture));
    return pictures;
}

// The drop-down menus' box: white, a light grey border and a soft black shadow all round.
inline void styleDropDown(UIView& box) {
    box.setBackgroundColor(UIColor::whiteColor());
    box.setUserInteractionEnabled(true);
    box.layer()->setBorderColor(colorFromHexString("#d5d5d5")->CGColor());
    box.layer()->setBorderWidth(1);
    box.layer()->setShadowColor(UIColor::blackColor()->CGColor());
    box.layer()->setShadowOffset(CGSizeMake(0, 0));
    box.layer()->setShadowOpacity(0.8f);
    box.layer()->setShadowRadius(4);
}

}  // namespace homeviews

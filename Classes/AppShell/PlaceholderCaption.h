#pragma once
// The screens that are not built yet show their title as one centred caption.
#include <memory>
#include <string>
#include "UIKit/UILabel.h"

inline void addCaption(const std::shared_ptr<UIView>& view, const std::string& text, CGFloat y = 100) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, y, 320, 20));
    label->setText(text);
    label->setTextAlignment(NSTextAlignmentCenter);
    view->addSubview(label);
}

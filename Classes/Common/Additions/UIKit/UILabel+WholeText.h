#pragma once
#include <memory>
#include "UIKit/UILabel.h"

// The app's own texts (captions, menu entries, the sentences it writes) and the figures it shows are
// never cut: a label too narrow for one draws it smaller, down to 70 % of its size. The service's own
// texts (names, descriptions) keep their "…" instead.
inline constexpr CGFloat kWholeTextMinimumScale = 0.7;

inline void showWholeText(UILabel& label) {
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(kWholeTextMinimumScale);
}
inline void showWholeText(const std::shared_ptr<UILabel>& label) {
    if (label) showWholeText(*label);
}

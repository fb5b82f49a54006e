#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "UIKit/UIScrollView.h"

// What the news list and the about, help and feedback screens share: a grey content view the size
// of the screen's view holding one clear scroll view, the title and the back button that pops.
class InformationScreen : public BaseViewController_iPhone {
public:
    // Status bar and navigation bar: the part of a main-screen-high view that lies below the screen.
    static constexpr CGFloat kBarsHeight = 64;

    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIScrollView>& my_scroll() const { return my_scroll_; }

    void btnBackAction();

protected:
    // Makes `contentView` with the given background and `my_scroll` with the given frame inside it.
    void makeContentView(const std::string& background, CGRect scrollFrame);
    void setTitleAndBackButton(const std::string& title);

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
};

// The main screen's size, which the information screens lay out against.
CGSize mainScreenSize();

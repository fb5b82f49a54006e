#pragma once
#include <memory>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "UIKit/UIScrollView.h"

// The first-run guide: four full-screen pages; leaving the last one opens the login page.
class BootPageViewController : public BaseViewController_iPhone, public UIScrollViewDelegate {
public:
    void viewDidLoad() override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void startUse();

    const std::shared_ptr<UIScrollView>& myScroll() const { return myScroll_; }

private:
    std::shared_ptr<UIScrollView> myScroll_;
    bool loginPushed_ = false;
};

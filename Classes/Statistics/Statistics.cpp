#include "SalesManagementViewController.h"
#include "SummaryProfitViewController.h"
#include "UIKit/UILabel.h"

namespace {
void addCaption(const std::shared_ptr<UIView>& view, const std::string& text) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 100, 320, 20));
    label->setText(text);
    label->setTextAlignment(NSTextAlignmentCenter);
    view->addSubview(label);
}
}  // namespace

void SalesManagementViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("销售统计");
    addCaption(view(), title());
}

void SummaryProfitViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("每月返利");
    addCaption(view(), title());
}

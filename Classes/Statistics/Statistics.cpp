/*
 * Minimal viewDidLoad bodies for both statistics screens; each sets its title and shows that title
 * as a caption on the view.
 */
#include "SalesManagementViewController.h"
#include "SummaryProfitViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"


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

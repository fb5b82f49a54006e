/*
 * Loads the order-management screen, setting its title and showing that title as a caption.
 */
#include "Order_1_ViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"

void Order_1_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("订单管理");
    addCaption(view(), title(), 100);
}

/*
 * Loads the bank-card screen with just its title and a caption repeating that title.
 */
#include "BingCardViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"


void BingCardViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我的银行卡");
    addCaption(view(), title());
}

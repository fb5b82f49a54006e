#include "InformationViewController.h"
#include "PlaceholderCaption.h"

void InformationViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("促销资讯");
    addCaption(view(), title());
}

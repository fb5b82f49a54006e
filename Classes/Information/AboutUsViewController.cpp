#include "AboutUsViewController.h"
#include "PlaceholderCaption.h"

void AboutUsViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("关于MorvalePlumet");
    addCaption(view(), title());
}

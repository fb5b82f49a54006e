#include "HelpViewController.h"
#include "PlaceholderCaption.h"

void HelpViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("新手帮助");
    addCaption(view(), title());
}

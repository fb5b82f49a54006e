#include "FeedbackViewController.h"
#include "PlaceholderCaption.h"

void FeedbackViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我要反馈");
    addCaption(view(), title());
}

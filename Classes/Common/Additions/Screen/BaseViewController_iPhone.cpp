/*
 * Gives each screen a white background and, from system version 7.0, keeps content from extending
 * under the bars.
 */
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include <cstdlib>
#include "UIKit/UIScreen.h"

void BaseViewController_iPhone::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    if (systemVersionAtLeast(7.0)) setEdgesForExtendedLayout(UIRectEdgeNone);
}

bool BaseViewController_iPhone::systemVersionAtLeast(double version) {
    // strtod reads "7.1.2" as 7.1.
    return std::strtod(UIDevice::currentDevice().systemVersion().c_str(), nullptr) >= version;
}

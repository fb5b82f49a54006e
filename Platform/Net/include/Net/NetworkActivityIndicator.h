#pragma once
#include <functional>

// The status bar's network activity indicator, kept below UIKit so the request object can
// switch it: UIApplication reads isVisible() and may set an observer to redraw.
class NetworkActivityIndicator {
public:
    static void setVisible(bool visible);
    static bool isVisible();
    // Called on every change, on the thread that changed it.
    static void setObserver(std::function<void(bool)> observer);
};

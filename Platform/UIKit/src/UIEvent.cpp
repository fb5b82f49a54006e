/*
 * Maps a touch's stored point into a view's coordinates and filters an event's touches by the view
 * or window each touch belongs to, matched by pointer identity.
 */
#include "UIKit/UIEvent.h"

#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

CGPoint UITouch::locationInView(const UIView* view) const {
    // With no view, the stored point comes back unconverted.
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

CGPoint UITouch::previousLocationInView(const UIView* view) const {
    return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

UITouchSet UIEvent::touchesForView(const UIView* view) const {
    UITouchSet out;
    for (auto& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

UITouchSet UIEvent::touchesForWindow(const UIWindow* window) const {
    UITouchSet out;
    for (auto& t : touches_)
        if (t->window().get() == window) out.push_back(t);
    return out;
}

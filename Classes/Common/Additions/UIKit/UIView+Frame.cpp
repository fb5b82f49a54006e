/*
 * Reads one component of a view's frame. Each setter copies the frame, changes that one field and
 * sets the whole frame back, so the other three components stay as they were.
 */
#include "Common/Additions/UIKit/UIView+Frame.h"

CGFloat x(const UIView& view) { return view.frame().origin.x; }
CGFloat y(const UIView& view) { return view.frame().origin.y; }
CGFloat width(const UIView& view) { return view.frame().size.width; }
CGFloat height(const UIView& view) { return view.frame().size.height; }

// The round trip is needed because frame() hands back a value; changing that copy alone would
// leave the view untouched.
void setX(UIView& view, CGFloat value) {
    CGRect f = view.frame();
    f.origin.x = value;
    view.setFrame(f);
}

void setY(UIView& view, CGFloat value) {
    CGRect f = view.frame();
    f.origin.y = value;
    view.setFrame(f);
}

void setWidth(UIView& view, CGFloat value) {
    CGRect f = view.frame();
    f.size.width = value;
    view.setFrame(f);
}

void setHeight(UIView& view, CGFloat value) {
    CGRect f = view.frame();
    f.size.height = value;
    view.setFrame(f);
}

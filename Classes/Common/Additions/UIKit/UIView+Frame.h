/*
 * Frame accessors for a view taken by reference, with overloads for shared pointers that
 * dereference and forward to them, so callers holding either form read and write frames the same
 * way.
 */
#pragma once
#include <memory>
#include <UIKit/UIView.h>

// The UIView(Frame) category: one component of the frame, read or replaced (the other three kept).
CGFloat x(const UIView& view);
CGFloat y(const UIView& view);
CGFloat width(const UIView& view);
CGFloat height(const UIView& view);
void setX(UIView& view, CGFloat x);
void setY(UIView& view, CGFloat y);
void setWidth(UIView& view, CGFloat width);
void setHeight(UIView& view, CGFloat height);

// These overloads dereference without a check, so the pointer must not be null; unlike
// showWholeText's pointer form, a null view is not skipped.
inline CGFloat x(const std::shared_ptr<UIView>& v) { return x(*v); }
inline CGFloat y(const std::shared_ptr<UIView>& v) { return y(*v); }
inline CGFloat width(const std::shared_ptr<UIView>& v) { return width(*v); }
inline CGFloat height(const std::shared_ptr<UIView>& v) { return height(*v); }
inline void setX(const std::shared_ptr<UIView>& v, CGFloat value) { setX(*v, value); }
inline void setY(const std::shared_ptr<UIView>& v, CGFloat value) { setY(*v, value); }
inline void setWidth(const std::shared_ptr<UIView>& v, CGFloat value) { setWidth(*v, value); }
inline void setHeight(const std::shared_ptr<UIView>& v, CGFloat value) { setHeight(*v, value); }

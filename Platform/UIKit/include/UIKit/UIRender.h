#pragma once
#include <memory>
#include <string>
#include "UIKit/CGGeometry.h"

class UIView;
class UIWindow;

// Draws a view and everything under it into `context`, whose user space is the view's superview's.
void UIViewDrawHierarchy(CGContext& context, UIView& view);

// The window (or any view) drawn at `scale` pixels per point into a fresh bitmap; layout runs first.
CGImageRef UIViewRenderImage(const std::shared_ptr<UIView>& view, CGFloat scale = 2);
CGImageRef UIWindowRenderImage(const std::shared_ptr<UIWindow>& window, CGFloat scale = 2);
// Draws the window into `frame`, the bitmap of an earlier frame, when it is still the window's size
// (cleared first), else into a new one left in `frame`: a new full-window bitmap every frame costs
// the page faults of all its pages every frame. False when nothing could be drawn.
bool UIWindowRenderInto(const std::shared_ptr<UIWindow>& window, CGFloat scale, CGImageRef& frame);
// Makes a bitmap for the window's first frame at `scale` on another thread, its pages written
// through there, so that the first frame drawn without an earlier one does not fault them in.
void UIWindowPrepareFrame(const std::shared_ptr<UIWindow>& window, CGFloat scale);
// Whether that bitmap is made and not yet taken by a frame.
bool UIWindowPreparedFrameReady();
bool UIWindowWritePNG(const std::shared_ptr<UIWindow>& window, const std::string& path, CGFloat scale = 2);

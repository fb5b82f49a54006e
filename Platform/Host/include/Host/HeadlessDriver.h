#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

// Drives a window as a person would, without a screen: finds views, taps, presses, types,
// swipes, runs the run loop and writes pictures of the window. Every touch goes through the
// window's hit testing, so a hidden or covered view cannot be tapped. Actions return false and
// say why in lastError() when they cannot be done.
class HeadlessDriver {
public:
    // nullptr: the key window at the time of each call.
    explicit HeadlessDriver(std::shared_ptr<UIWindow> window = nullptr);

    std::shared_ptr<UIWindow> window() const;
    const std::string& lastError() const { return error_; }

    // ---- Finding. Views in front come first; hidden ones are skipped unless asked for.
    std::vector<std::shared_ptr<UIView>> findAllByText(const std::string& text, bool includeHidden = false) const;
    std::shared_ptr<UIView> findByText(const std::string& text) const;
    // Views whose text contains `part`.
    std::vector<std::shared_ptr<UIView>> findAllContainingText(const std::string& part, bool includeHidden = false) const;
    std::shared_ptr<UIView> findByTag(long tag, bool includeHidden = false) const;
    std::shared_ptr<UIView> findByAccessibilityLabel(const std::string& label, bool includeHidden = false) const;
    template <class T>
    std::vector<std::shared_ptr<T>> findAll(bool includeHidden = false) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : frontToBack(includeHidden))
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
        return out;
    }
    template <class T>
    std::shared_ptr<T> find(bool includeHidden = false) const {
        auto all = findAll<T>(includeHidden);
        return all.empty() ? nullptr : all.front();
    }
    // Every view of the window, front to back (the last-added subview of the top view first).
    std::vector<std::shared_ptr<UIView>> frontToBack(bool includeHidden = false) const;
    // The texts a person can read on the screen now, front to back.
    std::vector<std::string> visibleTexts() const;

    // ---- Touching.
    // Where a finger would go to touch `view`: the middle of its visible part, in window points.
    bool tapPointFor(const std::shared_ptr<UIView>& view, CGPoint& point);
    bool tapAt(CGPoint windowPoint);
    // Fails when the view is hidden, outside the window, or covered at its middle by another view.
    bool tap(const std::shared_ptr<UIView>& view);
    bool tapText(const std::string& text);
    bool tapTag(long tag);
    // Holds the finger on the view for `seconds` on the run loop's clock, then lifts it.
    bool longPress(const std::shared_ptr<UIView>& view, double seconds = 0.6);
    // A finger from one window point to another in `steps` moves over `seconds`; with `fling` it
    // lifts while moving (the content glides on), else it rests first.
    bool drag(CGPoint from, CGPoint to, double seconds = 0.25, int steps = 10, bool fling = false);
    // Drags the scroll view's content by (dx, dy) points (a swipe left is dx < 0), starting in the
    // middle of its visible part, and runs the clock until the glide or page settle has ended.
    bool swipe(const std::shared_ptr<UIScrollView>& scrollView, CGFloat dx, CGFloat dy, bool fling = true);

    // ---- Typing into the first responder.
    bool typeText(const std::string& text);
    bool deleteBackward(int count = 1);
    bool pressReturn();

    // ---- Alerts and action sheets shown now.
    bool pressAlertButton(long index);
    bool pressAlertButton(const std::string& title);

    // ---- Time.
    // Runs the run loop (real time, the clock is not moved) until `done` holds or the time-out passes.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 5);
    // Manual clock: moves it on in `step`s until `done` holds or `seconds` have passed.
    bool advanceUntil(const std::function<bool()>& done, double seconds, double step = 0.05);
    // Moves the run loop's clock (a manual one) on, firing timers in order; then lays out.
    void advance(double seconds);
    // Runs what is queued now; then lays out.
    void settle();

    // ---- Pictures.
    bool writePNG(const std::string& path, CGFloat scale = 2);

private:
    bool fail(const std::string& why);
    bool frontModal(std::shared_ptr<UIView>& modal, std::vector<std::string>& titles);
    bool pressModalButton(const std::shared_ptr<UIView>& modal, long index, const std::string& title);
    std::shared_ptr<UIWindow> window_;
    std::string error_;
};

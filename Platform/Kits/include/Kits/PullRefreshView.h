#pragma once
#include <memory>
#include <string>
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

enum class PullRefreshState {
    Pulling = 1,      // pulled past the threshold: letting go starts refreshing
    Normal = 2,
    Refreshing = 3,
    WillRefresh = 4,
};

class PullRefreshView;

class PullRefreshViewDelegate {
public:
    virtual ~PullRefreshViewDelegate() = default;
    virtual void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {}
    virtual void refreshViewEndRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {}
    virtual void stateChange(const std::shared_ptr<PullRefreshView>& refreshView, PullRefreshState state) {}
};

// A pull view on a scroll view (header above the content, footer below it). It watches the
// finger on the scroll view; letting go past the threshold starts refreshing, which lasts until
// endRefreshing. The scroll view keeps the pull view as a subview; the pull view holds the scroll
// view and its delegate weakly.
class PullRefreshView : public UIView {
public:
    static constexpr CGFloat kPullViewHeight = 64;

    ~PullRefreshView() override;

    void setScrollView(const std::shared_ptr<UIScrollView>& scrollView);
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_.lock(); }
    void setDelegate(const std::shared_ptr<PullRefreshViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<PullRefreshViewDelegate> delegate() const { return delegate_.lock(); }

    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return state_ == PullRefreshState::Refreshing; }
    PullRefreshState state() const { return state_; }
    // Detaches from the scroll view (the owner frees its pull views when it goes).
    void detach();

    // The text the view shows for its state.
    std::string statusText() const;
    std::string visibleText() const override { return statusText(); }
    void drawRect(CGContext& context, CGRect rect) override;

    // Called by the scroll view's touch watcher.
    void fingerMoved();
    void fingerLifted();

protected:
    PullRefreshView();
    virtual bool isFooter() const = 0;
    // How far the content is pulled beyond its resting edge, in points (0 when not pulled).
    CGFloat pulledDistance() const;
    void placeInScrollView();

private:
    void setState(PullRefreshState state);
    void startRefreshing(bool animated);

    std::weak_ptr<UIScrollView> scrollView_;
    std::weak_ptr<PullRefreshViewDelegate> delegate_;
    std::shared_ptr<UIGestureRecognizer> watcher_;
    PullRefreshState state_ = PullRefreshState::Normal;
    UIEdgeInsets restingInset_;    // the scroll view's insets before refreshing added room
    CGFloat addedInset_ = 0;
};

class PullRefreshHeader : public PullRefreshView {
public:
    static std::shared_ptr<PullRefreshHeader> make();
    PullRefreshHeader() = default;

protected:
    bool isFooter() const override { return false; }
};

class PullRefreshFooter : public PullRefreshView {
public:
    static std::shared_ptr<PullRefreshFooter> make();
    PullRefreshFooter() = default;
    void layoutSubviews() override { placeInScrollView(); }

protected:
    bool isFooter() const override { return true; }
};

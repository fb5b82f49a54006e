#pragma once
#include <memory>
#include <string>
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

enum MJRefreshState {
    MJRefreshStatePulling = 1,      // pulled past the threshold: letting go starts refreshing
    MJRefreshStateNormal = 2,
    MJRefreshStateRefreshing = 3,
    MJRefreshStateWillRefreshing = 4,
};

class MJRefreshBaseView;

class MJRefreshBaseViewDelegate {
public:
    virtual ~MJRefreshBaseViewDelegate() = default;
    virtual void refreshViewBeginRefreshing(const std::shared_ptr<MJRefreshBaseView>& refreshView) {}
    virtual void refreshViewEndRefreshing(const std::shared_ptr<MJRefreshBaseView>& refreshView) {}
    virtual void stateChange(const std::shared_ptr<MJRefreshBaseView>& refreshView, MJRefreshState state) {}
};

// A pull view on a scroll view (header above the content, footer below it). It watches the
// finger on the scroll view; letting go past the threshold starts refreshing, which lasts until
// endRefreshing. The scroll view keeps the pull view as a subview; the pull view holds the scroll
// view and its delegate weakly.
class MJRefreshBaseView : public UIView {
public:
    static constexpr CGFloat kMJRefreshViewHeight = 64;

    ~MJRefreshBaseView() override;

    void setScrollView(const std::shared_ptr<UIScrollView>& scrollView);
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_.lock(); }
    void setDelegate(const std::shared_ptr<MJRefreshBaseViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<MJRefreshBaseViewDelegate> delegate() const { return delegate_.lock(); }

    void beginRefreshing();
    void endRefreshing();
    bool isRefreshing() const { return state_ == MJRefreshStateRefreshing; }
    MJRefreshState state() const { return state_; }
    // Detaches from the scroll view (the owner frees its pull views when it goes).
    void free();

    // The text the view shows for its state.
    std::string statusText() const;
    std::string visibleText() const override { return statusText(); }
    void drawRect(CGContext& context, CGRect rect) override;

    // Called by the scroll view's touch watcher.
    void fingerMoved();
    void fingerLifted();

protected:
    MJRefreshBaseView();
    virtual bool isFooter() const = 0;
    // How far the content is pulled beyond its resting edge, in points (0 when not pulled).
    CGFloat pulledDistance() const;
    void placeInScrollView();

private:
    void setState(MJRefreshState state);
    void startRefreshing(bool animated);

    std::weak_ptr<UIScrollView> scrollView_;
    std::weak_ptr<MJRefreshBaseViewDelegate> delegate_;
    std::shared_ptr<UIGestureRecognizer> watcher_;
    MJRefreshState state_ = MJRefreshStateNormal;
    UIEdgeInsets restingInset_;    // the scroll view's insets before refreshing added room
    CGFloat addedInset_ = 0;
};

class MJRefreshHeaderView : public MJRefreshBaseView {
public:
    static std::shared_ptr<MJRefreshHeaderView> header();
    MJRefreshHeaderView() = default;

protected:
    bool isFooter() const override { return false; }
};

class MJRefreshFooterView : public MJRefreshBaseView {
public:
    static std::shared_ptr<MJRefreshFooterView> footer();
    MJRefreshFooterView() = default;
    void layoutSubviews() override { placeInScrollView(); }

protected:
    bool isFooter() const override { return true; }
};

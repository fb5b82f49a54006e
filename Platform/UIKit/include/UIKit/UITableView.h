/*
 * Declares a table view that stacks rows in sections, together with the enums and the two callback
 * classes it consults. The data source gives section and row counts and the cells. The delegate
 * gives heights, section views and selection answers. Both are held as weak_ptr, so the table
 * never keeps them alive. Private per-section geometry (tops and heights of header, rows and
 * footer) answers the rect and point queries. visible_ holds the cells now in view, keyed by index
 * path, and reuseQueue_ holds spare cells by identifier until dequeueReusableCellWithIdentifier
 * hands them out again.
 */
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/NSIndexPath.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableViewCell.h"

// Declared ahead so the callback classes below can take a UITableView pointer.
class UITableView;

enum UITableViewStyle { UITableViewStylePlain, UITableViewStyleGrouped };
enum UITableViewScrollPosition {
    UITableViewScrollPositionNone,
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};
enum UITableViewRowAnimation {
    UITableViewRowAnimationFade,
    UITableViewRowAnimationRight,
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    // Set to 100 so it stays apart from the sequential values 0 to 6 above.
    UITableViewRowAnimationAutomatic = 100,
};

// A height the delegate leaves to the table.
inline constexpr CGFloat UITableViewAutomaticDimension = -1;

// Subclasses must override the two pure virtual methods, row count and cell; the rest have
// defaults.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    // Returns 1 by default, so a single-section table only needs to answer the row count and the
    // cells.
    virtual int64_t numberOfSectionsInTableView(UITableView* tableView) { return 1; }
    virtual int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) = 0;
    // Empty: no title.
    virtual std::string titleForHeaderInSection(UITableView* tableView, int64_t section) { return {}; }
    virtual std::string titleForFooterInSection(UITableView* tableView, int64_t section) { return {}; }
};

// Also the table's scroll view delegate.
class UITableViewDelegate : public virtual UIScrollViewDelegate {
public:
    // Defaults answer what the table would use without a delegate.
    virtual CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath);
    // The -1 of UITableViewAutomaticDimension means the delegate gives no height of its own for
    // the header or footer.
    virtual CGFloat heightForHeaderInSection(UITableView* tableView, int64_t section) { return UITableViewAutomaticDimension; }
    virtual CGFloat heightForFooterInSection(UITableView* tableView, int64_t section) { return UITableViewAutomaticDimension; }
    // nullptr means the delegate supplies no view of its own for this header or footer.
    virtual std::shared_ptr<UIView> viewForHeaderInSection(UITableView* tableView, int64_t section) { return nullptr; }
    virtual std::shared_ptr<UIView> viewForFooterInSection(UITableView* tableView, int64_t section) { return nullptr; }
    // Empty by default; an override can adjust a cell just before it is shown at this index path.
    virtual void willDisplayCell(UITableView* tableView, const std::shared_ptr<UITableViewCell>& cell,
                                 const NSIndexPathRef& indexPath) {}
    // Returning nullptr refuses the selection.
    virtual NSIndexPathRef willSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) { return indexPath; }
    // Both notifications are empty by default, so a delegate overrides only the ones it needs.
    virtual void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) {}
    virtual void didDeselectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) {}
};

// Rows in sections from a data source. Only rows in view have cells; a row that leaves the view
// gives its cell to the reuse queue of its identifier, where dequeueReusableCellWithIdentifier finds it.
class UITableView : public UIScrollView {
public:
    // With no arguments it makes a plain-style table with a zero frame.
    explicit UITableView(CGRect frame = CGRectZero, UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }

    // Both held weakly. Setting the delegate also makes it the scroll view delegate.
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    // lock() yields nullptr once the owner has released the data source, so callers must check the
    // result.
    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);
    std::shared_ptr<UITableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }

    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat h);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat h);
    CGFloat sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(CGFloat h);

    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle s);
    std::shared_ptr<UIColor> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const std::shared_ptr<UIColor>& c);
    UIEdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(UIEdgeInsets i);

    std::shared_ptr<UIView> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const std::shared_ptr<UIView>& v);
    std::shared_ptr<UIView> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const std::shared_ptr<UIView>& v);
    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<UIView>& v);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a);

    // Asks the data source again for everything; the selection is cleared.
    void reloadData();
    // Rows change in place (no animation here): the table reloads.
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPathRef>& paths, UITableViewRowAnimation animation);
    void reloadSections(const std::vector<int64_t>& sections, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<NSIndexPathRef>& paths, UITableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPathRef>& paths, UITableViewRowAnimation animation);
    // Does nothing: no batch is recorded between beginUpdates and endUpdates.
    void beginUpdates() {}
    // The whole batch turns into one full reload, so index-path changes made in between are not
    // replayed one by one.
    void endUpdates() { reloadData(); }

    // Returns a spare cell from reuseQueue_ for this identifier, if one is queued there.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Counts the cached sections_, so it reflects the last geometry rebuild rather than asking the
    // data source again.
    int64_t numberOfSections() const { return static_cast<int64_t>(sections_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    // The visible cell of a row; nullptr for a row out of view or out of range.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPathRef& indexPath) const;
    // Looks the cell up by address; the shared_ptr overload below just forwards get().
    NSIndexPathRef indexPathForCell(const UITableViewCell* cell) const;
    NSIndexPathRef indexPathForCell(const std::shared_ptr<UITableViewCell>& cell) const { return indexPathForCell(cell.get()); }
    NSIndexPathRef indexPathForRowAtPoint(CGPoint point) const;
    std::vector<NSIndexPathRef> indexPathsForVisibleRows() const;
    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    CGRect rectForRowAtIndexPath(const NSIndexPathRef& indexPath) const;
    CGRect rectForSection(int64_t section) const;
    CGRect rectForHeaderInSection(int64_t section) const;
    CGRect rectForFooterInSection(int64_t section) const;
    std::shared_ptr<UIView> headerViewForSection(int64_t section) const;
    std::shared_ptr<UIView> footerViewForSection(int64_t section) const;

    // Returns the stored path as it is, with no check against the current section and row counts.
    NSIndexPathRef indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const NSIndexPathRef& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPathRef& indexPath, bool animated);
    void scrollToRowAtIndexPath(const NSIndexPathRef& indexPath, UITableViewScrollPosition position, bool animated);

    // Row taps arrive here from the cells (the touch passes up from a cell that does not handle it).
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

    // Frame and bounds changes are overridden because a new size can change which rows are in
    // view.
    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;
    void layoutSubviews() override;

    // How many cells the table holds (visible and queued): the reuse queue at work, for tests.
    size_t reusableCellCount() const;

protected:
    // The scroll view calls this hook when the offset moves, so the table can update its rows in
    // view.
    void contentOffsetDidChange() override;

private:
    // Cached layout of one section in content coordinates; rowY and rowH are parallel, indexed by
    // row.
    struct Section {
        CGFloat headerY = 0, headerHeight = 0;
        CGFloat footerY = 0, footerHeight = 0;
        std::vector<CGFloat> rowY;   // top of each row
        std::vector<CGFloat> rowH;
        std::shared_ptr<UIView> header, footer;
    };
    void ensureLoaded();
    void rebuildGeometry();
    void placeSectionViews();
    void tile();
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void configureCell(UITableViewCell& cell) const;
    std::shared_ptr<UIView> makeTitleView(const std::string& title, bool header) const;
    bool validIndexPath(const NSIndexPath& p) const;
    void applySelection(const NSIndexPathRef& path, bool notify);

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> tableDelegate_;
    CGFloat rowHeight_ = 44;
    // These have no in-class initializer, so their starting values come from the constructor.
    CGFloat sectionHeaderHeight_;
    CGFloat sectionFooterHeight_;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    std::shared_ptr<UIColor> separatorColor_;
    // The separator starts 15 points in from the left edge.
    UIEdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<UIView> tableHeaderView_, tableFooterView_, backgroundView_;
    bool allowsSelection_ = true;

    // Stays false until the data source has been asked; ensureLoaded is the step that reads from
    // it.
    bool loaded_ = false;
    bool tiling_ = false;
    std::vector<Section> sections_;
    CGFloat contentHeight_ = 0;
    // Ordered std::map keyed by NSIndexPath by value, so NSIndexPath must provide operator<.
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> visible_;
    // One vector of spare cells per reuse identifier.
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reuseQueue_;
    NSIndexPathRef selected_;
    // The row under the current touch, kept between touchesBegan and the end or cancel of that
    // touch.
    NSIndexPathRef touchedRow_;
};

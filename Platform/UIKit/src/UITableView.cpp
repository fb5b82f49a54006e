/*
 * Implements a scrolling table of sections and rows. rebuildGeometry asks the data source and
 * delegate once for all counts and heights and caches every section's header, row and footer
 * positions in sections_. tile then creates cells only for rows that meet the current bounds and
 * moves cells that leave the view into per-identifier reuse queues. Loading is lazy: loaded_ is
 * cleared by data source or delegate changes, and the next layoutSubviews or ensureLoaded runs
 * reloadData. Every row or section edit reloads everything. Touches highlight the touched row in
 * touchedRow_, and a completed tap selects it through applySelection, which keeps selected_ and
 * the cells' selected state in step.
 */
#include "UIKit/UITableView.h"

#include <algorithm>
#include <set>

#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

namespace {
// Plain section titles and the grouped gaps of the phone.
constexpr CGFloat kPlainTitleHeight = 22;
constexpr CGFloat kGroupedGap = 10;
// In grouped style, 35 points sit above an untitled first section, a titled header is 38 points
// tall, and the other gaps are 10 points.
constexpr CGFloat kGroupedFirstGap = 35;
constexpr CGFloat kGroupedTitleHeight = 38;

std::shared_ptr<UIColor> defaultSeparatorColor() { return UIColor::colorWithRed(200 / 255.0, 199 / 255.0, 204 / 255.0, 1); }
}  // namespace

CGFloat UITableViewDelegate::heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef&) {
    // This default makes a delegate that does not override the method return the table's own
    // rowHeight.
    return tableView->rowHeight();
}

// Plain tables start with 22-point header and footer heights; grouped tables start with 10-point
// gaps.
UITableView::UITableView(CGRect frame, UITableViewStyle style)
    : UIScrollView(frame),
      style_(style),
      sectionHeaderHeight_(style == UITableViewStylePlain ? kPlainTitleHeight : kGroupedGap),
      sectionFooterHeight_(style == UITableViewStylePlain ? kPlainTitleHeight : kGroupedGap),
      separatorColor_(defaultSeparatorColor()) {
    // Lists bounce even when short, so a pull at the top is always possible.
    setAlwaysBounceVertical(true);
    // Grouped tables get a light grey background so their sections stand out against it.
    setBackgroundColor(style == UITableViewStylePlain ? UIColor::whiteColor()
                                                      : UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1));
}

UITableView::~UITableView() = default;

void UITableView::setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // A new data source makes the cached geometry stale; the reload waits for the next layout
    // pass.
    loaded_ = false;
    setNeedsLayout();
}

void UITableView::setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate) {
    tableDelegate_ = delegate;
    UIScrollView::setDelegate(delegate);
    // Heights and header or footer views come from the delegate, so a loaded table must rebuild.
    // An unloaded one will load on its own anyway.
    if (loaded_) {
        loaded_ = false;
        setNeedsLayout();
    }
}

void UITableView::setRowHeight(CGFloat h) {
    rowHeight_ = h;
    // Each height setter rebuilds at once when loaded; otherwise the first layout picks up the new
    // value.
    if (loaded_) reloadData();
}
void UITableView::setSectionHeaderHeight(CGFloat h) {
    sectionHeaderHeight_ = h;
    if (loaded_) reloadData();
}
void UITableView::setSectionFooterHeight(CGFloat h) {
    sectionFooterHeight_ = h;
    if (loaded_) reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    // Only on-screen cells are updated here; cells added later get the same settings in tile
    // through configureCell.
    for (auto& [p, c] : visible_) configureCell(*c);
}
void UITableView::setSeparatorColor(const std::shared_ptr<UIColor>& c) {
    separatorColor_ = c;
    for (auto& [p, cell] : visible_) configureCell(*cell);
}
void UITableView::setSeparatorInset(UIEdgeInsets i) {
    separatorInset_ = i;
    for (auto& [p, cell] : visible_) configureCell(*cell);
}

void UITableView::setTableHeaderView(const std::shared_ptr<UIView>& v) {
    // The old view is removed only if it is still this table's subview, then the geometry is
    // rebuilt so rows move below the new header.
    if (tableHeaderView_ && tableHeaderView_->superviewRaw() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = v;
    if (v) addSubview(v);
    if (loaded_) reloadData();
}

void UITableView::setTableFooterView(const std::shared_ptr<UIView>& v) {
    if (tableFooterView_ && tableFooterView_->superviewRaw() == this) tableFooterView_->removeFromSuperview();
    tableFooterView_ = v;
    if (v) addSubview(v);
    if (loaded_) reloadData();
}

void UITableView::setBackgroundView(const std::shared_ptr<UIView>& v) {
    if (backgroundView_ && backgroundView_->superviewRaw() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    if (v) {
        v->setFrame(bounds());
        // The background goes to index 0, behind everything. tile then inserts cells at index 1 so
        // they stay above it.
        insertSubview(v, 0);
    }
}

void UITableView::setAllowsSelection(bool a) {
    allowsSelection_ = a;
    // Turning selection off clears the current row without telling the delegate.
    if (!a && selected_) deselectRowAtIndexPath(selected_, false);
}

int64_t UITableView::numberOfRowsInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    // Counts come from the cached geometry, not from the data source, so they are 0 until the
    // table loads.
    return static_cast<int64_t>(sections_[section].rowY.size());
}

bool UITableView::validIndexPath(const NSIndexPath& p) const {
    return p.section() >= 0 && p.section() < numberOfSections() && p.row() >= 0 && p.row() < numberOfRowsInSection(p.section());
}

// ---- Loading ---------------------------------------------------------------------------------

void UITableView::ensureLoaded() {
    if (!loaded_) reloadData();
}

void UITableView::reloadData() {
    // keep holds the table alive while data source and delegate callbacks run during the reload.
    auto keep = shared_from_this();
    loaded_ = true;
    // Every on-screen cell goes back to the reuse queue, so the data source can dequeue it again
    // in tile.
    for (auto& [p, cell] : std::map<NSIndexPath, std::shared_ptr<UITableViewCell>>(visible_)) enqueue(cell);
    visible_.clear();
    touchedRow_.reset();
    // A reload forgets both the selected row and any row under a finger, because index paths may
    // now mean other rows.
    selected_.reset();
    for (auto& s : sections_) {
        if (s.header && s.header->superviewRaw() == this) s.header->removeFromSuperview();
        if (s.footer && s.footer->superviewRaw() == this) s.footer->removeFromSuperview();
    }
    sections_.clear();
    // The order matters: section views and cells are placed from the geometry that rebuildGeometry
    // fills in.
    rebuildGeometry();
    placeSectionViews();
    tile();
}

void UITableView::rebuildGeometry() {
    auto ds = dataSource();
    auto d = tableDelegate();
    const bool plain = style_ == UITableViewStylePlain;
    // Content starts below the table header view, whose height is taken from its current frame.
    CGFloat y = tableHeaderView_ ? tableHeaderView_->frame().size.height : 0;
    // A negative section or row count is treated as 0.
    int64_t count = ds ? std::max<int64_t>(0, ds->numberOfSectionsInTableView(this)) : 0;
    sections_.resize(static_cast<size_t>(count));
    for (int64_t s = 0; s < count; ++s) {
        Section& sec = sections_[static_cast<size_t>(s)];
        int64_t rows = std::max<int64_t>(0, ds->numberOfRowsInSection(this, s));

        std::string title = ds->titleForHeaderInSection(this, s);
        sec.header = d ? d->viewForHeaderInSection(this, s) : nullptr;
        CGFloat h = d ? d->heightForHeaderInSection(this, s) : UITableViewAutomaticDimension;
        // A negative height picks a default. Plain tables use sectionHeaderHeight_ only when there
        // is a view or title, otherwise 0. Grouped tables use 38 for a titled header, 35 for an
        // untitled section 0, and sectionHeaderHeight_ otherwise.
        if (h < 0) {
            if (plain) h = (sec.header || !title.empty()) ? sectionHeaderHeight_ : 0;
            else h = !title.empty() ? kGroupedTitleHeight : (s == 0 ? kGroupedFirstGap : sectionHeaderHeight_);
        }
        // A title view is built only when the delegate gave no view and the header has height.
        if (!sec.header && !title.empty() && h > 0) sec.header = makeTitleView(title, true);
        sec.headerY = y;
        sec.headerHeight = h;
        y += h;

        sec.rowY.resize(static_cast<size_t>(rows));
        sec.rowH.resize(static_cast<size_t>(rows));
        // Rows are laid end to end. For example, a 22-point header followed by three 44-point rows
        // gives rowY values of 22, 66 and 110, and the footer starts at 154.
        for (int64_t r = 0; r < rows; ++r) {
            CGFloat rh = rowHeight_;
            if (d) rh = d->heightForRowAtIndexPath(this, NSIndexPath::indexPathForRow(r, s));
            // A negative row height from the delegate falls back to rowHeight_.
            if (rh < 0) rh = rowHeight_;
            sec.rowY[static_cast<size_t>(r)] = y;
            sec.rowH[static_cast<size_t>(r)] = rh;
            y += rh;
        }

        std::string footerTitle = ds->titleForFooterInSection(this, s);
        sec.footer = d ? d->viewForFooterInSection(this, s) : nullptr;
        CGFloat f = d ? d->heightForFooterInSection(this, s) : UITableViewAutomaticDimension;
        if (f < 0) {
            // Grouped footers always keep the section gap, even without a title; plain footers
            // collapse to 0 without a view or title.
            if (plain) f = (sec.footer || !footerTitle.empty()) ? sectionFooterHeight_ : 0;
            else f = sectionFooterHeight_;
        }
        if (!sec.footer && !footerTitle.empty() && f > 0) sec.footer = makeTitleView(footerTitle, false);
        sec.footerY = y;
        sec.footerHeight = f;
        y += f;
    }
    // The table footer adds to the content height; placeSectionViews places it at the very bottom.
    if (tableFooterView_) y += tableFooterView_->frame().size.height;
    contentHeight_ = y;
    // Content width follows the bounds width, so the table only scrolls vertically.
    setContentSize({bounds().size.width, contentHeight_});
}

std::shared_ptr<UIView> UITableView::makeTitleView(const std::string& title, bool header) const {
    auto view = std::make_shared<UIView>();
    const bool plain = style_ == UITableViewStylePlain;
    view->setBackgroundColor(plain ? UIColor::colorWithRed(247 / 255.0, 247 / 255.0, 247 / 255.0, 1) : UIColor::clearColor());
    auto label = std::make_shared<UILabel>();
    label->setText(title);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(plain ? UIFont::boldSystemFontOfSize(14) : UIFont::systemFontOfSize(14));
    label->setTextColor(plain ? UIColor::blackColor() : UIColor::colorWithRed(109 / 255.0, 109 / 255.0, 114 / 255.0, 1));
    // Tag 1 marks a header label and tag 2 a footer label, so placeSectionViews can find them.
    label->setTag(header ? 1 : 2);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(label);
    return view;
}

void UITableView::placeSectionViews() {
    CGFloat w = bounds().size.width;
    if (tableHeaderView_) {
        CGRect f = tableHeaderView_->frame();
        tableHeaderView_->setFrame(CGRectMake(0, 0, w, f.size.height));
        if (tableHeaderView_->superviewRaw() != this) addSubview(tableHeaderView_);
    }
    auto place = [&](const std::shared_ptr<UIView>& v, CGFloat y, CGFloat h) {
        if (!v) return;
        v->setFrame(CGRectMake(0, y, w, h));
        // A title view made here lays its label with the margins of the phone.
        if (auto label = v->viewWithTag(1); label && v->subviews().size() == 1) label->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, w - 30), h));
        if (auto label = v->viewWithTag(2); label && v->subviews().size() == 1) label->setFrame(CGRectMake(15, 0, std::max<CGFloat>(0, w - 30), h));
        // Views with zero height stay in the hierarchy but are hidden.
        v->setHidden(h <= 0);
        if (v->superviewRaw() != this) addSubview(v);
    };
    for (auto& s : sections_) {
        place(s.header, s.headerY, s.headerHeight);
        place(s.footer, s.footerY, s.footerHeight);
    }
    if (tableFooterView_) {
        CGRect f = tableFooterView_->frame();
        // The table footer's top is the content height minus its own height, which puts it at the
        // end of the content.
        CGFloat y = contentHeight_ - f.size.height;
        tableFooterView_->setFrame(CGRectMake(0, y, w, f.size.height));
        if (tableFooterView_->superviewRaw() != this) addSubview(tableFooterView_);
    }
}

void UITableView::configureCell(UITableViewCell& cell) const {
    cell.setSeparator(separatorStyle_, separatorColor_, separatorInset_);
}

void UITableView::enqueue(const std::shared_ptr<UITableViewCell>& cell) {
    if (cell->superviewRaw() == this) cell->removeFromSuperview();
    cell->setHighlighted(false);
    // Cells without a reuse identifier are dropped rather than queued.
    if (!cell->reuseIdentifier().empty()) reuseQueue_[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuseQueue_.find(identifier);
    if (it == reuseQueue_.end() || it->second.empty()) return nullptr;
    // The queue works last-in-first-out, and prepareForReuse runs before the cell is handed out.
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

size_t UITableView::reusableCellCount() const {
    // The total counts both on-screen cells and queued cells.
    size_t n = visible_.size();
    for (auto& [id, q] : reuseQueue_) n += q.size();
    return n;
}

// Cells for the rows in view, nothing more; rows that left the view go to the reuse queue.
void UITableView::tile() {
    // tiling_ stops nested calls made while tiling runs; an unloaded table has no geometry to
    // tile.
    if (!loaded_ || tiling_) return;
    tiling_ = true;
    auto keep = shared_from_this();
    const CGRect b = bounds();
    const CGFloat top = b.origin.y, bottom = b.origin.y + b.size.height;

    std::set<NSIndexPath> wanted;
    // Zero-height bounds want no rows, so every visible cell is queued.
    if (b.size.height > 0) {
        for (size_t s = 0; s < sections_.size(); ++s) {
            const auto& sec = sections_[s];
            if (sec.rowY.empty()) continue;
            CGFloat secEnd = sec.rowY.back() + sec.rowH.back();
            // Sections that end above the top or start at or below the bottom are skipped without
            // searching their rows.
            if (secEnd <= top || sec.rowY.front() >= bottom) continue;
            auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), top);
            // upper_bound finds the first row starting after top, and stepping back one gives the
            // row that covers top. For rowY values 22, 66 and 110 with top = 80, this lands on
            // index 2 and then r = 1.
            size_t r = it == sec.rowY.begin() ? 0 : static_cast<size_t>(it - sec.rowY.begin()) - 1;
            for (; r < sec.rowY.size() && sec.rowY[r] < bottom; ++r) {
                // Rows that end at or above the top, and zero-height rows, never get a cell.
                if (sec.rowY[r] + sec.rowH[r] <= top || sec.rowH[r] <= 0) continue;
                wanted.insert(NSIndexPath(static_cast<int64_t>(s), static_cast<int64_t>(r)));
            }
        }
    }

    // Cells that left the view are queued before new rows are built, so the data source can
    // dequeue them in the loop below.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.count(it->first)) {
            auto cell = it->second;
            it = visible_.erase(it);
            enqueue(cell);
        } else {
            ++it;
        }
    }

    auto ds = dataSource();
    auto d = tableDelegate();
    const CGFloat w = b.size.width;
    for (const auto& p : wanted) {
        const auto& sec = sections_[static_cast<size_t>(p.section())];
        CGRect frame = CGRectMake(0, sec.rowY[static_cast<size_t>(p.row())], w, sec.rowH[static_cast<size_t>(p.row())]);
        auto found = visible_.find(p);
        if (found != visible_.end()) {
            // A cell already on screen is only moved if its frame changed; the data source is not
            // asked again.
            if (found->second->frame() != frame) found->second->setFrame(frame);
            continue;
        }
        // Without a data source, no new cells are made.
        if (!ds) break;
        auto path = NSIndexPath::indexPathForRow(p.row(), p.section());
        auto cell = ds->cellForRowAtIndexPath(this, path);
        if (!cell) continue;  // the phone would stop here; a missing row stays empty
        // A data source that hands out one cell for two rows: the later row keeps it.
        for (auto it = visible_.begin(); it != visible_.end(); ++it) {
            if (it->second == cell) { visible_.erase(it); break; }
        }
        cell->setFrame(frame);
        configureCell(*cell);
        // A recycled cell takes its selected state from selected_, not from its previous row.
        cell->setSelected(selected_ && *selected_ == p, false);
        // New cells are inserted low in the subview list, just above the background view, so
        // section and table header views stay on top.
        size_t index = (backgroundView_ && backgroundView_->superviewRaw() == this) ? 1 : 0;
        if (cell->superviewRaw() != this) insertSubview(cell, index);
        visible_[p] = cell;
        // willDisplayCell is sent only for cells newly placed during this pass.
        if (d) d->willDisplayCell(this, cell, path);
    }
    tiling_ = false;
}

void UITableView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    if (backgroundView_) backgroundView_->setFrame(bounds());
    // The first layout loads the table; reloadData already tiles, so returning skips a second
    // tile.
    if (!loaded_) {
        reloadData();
        return;
    }
    tile();
}

void UITableView::contentOffsetDidChange() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    tile();
}

void UITableView::setFrame(CGRect frame) {
    CGFloat oldWidth = bounds().size.width, oldHeight = bounds().size.height;
    UIScrollView::setFrame(frame);
    if (!loaded_) return;
    // A width change moves section views and resets the content width. Either size change retiles,
    // because different rows may now be in view.
    if (bounds().size.width != oldWidth) {
        setContentSize({bounds().size.width, contentHeight_});
        placeSectionViews();
    }
    if (bounds().size.width != oldWidth || bounds().size.height != oldHeight) {
        if (backgroundView_) backgroundView_->setFrame(bounds());
        tile();
    }
}

void UITableView::setBounds(CGRect b) {
    CGSize old = bounds().size;
    UIScrollView::setBounds(b);
    // Bounds changes that keep the same size, such as scrolling, are left to
    // contentOffsetDidChange.
    if (loaded_ && old != bounds().size) {
        setContentSize({bounds().size.width, contentHeight_});
        placeSectionViews();
        tile();
    }
}

// ---- Queries ---------------------------------------------------------------------------------

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPathRef& indexPath) const {
    // Only rows with a cell on screen return a cell; rows outside the view return null.
    if (!indexPath) return nullptr;
    auto it = visible_.find(*indexPath);
    return it == visible_.end() ? nullptr : it->second;
}

NSIndexPathRef UITableView::indexPathForCell(const UITableViewCell* cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return NSIndexPath::indexPathForRow(p.row(), p.section());
    return nullptr;
}

NSIndexPathRef UITableView::indexPathForRowAtPoint(CGPoint point) const {
    // Points outside the width, or in header, footer or gap space, give null.
    if (point.x < 0 || point.x >= bounds().size.width) return nullptr;
    for (size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        if (sec.rowY.empty() || point.y < sec.rowY.front()) continue;
        auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), point.y);
        // The check against the first row's y guarantees r is at least 0 here.
        size_t r = static_cast<size_t>(it - sec.rowY.begin()) - 1;
        if (point.y < sec.rowY[r] + sec.rowH[r]) return NSIndexPath::indexPathForRow(static_cast<int64_t>(r), static_cast<int64_t>(s));
    }
    return nullptr;
}

std::vector<NSIndexPathRef> UITableView::indexPathsForVisibleRows() const {
    std::vector<NSIndexPathRef> out;
    for (auto& [p, c] : visible_) out.push_back(NSIndexPath::indexPathForRow(p.row(), p.section()));
    return out;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const {
    std::vector<std::shared_ptr<UITableViewCell>> out;
    for (auto& [p, c] : visible_) out.push_back(c);
    return out;
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPathRef& indexPath) const {
    if (!indexPath || !validIndexPath(*indexPath)) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(indexPath->section())];
    auto r = static_cast<size_t>(indexPath->row());
    return CGRectMake(0, sec.rowY[r], bounds().size.width, sec.rowH[r]);
}

CGRect UITableView::rectForSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(section)];
    // A section spans from the top of its header to the bottom of its footer.
    return CGRectMake(0, sec.headerY, bounds().size.width, sec.footerY + sec.footerHeight - sec.headerY);
}

CGRect UITableView::rectForHeaderInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(section)];
    return CGRectMake(0, sec.headerY, bounds().size.width, sec.headerHeight);
}

CGRect UITableView::rectForFooterInSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return CGRectZero;
    const auto& sec = sections_[static_cast<size_t>(section)];
    return CGRectMake(0, sec.footerY, bounds().size.width, sec.footerHeight);
}

std::shared_ptr<UIView> UITableView::headerViewForSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return nullptr;
    return sections_[static_cast<size_t>(section)].header;
}

std::shared_ptr<UIView> UITableView::footerViewForSection(int64_t section) const {
    if (section < 0 || section >= numberOfSections()) return nullptr;
    return sections_[static_cast<size_t>(section)].footer;
}

// ---- Changes ---------------------------------------------------------------------------------

void UITableView::reloadRowsAtIndexPaths(const std::vector<NSIndexPathRef>&, UITableViewRowAnimation) { reloadData(); }
// Every edit rebuilds the whole table and clears the selection; the animation argument is not
// used.
void UITableView::reloadSections(const std::vector<int64_t>&, UITableViewRowAnimation) { reloadData(); }
void UITableView::insertRowsAtIndexPaths(const std::vector<NSIndexPathRef>&, UITableViewRowAnimation) { reloadData(); }
void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPathRef>&, UITableViewRowAnimation) { reloadData(); }

// ---- Selection -------------------------------------------------------------------------------

void UITableView::applySelection(const NSIndexPathRef& path, bool notify) {
    auto d = notify ? tableDelegate() : nullptr;
    auto previous = selected_;
    // The previous row is deselected, with a delegate call, only when a different row is chosen.
    // Choosing the same row again still sends didSelect.
    if (previous && !(path && *previous == *path)) {
        if (auto c = cellForRowAtIndexPath(previous)) c->setSelected(false, false);
        selected_.reset();
        if (d) d->didDeselectRowAtIndexPath(this, previous);
    }
    selected_ = path;
    if (auto c = cellForRowAtIndexPath(path)) c->setSelected(true, false);
    if (d) d->didSelectRowAtIndexPath(this, path);
}

void UITableView::selectRowAtIndexPath(const NSIndexPathRef& indexPath, bool animated, UITableViewScrollPosition position) {
    ensureLoaded();
    if (!indexPath) {
        if (selected_) deselectRowAtIndexPath(selected_, animated);
        return;
    }
    if (!allowsSelection_ || !validIndexPath(*indexPath)) return;
    // Programmatic selection does not notify the delegate and stores its own copy of the index
    // path.
    applySelection(NSIndexPath::indexPathForRow(indexPath->row(), indexPath->section()), false);
    if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(indexPath, position, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPathRef& indexPath, bool) {
    if (!indexPath) return;
    if (auto c = cellForRowAtIndexPath(indexPath)) c->setSelected(false, false);
    // selected_ is cleared only when the given path is the selected one; other paths only
    // unhighlight their cell.
    if (selected_ && *selected_ == *indexPath) selected_.reset();
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPathRef& indexPath, UITableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!indexPath || !validIndexPath(*indexPath)) return;
    CGRect r = rectForRowAtIndexPath(indexPath);
    CGFloat h = bounds().size.height;
    CGPoint o = contentOffset();
    switch (position) {
        // For example, a row at y 200 that is 44 tall in a 400-point view gives 0 for Top, 22 for
        // Middle and −156 for Bottom before clamping. None scrolls only as far as needed to show
        // the row.
        case UITableViewScrollPositionTop: o.y = r.origin.y; break;
        case UITableViewScrollPositionMiddle: o.y = CGRectGetMidY(r) - h / 2; break;
        case UITableViewScrollPositionBottom: o.y = CGRectGetMaxY(r) - h; break;
        case UITableViewScrollPositionNone:
            if (r.origin.y < o.y) o.y = r.origin.y;
            else if (CGRectGetMaxY(r) > o.y + h) o.y = CGRectGetMaxY(r) - h;
            break;
    }
    // The offset is clamped to the scrollable range, so rows near either end cannot scroll past
    // it.
    o.y = std::clamp(o.y, minimumContentOffset().y, maximumContentOffset().y);
    if (o != contentOffset()) setContentOffset(o, animated);
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    touchedRow_.reset();
    if (!t || !allowsSelection_) return;
    // A cell is highlighted only if it is on screen and its selection style is not None; the row
    // is remembered either way.
    touchedRow_ = indexPathForRowAtPoint(t->locationInView(this));
    if (auto c = cellForRowAtIndexPath(touchedRow_); c && c->selectionStyle() != UITableViewCellSelectionStyleNone)
        c->setHighlighted(true, false);
}

void UITableView::touchesMoved(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t || !touchedRow_) return;
    // A finger that slides off the row does not choose it.
    auto now = indexPathForRowAtPoint(t->locationInView(this));
    if (!NSIndexPathEqual(now, touchedRow_)) {
        if (auto c = cellForRowAtIndexPath(touchedRow_)) c->setHighlighted(false, false);
        touchedRow_.reset();
    }
}

void UITableView::touchesEnded(const UITouchSet&, UIEvent*) {
    auto row = touchedRow_;
    touchedRow_.reset();
    if (!row) return;
    if (auto c = cellForRowAtIndexPath(row)) c->setHighlighted(false, false);
    if (!allowsSelection_ || !validIndexPath(*row)) return;
    // keep holds the table alive through delegate callbacks that might release it.
    auto keep = shared_from_this();
    auto d = tableDelegate();
    // The delegate can redirect the tap to another row, or cancel it by returning null.
    NSIndexPathRef path = d ? d->willSelectRowAtIndexPath(this, row) : row;
    if (!path || !validIndexPath(*path)) return;
    applySelection(path, true);
}

void UITableView::touchesCancelled(const UITouchSet&, UIEvent*) {
    // A cancelled touch removes the highlight and selects nothing.
    if (auto c = cellForRowAtIndexPath(touchedRow_)) c->setHighlighted(false, false);
    touchedRow_.reset();
}

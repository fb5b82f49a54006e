/*
 * Checks UITableView against a data source that is also its delegate and counts each request it
 * gets. makeTable lays the table out once before returning, so visible cells exist when assertions
 * start; scrolling then reuses cells through dequeueReusableCellWithIdentifier, and the counts
 * show which rows were asked for and how many cells were made. Rows are 44 points unless a height
 * is set, which the worked offsets in the tests assume. Selection, hit-testing, nested buttons and
 * gestures are exercised with taps and drags sent through the window.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScrollTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITableView.h"

namespace {

// Counts what the table asks for: cells made, cells asked for per row, rows shown.
class CountingSource : public UITableViewDataSource, public UITableViewDelegate {
public:
    // rows holds one row count per section; its size is the section count.
    int64_t numberOfSectionsInTableView(UITableView*) override { return static_cast<int64_t>(rows.size()); }
    int64_t numberOfRowsInSection(UITableView*, int64_t section) override { return rows[static_cast<size_t>(section)]; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, const NSIndexPathRef& p) override {
        // Requests are counted per (section, row), so a count above 1 means the table asked again
        // for a row it already showed.
        ++asked[{p->section(), p->row()}];
        // A cell is made only when the queue has none for Row; made counts those.
        auto cell = table->dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Row");
            ++made;
        }
        // The text names the row so a reused cell can be checked against its index path.
        cell->textLabel()->setText("row " + std::to_string(p->section()) + "-" + std::to_string(p->row()));
        return cell;
    }
    std::string titleForHeaderInSection(UITableView*, int64_t section) override {
        // Sections past the end of titles get an empty title.
        return section < static_cast<int64_t>(titles.size()) ? titles[static_cast<size_t>(section)] : std::string();
    }
    CGFloat heightForRowAtIndexPath(UITableView* table, const NSIndexPathRef& p) override {
        // Heights are looked up by row alone, so an entry applies to that row in every section;
        // rows without one use the base delegate's height.
        auto it = heights.find(p->row());
        return it == heights.end() ? UITableViewDelegate::heightForRowAtIndexPath(table, p) : it->second;
    }
    void willDisplayCell(UITableView*, const std::shared_ptr<UITableViewCell>&, const NSIndexPathRef& p) override {
        // Records each row as it is about to be shown.
        displayed.push_back({p->section(), p->row()});
    }
    void didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& p) override { selected.push_back({p->section(), p->row()}); }
    void didDeselectRowAtIndexPath(UITableView*, const NSIndexPathRef& p) override { deselected.push_back({p->section(), p->row()}); }

    // Default: one section of 100 rows.
    std::vector<int64_t> rows{100};
    std::vector<std::string> titles;
    std::map<int64_t, CGFloat> heights;
    std::map<std::pair<int64_t, int64_t>, int> asked;
    std::vector<std::pair<int64_t, int64_t>> displayed, selected, deselected;
    int made = 0;
};

class TableTest : public ScrollFixture {
protected:
    std::shared_ptr<UITableView> makeTable(UITableViewStyle style = UITableViewStylePlain) {
        auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 460), style);
        table->setDataSource(source);
        table->setDelegate(source);
        window->addSubview(table);
        // Lays the table out so its first cells are made before the caller checks anything.
        window->layoutPass();
        return table;
    }
    // Keeps only row numbers, so it suits single-section tables.
    static std::set<int64_t> rowsOf(const std::vector<NSIndexPathRef>& paths) {
        std::set<int64_t> out;
        for (auto& p : paths) out.insert(p->row());
        return out;
    }
    // Inclusive at both ends.
    static std::set<int64_t> range(int64_t from, int64_t to) {
        std::set<int64_t> out;
        for (int64_t i = from; i <= to; ++i) out.insert(i);
        return out;
    }
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
};

TEST_F(TableTest, MakesCellsOnlyForRowsInView) {
    auto table = makeTable();
    // 460 points of 44-point rows: rows 0 to 10 show.
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(0, 10));
    // 11 rows asked for once each, and each needed a new cell since the queue starts empty.
    EXPECT_EQ(source->asked.size(), 11u);
    EXPECT_EQ(source->made, 11);
    // 100 rows of 44 points.
    EXPECT_EQ(table->contentSize().height, 4400);
    EXPECT_EQ(source->displayed.size(), 11u);
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0));
    ASSERT_TRUE(cell);
    // Row 3 starts at 3 * 44 = 132.
    EXPECT_EQ(cell->frame(), CGRectMake(0, 132, 320, 44));
    EXPECT_EQ(cell->superview(), table);
    // Row 11 starts at 484, beyond the 460-point view, so it has no cell.
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(11, 0)), nullptr);
}

TEST_F(TableTest, ScrollingReusesCellsAndAsksForEachRowOnce) {
    auto table = makeTable();
    // Steps of 7 points stop at 3934, short of the largest offset 4400 - 460 = 3940, so the next
    // line sets that exactly.
    for (CGFloat y = 0; y <= 4400 - 460; y += 7) table->setContentOffset({0, y});
    table->setContentOffset({0, 4400 - 460});

    // A row that stays in view between steps must not be asked for again.
    for (int64_t r = 0; r < 100; ++r) EXPECT_EQ((source->asked[{0, r}]), 1) << "row " << r;
    // Never more cells than fit on screen at once, plus the one half in view at each edge.
    EXPECT_LE(source->made, 12);
    // At 3940 the top row is 3940 / 44 = 89.5, so rows 89 to 99 show.
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(89, 99));
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), nullptr);
    // The table's reusable-cell count must equal the number of cells made.
    EXPECT_EQ(table->reusableCellCount(), static_cast<size_t>(source->made));
    // Every cell in view shows its own row.
    for (auto& cell : table->visibleCells()) {
        auto p = table->indexPathForCell(cell);
        ASSERT_TRUE(p);
        EXPECT_EQ(cell->textLabel()->text(), "row 0-" + std::to_string(p->row()));
        // Frames are in content coordinates, 44 points per row.
        EXPECT_EQ(cell->frame().origin.y, 44.0 * static_cast<double>(p->row()));
    }
}

TEST_F(TableTest, DraggingTheTableScrollsTheRows) {
    auto table = makeTable();
    // A 220-point drag with a rest leaves offset 220, so rows 220 / 44 = 5 through (220 + 460) /
    // 44 = 15.45 show.
    drag({160, 400}, {160, 180}, 0.2, 10, 0.3);
    EXPECT_EQ(table->contentOffset().y, 220);
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(5, 15));
    EXPECT_TRUE(source->selected.empty());
}

TEST_F(TableTest, ReloadDataAsksAgainAndReusesTheCells) {
    auto table = makeTable();
    table->setContentOffset({0, 2000});
    const int made = source->made;
    source->rows = {3};
    // Three rows make 3 * 44 = 132 points of content, less than the view; the offset is set back
    // to 0 before reloading.
    table->setContentOffset({0, 0});
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->contentSize().height, 132);
    EXPECT_EQ(rowsOf(table->indexPathsForVisibleRows()), range(0, 2));
    // Cells from before the reload are reused, so no new one is made.
    EXPECT_EQ(source->made, made);

    // An empty section leaves no cells and zero content height.
    source->rows = {0};
    table->reloadData();
    EXPECT_TRUE(table->visibleCells().empty());
    EXPECT_EQ(table->contentSize().height, 0);
}

TEST_F(TableTest, RowHeightsHeadersAndTableViewsMakeTheGeometry) {
    source->rows = {2, 3};
    source->titles = {"", "第二组"};
    // Row 0 in each section is 100 points; the rest use the default.
    source->heights = {{0, 100}};
    // Made by hand so the header and footer views are in place before the table is added and laid
    // out.
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 460), UITableViewStylePlain);
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 1, 50));
    auto footer = std::make_shared<UIView>(CGRectMake(0, 0, 1, 30));
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    table->setDataSource(source);
    table->setDelegate(source);
    window->addSubview(table);
    window->layoutPass();

    struct Case { int64_t section, row; CGRect rect; };
    // Header 50; section 0: 100 + 44; section 1: title 22, 100 + 44 + 44; footer 30.
    for (auto c : {Case{0, 0, CGRectMake(0, 50, 320, 100)}, Case{0, 1, CGRectMake(0, 150, 320, 44)},
                   Case{1, 0, CGRectMake(0, 216, 320, 100)}, Case{1, 2, CGRectMake(0, 360, 320, 44)}}) {
        EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(c.row, c.section)), c.rect)
            << c.section << "-" << c.row;
    }
    // Section 0's title is empty and its header has no height.
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 0);
    // Section 1's title follows the header and section 0: 50 + 100 + 44 = 194.
    EXPECT_EQ(table->rectForHeaderInSection(1), CGRectMake(0, 194, 320, 22));
    auto title = table->headerViewForSection(1);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->superview(), table);
    // Header and footer views are stretched to the table's width and keep their own heights.
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 320, 50));
    EXPECT_EQ(footer->frame(), CGRectMake(0, 404, 320, 30));
    EXPECT_EQ(table->contentSize().height, 434);
    // y 220 falls in row 1-0, which spans 216 to 316.
    auto hit = table->indexPathForRowAtPoint({10, 220});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->section(), 1);
    EXPECT_EQ(hit->row(), 0);
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 200}), nullptr);  // on the title
}

TEST_F(TableTest, TappingARowSelectsItAndTellsTheDelegate) {
    auto table = makeTable();
    // y 98 lies in row 2, 88 to 132.
    window->tapAt({100, 44 * 2 + 10});
    ASSERT_EQ(source->selected.size(), 1u);
    EXPECT_EQ(source->selected[0].second, 2);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());
    ASSERT_TRUE(table->indexPathForSelectedRow());
    EXPECT_EQ(table->indexPathForSelectedRow()->row(), 2);

    advance(1);
    // Tapping row 5 deselects row 2 first and reports it.
    window->tapAt({100, 44 * 5 + 10});
    ASSERT_EQ(source->deselected.size(), 1u);
    EXPECT_EQ(source->deselected[0].second, 2);
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0))->isSelected());

    // Deselecting in code clears both the table's selection and the cell's selected state.
    table->deselectRowAtIndexPath(NSIndexPath::indexPathForRow(5, 0), true);
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
    EXPECT_FALSE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(5, 0))->isSelected());

    table->setAllowsSelection(false);
    advance(1);
    // With selection off the tap adds nothing.
    window->tapAt({100, 44 * 7 + 10});
    EXPECT_EQ(source->selected.size(), 2u);
}

TEST_F(TableTest, ButtonInARowTakesItsTapAndTheRowIsNotSelected) {
    struct Target : NSObject {
        int n = 0;
        void tap() { ++n; }
    };
    auto target = std::make_shared<Target>();
    auto table = makeTable();
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // Window (270, 64) is 20 points into row 1, which starts at y 44, and inside the button's
    // span.
    button->setFrame(CGRectMake(250, 5, 60, 34));
    button->addTarget(target, &Target::tap, UIControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    window->tapAt({270, 44 + 20});
    EXPECT_EQ(target->n, 1);
    EXPECT_TRUE(source->selected.empty());
}

TEST_F(TableTest, LongPressOnARowKeepsTheFingerFromScrolling) {
    struct Target : NSObject {
        std::vector<UIGestureRecognizerState> states;
        void pressed(const std::shared_ptr<UIGestureRecognizer>& r) { states.push_back(r->state()); }
    };
    auto target = std::make_shared<Target>();
    auto table = makeTable();
    auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0));
    cell->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(target, &Target::pressed));

    // Touch-down at y 100 is on row 2, the row with the recognizer.
    window->sendTouch(UITouchPhaseBegan, {160, 100});
    // Past the 0.5 s minimum, so the long press begins before the move.
    advance(0.6);
    window->sendTouch(UITouchPhaseMoved, {160, 40});
    window->sendTouch(UITouchPhaseEnded, {160, 40});
    // Once the press has begun, the 60-point move goes to it and the table does not scroll.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(target->states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateChanged,
                                                                      UIGestureRecognizerStateEnded}));
    EXPECT_TRUE(source->selected.empty());

    // A quick drag over the same row scrolls and presses nothing.
    drag({160, 100}, {160, 40}, 0.2, 10, 0.3);
    // The 60-point drag scrolls by 60 and the recognizer gets no new callback.
    EXPECT_EQ(table->contentOffset().y, 60);
    EXPECT_EQ(target->states.size(), 3u);
}

TEST_F(TableTest, SelectionSurvivesScrollingOutAndBack) {
    auto table = makeTable();
    // Selects in code without animating or scrolling.
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0), false, UITableViewScrollPositionNone);
    EXPECT_TRUE(source->selected.empty());  // selecting in code tells no delegate
    table->setContentOffset({0, 2000});
    // At offset 2000 row 1 is far out of view, so reused cells must not carry its selection.
    for (auto& c : table->visibleCells()) EXPECT_FALSE(c->isSelected());
    table->setContentOffset({0, 0});
    // The selection is kept by index path and shown again when row 1 returns.
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0))->isSelected());
    table->reloadData();
    // Reloading drops the selection.
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
}

// row is the target row in section 0; offset is the expected content offset after scrolling there
// from 440 without animation.
struct ScrollToCase {
    const char* name;
    int64_t row;
    UITableViewScrollPosition position;
    CGFloat offset;
};
class ScrollToRowTest : public TableTest, public ::testing::WithParamInterface<ScrollToCase> {};

TEST_P(ScrollToRowTest, PutsTheRowWhereAsked) {
    auto table = makeTable();
    // At 440, rows 10 to 20 are in view, row 20 only partly (880 to 924 against 440 to 900).
    table->setContentOffset({0, 440});
    table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(GetParam().row, 0), GetParam().position, false);
    EXPECT_EQ(table->contentOffset().y, GetParam().offset);
    EXPECT_TRUE(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(GetParam().row, 0)));
}

// Row 20 spans 880 to 924: top puts 880 at the top, middle puts its centre 902 at the view's
// middle 230, and bottom puts 924 at the bottom. With None, row 12 (528 to 572) is already in view
// so nothing moves, while row 30 ends at 1364 and is brought to the bottom. Row 99's top would
// need 4356 and is held to 3940; row 0's middle would be negative and is held to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollToRowTest,
    ::testing::Values(ScrollToCase{"top", 20, UITableViewScrollPositionTop, 880},
                      ScrollToCase{"middle", 20, UITableViewScrollPositionMiddle, 880 + 22 - 230},
                      ScrollToCase{"bottom", 20, UITableViewScrollPositionBottom, 924 - 460},
                      ScrollToCase{"noneAlreadyInView", 12, UITableViewScrollPositionNone, 440},
                      ScrollToCase{"noneBelow", 30, UITableViewScrollPositionNone, 1364 - 460},
                      ScrollToCase{"topOfTheLastKeepsInsideTheEnd", 99, UITableViewScrollPositionTop, 4400 - 460},
                      ScrollToCase{"middleOfTheFirst", 0, UITableViewScrollPositionMiddle, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableTest, CellLaysOutItsAccessoryAndLabels) {
    // Value1 style has a detail label; a disclosure accessory is added.
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, "C");
    cell->setFrame(CGRectMake(0, 0, 320, 44));
    cell->textLabel()->setText("我的银行卡");
    cell->detailTextLabel()->setText("未绑定");
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    cell->layoutIfNeeded();
    // The accessory takes width from the content view.
    EXPECT_LT(cell->contentView()->frame().size.width, 320 - 20);
    ASSERT_TRUE(cell->accessoryTypeView());
    EXPECT_GT(cell->accessoryTypeView()->frame().origin.x, cell->contentView()->frame().size.width);
    auto detail = cell->detailTextLabel()->frame();
    auto text = cell->textLabel()->frame();
    EXPECT_LE(CGRectGetMaxX(text), detail.origin.x);
    EXPECT_LE(CGRectGetMaxX(detail), cell->contentView()->frame().size.width);

    auto plain = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "");
    // Default style has no detail label at all.
    EXPECT_EQ(plain->detailTextLabel(), nullptr);

    cell->setSelectionStyle(UITableViewCellSelectionStyleGray);
    cell->setSelected(true);
    EXPECT_FALSE(cell->selectedBackgroundView()->isHidden());
    // prepareForReuse clears the selection and hides the selected background again.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_TRUE(cell->selectedBackgroundView()->isHidden());
}

TEST_F(TableTest, RowsWithoutIdentifierAreNotQueued) {
    class Unnamed : public CountingSource {
        // Returns cells with no reuse identifier; a dequeue for the identifier "" must find
        // nothing.
        std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, const NSIndexPathRef&) override {
            EXPECT_EQ(table->dequeueReusableCellWithIdentifier(""), nullptr);
            ++made;
            return std::make_shared<UITableViewCell>();
        }
    };
    source = std::make_shared<Unnamed>();
    auto table = makeTable();
    table->setContentOffset({0, 1000});
    // Cells without an identifier are not queued as they scroll out, so the reusable count covers
    // only those in view.
    EXPECT_EQ(table->reusableCellCount(), table->visibleCells().size());
}

}  // namespace

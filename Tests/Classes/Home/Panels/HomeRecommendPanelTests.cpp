/*
 * Tests the recommend panel of the home screen: its header, the rows built from product records,
 * what a row tap, the add button and the share button do, the activity carousel, the search field,
 * and a saved picture of the whole panel. Each test starts from showAnswered, so the store record
 * and first recommend page are already in. Most tests then swap in their own records through
 * showRows and reach a row's cell through rowCell. The shared state the tests read back is the
 * stored "is_shop" value, isHasClick, cell_index, _fRebates and the requests sent to the scripted
 * service.
 */
#include <gtest/gtest.h>
#include "Home/Views/CycleScrollView.h"
#include "HomePanelsFixture.h"
#include "Information/InformationViewController.h"

namespace {

// The row's cell, scrolled to the top of the list so that it clears the bottom bar.
std::shared_ptr<CommodityCell> rowCell(HomeScreenCore& core, int64_t row) {
    // Scrolling without animation puts the row in view at once, so its cell exists and a tap on it
    // is not covered by the bottom bar.
    core.tableRecommend_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), UITableViewScrollPositionTop, false);
    // Lays the table out now, so cellForRowAtIndexPath finds the scrolled-to cell instead of
    // returning null for a row not yet on screen.
    core.tableRecommend_->layoutIfNeeded();
    // Null if the row's cell is not a CommodityCell, which is why callers assert on the result.
    return std::dynamic_pointer_cast<CommodityCell>(
        core.tableRecommend_->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
}

// Replaces the recommend rows with these records, as a first-page reply would.
void showRows(HomeScreenCore& core, HeadlessDriver& driver, const Json& rows) {
    // Changing recommend_arr alone redraws nothing; reloadData makes the table ask its data source
    // again, and settle lets that layout finish.
    core.recommend_arr = rows;
    core.tableRecommend_->reloadData();
    driver.settle();
}

TEST_F(HomePanelsTest, RecommendHeaderHoldsTheSearchFieldAndTheNewsBox) {
    auto core = showAnswered();
    // The screen core itself serves the rows, so the row count and cells below come from
    // recommend_arr.
    EXPECT_EQ(core->tableRecommend_->dataSource().get(), static_cast<UITableViewDataSource*>(core.get()));
    EXPECT_TRUE(sameRect(core->headerView_->frame(), CGRectMake(0, 0, 320, 228)));
    EXPECT_TRUE(sameRect(core->searchTextField_->frame(), CGRectMake(0, 192, 240, 30)));
    EXPECT_EQ(core->searchTextField_->returnKeyType(), UIReturnKeySearch);
    // The news box is found through its label text; the label's parent is the box that is measured
    // and tapped.
    auto news = driver->findByText("资讯");
    ASSERT_TRUE(news);
    auto box = news->superview();
    ASSERT_TRUE(box);
    EXPECT_TRUE(sameRect(box->frame(), CGRectMake(253, 192, 60, 30)));
    EXPECT_EQ(box->superview(), core->headerView_);

    // Tapping the box pushes the information screen, which hides the bottom bar.
    ASSERT_TRUE(driver->tap(box));
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<InformationViewController>(topScreen()));
    EXPECT_TRUE(topScreen()->hidesBottomBarWhenPushed());
}

// Each row shows exactly one of its two buttons: add while the product is not in the store.
TEST_F(HomePanelsTest, RowsAreFilledFromTheirRecords) {
    auto core = showAnswered();
    struct Case { const char* flage; bool added; };
    // Flags "1" and "2" count as added and show the share button; "0" and the empty flag show add.
    const Case cases[] = {{"0", false}, {"1", true}, {"2", true}, {"", false}};
    Json rows = Json::array();
    // Records get ids 100, 101, … and names P0, P1, … so each row can be told apart.
    for (size_t i = 0; i < std::size(cases); ++i) rows.push_back(product(std::to_string(100 + i), "P" + std::to_string(i), cases[i].flage));
    showRows(*core, *driver, rows);
    ASSERT_EQ(core->tableRecommend_->numberOfRowsInSection(0), static_cast<int64_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].flage);
        // Rows are 148 high and begin under the 228-high header, so row 2, for example, starts at
        // 228 + 2 × 148 = 524.
        EXPECT_TRUE(sameRect(core->tableRecommend_->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(static_cast<int64_t>(i), 0)),
                             CGRectMake(0, 228 + 148.0 * static_cast<double>(i), 320, 148)));
        core->tableRecommend_->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(static_cast<int64_t>(i), 0),
                                                      UITableViewScrollPositionTop, false);
        driver->settle();
        auto cell = rowCell(*core, static_cast<int64_t>(i));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->cellTag(), static_cast<int64_t>(i));
        EXPECT_EQ(cell->m_add->isHidden(), cases[i].added);
        EXPECT_EQ(cell->m_share->isHidden(), !cases[i].added);
        EXPECT_EQ(cell->comName->text(), "P" + std::to_string(i));
        // The market price "20.00" from product() is shown with the "￥" prefix.
        EXPECT_EQ(cell->comMarketPrice->text(), "￥20.00");
        EXPECT_EQ(cell->comRebates->text(), "3.5");
    }
}

// A row's page is filled from the tapped row, even while a search field is being edited, and the
// flag tells the page which button to show ("2" shows none).
TEST_F(HomePanelsTest, TappingARowOpensItsOwnProductPage) {
    auto core = showAnswered();
    struct Case { const char* flage; const char* pageFlag; };
    for (const Case& c : {Case{"0", "0"}, Case{"2", "2"}}) {
        SCOPED_TRACE(c.flage);
        // The 14-digit id checks that a long id reaches the page as the same string.
        showRows(*core, *driver, Json::array({product("1", "First", "0"), product("98765432101234", "Second", c.flage, "8.80", "4.5")}));
        // As if a search field were being edited; the row's tap must still open its page.
        core->isHasClick = false;
        auto cell = rowCell(*core, 1);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(cell->comName)) << driver->lastError();
        driver->settle();
        auto page = openedPage();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->discountUrl(), "http://127.0.0.1:9/p/98765432101234.html");
        EXPECT_EQ(page->discounTitle(), "Second 价格:8.80");
        EXPECT_EQ(page->m_productId(), "98765432101234");
        EXPECT_EQ(page->m_flage(), c.pageFlag);
        EXPECT_FLOAT_EQ(page->fRebates(), 4.5f);
        EXPECT_EQ(page->discounThumbnails(), "http://127.0.0.1:9/none/98765432101234.png");
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        EXPECT_EQ(core->cell_index, 1);
        // Popping the page returns to the home screen so the next case taps afresh.
        screen_->navigationController()->popViewControllerAnimated(false);
        driver->settle();
    }
}

// A row's tap marks the store as the share kind ("is_shop" "1") before the product page comes; the
// page, once loaded, marks a product again.
TEST_F(HomePanelsTest, TappingARowMarksTheStoreKindBeforeThePageComes) {
    // Records "is_shop" at the moment the product page is about to be shown, marked when the
    // page's view is already loaded.
    class PageWatcher : public UINavigationControllerDelegate {
    public:
        void willShowViewController(const std::shared_ptr<UINavigationController>&, const std::shared_ptr<UIViewController>& shown,
                                    bool) override {
            if (std::dynamic_pointer_cast<InfoWebViewController>(shown))
                kinds.push_back(stored("is_shop") + (shown->isViewLoaded() ? " (page loaded)" : ""));
        }
        std::vector<std::string> kinds;
    };
    auto core = showAnswered();
    showRows(*core, *driver, Json::array({product("21", "Tapped", "1"), product("22", "Other", "0")}));
    // Starting from "0" means a recorded "1" can only come from the row's tap.
    store("is_shop", "0");
    auto watcher = std::make_shared<PageWatcher>();
    auto nav = screen_->navigationController();
    nav->setDelegate(watcher);
    auto cell = rowCell(*core, 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell->comName)) << driver->lastError();
    driver->settle();
    // Detached before the checks so later navigation adds nothing to the record.
    nav->setDelegate(nullptr);
    ASSERT_TRUE(openedPage());
    EXPECT_EQ(openedPage()->m_productId(), "21");
    // One record, "1", with the page not yet loaded.
    EXPECT_EQ(watcher->kinds, (std::vector<std::string>{"1"}));
    // Once loaded, the page has set the kind back to "0".
    EXPECT_EQ(stored("is_shop"), "0");
}

// The add button sends the row's own id and ignores further taps until the answer has come.
TEST_F(HomePanelsTest, AddSendsTheRowsProductOnceUntilAnswered) {
    auto core = showAnswered();
    Json rows = core->recommend_arr;
    ASSERT_GE(rows.size(), 3u);
    const int64_t row = 2;
    // Flag "0" makes row 2 show its add button.
    rows[row]["flage"] = "0";
    showRows(*core, *driver, rows);
    std::string id = ProductRecord(rows[row]).productId();

    // The held answer keeps the add request unanswered, so the taps made while it is pending can
    // be checked.
    service_->scriptNext("AddProducts", plumet::service::ScriptedAnswer::held());
    auto cell = rowCell(*core, row);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell->m_add));
    ASSERT_TRUE(driver->tap(cell->m_add));
    driver->settle();
    EXPECT_TRUE(core->isAddingProduct());
    // A third tap, after isAddingProduct has turned true, still sends no second request.
    ASSERT_TRUE(driver->tap(cell->m_add));
    ASSERT_EQ(sent("AddProducts").size(), 1u);
    EXPECT_EQ(dataOf(sent("AddProducts")[0]).value("productIds", ""), id);
    EXPECT_EQ(core->selectProId, id);
    // Lets the held answer through; the count of AddProducts requests must stay at one afterwards.
    service_->releaseHeld();
    ASSERT_TRUE(driver->runUntil([&] { return !core->isAddingProduct(); }, 60));
    driver->settle();
    EXPECT_EQ(service_->requests("AddProducts").size(), 1u);
    // Added, the same row offers sharing instead.
    cell = rowCell(*core, row);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->m_add->isHidden());
    EXPECT_FALSE(cell->m_share->isHidden());
}

TEST_F(HomePanelsTest, ShareButtonSharesTheTappedRow) {
    auto core = showAnswered();
    showRows(*core, *driver, Json::array({product("11", "Kept", "1"), product("12", "Other", "1"), product("13", "Third", "1"),
                                          product("14", "Fourth", "0")}));
    // Starts at "1" so the "0" checked below must come from the share tap.
    store("is_shop", "1");
    auto cell = rowCell(*core, 1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell->m_share)) << driver->lastError();
    driver->settle();
    EXPECT_EQ(stored("is_shop"), "0");
    EXPECT_EQ(core->cell_index, 1);
    EXPECT_EQ(core->productId, "12");
    EXPECT_EQ(core->productName, "Other");
}

// The carousel has one page per cached activity; a tap opens that activity with the rebate of the
// last product opened (0 before any), not one of its own.
TEST_F(HomePanelsTest, CarouselPagesOpenTheirActivities) {
    auto core = showAnswered();
    Json activities = Json::array();
    for (int i = 1; i <= 3; ++i) {
        std::string n = std::to_string(i);
        activities.push_back(Json{{"banner_img", "http://127.0.0.1:9/b" + n + ".png"}, {"share_url", "http://127.0.0.1:9/a" + n + ".html"},
                                  {"activityName", "Activity " + n}, {"thumbnails", "t" + n}, {"productId", 700 + i}});
    }
    // AdImg builds the carousel from the activities cached under this key.
    NSUserDefaults::standardUserDefaults().setObject(activities, "recommend_Ads_datas");
    core->AdImg();
    driver->settle();
    EXPECT_FALSE(core->mainScorllView->isHidden());
    EXPECT_EQ(core->mainScorllView->totalPageCount, 3);
    // No product page has been opened yet, so the rebate is still 0.
    EXPECT_FLOAT_EQ(core->_fRebates, 0.f);
    // The index counts from 0: 1 opens the second activity, whose link ends in "a2.html".
    core->tapAdsAction(1);
    driver->settle();
    auto page = openedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discountUrl(), "http://127.0.0.1:9/a2.html");
    EXPECT_EQ(page->discounTitle(), "Activity 2");
    EXPECT_EQ(page->discounThumbnails(), "t2");
    // The numeric productId 702 reaches the page as the string "702".
    EXPECT_EQ(page->m_productId(), "702");
    EXPECT_FLOAT_EQ(page->fRebates(), 0.f);
    EXPECT_EQ(page->m_flage(), "");

    // After a product page was opened, the activity is handed that product's rebate.
    screen_->navigationController()->popViewControllerAnimated(false);
    showRows(*core, *driver, Json::array({product("31", "Opened", "1", "9.90", "6.5")}));
    // Selecting the row directly sets _fRebates from the record's "6.5", which the next activity
    // then receives.
    core->didSelectRowAtIndexPath(core->tableRecommend_.get(), NSIndexPath::indexPathForRow(0, 0));
    screen_->navigationController()->popViewControllerAnimated(false);
    core->tapAdsAction(0);
    driver->settle();
    ASSERT_TRUE(openedPage());
    EXPECT_EQ(openedPage()->discountUrl(), "http://127.0.0.1:9/a1.html");
    EXPECT_FLOAT_EQ(openedPage()->fRebates(), 6.5f);

    // With the cache removed, AdImg hides the carousel and empties recommend_activities.
    NSUserDefaults::standardUserDefaults().removeObjectForKey("recommend_Ads_datas");
    core->AdImg();
    EXPECT_TRUE(core->mainScorllView->isHidden());
    EXPECT_TRUE(core->recommend_activities.empty());
}

// Starting to edit the search field leads away at once: the keyboard does not stay.
TEST_F(HomePanelsTest, RecommendSearchFieldDoesNotKeepTheKeyboard) {
    auto core = showAnswered();
    // Cleared first, so the true value checked below is set by the field's start of editing.
    core->isHasClick = false;
    ASSERT_TRUE(driver->tap(core->searchTextField_));
    driver->settle();
    EXPECT_FALSE(core->searchTextField_->isFirstResponder());
    EXPECT_TRUE(core->isHasClick);
    // The outer scroll view stays at horizontal offset 0.
    EXPECT_EQ(core->my_scroll->contentOffset().x, 0);
}

TEST_F(HomePanelsTest, RecommendPanelPicture) {
    auto core = showAnswered();
    std::string path = outputDir() + "/recommend_panel.png";
    ASSERT_TRUE(driver->writePNG(path));
    // A size over 1000 bytes is a rough check that the picture holds a drawn panel.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

}  // namespace

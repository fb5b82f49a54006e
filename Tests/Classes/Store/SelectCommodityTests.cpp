// The product-library picker: its requests, paging, selection, the brand and category chain and the add.
#include <gtest/gtest.h>
#include <optional>
#include "../../Support/CapturedLog.h"
#include "../../Support/DebugLog.h"
#include "Information/PreviewViewController.h"
#include "Store/SelectCommodityViewController.h"
#include "StoreScreensFixture.h"
#include "UIKit/UITableViewCell.h"

namespace {

using Picker = SelectCommodityViewController;

// A library page of `count` products with ids from `first`.
std::string libraryPage(int count, int first = 1, const std::string& message = "成功") {
    // Ids run from `first` to `first + count - 1`. For example, `libraryPage(3, 28)` gives
    // products "28", "29" and "30", each named "商品" plus its id, with a page address of the same
    // id.
    Json products = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(first + i);
        products.push_back(Json{{"id", id},           {"productName", "商品" + id}, {"productPrice", "9.90"},
                                {"productImage", ""}, {"url", "http://127.0.0.1:9/p/" + id + ".html"}});
    }
    // The page is returned as JSON text, with the products under `data.product`.
    return Json{{"code", 200}, {"message", message}, {"data", {{"product", products}}}}.dump();
}

// `PickerTest` opens the product picker for store "15" and waits for its first page and menus. Its
// helpers count page requests, tap table rows, tiles and badges, and read the category button's
// title.
class PickerTest : public StoreScreensTest {
protected:
    std::shared_ptr<Picker> openPicker(const std::string& keyword = "") {
        // The stored `SHOPID` becomes the first page's `storeid`.
        store("SHOPID", "15");
        auto p = Picker::init();
        // An empty keyword leaves the picker's own default untouched.
        if (!keyword.empty()) p->set_strKeywrods(keyword);
        open(p);
        p->setDelegate(opener);
        return p;
    }
    // The first page and the brand and category lists have been answered.
    void waitForChain(const std::shared_ptr<Picker>& p) {
        // Waits until `_bOnlycatagary` is set and `listRequest` is absent or finished, then for
        // the running request to end.
        driver->runUntil([&] { return p->_bOnlycatagary && !(p->listRequest() && !p->listRequest()->isFinished()); }, 60);
        waitFor(p->runningRequest());
    }
    // On a screen of `height` in a window as tall, the picker opened on a first page of `products`.
    std::shared_ptr<Picker> openOnScreen(CGFloat height, int products) {
        // The screen height is set before the picker is created, so its layout uses it.
        useScreenHeight(height);
        // Only the first `getProductLibrary` request gets this page of `products`.
        service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(products)));
        auto p = openPicker();
        waitForChain(p);
        return p;
    }
    // Counts every `getProductLibrary` request recorded since the last clear.
    size_t pages() const { return service_->requests("getProductLibrary").size(); }
    Json lastPage() const { return dataOf(service_->requests("getProductLibrary").back()); }
    // Runs `action`, which sends one page request, and waits for its answer.
    Json pageAfter(const std::shared_ptr<Picker>& p, const std::function<void()>& action) {
        // The count is taken before `action` runs, so exactly one new page request is expected
        // after it.
        const size_t before = pages();
        action();
        driver->settle();
        // `sent(..., before + 1)` waits until the new request has arrived, and the `EXPECT` then
        // rules out extra ones.
        sent("getProductLibrary", before + 1);
        EXPECT_EQ(pages(), before + 1);
        // The returned body belongs to the newest page request, read after its reply.
        waitFor(p->runningRequest());
        return lastPage();
    }
    bool tapRow(const std::shared_ptr<Picker>& p, long tableTag, int64_t row) {
        // The table is found by tag in the picker's view, and the cell is at `row` of section 0.
        auto table = std::dynamic_pointer_cast<UITableView>(p->view()->viewWithTag(tableTag));
        auto cell = table ? table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)) : nullptr;
        // The result is false when the table, the cell or the tap is missing. The screen is
        // settled either way.
        bool tapped = cell && driver->tap(cell);
        driver->settle();
        return tapped;
    }
    // The tile of a listed product row.
    std::shared_ptr<commodityItem> tile(const std::shared_ptr<Picker>& p, int64_t row) {
        // A row that is not loaded has no cell, so null is returned.
        auto cell = p->BigScroll->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        if (!cell) return nullptr;
        for (const auto& v : cell->contentView()->subviews())
            if (auto item = std::dynamic_pointer_cast<commodityItem>(v)) return item;
        return nullptr;
    }
    // The row is scrolled to the top of the list first, clear of the bottom bar.
    bool tapBadge(const std::shared_ptr<Picker>& p, int64_t row) {
        // Rows are 111 points tall, so an offset of `111 * row` brings that row to the top. Row 3,
        // for example, gives an offset of 333.
        p->BigScroll->setContentOffset(CGPointMake(0, 111.0 * static_cast<double>(row)));
        driver->settle();
        auto item = tile(p, row);
        // Taps the tile's select area rather than the tile, so the product page is not opened.
        bool tapped = item && driver->tap(item->selectArea());
        driver->settle();
        return tapped;
    }
    static std::string filterTitle(const std::shared_ptr<Picker>& p) {
        auto button = std::dynamic_pointer_cast<UIButton>(p->view()->viewWithTag(Picker::kCategoryButtonTag));
        // Gives `""` when no button carries the category tag.
        return button ? button->titleForState(UIControlStateNormal) : "";
    }
};

// Checks the first page's full body, then that each sort, menu choice and search asks for one new
// page with the expected keys. The category button's title follows the chosen category.
TEST_F(PickerTest, EveryChoiceAsksForTheRightPage) {
    auto p = openPicker();
    waitForChain(p);
    EXPECT_EQ(lastPage(), (Json{{"storeid", "15"}, {"pageindex", "1"}, {"jgid", ""}, {"catalogueid", ""}, {"keyword", ""},
                                {"sort", "0"}, {"sequence", "desc"}}));
    // The first page comes back with four brands.
    ASSERT_EQ(p->_arr_brands_directories.size(), 4u);
    // Brands by sort id, equal ids in reply order: 素锦 (1), 织语 (1), 北纬 (2), 暖阳 (3).
    EXPECT_EQ(p->_arr_brands_directories[0]["brandName"], "素锦");
    EXPECT_EQ(p->_arr_brands_directories[1]["brandName"], "织语");
    const std::string firstBrand = p->_arr_brands_directories[0]["branGUID"];
    const std::string secondBrand = p->_arr_brands_directories[1]["branGUID"];

    struct Step {
        const char* what;
        std::function<void()> act;
        Json expected;   // the keys that matter
        const char* typeTitle;
    };
    // `tapTag` returns a closure, so each step taps its tag only when the loop runs it.
    auto tapTag = [&](long tag) { return [&, tag] { ASSERT_TRUE(driver->tapTag(tag)) << driver->lastError(); }; };
    // Opens the menu of `button`, taps `row` in its left table, and taps the right table's row
    // only when `rightTable` is nonzero. The brand steps pass 0 because brands have no right
    // column.
    auto menuChoice = [&](long button, long table, int row, long rightTable, int rightRow) {
        return [&, button, table, row, rightTable, rightRow] {
            ASSERT_TRUE(driver->tapTag(button));
            driver->settle();
            ASSERT_TRUE(tapRow(p, table, row));
            if (rightTable) {
                ASSERT_TRUE(tapRow(p, rightTable, rightRow));
            }
        };
    };
    // Stock (810) and rebate (811) stay descending when tapped again. Price (812) starts ascending
    // and flips on each tap. Sales (813) takes whatever direction is current. A brand or category
    // choice resets sort to "0". A category clears the brand while a brand keeps the category. A
    // search clears both, and clearing the search text still leaves the sent keyword.
    const Step steps[] = {
        {"stock", tapTag(810), {{"sort", "1"}, {"sequence", "desc"}}, "类型"},
        {"stock again", tapTag(810), {{"sort", "1"}, {"sequence", "desc"}}, "类型"},
        {"rebate", tapTag(811), {{"sort", "2"}, {"sequence", "desc"}}, "类型"},
        {"rebate again", tapTag(811), {{"sort", "2"}, {"sequence", "desc"}}, "类型"},
        {"price", tapTag(812), {{"sort", "3"}, {"sequence", "asc"}}, "类型"},
        {"price again", tapTag(812), {{"sort", "3"}, {"sequence", "desc"}}, "类型"},
        {"price a third time", tapTag(812), {{"sort", "3"}, {"sequence", "asc"}}, "类型"},
        {"sales keeps the direction", tapTag(813), {{"sort", "4"}, {"sequence", "asc"}}, "类型"},
        {"sales again", tapTag(813), {{"sort", "4"}, {"sequence", "asc"}}, "类型"},
        {"brand", menuChoice(Picker::kBrandButtonTag, Picker::kBrandLeftTag, 0, 0, 0),
         {{"sort", "0"}, {"jgid", firstBrand}, {"catalogueid", ""}}, "类型"},
        {"category, all of it", menuChoice(Picker::kCategoryButtonTag, Picker::kCategoryLeftTag, 0, Picker::kCategoryRightTag, 0),
         {{"sort", "0"}, {"jgid", ""}, {"catalogueid", "1"}}, "围巾"},
        {"sub-category", menuChoice(Picker::kCategoryButtonTag, Picker::kCategoryLeftTag, 0, Picker::kCategoryRightTag, 2),
         {{"sort", "0"}, {"jgid", ""}, {"catalogueid", "112"}}, "围巾春夏款"},
        {"brand keeps the category", menuChoice(Picker::kBrandButtonTag, Picker::kBrandLeftTag, 1, 0, 0),
         {{"jgid", secondBrand}, {"catalogueid", "112"}}, "围巾春夏款"},
        {"search", [&] {
             p->search->setText("丝巾");
             p->btnSearchResultAction();
         },
         {{"sort", "0"}, {"keyword", "丝巾"}, {"jgid", ""}, {"catalogueid", ""}}, "围巾春夏款"},
        {"clear, then sort", [&] {
             p->btnClearSearchAction();
             EXPECT_EQ(p->search->text(), "");
             ASSERT_TRUE(driver->tapTag(811)) << driver->lastError();
         },
         {{"sort", "2"}, {"keyword", "丝巾"}, {"pageindex", "1"}}, "围巾春夏款"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const Json page = pageAfter(p, s.act);
        // Only the keys a step lists are compared.
        for (const auto& [key, value] : s.expected.items()) EXPECT_EQ(page[key], value) << key;
        EXPECT_EQ(filterTitle(p), s.typeTitle);
        EXPECT_TRUE(p->body_button->isHidden()) << "the menus close with a choice";
        UIAlertView::dismissAll();   // a filter that finds nothing says so
    }
}

// A category row refills the right column without asking for a page: row 0 gives three sub-rows,
// row 4 gives none. The menu stays open and the brand sub-list stays empty.
TEST_F(PickerTest, ACategoryRowFillsTheRightColumnAndAsksNothing) {
    auto p = openPicker();
    waitForChain(p);
    ASSERT_TRUE(driver->tapTag(Picker::kCategoryButtonTag));
    const size_t before = pages();
    const struct {
        int row;
        size_t rightRows;
    } cases[] = {{0, 3}, {4, 0}};   // 围巾: "全部" and two; 帽子 has no sub-categories
    for (const auto& c : cases) {
        ASSERT_TRUE(tapRow(p, Picker::kCategoryLeftTag, c.row));
        EXPECT_EQ(p->_arr_categories_subdirectories.size(), c.rightRows);
        EXPECT_FALSE(p->body_button->isHidden());
    }
    ASSERT_TRUE(tapRow(p, Picker::kCategoryLeftTag, 0));
    // Re-tapping row 0 brings back its sub-rows, and the first of them is "全部".
    EXPECT_EQ(p->_arr_categories_subdirectories[0]["subCategoryName"], "全部");
    EXPECT_EQ(pages(), before);
    EXPECT_TRUE(p->_arr_brands_subdirectories.empty());
}

// The home's recommend search opens the picker with the typed text already in its search field,
// and that text is the first page's keyword.
TEST_F(PickerTest, OpenedFromTheRecommendSearchWithItsText) {
    auto home = showAnswered();
    home->searchTextField_->setText("披肩");
    home->btnRecommendSearchResultAction();
    driver->settle();
    auto p = std::dynamic_pointer_cast<Picker>(topScreen());
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->hidesBottomBarWhenPushed());
    EXPECT_EQ(p->search->text(), "披肩");
    sent("getProductLibrary");
    EXPECT_EQ(lastPage()["keyword"], "披肩");
}

// Pages hold 27 products. A full first page of 27 sets `_pageIndex` to 2, and a pull asks for page
// "2". A page of 26 sets 0, and a pull asks for nothing. A page of 28 sets 1, and a pull asks for
// page "1" again.
TEST_F(PickerTest, PagesOf27AdvanceFewerEndMoreRepeat) {
    struct Case {
        int first;
        int expectedIndex;   // _pageIndex after the reply
        std::optional<std::string> pulledPage;   // the page the next pull asks for; nullopt: nothing
        size_t rows;
    };
    const Case cases[] = {{27, 2, "2", 27}, {26, 0, std::nullopt, 26}, {28, 1, "1", 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        service_->clearRequests();
        service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(c.first)));
        auto p = openPicker();
        waitForChain(p);
        EXPECT_EQ(p->_pageIndex, c.expectedIndex);
        EXPECT_EQ(p->BigScroll->numberOfRowsInSection(0), static_cast<int64_t>(c.rows));
        const size_t before = pages();
        p->header->beginRefreshing();
        driver->settle();
        if (c.pulledPage) {
            sent("getProductLibrary", before + 1);
            EXPECT_EQ(lastPage()["pageindex"], *c.pulledPage);
            waitFor(p->runningRequest());
            // A pull that asks for a page adds that page's products to the 27 or 28 already
            // listed.
            EXPECT_GT(p->comArr.size(), c.rows) << "the next page is appended";
        } else {
            ASSERT_TRUE(waitForRepliesRead(*service_));
            // When nothing is asked, the page count is unchanged.
            EXPECT_EQ(pages(), before);
        }
        // Whichever branch ran, the pull has ended and the overlay is down.
        EXPECT_FALSE(p->header->isRefreshing());
        EXPECT_FALSE(StatusOverlay::isShown());
    }
}

// An empty first page shows its reply message as an alert. The brand and category lists are still
// asked for once each, and the brand request carries no data.
TEST_F(PickerTest, AnEmptyFirstPageSaysSoAndStillAsksForTheMenus) {
    service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(0, 1, "暂无商品")));
    auto p = openPicker();
    waitForChain(p);
    EXPECT_EQ(alertMessage(), "暂无商品");
    EXPECT_EQ(service_->requests("getBusiness").size(), 1u);
    EXPECT_EQ(service_->requests("getCategory").size(), 1u);
    EXPECT_FALSE(service_->requests("getBusiness")[0].hasData);
    EXPECT_FALSE(p->_arr_categories_directories.empty());
    EXPECT_EQ(p->BigScroll->numberOfRowsInSection(0), 0);
}

// The selection keeps tap order, and a second tap on a row removes it. "全 选" selects all listed
// ids in list order, and tapping it again clears them. With "6" already chosen, select-all keeps
// "6" first. A pull adding ids 28 to 54 turns `isSelectAll` off but keeps all 27 chosen, as a sort
// does.
TEST_F(PickerTest, TheSelectionKeepsItsOrderAcrossPullsAndSorts) {
    service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(27)));
    auto p = openPicker();
    waitForChain(p);
    for (int row : {0, 2, 1}) ASSERT_TRUE(tapBadge(p, row));
    // Rows 0, 2 and 1 carry ids "1", "3" and "2", so the order is that of the taps.
    EXPECT_EQ(p->selectArr, (std::vector<std::string>{"1", "3", "2"}));
    EXPECT_EQ(p->topLabel_1->text(), "添加(3件商品)");
    // Row 2, id "3", is removed from the middle of the selection.
    ASSERT_TRUE(tapBadge(p, 2));
    EXPECT_EQ(p->selectArr, (std::vector<std::string>{"1", "2"}));

    ASSERT_TRUE(driver->tapText("全 选"));
    ASSERT_EQ(p->selectArr.size(), 27u);
    EXPECT_EQ(std::vector<std::string>(p->selectArr.begin(), p->selectArr.begin() + 3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(tile(p, 4)->_lblSelected->text(), "已选中");
    EXPECT_EQ(p->topLabel_1->text(), "添加(27件商品)");
    ASSERT_TRUE(driver->tapText("全 选"));
    EXPECT_TRUE(p->selectArr.empty());
    EXPECT_EQ(p->topLabel_1->text(), "添加(0件商品)");

    ASSERT_TRUE(tapBadge(p, 5));
    ASSERT_TRUE(driver->tapText("全 选"));
    // The next page holds ids 28 to 54.
    service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(27, 28)));
    p->footer->beginRefreshing();
    driver->settle();
    // Waits for the second page request since the clear, the footer's pull.
    sent("getProductLibrary", 2);
    waitFor(p->runningRequest());
    EXPECT_FALSE(p->isSelectAll);
    EXPECT_EQ(p->selectArr.size(), 27u) << "a pull keeps the selection";
    EXPECT_EQ(p->selectArr.front(), "6");
    EXPECT_EQ(p->topLabel_1->text(), "添加(27件商品)");
    // 27 + 27 = 54 products are listed after the pull.
    EXPECT_EQ(p->comArr.size(), 54u);

    pageAfter(p, [&] { ASSERT_TRUE(driver->tapTag(810)); });
    EXPECT_EQ(p->selectArr.size(), 27u) << "a sort keeps it too";
}

// Confirming with nothing chosen shows an alert and sends no `AddProducts`.
TEST_F(PickerTest, ConfirmingNothingSendsNothing) {
    auto p = openPicker();
    waitForChain(p);
    ASSERT_TRUE(driver->tapText("确 定"));
    driver->settle();
    EXPECT_EQ(alertMessage(), "请至少选择1款商品!");
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_TRUE(service_->requests("AddProducts").empty());
}

// The status overlay of the first page stays up until the category list has answered.
TEST_F(PickerTest, TheOverlayStaysUpAlongTheMenuChain) {
    // Both menu requests are held, so the overlay can be checked at each step of the chain.
    service_->scriptNext("getBusiness", ScriptedAnswer::held());
    service_->scriptNext("getCategory", ScriptedAnswer::held());
    auto p = openPicker();
    EXPECT_TRUE(StatusOverlay::isShown());
    driver->runUntil([&] { return !p->comArr.empty(); }, 60);
    EXPECT_TRUE(StatusOverlay::isShown()) << "the page is in, the brands are not";
    service_->releaseHeld("getBusiness");
    // Releasing the brand list is what sends the category request.
    sent("getCategory");
    driver->runUntil([&] { return !p->_arr_brands_directories.empty(); }, 60);
    EXPECT_TRUE(StatusOverlay::isShown()) << "the brands are in, the categories are not";
    service_->releaseHeld();
    driver->runUntil([&] { return !p->_arr_categories_directories.empty(); }, 60);
    driver->settle();
    EXPECT_FALSE(StatusOverlay::isShown());
}

// A sort while the brand list is on its way leaves the chain to finish.
TEST_F(PickerTest, TheMenuChainSurvivesASortDuringIt) {
    // With the brand list held, a sales sort sends a new page. Once released, the chain still
    // fills both menus with one request each and takes the overlay down.
    service_->scriptNext("getBusiness", ScriptedAnswer::held());
    auto p = openPicker();
    sent("getBusiness");
    pageAfter(p, [&] { ASSERT_TRUE(driver->tapTag(813)); });
    EXPECT_TRUE(p->_arr_brands_directories.empty()) << "the sort came before the brands";
    service_->releaseHeld();
    driver->runUntil([&] { return !p->_arr_categories_directories.empty(); }, 60);
    EXPECT_EQ(p->_arr_brands_directories.size(), 4u);
    EXPECT_EQ(p->_arr_categories_directories.size(), 5u);
    EXPECT_EQ(service_->requests("getBusiness").size(), 1u);
    EXPECT_EQ(service_->requests("getCategory").size(), 1u);
    EXPECT_FALSE(StatusOverlay::isShown());
}

// Each answer to the add, with a second tap ignored while the first request runs. Only a success
// shows the success alert and returns the choice to the opener. Every other answer keeps the
// picker, its selection of 2, and a working confirm button.
TEST_F(PickerTest, AddRepliesByCode) {
    struct Case {
        const char* what;
        std::optional<ScriptedAnswer> answer;
        const char* alert;
        bool popped;
    };
    const Case cases[] = {
        {"added", std::nullopt, "添加商品成功!", true},
        {"refused", ScriptedAnswer::withCode(202, "商品不存在"), "添加商品失败!", false},
        {"other code", ScriptedAnswer::withCode(500, "x"), "添加商品失败!", false},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "", false},
        {"session gone", ScriptedAnswer::withCode(40105, "登录已失效"), "", false},
        {"illegal", ScriptedAnswer::withResultText("非法请求"), "", false},
        {"closed", ScriptedAnswer::closed(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        logInAgainIfLeft();
        auto p = openPicker();
        waitForChain(p);
        // Rows 3 then 1 are chosen, ids "4" and "2", sent as `"4,2"` in tap order.
        ASSERT_TRUE(tapBadge(p, 3));
        ASSERT_TRUE(tapBadge(p, 1));
        service_->clearRequests();
        // The answer is held, so that a second tap meets the first request still running.
        ScriptedAnswer answer = c.answer.value_or(ScriptedAnswer::held());
        answer.hold = true;
        service_->scriptNext("AddProducts", answer);
        ASSERT_TRUE(driver->tapText("确 定"));
        EXPECT_TRUE(StatusOverlay::isShown());
        ASSERT_TRUE(driver->tapText("确 定")) << "a second tap is taken and ignored";
        auto adds = sent("AddProducts");
        ASSERT_EQ(adds.size(), 1u);
        EXPECT_EQ(dataOf(adds[0]), (Json{{"productIds", "4,2"}}));
        service_->releaseHeld();
        // Waits until the picker has let go of its add request.
        driver->runUntil([&] { return !p->addRequest(); }, 60);
        driver->settle();
        EXPECT_FALSE(StatusOverlay::isShown());
        EXPECT_EQ(alertMessage(), c.alert);
        const std::string what = c.what;
        // In the token case, waits for the renewal request to reach the service.
        if (what == "token expired") sent("assign_new_access_token");
        EXPECT_EQ(!NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(), what == "session gone");
        if (c.popped) {
            ASSERT_TRUE(driver->pressAlertButton(0));
            driver->settle();
            EXPECT_EQ(top(), opener);
            ASSERT_EQ(opener->selected.size(), 1u);
            // The opener receives one call carrying the ids in tap order.
            EXPECT_EQ(opener->selected[0], (std::vector<std::string>{"4", "2"}));
        } else {
            EXPECT_EQ(top(), p);
            EXPECT_TRUE(opener->selected.empty());
            EXPECT_EQ(p->selectArr.size(), 2u);
            // Once answered (and a renewed token is in), "确 定" sends again.
            waitFor(p->runningRequest());
            UIAlertView::dismissAll();
            ASSERT_TRUE(driver->tapText("确 定"));
            EXPECT_EQ(sent("AddProducts", 2).size(), 2u);
            driver->runUntil([&] { return !p->addRequest(); }, 60);
        }
    }
}

// An add from the store panel's add cell reloads the panel's list with sort "6" from page "1". The
// product found by the keyword `" 63"` then leads the list.
TEST_F(PickerTest, AnAddFromTheStorePanelReloadsItsListByTime) {
    auto home = showStorePanel();
    service_->clearRequests();
    ASSERT_TRUE(driver->tap(home->myTable->viewWithTag(HomeScreenCore::kShopAddTag)));
    driver->settle();
    auto p = std::dynamic_pointer_cast<Picker>(topScreen());
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->hidesBottomBarWhenPushed());
    waitForChain(p);
    EXPECT_EQ(lastPage()["keyword"], "");
    // The keyword is sent as typed, leading space included.
    ASSERT_TRUE(pageAfter(p, [&] { p->search->setText(" 63"); p->btnSearchResultAction(); })["keyword"] == " 63");
    ASSERT_TRUE(tapBadge(p, 0));
    ASSERT_TRUE(driver->tapText("确 定"));
    driver->runUntil([&] { return UIAlertView::topAlert() != nullptr; }, 60);
    ASSERT_EQ(alertMessage(), "添加商品成功!");
    service_->clearRequests();
    ASSERT_TRUE(driver->pressAlertButton(0));
    driver->settle();
    EXPECT_EQ(topScreen(), screen_);
    auto lists = sent("GetStoreProductListV2");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(dataOf(lists.back())["sort"], "6");
    EXPECT_EQ(dataOf(lists.back())["pageindex"], "1");
    // The reload may still be queued behind the alert's turn: the list's old request is finished then.
    ASSERT_TRUE(waitForRepliesRead(*service_));
    waitForReply(*home);
    ASSERT_FALSE(home->comArr.empty());
    // The first record of the reloaded list has id "63".
    EXPECT_EQ(textOrEmpty(valueForKey(home->comArr[0], "id")), "63") << "the new product leads the list by time";
}

// Every failed or refused page ends the overlay and the pull.
TEST_F(PickerTest, FailuresEndTheOverlayAndThePull) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
    } cases[] = {
        {"status 500", ScriptedAnswer::withStatus(500)},
        {"refused", ScriptedAnswer::withCode(202, "参数错误")},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期")},
        {"illegal", ScriptedAnswer::withResultText("非法请求")},
        {"closed", ScriptedAnswer::closed()},
    };
    // A full first page of 27, so each pull below asks for a further page.
    service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(27)));
    auto p = openPicker();
    waitForChain(p);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->scriptNext("getProductLibrary", c.answer);
        p->header->beginRefreshing();
        driver->settle();
        waitFor(p->runningRequest());
        driver->runUntil([&] { return !StatusOverlay::isShown(); }, 60);
        EXPECT_FALSE(StatusOverlay::isShown());
        EXPECT_FALSE(p->header->isRefreshing());
        // No failure leaves an alert on the screen.
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << alertMessage();
    }
}

// Whatever the brand and category lists answer, the overlay comes down; the category list is asked
// for after any reply to the brand list.
TEST_F(PickerTest, TheMenuChainEndsTheOverlayWhateverItsAnswers) {
    // `categoryAsks` is 0 only when the brand list failed with status 500 or an illegal reply;
    // every other brand answer still leads to the category request. Only the two "暂时没有…" messages
    // are shown as alerts.
    const struct {
        const char* what;
        const char* operation;
        ScriptedAnswer answer;
        size_t categoryAsks;
        std::vector<std::string> alerts;
        size_t brands, categories;
    } cases[] = {
        {"no brands", "getBusiness", ScriptedAnswer::withCode(200, "暂时没有品牌信息"), 1, {"暂时没有品牌信息"}, 0, 5},
        {"no categories", "getCategory", ScriptedAnswer::withCode(200, "暂时没有分类信息"), 1, {"暂时没有分类信息"}, 4, 0},
        {"empty brand list, other word", "getBusiness",
         ScriptedAnswer::withResultText(R"({"code":200,"message":"成功","data":{"business":[]}})"), 1, {}, 0, 5},
        {"brands refused", "getBusiness", ScriptedAnswer::withCode(202, "参数错误"), 1, {}, 0, 5},
        {"brands, status 500", "getBusiness", ScriptedAnswer::withStatus(500), 0, {}, 0, 0},
        {"brands, illegal", "getBusiness", ScriptedAnswer::withResultText("非法请求"), 0, {}, 0, 0},
        {"categories refused", "getCategory", ScriptedAnswer::withCode(202, "参数错误"), 1, {}, 4, 0},
        {"categories, token expired", "getCategory", ScriptedAnswer::withCode(40104, "access_token已过期"), 1, {}, 4, 0},
        {"categories closed", "getCategory", ScriptedAnswer::closed(), 1, {}, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        service_->clearRequests();
        service_->scriptNext(c.operation, c.answer);
        auto p = openPicker();
        sent("getBusiness");
        // Waits for the overlay to come down; the lists are checked after that.
        driver->runUntil([&] { return !StatusOverlay::isShown(); }, 60);
        sentAndSettled("getBusiness");
        EXPECT_FALSE(StatusOverlay::isShown());
        EXPECT_EQ(service_->requests("getCategory").size(), c.categoryAsks);
        std::vector<std::string> alerts;
        for (const auto& a : UIAlertView::visibleAlerts()) alerts.push_back(a->message());
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(p->_arr_brands_directories.size(), c.brands);
        EXPECT_EQ(p->_arr_categories_directories.size(), c.categories);
        EXPECT_EQ(service_->requests("getBusiness").size(), 1u);
    }
}

TEST_F(PickerTest, AProductOpensItsPageAndTheBadgeDoesNot) {
    service_->scriptNext("getProductLibrary", ScriptedAnswer::withResultText(libraryPage(27)));
    auto p = openPicker();
    waitForChain(p);
    ASSERT_TRUE(tapBadge(p, 1));
    EXPECT_EQ(top(), p);
    auto item = tile(p, 1);
    ASSERT_TRUE(item);
    const CGRect name = item->_lblProductName->convertRectToView(item->_lblProductName->bounds(), nullptr);
    ASSERT_TRUE(driver->tapAt(CGPointMake(CGRectGetMidX(name), CGRectGetMidY(name))));
    driver->settle();
    auto page = std::dynamic_pointer_cast<PreviewViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discountUrl(), "http://127.0.0.1:9/p/2.html");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_EQ(p->selectArr, (std::vector<std::string>{"2"})) << "the page leaves the choice alone";
}

// On either screen the go-top button sits above the bottom bar, clear of the list's last row, and
// takes the list back to its top; the bar ends where the screen does.
TEST_F(PickerTest, GoTopAndTheBottomBarOnBothScreens) {
    // On both screen heights the bottom bar ends at the screen's bottom edge, and go-top sits
    // wholly above the bar. From an offset of 1110 (ten rows), a tap and one second bring the list
    // back to 0.
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        auto p = openOnScreen(height, 27);
        auto bar = p->view()->viewWithTag(Picker::kBottomBarTag);
        auto goTop = p->view()->viewWithTag(Picker::kGoTopTag);
        ASSERT_TRUE(bar && goTop);
        const CGRect barInWindow = bar->convertRectToView(bar->bounds(), nullptr);
        EXPECT_DOUBLE_EQ(CGRectGetMaxY(barInWindow), height);
        EXPECT_LT(CGRectGetMaxY(goTop->frame()), bar->frame().origin.y);
        p->BigScroll->setContentOffset(CGPointMake(0, 111 * 10));
        driver->settle();
        ASSERT_TRUE(driver->tap(goTop)) << driver->lastError();
        driver->advance(1);
        driver->settle();
        EXPECT_DOUBLE_EQ(p->BigScroll->contentOffset().y, 0);
    }
}

// Whether a finger anywhere on the tile's badge, its corners too, lands on the badge's button:
// nothing in front of it covers any part of it.
::testing::AssertionResult badgeWhole(UIWindow& window, const commodityItem& item) {
    // The badge's rectangle is converted to window coordinates and inset by 1 point, so the probes
    // fall inside it rather than on its border. A 40 × 20 badge at (10, 10) is probed at (11, 11),
    // (49, 11), (11, 29), (49, 29) and (30, 20).
    const CGRect badge = item._lblSelected->convertRectToView(item._lblSelected->bounds(), nullptr);
    const CGRect inner = CGRectInset(badge, 1, 1);
    for (CGPoint corner : {CGPointMake(CGRectGetMinX(inner), CGRectGetMinY(inner)), CGPointMake(CGRectGetMaxX(inner), CGRectGetMinY(inner)),
                           CGPointMake(CGRectGetMinX(inner), CGRectGetMaxY(inner)), CGPointMake(CGRectGetMaxX(inner), CGRectGetMaxY(inner)),
                           CGPointMake(CGRectGetMidX(inner), CGRectGetMidY(inner))}) {
        auto hit = window.hitTest(window.pointFromSuperview(corner), nullptr);
        auto area = item.selectArea();
        // A probe passes when the hit view is the select area or lies inside it. Otherwise the
        // failure names the point and the tag of the view that was met.
        if (!hit || !(hit == area || hit->isDescendantOfView(area.get())))
            return ::testing::AssertionFailure() << "at (" << corner.x << ", " << corner.y << ") the finger meets "
                                                 << (hit ? "a view of tag " + std::to_string(hit->tag()) : "nothing");
    }
    return ::testing::AssertionSuccess();
}

// At rest a finger reaches the go-top button and every badge above the bottom bar, the third row's on
// the tall screen; on the short one the third row's once a drag has lifted it by a row.
TEST_F(PickerTest, AFingerReachesTheGoTopAndEveryBadgeInSight) {
    struct Case {
        CGFloat height;
        size_t inSight;  // badges wholly above the bar at rest
    };
    // At rest, two badges lie wholly above the bar on the 480-point screen and three on the
    // 568-point one.
    for (const Case& c : {Case{480, 2}, Case{568, 3}}) {
        SCOPED_TRACE(c.height);
        auto p = openOnScreen(c.height, 27);
        auto bar = p->view()->viewWithTag(Picker::kBottomBarTag);
        auto goTop = p->view()->viewWithTag(Picker::kGoTopTag);
        ASSERT_TRUE(bar && goTop);
        const CGFloat barTop = CGRectGetMinY(bar->convertRectToView(bar->bounds(), nullptr));
        const CGRect goTopInWindow = goTop->convertRectToView(goTop->bounds(), nullptr);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), goTopInWindow)) << "the go-top shows whole";

        size_t inSight = 0;
        for (int64_t row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            auto item = tile(p, row);
            ASSERT_TRUE(item);
            const CGRect area = item->selectArea()->convertRectToView(item->selectArea()->bounds(), nullptr);
            // A row whose select area reaches below the bar's top is skipped, not counted.
            if (CGRectGetMaxY(area) > barTop) continue;
            ++inSight;
            EXPECT_TRUE(badgeWhole(*window, *item));
            // In-sight badges are tapped in row order, so their ids join the selection as "1", "2"
            // and so on.
            ASSERT_TRUE(driver->tap(item->selectArea())) << driver->lastError();
            driver->settle();
        }
        EXPECT_EQ(inSight, c.inSight);
        EXPECT_EQ(p->selectArr.size(), c.inSight);

        if (c.inSight < 3) {
            // A drag of 111 points, one row, lifts the third row above the bar on the short
            // screen.
            ASSERT_TRUE(driver->swipe(p->BigScroll, 0, -111, false)) << driver->lastError();
            auto third = tile(p, 2);
            ASSERT_TRUE(third);
            EXPECT_TRUE(badgeWhole(*window, *third));
            ASSERT_TRUE(driver->tap(third->selectArea())) << driver->lastError();
            driver->settle();
        }
        // On either screen the selection ends as the first three ids in row order.
        EXPECT_EQ(p->selectArr, (std::vector<std::string>{"1", "2", "3"}));

        ASSERT_TRUE(driver->tap(goTop)) << driver->lastError();
        driver->advance(1);
        EXPECT_DOUBLE_EQ(p->BigScroll->contentOffset().y, 0);
    }
}

// An open menu and its dimming layer lie over the go-top button: a finger there meets one of them
// and leaves the list where it was.
TEST_F(PickerTest, AnOpenMenuLiesOverTheGoTop) {
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        auto p = openOnScreen(height, 27);
        // The list is moved one row down before the menu opens, so a tap that did reach go-top
        // would change the offset.
        p->BigScroll->setContentOffset(CGPointMake(0, 111));
        ASSERT_TRUE(driver->tapTag(Picker::kCategoryButtonTag)) << driver->lastError();
        ASSERT_FALSE(p->body_button->isHidden());
        auto goTop = p->view()->viewWithTag(Picker::kGoTopTag);
        ASSERT_TRUE(goTop);
        EXPECT_FALSE(driver->tap(goTop)) << "the go-top takes the finger over the open menu";
        const CGRect r = goTop->convertRectToView(goTop->bounds(), nullptr);
        const CGPoint middle = CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
        auto hit = window->hitTest(window->pointFromSuperview(middle), nullptr);
        ASSERT_TRUE(hit);
        // The middle of go-top is covered by the dimming button or by the open category view.
        EXPECT_TRUE(hit == p->body_button || hit->isDescendantOfView(p->_all_categories_view.get()));
        ASSERT_TRUE(driver->tapAt(middle));
        driver->advance(1);
        // The offset is still 111, so the tap never reached go-top.
        EXPECT_DOUBLE_EQ(p->BigScroll->contentOffset().y, 111);
    }
}

// Dragged to its end, the list rests with its last row's badge whole above the go-top button and the
// bottom bar, where a finger reaches it.
TEST_F(PickerTest, TheLastBadgeIsReachedAtTheListsEnd) {
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        // Fewer than a page: the pull at the end asks for no more.
        auto p = openOnScreen(height, 6);
        ASSERT_EQ(p->comArr.size(), 6u);
        // A flick whose glide runs into the end; a second one finds the list already there.
        ASSERT_TRUE(driver->swipe(p->BigScroll, 0, -200)) << driver->lastError();
        // The resting offset after the first flick is kept, and it must be past the top.
        const CGFloat end = p->BigScroll->contentOffset().y;
        EXPECT_GT(end, 0);
        ASSERT_TRUE(driver->swipe(p->BigScroll, 0, -100)) << driver->lastError();
        EXPECT_DOUBLE_EQ(p->BigScroll->contentOffset().y, end);
        // Row 5 is the last of the six products.
        auto last = tile(p, 5);
        ASSERT_TRUE(last);
        EXPECT_TRUE(badgeWhole(*window, *last));
        ASSERT_TRUE(driver->tap(last->selectArea())) << driver->lastError();
        driver->settle();
        EXPECT_EQ(p->selectArr, (std::vector<std::string>{"6"}));
    }
}

}  // namespace

namespace {

// At the default level each reply is one line of the request kit, never its body; at debug the
// screen writes the whole reply too.
TEST_F(PickerTest, RepliesAreWrittenWholeOnlyAtDebug) {
    // Each level runs the same open and chain, and checks what the captured log holds.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "info");
        std::optional<DebugLogScope> scope;
        // The debug scope exists only for the debug pass, and it ends with that pass.
        if (debug) scope.emplace();
        CapturedLog::start();
        auto p = openPicker();
        waitForChain(p);
        CapturedLog::stop();
        // The one-line summary of the page request appears at both levels.
        EXPECT_TRUE(CapturedLog::logMentions("service getProductLibrary: HTTP 200"));
        EXPECT_EQ(CapturedLog::logMentions("root is"), debug);
        EXPECT_EQ(CapturedLog::logMentions("\"productName\""), debug) << "a field of the reply";
        if (!debug) {
            // At the default level no logged line reaches 200 characters, so no reply body was
            // written.
            for (const auto& line : CapturedLog::loggedLines()) EXPECT_LT(line.size(), 200u) << line;
        }
    }
}

}  // namespace

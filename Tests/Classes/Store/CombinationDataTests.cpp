// The product group editor: its listing requests and pages, the choice of products into the bar,
// the keyboard and the saving of a group.
#include <algorithm>
#include <gtest/gtest.h>
#include "Store/CombinationDataViewController.h"
#include "Store/CombinationDetailViewController.h"
#include "Store/CombinationViewController.h"
#include "StoreScreensFixture.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"

namespace {

using Editor = CombinationDataViewController;

// A page of the store's products, ids from `first`.
std::string storePage(int count, int first = 1, const std::string& message = "成功") {
    // ids run from first to first + count − 1. Ids are numbers, while names and urls carry them as
    // text. A count of 0 gives an empty product array with the given message.
    Json products = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(first + i);
        products.push_back(Json{{"id", first + i},       {"productName", "商品" + id}, {"productPrice", "9.90"},
                                {"productImage", ""},     {"url", "http://127.0.0.1:9/p/" + id + ".html"}});
    }
    // The product array sits under data.product, where the editor's listing is read from.
    return Json{{"code", 200}, {"message", message}, {"data", {{"product", products}}}}.dump();
}

class CombinationDataTest : public StoreScreensTest {
protected:
    void TearDown() override {
        // The shared keyboard is reset before the base teardown, so a keyboard left raised does
        // not carry into the next test.
        UIKeyboard::shared().reset();
        StoreScreensTest::TearDown();
    }

    // The editor for a new group, pushed over the opener, its first page answered.
    std::shared_ptr<Editor> openEditor(const std::function<void(Editor&)>& inputs = nullptr) {
        auto e = Editor::initWithNibName();
        // These defaults describe a new group: group id 0, no title and no chosen ids. inputs can
        // override them before the view loads.
        e->setM_combination(1);
        e->setM_title("");
        e->setM_comGroupId(0);
        e->setM_productIds("");
        if (inputs) inputs(*e);
        e->setHidesBottomBarWhenPushed(true);
        open(e);
        // Waits until the first listing request has been sent, then for its answer, so the tiles
        // exist on return.
        sent("GetStoreProductList");
        waitFor(e->runningRequest());
        return e;
    }
    size_t pages() const { return service_->requests("GetStoreProductList").size(); }
    Json lastPage() const { return dataOf(service_->requests("GetStoreProductList").back()); }
    // Runs `action`, which sends one page request, and waits for its answer.
    Json pageAfter(const std::shared_ptr<Editor>& e, const std::function<void()>& action) {
        // The count before the action lets the check below demand exactly one new page request,
        // not merely some request.
        const size_t before = pages();
        action();
        driver->settle();
        sent("GetStoreProductList", before + 1);
        EXPECT_EQ(pages(), before + 1);
        waitFor(e->runningRequest());
        return lastPage();
    }
    // The category menu opened and its entry `row` chosen.
    void chooseCategory(const std::shared_ptr<Editor>& e, int row) {
        // The menu is fetched at every opening, so the request count must rise by one before the
        // answer is awaited and an entry tapped.
        const size_t before = service_->requests("GetParentCateGory").size();
        ASSERT_TRUE(driver->tapTag(Editor::kCategoryButtonTag)) << driver->lastError();
        sent("GetParentCateGory", before + 1);
        waitFor(e->runningRequest());
        // The loading overlay must be down before the entry tap; otherwise the tap could hit the
        // overlay instead.
        EXPECT_FALSE(StatusOverlay::isShown());
        ASSERT_TRUE(driver->tapTag(Editor::kFirstSortEntryTag + row)) << driver->lastError();
        driver->settle();
    }
    // The tile of row `row`, scrolled to the top of the list, clear of the bar.
    std::shared_ptr<commodityItem> shownTile(const std::shared_ptr<Editor>& e, size_t row) {
        // Returns null past the last tile. Tiles are 111 high (the last of 45 sits at 111 × 44),
        // so an offset of 111 × row puts the wanted tile at the top of the list, away from the bar
        // at the bottom.
        if (row >= e->_arr_all_Commodities.size()) return nullptr;
        e->BigScroll->setContentOffset(CGPointMake(0, 111.0 * static_cast<double>(row)));
        driver->settle();
        return e->_arr_all_Commodities[row];
    }
    bool tapBadge(const std::shared_ptr<Editor>& e, size_t row) {
        auto item = shownTile(e, row);
        bool tapped = item && driver->tap(item->selectArea());
        // Reports the failure but does not stop the test; the caller still gets false and can
        // ASSERT on it.
        if (!tapped) ADD_FAILURE() << "badge " << row << ": " << (item ? driver->lastError() : "no tile");
        driver->settle();
        return tapped;
    }
    // A badge tap and the fly-in of its picture to its end.
    bool choose(const std::shared_ptr<Editor>& e, size_t row) {
        if (!tapBadge(e, row)) return false;
        // The fly-in takes 0.5 s. Interaction comes back only when it ends, so true means the
        // picture has landed.
        driver->advance(0.5);
        return !UIApplication::sharedApplication().isIgnoringInteractionEvents();
    }
    // The category button's action, without a turn of the run loop after it: nothing of the
    // answer (or of a failure) can have arrived yet.
    static void askForCategories(const std::shared_ptr<Editor>& e) {
        // Calls the button's action directly, with no turn of the run loop, so the overlay can be
        // checked before any reply.
        e->onClickCategory(std::dynamic_pointer_cast<UIButton>(e->view()->viewWithTag(Editor::kCategoryButtonTag)));
    }
    // As the tests expect, "#b2b2b2" marks a chosen tile and "#e9395b" one that is free.
    static std::string badgeColour(const std::shared_ptr<commodityItem>& item) { return hexOf(item->_lblSelected->backgroundColor()); }
    // Frames of the bar's pictures, in choice order.
    static std::vector<CGRect> pictureFrames(const std::shared_ptr<Editor>& e) {
        std::vector<CGRect> frames;
        for (const auto& p : e->combineSmallArr) frames.push_back(p->frame());
        return frames;
    }
    static std::vector<CGRect> closedUp(size_t n) {
        std::vector<CGRect> frames;
        // Slot k of the bar is at x = 73·k + 9, y 10, 62 square, so neighbours are 11 apart. For
        // example, k = 3 gives x 228.
        for (size_t k = 0; k < n; ++k) frames.push_back(CGRectMake(73.0 * static_cast<double>(k) + 9, 10, 62, 62));
        return frames;
    }
    static bool sameFrames(const std::vector<CGRect>& a, const std::vector<CGRect>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameRect(a[i], b[i])) return false;
        return true;
    }
};

TEST_F(CombinationDataTest, EverySortCategoryAndSearchAsksForTheRightPage) {
    auto e = openEditor();
    EXPECT_EQ(e->title(), "搭配组合");
    // The first page sorts by "1", descending, with no keywords.
    EXPECT_EQ(lastPage(), (Json{{"sort", "1"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "desc"}}));

    struct Step {
        const char* what;
        std::function<void()> act;
        Json expected;   // the whole request
    };
    // Each step gets its own lambda, with the tag copied in. An ASSERT inside it returns only from
    // that lambda, and gtest still records the failure.
    auto tapTag = [&](long tag) { return [&, tag] { ASSERT_TRUE(driver->tapTag(tag)) << driver->lastError(); }; };
    auto searchFor = [&](const char* text) {
        return [&, text] {
            e->search->setText(text);
            // Calls the search action directly after setting the text, not through the return key,
            // which the keyboard test shows sends nothing.
            e->btnSearchResultAction();
        };
    };
    // Price starts ascending and flips at each tap. Rebate keeps the last direction. Sales and
    // time stay ascending. A category uses sort "9" with a categoryId and no sequence. A search
    // keeps the category. A sort drops the category but keeps the keywords. An empty search clears
    // the keywords.
    const Step steps[] = {
        {"price", tapTag(810), {{"sort", "7"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"price again", tapTag(810), {{"sort", "7"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "desc"}}},
        {"price a third time", tapTag(810), {{"sort", "7"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"rebate keeps the price order", tapTag(811), {{"sort", "8"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"rebate again", tapTag(811), {{"sort", "8"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"sales", tapTag(812), {{"sort", "2"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"sales again", tapTag(812), {{"sort", "2"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"time", tapTag(813), {{"sort", "6"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        {"time again", tapTag(813), {{"sort", "6"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
        // Entry 0 is "全部类型"; the service's first category, 围巾, is entry 1.
        {"category", [&] { chooseCategory(e, 1); }, {{"sort", "9"}, {"categoryId", "1"}, {"pageindex", "1"}, {"keywords", ""}}},
        {"all categories", [&] { chooseCategory(e, 0); }, {{"sort", "9"}, {"categoryId", "0"}, {"pageindex", "1"}, {"keywords", ""}}},
        {"another category", [&] { chooseCategory(e, 3); }, {{"sort", "9"}, {"categoryId", "3"}, {"pageindex", "1"}, {"keywords", ""}}},
        {"a search keeps the category", searchFor("丝巾"),
         {{"sort", "9"}, {"categoryId", "3"}, {"pageindex", "1"}, {"keywords", "丝巾"}}},
        {"a sort clears it", tapTag(812), {{"sort", "2"}, {"pageindex", "1"}, {"keywords", "丝巾"}, {"sequence", "asc"}}},
        {"an empty search", searchFor(""), {{"sort", "2"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", "asc"}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(pageAfter(e, s.act), s.expected);
        EXPECT_FALSE(driver->findByTag(Editor::kSortMenuTag)) << "a choice closes the menu";
        EXPECT_FALSE(e->comArr.empty());
        // An alert left open would cover the next step's tap target.
        UIAlertView::dismissAll();
    }
    // Three category steps, one request each: the menu is never reused from a previous opening.
    ASSERT_EQ(service_->requests("GetParentCateGory").size(), 3u) << "the menu is asked for at every opening";
    EXPECT_EQ(dataOf(service_->requests("GetParentCateGory")[0]), (Json{{"type", "1"}}));
}

TEST_F(CombinationDataTest, TheCategoryMenuListsAllTypesFirstAndClosesOnATapBeside) {
    auto e = openEditor();
    ASSERT_TRUE(driver->tapTag(Editor::kCategoryButtonTag));
    sent("GetParentCateGory");
    waitFor(e->runningRequest());
    // Six entries: the added "全部类型" with id "0", then the five categories from the service.
    ASSERT_EQ(e->m_sortArr.size(), 6u);
    EXPECT_EQ(e->m_sortArr[0], (Json{{"categoryId", "0"}, {"categoryName", "全部类型"}, {"categorySortId", "0"}}));
    EXPECT_EQ(e->m_sortArr[1]["categoryName"], "围巾");
    auto menu = driver->findByTag(Editor::kSortMenuTag);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(sameRect(menu->frame(), CGRectMake(11, 150, 107, 169)));
    auto list = std::dynamic_pointer_cast<UIScrollView>(menu->subviews().at(0));
    ASSERT_TRUE(list);
    // 25 per entry plus 16: 25 × 6 + 16 = 166.
    EXPECT_EQ(list->contentSize().height, 25 * 6 + 16);
    EXPECT_TRUE(driver->findByText("全部类型"));

    const size_t before = pages();
    // (250, 300) lies outside the menu frame, which spans x 11 to 118, so it is a tap beside the
    // menu.
    ASSERT_TRUE(driver->tapAt(CGPointMake(250, 300)));
    EXPECT_FALSE(driver->findByTag(Editor::kSortMenuTag));
    EXPECT_FALSE(driver->findByTag(Editor::kSortLayerTag));
    // Waiting for all replies first means a stray listing request would have been counted.
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(pages(), before) << "closing the menu asks for nothing";
}

TEST_F(CombinationDataTest, AnEmptyCategoryListSaysSoAndShowsNoMenu) {
    auto e = openEditor();
    service_->scriptNext("GetParentCateGory",
                         ScriptedAnswer::withResultText(R"({"code":200,"message":"暂时没有分类信息","data":{"category":[]}})"));
    ASSERT_TRUE(driver->tapTag(Editor::kCategoryButtonTag));
    sent("GetParentCateGory");
    waitFor(e->runningRequest());
    EXPECT_EQ(alertMessage(), "暂时没有分类信息");
    EXPECT_FALSE(driver->findByTag(Editor::kSortMenuTag, true));
    EXPECT_FALSE(StatusOverlay::isShown());
}

// The demo store has 45 products: 20, 20 and 5.
TEST_F(CombinationDataTest, BothPullsAppendTheNextPageUntilAShortOne) {
    auto e = openEditor();
    ASSERT_EQ(e->comArr.size(), 20u);
    EXPECT_EQ(e->_pageIndex, 2);
    EXPECT_EQ(e->_arr_all_Commodities.size(), 20u);
    // 111 × 20 + 121 = 2341. The extra 121 is the bar's height, which keeps the last tile clear of
    // it.
    EXPECT_EQ(e->BigScroll->contentSize().height, 111 * 20 + 121);

    // The header pull appends page 2 rather than reloading page 1.
    pageAfter(e, [&] { e->header->beginRefreshing(); });
    EXPECT_EQ(lastPage()["pageindex"], "2") << "the header pull appends too";
    EXPECT_EQ(e->comArr.size(), 40u);
    EXPECT_FALSE(e->header->isRefreshing());
    pageAfter(e, [&] { e->footer->beginRefreshing(); });
    EXPECT_EQ(lastPage()["pageindex"], "3");
    ASSERT_EQ(e->comArr.size(), 45u);
    // A short page sets _pageIndex to 0, which marks the end of the pages.
    EXPECT_EQ(e->_pageIndex, 0);
    EXPECT_EQ(e->_arr_all_Commodities.size(), 45u);
    const auto& last = e->_arr_all_Commodities.back();
    // The 45th tile lies at 111 × 44 = 4884, with its index and id taken from its place and its
    // product.
    EXPECT_TRUE(sameRect(last->frame(), CGRectMake(0, 111 * 44, 320, 111)));
    EXPECT_EQ(last->_nIndex(), 44);
    EXPECT_EQ(last->_strId(), "45");
    EXPECT_EQ(last->_lblSelected->text(), "组合");
    EXPECT_EQ(badgeColour(last), "#e9395b");
    // rfind with start 0 is a prefix test: the price text begins with "￥".
    EXPECT_EQ(last->_lblProductPrice->text().rfind("￥", 0), 0u);
    auto cached = NSUserDefaults::standardUserDefaults().objectForKey("my_stroe_datas");
    ASSERT_TRUE(cached && cached->is_array());
    // The cache holds every product listed so far, here all three pages together.
    EXPECT_EQ(cached->size(), 45u) << "everything listed since the last reset";

    const size_t before = pages();
    // With _pageIndex at 0, the pull only alerts and ends; no request goes out.
    e->footer->beginRefreshing();
    driver->settle();
    EXPECT_EQ(alertMessage(), "已经显示所有商品");
    EXPECT_FALSE(e->footer->isRefreshing());
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(pages(), before);
}

TEST_F(CombinationDataTest, APageOf20LetsThePullGoOnAndOf19EndsIt) {
    const struct {
        int count;
        int pageIndex;
    } cases[] = {{20, 2}, {19, 0}, {21, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        UIAlertView::dismissAll();
        service_->scriptNext("GetStoreProductList", ScriptedAnswer::withResultText(storePage(c.count)));
        auto e = openEditor();
        EXPECT_EQ(e->_pageIndex, c.pageIndex);
        EXPECT_EQ(e->_arr_all_Commodities.size(), static_cast<size_t>(c.count));
        const size_t before = pages();
        e->header->beginRefreshing();
        driver->settle();
        if (c.pageIndex == 0) {
            EXPECT_EQ(alertMessage(), "已经显示所有商品");
            EXPECT_EQ(pages(), before);
        } else {
            sent("GetStoreProductList", before + 1);
            EXPECT_EQ(lastPage()["pageindex"], std::to_string(c.pageIndex));
            waitFor(e->runningRequest());
        }
        EXPECT_FALSE(e->header->isRefreshing());
    }
}

TEST_F(CombinationDataTest, AnEmptyStoreSaysSoBelowTheBars) {
    service_->scriptNext("GetStoreProductList", ScriptedAnswer::withResultText(storePage(0, 1, "暂无商品")));
    auto e = openEditor();
    EXPECT_EQ(alertMessage(), "暂无商品");
    auto label = std::dynamic_pointer_cast<UILabel>(driver->findByTag(Editor::kEmptyLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "没有相关数据");
    // The empty label sits at y 350 across the full 320 width.
    EXPECT_TRUE(sameRect(label->frame(), CGRectMake(0, 350, 320, 17)));
    EXPECT_TRUE(e->_arr_all_Commodities.empty());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("my_stroe_datas")) << "an empty list is not kept";
    UIAlertView::dismissAll();

    // Tag 813 is the time sort, as in the sort test. Its default answer is a full page.
    pageAfter(e, [&] { ASSERT_TRUE(driver->tapTag(813)); });
    EXPECT_FALSE(driver->findByTag(Editor::kEmptyLabelTag, true)) << "a listing with products takes it away";
    EXPECT_EQ(e->_arr_all_Commodities.size(), 20u);
}

// Refused and failed pages end the pull and keep the list; "非法请求" posts nothing.
TEST_F(CombinationDataTest, RefusedAndFailedPagesEndThePull) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
        const char* alert;
        const char* sentAfter;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "参数错误"), "参数错误", nullptr},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "", "assign_new_access_token"},
        {"other code", ScriptedAnswer::withCode(500, "x"), "", nullptr},
        {"session over", ScriptedAnswer::withCode(40105, "请重新登录"), "", nullptr},
        {"illegal", ScriptedAnswer::withResultText("非法请求"), "", nullptr},
        {"status 500", ScriptedAnswer::withStatus(500), "", nullptr},
        {"closed", ScriptedAnswer::closed(), "", nullptr},
    };
    auto e = openEditor();
    // The observers are added after the first page, so only the failed pulls below can record a
    // post.
    std::vector<std::string> posted;
    for (const char* name : {"GETSESSION", "HUD_HIDDEN_NOTIFICATION", "HUD_SHOW_NOTIFICATION"})
        NSNotificationCenter::defaultCenter().addObserverBlock(this, name, [&posted, name](const NSNotification&) { posted.push_back(name); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        service_->clearRequests();
        service_->clearScripts();
        service_->scriptNext("GetStoreProductList", c.answer);
        e->footer->beginRefreshing();
        driver->settle();
        waitFor(e->runningRequest());
        // Up to 60 s, so even a closed connection has time to end the pull.
        driver->runUntil([&] { return !e->footer->isRefreshing(); }, 60);
        EXPECT_FALSE(e->footer->isRefreshing());
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_EQ(e->comArr.size(), 20u) << "the list stays";
        // A failed pull does not change the next page to ask for.
        EXPECT_EQ(e->_pageIndex, 2);
        if (c.sentAfter) {
            EXPECT_EQ(sent(c.sentAfter).size(), 1u);
            // Waiting here lets the token renewal finish, so the next case does not start with one
            // in flight.
            waitFor(e->runningRequest());   // the renewed token is kept before the next case
        }
        if (std::string(c.what) == "session over") {
            // 40105 clears the stored token.
            EXPECT_EQ(stored("received_token"), "");
        }
    }
    // Checked once after all seven cases, so a post from any of them fails here.
    EXPECT_TRUE(posted.empty()) << posted.front();
    // Removed before teardown, so the block does not outlive the posted vector it writes to.
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(CombinationDataTest, GoingBackDuringTheCategoryRequestTakesTheOverlayDown) {
    auto e = openEditor();
    service_->scriptNext("GetParentCateGory", ScriptedAnswer::held());
    askForCategories(e);
    // The overlay goes up within the action itself, before any reply.
    ASSERT_TRUE(StatusOverlay::isShown());
    e->backbuttonAction();
    driver->settle();
    // Back pops the editor, uncovering the screen it was pushed over, and the overlay goes with
    // it.
    EXPECT_EQ(top(), opener);
    EXPECT_FALSE(StatusOverlay::isShown());
    EXPECT_TRUE(service_->requests("AddStoreProductGroup").empty());
    // Lets the held menu answer go after the editor is gone.
    service_->releaseHeld();
}

// The category request shows the status overlay; every answer and every failure takes it down.
TEST_F(CombinationDataTest, EveryCategoryAnswerTakesTheStatusOverlayDown) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "参数错误")},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期")},
        {"illegal", ScriptedAnswer::withResultText("非法请求")},
        {"status 500", ScriptedAnswer::withStatus(500)},
        {"closed", ScriptedAnswer::closed()},
    };
    auto e = openEditor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->clearRequests();
        service_->scriptNext("GetParentCateGory", c.answer);
        askForCategories(e);
        ASSERT_TRUE(StatusOverlay::isShown());
        // Shown at once, before any reply, with this status text.
        EXPECT_EQ(StatusOverlay::current()->status(), "加载中");
        waitFor(e->runningRequest());
        driver->runUntil([] { return !StatusOverlay::isShown(); }, 60);
        EXPECT_FALSE(StatusOverlay::isShown());
        EXPECT_FALSE(driver->findByTag(Editor::kSortMenuTag, true));
        // Here a 202 shows no alert, unlike the same code on a listing page.
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << alertMessage();
    }
}

TEST_F(CombinationDataTest, ATileOpensItsProductPageWithTheAddressAlone) {
    auto e = openEditor();
    auto item = shownTile(e, 2);
    ASSERT_TRUE(item);
    ASSERT_TRUE(driver->tap(item)) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<InfoWebViewController>(top());
    ASSERT_TRUE(page);
    // The web page receives the tile's product address, with an empty title and an empty flag.
    EXPECT_EQ(page->discountUrl(), item->_strProductUrl());
    EXPECT_EQ(page->discounTitle(), "");
    EXPECT_EQ(page->m_flage(), "");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

}  // namespace

namespace {

TEST_F(CombinationDataTest, ChoosingFliesInAndUnchoosingClosesUp) {
    auto e = openEditor();
    // The flying picture starts 111 above the bottom of the view.
    const CGFloat bottom = e->view()->bounds().size.height - 111;
    auto& app = UIApplication::sharedApplication();

    ASSERT_TRUE(tapBadge(e, 0));
    // The id is recorded at the tap, before the flight ends.
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1"})) << "the id is kept at once";
    ASSERT_EQ(e->combineSmallArr.size(), 1u);
    auto first = e->combineSmallArr[0];
    EXPECT_EQ(first->superview(), e->view()) << "it flies over the screen";
    EXPECT_TRUE(sameRect(first->frame(), CGRectMake(20, bottom, 62, 62)));
    EXPECT_TRUE(app.isIgnoringInteractionEvents());
    // No second badge tap while the picture moves.
    auto second = shownTile(e, 1);
    CGPoint point;
    ASSERT_TRUE(driver->tapPointFor(second->selectArea(), point));
    // tapPointFor finds a point on the second badge; the tap there is refused while interaction is
    // ignored.
    EXPECT_FALSE(driver->tapAt(point));
    EXPECT_EQ(e->combineArr.size(), 1u);
    // 0.49 s is still in flight and 0.5 s has landed, so the flight lasts exactly half a second.
    driver->advance(0.49);
    EXPECT_TRUE(app.isIgnoringInteractionEvents());
    driver->advance(0.01);
    EXPECT_FALSE(app.isIgnoringInteractionEvents());
    // On landing, the picture moves from the screen into the bar's scroll view, in slot 0.
    EXPECT_EQ(first->superview(), e->smallScroll);
    EXPECT_TRUE(sameRect(first->frame(), CGRectMake(9, 10, 62, 62)));
    EXPECT_EQ(badgeColour(e->_arr_all_Commodities[0]), "#b2b2b2");
    EXPECT_EQ(badgeColour(e->_arr_all_Commodities[1]), "#e9395b");

    // Row r of the first page holds id r + 1, so rows 1 to 3 add ids 2 to 4.
    for (size_t row : {1, 2, 3}) ASSERT_TRUE(choose(e, row));
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(4)));

    // Unchoosing the second: the others close up at 73·k + 9.
    auto gone = e->smallPictureFor("2");
    ASSERT_TRUE(tapBadge(e, 1));
    // Unchoosing also blocks interaction, for the same half second.
    EXPECT_TRUE(app.isIgnoringInteractionEvents());
    driver->advance(0.5);
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1", "3", "4"}));
    EXPECT_FALSE(gone->superview());
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(3)));
    // The unchosen tile goes back to the free colour.
    EXPECT_EQ(badgeColour(e->_arr_all_Commodities[1]), "#e9395b");

    ASSERT_TRUE(choose(e, 5));
    // The fifth lands at 239 while the bar's pictures move 73 to the left.
    const CGFloat widthBefore = e->smallScroll->contentSize().width;
    ASSERT_TRUE(tapBadge(e, 6));
    EXPECT_TRUE(sameRect(e->combineSmallArr.back()->frame(), CGRectMake(239, bottom, 62, 62)));
    // The bar scrolls by one slot (73) so the fifth place is in view, and its content grows by the
    // same slot.
    EXPECT_EQ(e->smallScroll->contentOffset().x, 73);
    EXPECT_EQ(e->smallScroll->contentSize().width, widthBefore + 73);
    driver->advance(0.5);
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1", "3", "4", "6", "7"}));
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(5)));

    ASSERT_TRUE(tapBadge(e, 8));
    // A sixth choice is refused: nothing is added, no flight starts and the badge keeps its
    // colour.
    EXPECT_EQ(alertMessage(), "最多选择五款商品");
    EXPECT_EQ(e->combineArr.size(), 5u);
    EXPECT_FALSE(app.isIgnoringInteractionEvents());
    EXPECT_EQ(badgeColour(e->_arr_all_Commodities[8]), "#e9395b");
    UIAlertView::dismissAll();

    // A tap on a small picture takes it out too.
    auto picture = e->smallPictureFor("4");
    ASSERT_TRUE(picture);
    // Tapping a picture in the bar unchooses it like its badge, animation included.
    ASSERT_TRUE(driver->tap(picture)) << driver->lastError();
    EXPECT_TRUE(app.isIgnoringInteractionEvents());
    driver->advance(0.5);
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1", "3", "6", "7"}));
    EXPECT_FALSE(picture->superview());
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(4)));
    EXPECT_EQ(badgeColour(e->_arr_all_Commodities[3]), "#e9395b");
}

// The choice survives a new listing; chosen products listed again show the chosen colour.
TEST_F(CombinationDataTest, TheChoiceSurvivesANewListing) {
    auto e = openEditor();
    ASSERT_TRUE(choose(e, 0));
    ASSERT_TRUE(choose(e, 4));
    // A copy of the tile pointers, to show the listing below builds new tiles.
    auto before = e->_arr_all_Commodities;
    pageAfter(e, [&] { e->btnSearchResultAction(); });
    ASSERT_EQ(e->_arr_all_Commodities.size(), 20u);
    EXPECT_NE(e->_arr_all_Commodities[0], before[0]) << "the tiles are new";
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"1", "5"}));
    EXPECT_EQ(e->combineSmallArr.size(), 2u);
    for (const auto& item : e->_arr_all_Commodities) {
        // Ids 1 and 5 are on rows 0 and 4 of the new page, since the default listing returns the
        // same page.
        const bool isChosen = item->_strId() == "1" || item->_strId() == "5";
        EXPECT_EQ(badgeColour(item), isChosen ? "#b2b2b2" : "#e9395b") << item->_strId();
    }
}

TEST_F(CombinationDataTest, AGroupFromTheDetailStartsChosen) {
    Json products = Json::array();
    // The ids run 4, 2, 9, unsorted, to show the choice keeps the order given.
    for (int id : {4, 2, 9}) products.push_back(Json{{"id", id}, {"productImage", ""}, {"productName", "p"}});
    auto e = openEditor([&](Editor& editor) {
        editor.setM_comGroupId(3);
        editor.setM_title("店主精选");
        // The id string and the product list must agree; the pictures are built from the products
        // and the ids.
        editor.setM_productIds("4,2,9");
        editor.setArrProducts(products);
    });
    EXPECT_EQ(e->nameField->text(), "店主精选");
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"4", "2", "9"}));
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(3)));
    for (const auto& p : e->combineSmallArr) EXPECT_EQ(p->superview(), e->smallScroll);
    for (const auto& item : e->_arr_all_Commodities) {
        const bool isChosen = item->_strId() == "4" || item->_strId() == "2" || item->_strId() == "9";
        EXPECT_EQ(badgeColour(item), isChosen ? "#b2b2b2" : "#e9395b") << item->_strId();
    }
    // Unchoosing one of them finds its picture by its id.
    auto picture = e->smallPictureFor("2");
    ASSERT_TRUE(tapBadge(e, 1));
    driver->advance(0.5);
    EXPECT_EQ(e->combineArr, (std::vector<std::string>{"4", "9"}));
    EXPECT_FALSE(picture->superview());
    EXPECT_TRUE(sameFrames(pictureFrames(e), closedUp(2)));
}

// A group handed over without ids has none chosen, so no empty id is ever sent.
TEST_F(CombinationDataTest, AnEmptyIdListChoosesNothing) {
    // Group id 3 makes the save an edit rather than an add.
    auto e = openEditor([](Editor& editor) {
        editor.setM_comGroupId(3);
        editor.setM_title("空组合");
        editor.setM_productIds("");
        editor.setArrProducts(Json::array());
    });
    EXPECT_TRUE(e->combineArr.empty());
    ASSERT_TRUE(choose(e, 0));
    ASSERT_TRUE(choose(e, 1));
    // 40104 lets the request be checked without the edit succeeding.
    service_->scriptNext("EditStoreProductGroup", ScriptedAnswer::withCode(40104, "access_token已过期"));
    ASSERT_TRUE(driver->tapText("确 定"));
    auto edits = sent("EditStoreProductGroup");
    ASSERT_EQ(edits.size(), 1u);
    // Only the two chosen ids appear, with no empty leading entry.
    EXPECT_EQ(dataOf(edits[0])["productId"], "1,2");
}

// A badge of a tile left from before a new listing emptied the list does nothing.
TEST_F(CombinationDataTest, AStaleBadgeTapDoesNothing) {
    auto e = openEditor();
    auto old = shownTile(e, 0);
    // The new page comes after the taps below.
    service_->scriptNext("GetStoreProductList", ScriptedAnswer::held());
    // Calls the time sort's action directly. The list data is emptied at once, while the held
    // reply keeps the old tiles on screen.
    e->sortAction(std::dynamic_pointer_cast<UIButton>(e->view()->viewWithTag(813)));
    ASSERT_TRUE(e->comArr.empty());
    ASSERT_TRUE(old->superview()) << "the old tiles stay until the reply";
    // The old badge still takes the tap, but nothing is chosen and no flight starts.
    ASSERT_TRUE(tapBadge(e, 0));
    EXPECT_TRUE(e->combineArr.empty());
    EXPECT_TRUE(e->combineSmallArr.empty());
    EXPECT_FALSE(UIApplication::sharedApplication().isIgnoringInteractionEvents());
    service_->releaseHeld();
    waitFor(e->runningRequest());
    EXPECT_EQ(e->_arr_all_Commodities.size(), 20u);
    // Once the new page arrives, choosing works again.
    ASSERT_TRUE(choose(e, 0));
    EXPECT_EQ(e->combineArr.size(), 1u);
}

TEST_F(CombinationDataTest, TheBarRisesAboveTheKeyboardAndComesDown) {
    auto e = openEditor();
    const CGFloat h = e->view()->bounds().size.height;
    // On a 480 screen the bar starts at y 480 − 121 − 64 = 295.
    EXPECT_TRUE(sameRect(e->bar->frame(), CGRectMake(10.5, 480 - 121 - 64, 299, 121)));
    EXPECT_TRUE(e->tapLayer->isHidden());
    const CGRect raised = CGRectMake(10.5, h - (121 + UIKeyboard::kHeight), 299, 121);
    // Once lowered, the bar sits at x 10 and is 320 wide, unlike its starting 10.5 and 299, and it
    // keeps those values when it rises again.
    const CGRect lowered = CGRectMake(10, h - 121, 320, 121);

    struct Step {
        const char* what;
        std::function<void()> act;
        CGRect bar;
        bool layerShown;
    };
    const Step steps[] = {
        {"name field", [&] { ASSERT_TRUE(driver->tap(e->nameField)); }, raised, true},
        {"tap beside", [&] { ASSERT_TRUE(driver->tapAt(CGPointMake(160, 70))); }, lowered, false},
        {"name field again", [&] { ASSERT_TRUE(driver->tap(e->nameField)); }, CGRectMake(10, h - (121 + UIKeyboard::kHeight), 320, 121), true},
        {"return", [&] { ASSERT_TRUE(driver->pressReturn()); }, lowered, false},
        {"search box", [&] { ASSERT_TRUE(driver->tap(e->search)); }, CGRectMake(10, h - (121 + UIKeyboard::kHeight), 320, 121), true},
        {"return in the search box", [&] { ASSERT_TRUE(driver->pressReturn()); }, lowered, false},
    };
    const size_t before = pages();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        driver->settle();
        // 0.3 s lets the bar's move finish before its frame is read.
        driver->advance(0.3);
        EXPECT_TRUE(sameRect(e->bar->frame(), s.bar)) << NSStringFromCGRect(e->bar->frame());
        EXPECT_EQ(!e->tapLayer->isHidden(), s.layerShown);
    }
    EXPECT_FALSE(e->nameField->isFirstResponder());
    EXPECT_FALSE(e->search->isFirstResponder());
    ASSERT_TRUE(waitForRepliesRead(*service_));
    // A return in the search box only closes the keyboard; it sends no page request.
    EXPECT_EQ(pages(), before) << "the return key in the search box searches nothing";
}

// The save has a slot of its own: a listing meanwhile does not cancel it.
TEST_F(CombinationDataTest, ASortDuringASaveLeavesTheSaveToFinish) {
    auto e = openEditor();
    ASSERT_TRUE(choose(e, 0));
    ASSERT_TRUE(choose(e, 1));
    e->nameField->setText("新组合");
    ScriptedAnswer late = ScriptedAnswer::withCode(202, "每个店铺最多5个组合");
    // The 202 answer is held, so the save stays out while the sort runs.
    late.hold = true;
    service_->scriptNext("AddStoreProductGroup", late);
    ASSERT_TRUE(driver->tapText("确 定"));
    // The save request is kept apart from the listing request, so the sort's request does not
    // replace it.
    auto save = e->saveRequest();
    ASSERT_TRUE(save);
    pageAfter(e, [&] { ASSERT_TRUE(driver->tapTag(811)); });
    EXPECT_FALSE(save->isCancelled());
    EXPECT_EQ(e->saveRequest(), save) << "still out";
    service_->releaseHeld();
    driver->runUntil([&] { return !e->saveRequest(); }, 60);
    driver->settle();
    // A 202 on a new group shows the app's own text, not the service's message.
    EXPECT_EQ(alertMessage(), "已达到最大的分组数,不能再添加分组!");
    EXPECT_FALSE(StatusOverlay::isShown());
}

TEST_F(CombinationDataTest, TheListAndTheBarFitEachScreenAndVersion) {
    const struct {
        CGFloat screen;
        const char* version;
        CGFloat listHeight;
    } cases[] = {{480, "7.0", 340}, {480, "6.1", 320}, {568, "7.0", 468}, {568, "6.1", 448}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen) + " " + c.version);
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, c.screen));
        window->setFrame(CGRectMake(0, 0, 320, c.screen));
        Settings::shared().set("device.system_version", c.version);
        auto e = openEditor();
        EXPECT_TRUE(sameRect(e->BigScroll->frame(), CGRectMake(0, 100, 320, c.listHeight)));
        EXPECT_TRUE(sameRect(e->bar->frame(), CGRectMake(10.5, c.screen - 121 - 64, 299, 121)));
        EXPECT_TRUE(sameRect(e->smallScroll->frame(), CGRectMake(1, 0, 297, 82)));
        ASSERT_TRUE(driver->tap(e->nameField)) << driver->lastError();
        driver->advance(0.25);
        const CGFloat h = e->view()->bounds().size.height;
        EXPECT_TRUE(sameRect(e->bar->frame(), CGRectMake(10.5, h - 121 - UIKeyboard::kHeight, 299, 121)));
        // In window coordinates the bar's bottom meets the keyboard's top: screen − kHeight − 121
        // + 121 = screen − kHeight.
        EXPECT_TRUE(sameRect(e->view()->convertRect(e->bar->frame(), nullptr),
                             CGRectMake(10.5, c.screen - UIKeyboard::kHeight - 121, 299, 121)))
            << "just above the keyboard";
        ASSERT_TRUE(driver->pressReturn());
        driver->advance(0.3);
        // The keyboard is reset so the next case starts with none shown.
        UIKeyboard::shared().reset();
    }
}

TEST_F(CombinationDataTest, SavingIsRefusedWithoutANameOrTwoProducts) {
    struct Case {
        const char* what;
        int32_t groupId;
        const char* name;
        std::vector<size_t> rows;
        const char* alert;
    };
    // With no name, both new and existing groups give the same alert. With too few products, new
    // and existing groups give different texts.
    const Case cases[] = {
        {"no name", 0, "", {0, 1}, "组合名称不能为空!"},
        {"no name, existing", 3, "", {0, 1}, "组合名称不能为空!"},
        {"one product, new", 0, "新组合", {0}, "请至少选择2款商品!"},
        {"one product, existing", 3, "新组合", {0}, "至少选择2款商品"},
        {"none, new", 0, "新组合", {}, "请至少选择2款商品!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        service_->clearRequests();
        auto e = openEditor([&](Editor& editor) { editor.setM_comGroupId(c.groupId); });
        for (size_t row : c.rows) ASSERT_TRUE(choose(e, row));
        e->nameField->setText(c.name);
        ASSERT_TRUE(driver->tapText("确 定"));
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_FALSE(StatusOverlay::isShown());
        ASSERT_TRUE(waitForRepliesRead(*service_));
        // A refused save sends neither request and stays on the editor.
        EXPECT_TRUE(service_->requests("AddStoreProductGroup").empty());
        EXPECT_TRUE(service_->requests("EditStoreProductGroup").empty());
        EXPECT_EQ(top(), e);
    }
}

TEST_F(CombinationDataTest, SaveRepliesByCode) {
    struct Case {
        const char* what;
        int32_t groupId;
        std::optional<ScriptedAnswer> answer;   // nullopt: the service's own
        const char* alert;
        bool popped;
        const char* sentAfter;
    };
    // A nullopt answer leaves the reply to the service; for group 999 its own reply gives "组合不存在".
    // Only the two saved cases pop.
    const Case cases[] = {
        {"creation refused", 0, ScriptedAnswer::withCode(202, "每个店铺最多5个组合"), "已达到最大的分组数,不能再添加分组!", false, nullptr},
        {"change refused", 999, std::nullopt, "组合不存在", false, nullptr},
        {"creation, token expired", 0, ScriptedAnswer::withCode(40104, "access_token已过期"), "", false, "assign_new_access_token"},
        {"change, token expired", 999, ScriptedAnswer::withCode(40104, "access_token已过期"), "", false, "assign_new_access_token"},
        {"change, other code", 999, ScriptedAnswer::withCode(500, "x"), "", false, nullptr},
        {"change, illegal", 999, ScriptedAnswer::withResultText("非法请求"), "", false, nullptr},
        {"creation fails", 0, ScriptedAnswer::withStatus(500), "", false, nullptr},
        {"change saved", 2, std::nullopt, "创建商品组成功", true, nullptr},
        {"created", 0, std::nullopt, "创建商品组成功", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        // Cleared first, so "1" afterwards can only come from this case's save.
        store("combine_update", "");
        auto e = openEditor([&](Editor& editor) {
            editor.setM_comGroupId(c.groupId);
            editor.setM_title("旧名");
        });
        ASSERT_TRUE(choose(e, 0));
        ASSERT_TRUE(choose(e, 2));
        e->nameField->setText("新组合");
        service_->clearRequests();
        // A nonzero group id means an edit of an existing group; zero means a new one.
        const char* op = c.groupId ? "EditStoreProductGroup" : "AddStoreProductGroup";
        // Held, so that a second tap meets the first save on its way.
        ScriptedAnswer answer = c.answer.value_or(ScriptedAnswer::held());
        // Held in every case, so the second tap below happens while the first save is still out.
        answer.hold = true;
        service_->scriptNext(op, answer);
        // Called directly, so the overlay is shown within the call.
        e->combineAction();
        EXPECT_TRUE(StatusOverlay::isShown());
        EXPECT_EQ(StatusOverlay::current()->status(), "加载中");
        ASSERT_TRUE(driver->tapText("确 定")) << "a second tap is taken and ignored";
        auto saves = sent(op);
        ASSERT_EQ(saves.size(), 1u);
        // Rows 0 and 2 hold ids 1 and 3, in choice order. The description is always sent empty.
        Json expected = {{"title", "新组合"}, {"productId", "1,3"}, {"description", ""}};
        // An edit adds the group id, as text.
        if (c.groupId) expected["groupId"] = std::to_string(c.groupId);
        EXPECT_EQ(dataOf(saves[0]), expected);
        service_->releaseHeld();
        driver->runUntil([&] { return !e->saveRequest(); }, 60);
        driver->settle();
        EXPECT_FALSE(StatusOverlay::isShown());
        EXPECT_EQ(alertMessage(), c.alert);
        if (c.sentAfter) {
            EXPECT_EQ(sent(c.sentAfter).size(), 1u);
            waitFor(e->runningRequest());   // the renewed token is kept before the next case
        }
        // isCallAddProduct and the stored "1" are set only when the save succeeded.
        EXPECT_EQ(e->isCallAddProduct, c.popped);
        EXPECT_EQ(stored("combine_update"), c.popped ? "1" : "");
        if (c.popped) {
            // 0.5 s lets the pop finish before the top screen is read.
            driver->advance(0.5);
            EXPECT_NE(top(), e);
        } else {
            EXPECT_EQ(top(), e);
            EXPECT_EQ(e->combineArr.size(), 2u) << "the choice stays for another try";
        }
    }
}

// The service made the new group but its answer was lost: the storekeeper's second tap makes no
// second group, and the editor goes on as after a save.
TEST_F(CombinationDataTest, ASaveSentAgainAfterALostAnswerMakesOneGroup) {
    auto e = openEditor();
    ASSERT_TRUE(choose(e, 0));
    ASSERT_TRUE(choose(e, 2));
    e->nameField->setText("再存一次");
    // The app's wait is long enough for the request to reach the service on a busy machine; the
    // answer is held until the app has given up.
    Settings::shared().set("service.request_timeout", 1.0);
    service_->scriptNext("AddStoreProductGroup", ScriptedAnswer::held());
    ASSERT_TRUE(driver->tapText("确 定"));
    // The service holding one answer proves the request reached it before the app timed out.
    ASSERT_TRUE(driver->runUntil([&] { return service_->heldAnswers() == 1; }, 60));
    driver->runUntil([&] { return !e->saveRequest(); }, 60);
    driver->settle();
    EXPECT_FALSE(e->isCallAddProduct) << "the save failed";
    UIAlertView::dismissAll();
    // nullptr removes the setting, bringing back the usual timeout for the second tap.
    Settings::shared().set("service.request_timeout", nullptr);
    const auto named = [&] {
        const auto titles = service_->productGroupTitles();
        return std::count(titles.begin(), titles.end(), "再存一次");
    };
    EXPECT_EQ(named(), 0);
    service_->releaseHeld();   // the service makes the group after the app gave up
    // Releasing the held answer is when the group is made.
    const auto made = service_->productGroupTitles();
    ASSERT_EQ(std::count(made.begin(), made.end(), "再存一次"), 1) << "the service made it";

    ASSERT_TRUE(driver->tapText("确 定"));
    driver->runUntil([&] { return !e->saveRequest(); }, 60);
    driver->settle();
    // Two adds reach the service, yet the count below stays at one group with this title.
    EXPECT_EQ(service_->requests("AddStoreProductGroup").size(), 2u);
    EXPECT_EQ(alertMessage(), "创建商品组成功");
    EXPECT_TRUE(e->isCallAddProduct);
    EXPECT_EQ(named(), 1) << "one group";
}

}  // namespace

namespace {

class CombinationSaveTest : public CombinationDataTest {
protected:
    // A missing request counts as answered, as do finished and cancelled ones.
    static bool answered(const std::shared_ptr<NetWebServiceRequest>& r) { return !r || r->isFinished() || r->isCancelled(); }
    void waitForList(const std::shared_ptr<CombinationViewController>& list) {
        // The list sends its group listing and its limit request; both must be done before it is
        // read.
        driver->runUntil([&] { return answered(list->runningRequest()) && answered(list->limitRequest()); }, 60);
        driver->settle();
    }
    // The editor the screen under it has just pushed, its first page answered.
    std::shared_ptr<Editor> pushedEditor() {
        driver->settle();
        auto e = std::dynamic_pointer_cast<Editor>(top());
        if (!e) return nullptr;
        // The screens under the editor push it with the bottom bar hidden.
        EXPECT_TRUE(e->hidesBottomBarWhenPushed());
        sent("GetStoreProductList");
        waitFor(e->runningRequest());
        return e;
    }
    // Saves with the name and waits for the reply and the pop.
    void save(const std::shared_ptr<Editor>& e, const std::string& name) {
        e->nameField->setText(name);
        ASSERT_TRUE(driver->tapText("确 定"));
        driver->runUntil([&] { return !e->saveRequest(); }, 60);
        // Waits for the save to end, then advance lets the pop after success finish.
        driver->settle();
        driver->advance(0.5);
    }
    static std::vector<std::string> productIdsOf(const CombinationViewController& list, size_t index) {
        std::vector<std::string> ids;
        const ProductGroupRecord* group = list.groupAt(static_cast<int64_t>(index));
        if (!group) return ids;
        for (const Json& entry : *group->product())
            if (!isAddMarker(entry)) ids.push_back(productText(entry, "id"));
        return ids;
    }
};

// A new group from the list's add tile: the list is back on top, fetched again, under the alert.
TEST_F(CombinationSaveTest, ANewGroupGoesBackToTheListWhichFetchesIt) {
    auto list = open(CombinationViewController::init());
    waitForList(list);
    const size_t groupsBefore = list->groupCount();
    // At least three groups are needed, as the demo store has.
    ASSERT_GE(groupsBefore, 3u);
    // The index just past the last group is the add tile's.
    list->btnCombinationAdd(static_cast<int64_t>(groupsBefore));
    auto e = pushedEditor();
    ASSERT_TRUE(e);
    ASSERT_TRUE(choose(e, 1));
    // Choosing row 1 before row 0 shows that the saved ids keep the choice order, "2,1".
    ASSERT_TRUE(choose(e, 0));
    service_->clearRequests();
    save(e, "周末两件");
    auto adds = service_->requests("AddStoreProductGroup");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(dataOf(adds[0]), (Json{{"title", "周末两件"}, {"productId", "2,1"}, {"description", ""}}));
    EXPECT_EQ(top(), list);
    EXPECT_EQ(alertMessage(), "创建商品组成功") << "the alert stays over the list";
    // Going back makes the list fetch its groups again; the new group appears last.
    sent("GetStoreProductGroupList");
    waitForList(list);
    ASSERT_EQ(list->groupCount(), groupsBefore + 1);
    EXPECT_EQ(list->groupAt(static_cast<int64_t>(groupsBefore))->title(), "周末两件");
    EXPECT_EQ(productIdsOf(*list, groupsBefore), (std::vector<std::string>{"2", "1"})) << "in the order chosen";
}

// A change from the group's detail goes back past the detail to the list, which fetches the groups.
TEST_F(CombinationSaveTest, AChangeFromTheDetailGoesBackPastIt) {
    auto list = open(CombinationViewController::init());
    waitForList(list);
    ASSERT_GE(list->groupCount(), 1u);
    const ProductGroupRecord* first = list->groupAt(0);
    ASSERT_TRUE(first);
    const std::string title = first->title();
    const std::string groupId = first->groupId();
    const std::vector<std::string> ids = productIdsOf(*list, 0);
    ASSERT_EQ(ids.size(), 2u);
    list->btnCombinationClick(0);
    driver->settle();
    auto detail = std::dynamic_pointer_cast<CombinationDetailViewController>(top());
    ASSERT_TRUE(detail);
    driver->runUntil([&] { return answered(detail->runningRequest()) && answered(detail->limitRequest()); }, 60);
    driver->settle();
    // The detail shows the add tile only for a group of two, and index 2 below is that tile.
    ASSERT_TRUE(detail->isAdded) << "a group of two has the add tile";
    detail->btnComDetailAdd(2);
    auto e = pushedEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->nameField->text(), title);
    // The editor opens with the group's name and its ids already chosen.
    EXPECT_EQ(e->combineArr, ids);
    // A product that is not in the group yet joins it at the end.
    size_t row = 0;
    while (row < e->comArr.size() && e->hasChose(productText(e->comArr[row], "id"))) ++row;
    // The first row whose id is not chosen yet. Finding none would mean every listed product is
    // already in the group.
    ASSERT_LT(row, e->comArr.size());
    const std::string added = productText(e->comArr[row], "id");
    ASSERT_TRUE(choose(e, row));
    service_->clearRequests();
    save(e, title);
    auto edits = service_->requests("EditStoreProductGroup");
    ASSERT_EQ(edits.size(), 1u);
    // The edit keeps the group's ids in their order and adds the new one at the end.
    EXPECT_EQ(dataOf(edits[0]), (Json{{"groupId", groupId}, {"title", title},
                                      {"productId", ids[0] + "," + ids[1] + "," + added}, {"description", ""}}));
    // The editor goes back past the detail to the list.
    EXPECT_EQ(top(), list) << "past the detail";
    EXPECT_EQ(stored("combine_update"), "1");
    EXPECT_EQ(alertMessage(), "创建商品组成功");
    sent("GetStoreProductGroupList");
    waitForList(list);
    EXPECT_EQ(productIdsOf(*list, 0), (std::vector<std::string>{ids[0], ids[1], added}));
}

}  // namespace

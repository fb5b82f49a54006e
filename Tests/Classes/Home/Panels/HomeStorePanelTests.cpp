#include <gtest/gtest.h>
#include "Store/EditProductViewController.h"
#include "HomePanelsFixture.h"
#include "Home/Views/storePageItem.h"
#include "UIKit/UIRender.h"

namespace {

const char* const kRed = "#ea385c";
const char* const kBlack = "#000000";
const char* const kGrey = "#b3b2b1";

// The sort entry `index` of the open menu, pressed and released where it lies.
bool chooseEntry(HeadlessDriver& driver, HomeScreenCore& core, int index) {
    auto entry = core.myTable->viewWithTag(HomeScreenCore::kSortEntryTag + index);
    return entry && driver.longPress(entry, 0.05);
}

class StorePanelTest : public HomePanelsTest {
protected:
    // Opens the sort menu of a kind (0 my items, 1 specials) by tapping its label.
    // The list is scrolled a little first so that the lowest entry clears the bottom bar.
    void openMenu(HomeScreenCore& core, int kind) {
        core.myTable->setContentOffset(CGPointMake(0, 100));
        ASSERT_TRUE(driver->tap(core.myTable->viewWithTag(kind == 1 ? HomeScreenCore::kSpecialsLabelTag
                                                                      : HomeScreenCore::kMyItemsLabelTag)));
        driver->settle();
        ASSERT_TRUE(core.myTable->viewWithTag(HomeScreenCore::kSortMenuTag));
    }
    // Ten tiles in the list, enough to scroll it past its header.
    void showTenTiles(HomeScreenCore& core) {
        Json many = Json::array();
        for (int i = 0; i < 10; ++i) many.push_back(product(std::to_string(600 + i), "M", "1"));
        core.comArr = many;
        core.myTable->reloadData();
        driver->settle();
    }
    // The parameters of the latest list request of an operation, waiting for the `count`th.
    Json lastList(const std::string& op, size_t count) {
        auto all = sent(op, count);
        EXPECT_GE(all.size(), count) << op;
        return all.empty() ? Json() : dataOf(all.back());
    }
};

// The kind labels take their colours from the stored kind; nothing stored leaves both black.
TEST_F(StorePanelTest, KindLabelsFollowTheStoredKind) {
    struct Case { const char* stored; const char* mine; const char* specials; };
    for (const Case& c : {Case{nullptr, kBlack, kBlack}, Case{"1", kRed, kBlack}, Case{"2", kBlack, kRed}}) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        if (c.stored) store("m_sortCategory", c.stored); else NSUserDefaults::standardUserDefaults().removeObjectForKey("m_sortCategory");
        HomeTabConfig tab = HomeTabConfig::myStoreTab();
        auto core = show(&tab);
        auto mine = core->myTable->viewWithTag(HomeScreenCore::kMyItemsLabelTag);
        auto specials = core->myTable->viewWithTag(HomeScreenCore::kSpecialsLabelTag);
        ASSERT_TRUE(mine && specials);
        EXPECT_EQ(labelColour(mine), c.mine);
        EXPECT_EQ(labelColour(specials), c.specials);
        EXPECT_TRUE(sameRect(mine->frame(), CGRectMake(0, 0, 160, 35)));
        EXPECT_TRUE(sameRect(specials->frame(), CGRectMake(160, 0, 160, 35)));
        auto bar = core->myTable->viewWithTag(HomeScreenCore::kKindBarTag);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(sameRect(bar->frame(), CGRectMake(0, 182, 320, 31)));
        EXPECT_EQ(mine->superview(), bar);
    }
}

// The menu lies over the closing layer; the entry of the stored sort shows red only in the menu of
// the stored kind, and a stored code without a name (specials' price is code 8, "按返利") shows none.
TEST_F(StorePanelTest, SortMenuLayoutAndChosenEntry) {
    struct Case { int kind; const char* storedKind; const char* storedSort; CGRect box; size_t entries; int red; };
    const Case cases[] = {
        {0, "1", "7", CGRectMake(10, 219, 107, 194), 7, 2},
        {0, "2", "7", CGRectMake(10, 219, 107, 194), 7, -1},
        {1, "2", "2", CGRectMake(203, 219, 107, 169), 5, 3},
        {1, "2", "8", CGRectMake(203, 219, 107, 169), 5, -1},
        {0, "1", "5", CGRectMake(10, 219, 107, 194), 7, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedKind) + "/" + c.storedSort + " kind " + std::to_string(c.kind));
        auto core = showStorePanel();
        store("m_sortCategory", c.storedKind);
        store("m_sort", c.storedSort);
        openMenu(*core, c.kind);
        auto layer = core->myTable->viewWithTag(HomeScreenCore::kClosingLayerTag);
        ASSERT_TRUE(layer);
        EXPECT_TRUE(sameRect(layer->frame(), CGRectMake(0, 0, 1024, 1024)));
        auto box = core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag);
        EXPECT_TRUE(sameRect(box->frame(), c.box));
        EXPECT_EQ(core->arrMenus.size(), c.entries);
        EXPECT_EQ(core->m_sortCategory, c.kind);
        for (size_t i = 0; i < c.entries; ++i) {
            auto entry = box->viewWithTag(HomeScreenCore::kSortEntryTag + static_cast<long>(i));
            ASSERT_TRUE(entry);
            EXPECT_TRUE(sameRect(entry->frame(), CGRectMake(0, 8 + 25.0 * static_cast<double>(i), 107, 25)));
            EXPECT_EQ(titleColour(entry), static_cast<int>(i) == c.red ? kRed : kGrey) << i;
        }
        // Closing without a choice: the labels return to the stored kind's colours.
        ASSERT_TRUE(driver->tap(layer));
        driver->settle();
        EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kClosingLayerTag));
        EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag));
        EXPECT_EQ(labelColour(core->myTable->viewWithTag(HomeScreenCore::kMyItemsLabelTag)),
                  std::string(c.storedKind) == "1" ? kRed : kBlack);
        TearDown();
        SetUp();
    }
}

// Each sort entry reaches the request of its kind and the stored filter; price alternates its order.
TEST_F(StorePanelTest, SortChoicesReachTheRequestAndTheStoredFilter) {
    struct Case { int kind; int entry; const char* sort; const char* sequence; const char* storedKind; };
    const Case cases[] = {
        {0, 0, "1", "", "1"}, {0, 2, "7", "asc", "1"}, {0, 2, "7", "desc", "1"}, {0, 3, "8", nullptr, "1"},
        {0, 4, "2", nullptr, "1"}, {0, 5, "6", nullptr, "1"}, {0, 6, "3", nullptr, "1"},
        {1, 0, "1", nullptr, "2"}, {1, 2, "8", nullptr, "2"}, {1, 3, "2", nullptr, "2"}, {1, 4, "6", nullptr, "2"},
    };
    auto core = showStorePanel();
    size_t v2 = service_->requests("GetStoreProductListV2").size(), specials = service_->requests("GetSpecialsProductList").size();
    for (const auto& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " entry " + std::to_string(c.entry));
        openMenu(*core, c.kind);
        ASSERT_TRUE(chooseEntry(*driver, *core, c.entry)) << driver->lastError();
        driver->settle();
        std::string op = c.kind == 1 ? "GetSpecialsProductList" : "GetStoreProductListV2";
        size_t& count = c.kind == 1 ? specials : v2;
        Json data = lastList(op, ++count);
        EXPECT_EQ(data.value("sort", ""), c.sort);
        EXPECT_EQ(data.value("pageindex", ""), "1");
        EXPECT_FALSE(data.contains("categoryId"));
        if (c.sequence) {
            EXPECT_EQ(data.value("sequence", ""), c.sequence);
        }
        if (c.kind == 1) {
            EXPECT_FALSE(data.contains("sequence"));
        }
        EXPECT_EQ(stored("m_sort"), c.sort);
        EXPECT_EQ(stored("m_sortCategory"), c.storedKind);
        EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag));
        EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kClosingLayerTag));
    }
}

// Pressing on one entry and sliding to another before lifting chooses the one under the finger.
TEST_F(StorePanelTest, SlidingOverTheMenuChoosesWhereTheFingerLifts) {
    auto core = showStorePanel();
    size_t before = service_->requests("GetStoreProductListV2").size();
    openMenu(*core, 0);
    CGPoint from, to;
    ASSERT_TRUE(driver->tapPointFor(core->myTable->viewWithTag(HomeScreenCore::kSortEntryTag + 5), from));
    ASSERT_TRUE(driver->tapPointFor(core->myTable->viewWithTag(HomeScreenCore::kSortEntryTag + 6), to));
    ASSERT_TRUE(driver->drag(from, to, 0.25, 5)) << driver->lastError();
    driver->settle();
    auto data = dataOf(sent("GetStoreProductListV2", before + 1).back());
    EXPECT_EQ(data.value("sort", ""), "3");
    EXPECT_EQ(service_->requests("GetStoreProductListV2").size(), before + 1);
}

// "按类型" asks for the categories of the kind and leaves the menu open; a category then sorts by
// type with its id, and a later sort entry drops the category again.
TEST_F(StorePanelTest, CategoryChoiceReachesTheRequestAndTheStoredFilter) {
    struct Case { int kind; const char* type; CGRect box; const char* op; };
    for (const Case& c : {Case{0, "1", CGRectMake(117, 219, 107, 169), "GetStoreProductListV2"},
                          Case{1, "4", CGRectMake(96, 219, 107, 169), "GetSpecialsProductList"}}) {
        SCOPED_TRACE(c.type);
        auto core = showStorePanel();
        size_t asked = service_->requests("GetParentCateGory").size();
        openMenu(*core, c.kind);
        ASSERT_TRUE(chooseEntry(*driver, *core, 1));
        auto categoryRequests = sent("GetParentCateGory", asked + 1);
        ASSERT_EQ(categoryRequests.size(), asked + 1);
        EXPECT_EQ(dataOf(categoryRequests.back()).value("type", ""), c.type);
        ASSERT_TRUE(driver->runUntil([&] { return core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag) != nullptr; }, 60));
        driver->settle();
        EXPECT_TRUE(core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag));
        auto box = core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag);
        EXPECT_TRUE(sameRect(box->frame(), c.box));
        ASSERT_GE(core->m_sortArr.size(), 2u);
        auto category = CategoryRecord(core->m_sortArr[1]);
        auto entry = box->viewWithTag(HomeScreenCore::kCategoryEntryTag + 1);
        ASSERT_TRUE(entry);
        EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(entry)->titleForState(UIControlStateNormal), category.categoryName());
        size_t lists = service_->requests(c.op).size();
        ASSERT_TRUE(driver->tap(entry));
        Json data = dataOf(sent(c.op, lists + 1).back());
        EXPECT_EQ(data.value("sort", ""), "9");
        EXPECT_EQ(data.value("categoryId", ""), category.categoryId());
        EXPECT_EQ(stored("m_categoryId"), category.categoryId());
        EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag));
        waitForReply(*core);

        // Opened again, the stored category is the red one.
        openMenu(*core, c.kind);
        ASSERT_TRUE(chooseEntry(*driver, *core, 1));
        ASSERT_TRUE(driver->runUntil([&] { return core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag) != nullptr; }, 60));
        auto again = core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag);
        EXPECT_EQ(titleColour(again->viewWithTag(HomeScreenCore::kCategoryEntryTag + 1)), kRed);
        EXPECT_EQ(titleColour(again->viewWithTag(HomeScreenCore::kCategoryEntryTag)), kGrey);
        ASSERT_TRUE(chooseEntry(*driver, *core, 0));
        data = dataOf(sent(c.op, lists + 2).back());
        EXPECT_EQ(data.value("sort", ""), "1");
        EXPECT_FALSE(data.contains("categoryId"));
        EXPECT_EQ(stored("m_categoryId"), "");
        TearDown();
        SetUp();
    }
}

// The search button sends the field's text with the current kind and sort; the clear button empties it.
TEST_F(StorePanelTest, KeywordSearchReachesTheRequestAndTheStoredFilter) {
    auto core = showStorePanel();
    size_t before = service_->requests("GetStoreProductListV2").size();
    core->segIndex = 6;
    ASSERT_TRUE(driver->tap(core->search));
    ASSERT_TRUE(driver->typeText("茶 杯"));
    // Return only puts the keyboard away, which uncovers the search button.
    ASSERT_TRUE(driver->pressReturn());
    driver->settle();
    EXPECT_EQ(service_->requests("GetStoreProductListV2").size(), before);
    auto button = driver->findAll<UIImageView>();
    std::shared_ptr<UIView> searchButton;
    for (auto& v : button)
        if (sameRect(v->frame(), CGRectMake(260, 219, 50, 31))) searchButton = v;
    ASSERT_TRUE(searchButton);
    ASSERT_TRUE(driver->tap(searchButton)) << driver->lastError();
    Json data = dataOf(sent("GetStoreProductListV2", before + 1).back());
    EXPECT_EQ(data.value("keywords", ""), "茶 杯");
    EXPECT_EQ(data.value("sort", ""), "6");
    EXPECT_EQ(stored("m_searchText"), "茶 杯");
    EXPECT_FALSE(core->search->isFirstResponder());
    EXPECT_TRUE(core->isHasClick);

    core->btnClearSearchAction();
    EXPECT_EQ(core->search->text(), "");
}

// Tiles: two per row, an odd last product alone at the left, each tile knowing its product index.
TEST_F(StorePanelTest, TilesAreLaidOutTwoPerRow) {
    auto core = showStorePanel();
    Json five = Json::array();
    for (int i = 0; i < 5; ++i) five.push_back(product(std::to_string(500 + i), "T" + std::to_string(i), "1"));
    core->comArr = five;
    core->myTable->reloadData();
    ASSERT_EQ(core->myTable->numberOfRowsInSection(0), 3);
    for (int64_t row = 0; row < 3; ++row) {
        core->myTable->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), UITableViewScrollPositionTop, false);
        driver->settle();
        auto cell = core->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(sameRect(core->myTable->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)),
                             CGRectMake(0, 252 + 230.0 * static_cast<double>(row), 320, 230)));
        std::vector<std::shared_ptr<storePageItem>> tiles;
        for (auto& v : cell->contentView()->subviews())
            if (auto t = std::dynamic_pointer_cast<storePageItem>(v)) tiles.push_back(t);
        ASSERT_EQ(tiles.size(), row < 2 ? 2u : 1u);
        EXPECT_TRUE(sameRect(tiles[0]->frame(), CGRectMake(10, 0, 145, 220)));
        EXPECT_EQ(tiles[0]->cellTag(), row * 2);
        EXPECT_EQ(tiles[0]->comName->text(), "T" + std::to_string(row * 2));
        if (tiles.size() > 1) {
            EXPECT_TRUE(sameRect(tiles[1]->frame(), CGRectMake(164, 0, 145, 220)));
            EXPECT_EQ(tiles[1]->cellTag(), row * 2 + 1);
        }
    }
}

// The tile of a product, its row scrolled to the top of the list so that it clears the bottom bar.
std::shared_ptr<storePageItem> tileOf(HomeScreenCore& core, int32_t index) {
    core.myTable->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(index / 2, 0), UITableViewScrollPositionTop, false);
    core.myTable->layoutIfNeeded();
    auto cell = core.myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(index / 2, 0));
    if (!cell) return nullptr;
    for (auto& v : cell->contentView()->subviews())
        if (auto t = std::dynamic_pointer_cast<storePageItem>(v); t && t->cellTag() == index) return t;
    return nullptr;
}

// Delete asks nothing and sends the tile's own id as the service's text; a tap opens its own page.
TEST_F(StorePanelTest, TileActionsUseTheTilesOwnRecord) {
    auto core = showStorePanel();
    ASSERT_GE(core->comArr.size(), 2u);
    ProductRecord second(core->comArr[1]);
    core->isHasClick = false;

    auto tile = tileOf(*core, 1);
    ASSERT_TRUE(tile);
    // The tile's own buttons reach this delegate (the tile's tests); scrolled, the list's pull-up
    // footer still lies where the empty list ended and covers them, so the delegate is called here.
    ASSERT_EQ(tile->delegate().get(), static_cast<storePageItemDelegate*>(core.get()));
    tile->delegate()->btnStorePageDelete(tile->cellTag());
    auto deletes = sent("DeleteProduct");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(dataOf(deletes[0]).value("productId", ""), second.productId());
    EXPECT_EQ(core->cell_index, 1);
    EXPECT_EQ(core->productId, second.productId());
    waitForReply(*core);
    driver->settle();

    ProductRecord first(core->comArr[0]);
    tile = tileOf(*core, 0);
    ASSERT_TRUE(tile);
    tile->delegate()->btnStorePageClick(tile->cellTag());
    driver->settle();
    auto page = openedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discountUrl(), first.url());
    EXPECT_EQ(page->discounTitle(), first.productName() + " 价格:" + first.productPrice());
    EXPECT_EQ(page->m_productId(), first.productId());
    EXPECT_FLOAT_EQ(page->fRebates(), first.rebates());
    EXPECT_EQ(page->m_flage(), "");
}

// A long press opens at most one product editor until the home screen is shown again.
TEST_F(StorePanelTest, LongPressIsIgnoredWhileAnEditorWasOpened) {
    auto core = showStorePanel();
    ASSERT_GE(core->comArr.size(), 2u);
    core->btnStorePageLongPress(0);
    EXPECT_TRUE(core->isRunning);
    EXPECT_EQ(core->cell_index, 0);
    core->btnStorePageLongPress(1);
    EXPECT_EQ(core->cell_index, 0);
    core->viewWillAppear();
    core->btnStorePageLongPress(1);
    EXPECT_EQ(core->cell_index, 1);
    EXPECT_EQ(core->productId, ProductRecord(core->comArr[1]).productId());
}

// The tile menu shows over the store list of the full home screen; a finger on its "编辑" opens the
// product editor filled as a long press on that tile fills it, over a hidden bottom bar, and closes
// the menu.
TEST_F(StorePanelTest, TileMenuEditOpensTheEditorAsTheLongPressDoes) {
    auto core = showStorePanel();
    ASSERT_GE(core->comArr.size(), 2u);
    auto editorFor = [&](const std::function<void()>& open) -> std::shared_ptr<EditProductViewController> {
        open();
        driver->settle();
        auto editor = std::dynamic_pointer_cast<EditProductViewController>(topScreen());
        if (editor) {
            screen_->navigationController()->popViewControllerAnimated(false);
            driver->settle();
        }
        return editor;
    };
    auto fromMenu = editorFor([&] {
        core->btnOperateAction(1);
        driver->settle();
        auto box = driver->findByTag(HomeScreenCore::kSortMenuTag);
        ASSERT_TRUE(box) << "no tile menu in sight";
        auto edit = std::dynamic_pointer_cast<UIButton>(box->viewWithTag(HomeScreenCore::kSortEntryTag + 2));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->titleForState(UIControlStateNormal), "编辑");
        ASSERT_TRUE(driver->tap(edit)) << driver->lastError();
    });
    ASSERT_TRUE(fromMenu);
    EXPECT_FALSE(driver->findByTag(HomeScreenCore::kSortMenuTag, true));
    EXPECT_TRUE(fromMenu->hidesBottomBarWhenPushed());
    EXPECT_EQ(fromMenu->delegate(), core);
    auto fromPress = editorFor([&] { core->btnStorePageLongPress(1); });
    ASSERT_TRUE(fromPress);
    const ProductRecord record(core->comArr[1]);
    EXPECT_EQ(fromMenu->productId, record.productId());
    EXPECT_EQ(fromMenu->productName, record.productName());
    const auto fields = [](const EditProductViewController& e) {
        return std::vector<std::string>{e.productId, e.productName, e.productPrice, e.productNum, e.productKu, e.productAddTime,
                                        e.productDescript};
    };
    EXPECT_EQ(fields(*fromMenu), fields(*fromPress));
}

// In the full home screen a finger beside the open tile menu closes it and opens nothing.
TEST_F(StorePanelTest, TileMenuClosesOnATapBesideIt) {
    auto core = showStorePanel();
    ASSERT_GE(core->comArr.size(), 2u);
    core->btnOperateAction(0);
    driver->settle();
    auto box = driver->findByTag(HomeScreenCore::kSortMenuTag);
    ASSERT_TRUE(box) << "no tile menu in sight";
    const CGRect menu = box->convertRectToView(box->bounds(), nullptr);
    ASSERT_TRUE(driver->tapAt(CGPointMake(CGRectGetMinX(menu) / 2, CGRectGetMidY(menu))));
    EXPECT_FALSE(driver->findByTag(HomeScreenCore::kSortMenuTag, true));
    EXPECT_EQ(topScreen(), screen_);
}

// The home screen's bar is red: the product editor pushed over it shows its back item and "完成" in
// white, both on the bar and working.
TEST_F(StorePanelTest, ProductEditorBarItemsAreWhiteOnTheRedBar) {
    auto core = showStorePanel();
    ASSERT_FALSE(core->comArr.empty());
    core->btnStorePageLongPress(0);
    driver->settle();
    auto editor = std::dynamic_pointer_cast<EditProductViewController>(topScreen());
    ASSERT_TRUE(editor);
    auto bar = editor->navigationController()->navigationBar();
    auto back = bar->backButton();
    ASSERT_TRUE(back);
    std::shared_ptr<UIButton> done;
    for (const auto& v : driver->findAllByText("完成"))
        if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->superview() == bar) done = b;
    ASSERT_TRUE(done);
    for (const auto& item : {back, done}) {
        SCOPED_TRACE(item->titleForState(UIControlStateNormal));
        EXPECT_EQ(hexOf(item->titleColorForState(UIControlStateNormal)), "#ffffff");
        EXPECT_FALSE(item->isHidden());
    }
    ASSERT_TRUE(driver->tap(back)) << driver->lastError();
    driver->settle();
    EXPECT_EQ(topScreen(), screen_);
}

// On the short screen an unscrolled list leaves no room for the whole sort menu: it ends above the
// bottom bar, its entries scroll, and the last one ("按库存", sort 3) is reached and chosen.
TEST_F(StorePanelTest, SortMenuEndsAboveTheBottomBarAndItsLastEntryIsReached) {
    auto core = showStorePanel();
    const size_t before = service_->requests("GetStoreProductListV2").size();
    ASSERT_TRUE(driver->tap(core->myTable->viewWithTag(HomeScreenCore::kMyItemsLabelTag)));
    driver->settle();
    auto box = core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag);
    ASSERT_TRUE(box && core->bottomBar);
    auto windowRect = [](const std::shared_ptr<UIView>& v) { return v->convertRect(v->bounds(), nullptr); };
    const CGFloat barTop = CGRectGetMinY(windowRect(core->bottomBar));
    EXPECT_LE(CGRectGetMaxY(windowRect(box)), barTop);
    EXPECT_DOUBLE_EQ(box->frame().origin.y, 219);
    auto last = box->viewWithTag(HomeScreenCore::kSortEntryTag + 6);
    ASSERT_TRUE(last);
    EXPECT_GT(CGRectGetMaxY(windowRect(last)), barTop);
    auto entries = std::dynamic_pointer_cast<UIScrollView>(last->superview());
    ASSERT_TRUE(entries);
    ASSERT_TRUE(driver->swipe(entries, 0, -300, false)) << driver->lastError();
    EXPECT_LE(CGRectGetMaxY(windowRect(last)), std::min(barTop, CGRectGetMaxY(windowRect(box))));
    ASSERT_TRUE(driver->tap(last)) << driver->lastError();
    driver->settle();
    EXPECT_EQ(lastList("GetStoreProductListV2", before + 1).value("sort", ""), "3");
    EXPECT_EQ(stored("m_sort"), "3");
    EXPECT_FALSE(core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag));
}

// On the short screen the sort menu and the category menu it opens scroll alike: each shows whole
// entries only, from the first one on, and under them an arrow that says more lie below; scrolled to
// its end, it again shows whole entries, down to the last.
TEST_F(StorePanelTest, ScrollingMenusShowWholeEntriesAndSayMoreLieBelow) {
    auto core = showStorePanel();
    ASSERT_TRUE(driver->tap(core->myTable->viewWithTag(HomeScreenCore::kMyItemsLabelTag)));
    driver->settle();
    ASSERT_TRUE(chooseEntry(*driver, *core, 1));
    ASSERT_TRUE(driver->runUntil([&] { return core->myTable->viewWithTag(HomeScreenCore::kCategoryMenuTag) != nullptr; }, 60));
    driver->settle();
    ASSERT_TRUE(core->bottomBar);
    auto windowRect = [](const std::shared_ptr<UIView>& v) { return v->convertRect(v->bounds(), nullptr); };
    const struct {
        const char* menu;
        long tag, firstEntry;
        size_t count;
    } menus[] = {{"category", HomeScreenCore::kCategoryMenuTag, HomeScreenCore::kCategoryEntryTag, core->m_sortArr.size()},
                 {"sort", HomeScreenCore::kSortMenuTag, HomeScreenCore::kSortEntryTag, 7}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu);
        auto box = core->myTable->viewWithTag(m.tag);
        ASSERT_TRUE(box);
        auto first = box->viewWithTag(m.firstEntry);
        ASSERT_TRUE(first);
        auto entries = std::dynamic_pointer_cast<UIScrollView>(first->superview());
        ASSERT_TRUE(entries);
        const CGRect shown = windowRect(entries);
        EXPECT_TRUE(CGRectContainsRect(windowRect(box), shown));
        EXPECT_LE(CGRectGetMaxY(windowRect(box)), CGRectGetMinY(windowRect(core->bottomBar)));
        // The entries that show, each of them whole.
        auto wholeInSight = [&] {
            std::vector<size_t> whole;
            for (size_t i = 0; i < m.count; ++i) {
                auto entry = box->viewWithTag(m.firstEntry + static_cast<long>(i));
                if (!entry) {
                    ADD_FAILURE() << "no entry " << i;
                    continue;
                }
                const CGRect r = windowRect(entry);
                const CGRect seen = CGRectIntersection(r, shown);
                if (CGRectIsNull(seen) || seen.size.height <= 0) continue;
                EXPECT_TRUE(CGRectContainsRect(shown, r))
                    << std::dynamic_pointer_cast<UIButton>(entry)->titleForState(UIControlStateNormal) << " is cut";
                whole.push_back(i);
            }
            return whole;
        };
        const auto atRest = wholeInSight();
        ASSERT_FALSE(atRest.empty());
        EXPECT_EQ(atRest.front(), 0u);
        EXPECT_LT(atRest.size(), m.count) << "the menu does not scroll here";
        std::shared_ptr<UIImageView> more;
        for (const auto& v : box->subviews())
            if (auto picture = std::dynamic_pointer_cast<UIImageView>(v); picture && picture->image() &&
                                                                          picture->image()->name() == "kq_shop_arrow.png")
                more = picture;
        ASSERT_TRUE(more) << "nothing says that more entries lie below";
        EXPECT_FALSE(more->isHidden());
        EXPECT_GE(CGRectGetMinY(windowRect(more)), CGRectGetMaxY(shown));
        EXPECT_TRUE(CGRectContainsRect(windowRect(box), windowRect(more)));

        ASSERT_TRUE(driver->swipe(entries, 0, -600, false)) << driver->lastError();
        const auto atEnd = wholeInSight();
        ASSERT_FALSE(atEnd.empty());
        EXPECT_EQ(atEnd.back(), m.count - 1);
        EXPECT_EQ(atEnd.size(), atRest.size());
    }
}

// Scrolled past the header, the kind bar is pinned where it stays shown; scrolled back, it returns.
TEST_F(StorePanelTest, KindBarIsPinnedWhileTheListIsScrolledDown) {
    const HomeTabConfig storeTab = HomeTabConfig::myStoreTab();
    HomeTabConfig inScroller = HomeTabConfig::fullHome();
    inScroller.pinsKindBarOnView = false;
    enum Place { View, Scroller };
    struct Case { const HomeTabConfig* tab; Place place; CGFloat x; };
    for (const Case& c : {Case{nullptr, View, 0}, Case{&storeTab, Scroller, 0}, Case{&inScroller, Scroller, 320}}) {
        SCOPED_TRACE(c.x);
        auto core = c.tab ? show(c.tab) : showStorePanel();
        if (core->m_indexSegment != 1) core->goShop();
        showTenTiles(*core);
        core->myTable->setContentOffset(CGPointMake(0, 200));
        EXPECT_TRUE(core->addSrvOnce);
        const std::shared_ptr<UIView> pinnedIn = c.place == View ? screen_->view() : core->my_scroll;
        EXPECT_EQ(core->kindBar_->superview(), pinnedIn);
        EXPECT_TRUE(sameRect(core->kindBar_->frame(), CGRectMake(c.x, 0, 320, 35)));
        core->myTable->setContentOffset(CGPointMake(0, 100));
        EXPECT_FALSE(core->addSrvOnce);
        EXPECT_EQ(core->kindBar_->superview(), core->myTable);
        EXPECT_TRUE(sameRect(core->kindBar_->frame(), CGRectMake(0, 182, 320, 35)));
        TearDown();
        SetUp();
    }
}

// The pinned bar is seen in the picture of the scrolled list, and goes with its panel.
TEST_F(StorePanelTest, PinnedKindBarIsSeenAfterTheScroll) {
    auto core = showStorePanel();
    showTenTiles(*core);
    core->myTable->setContentOffset(CGPointMake(0, 400));
    driver->settle();
    ASSERT_TRUE(core->addSrvOnce);
    const std::string path = outputDir() + "/store_kind_bar_pinned.png";
    ASSERT_TRUE(driver->writePNG(path));
    auto image = UIWindowRenderImage(window, 2);
    ASSERT_TRUE(image);
    // The band at the top of the screen's view: the bar's grey with lettering in each half (the
    // chosen kind in red, the other in black).
    const CGPoint top = screen_->view()->convertPointToView(CGPointMake(0, 0), window.get());
    const double g = 0xf2 / 255.0;
    int grey = 0, all = 0, inkLeft = 0, inkRight = 0;
    for (int y = static_cast<int>(top.y * 2); y < static_cast<int>((top.y + 31) * 2); ++y) {
        for (int x = 0; x < 640; ++x) {
            const CGColor p = image->pixelAt(x, y);
            const double off = std::abs(p.r - g) + std::abs(p.g - g) + std::abs(p.b - g);
            ++all;
            if (off < 0.05) ++grey;
            if (off > 0.6) ++(x < 320 ? inkLeft : inkRight);
        }
    }
    EXPECT_GT(grey, all * 7 / 10);
    EXPECT_GT(inkLeft, 20);
    EXPECT_GT(inkRight, 20);
    auto texts = driver->visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "我的商品"), texts.end());

    core->goRecommand();
    driver->settle();
    texts = driver->visibleTexts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "我的商品"), texts.end());
}

// The header's buttons take the store snapshot first; the view button opens the store page.
TEST_F(StorePanelTest, HeaderButtonsOpenTheStorePage) {
    auto core = showStorePanel();
    ASSERT_TRUE(core->storeInfo);
    struct Case { long tag; CGRect frame; };
    for (const Case& c : {Case{807, CGRectMake(0, 0, 48, 39)}, Case{808, CGRectMake(48, 0, 45, 39)},
                          Case{809, CGRectMake(93, 0, 47, 39)}, Case{810, CGRectMake(141, 0, 40, 39)}}) {
        auto button = core->myTable->viewWithTag(c.tag);
        ASSERT_TRUE(button) << c.tag;
        EXPECT_TRUE(sameRect(button->frame(), c.frame)) << c.tag;
    }
    EXPECT_EQ(core->storeNameLabel_->text(), core->storeInfo->storeName());
    store("is_shop", "0");
    ASSERT_TRUE(driver->tapTag(HomeScreenCore::kShopViewTag)) << driver->lastError();
    driver->settle();
    // The snapshot wrote "1"; the page opened puts the share panel back to its product layout.
    EXPECT_EQ(stored("is_shop"), "0");
    auto page = openedPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discountUrl(), core->storeInfo->storeUrl());
    EXPECT_EQ(page->discounTitle(), "欢迎光临" + core->storeInfo->storeName() + "的Plumet店!");
    EXPECT_EQ(page->discounThumbnails(), core->storeInfo->storeLogo());
    EXPECT_EQ(page->m_productId(), "");
    EXPECT_EQ(page->m_flage(), "");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

TEST_F(StorePanelTest, StorePanelAndOpenMenuPictures) {
    auto core = showStorePanel();
    std::string panel = outputDir() + "/store_panel.png";
    ASSERT_TRUE(driver->writePNG(panel));
    store("m_sortCategory", "1");
    store("m_sort", "7");
    openMenu(*core, 0);
    std::string menu = outputDir() + "/store_sort_menu.png";
    ASSERT_TRUE(driver->writePNG(menu));
    EXPECT_GT(std::filesystem::file_size(panel), 1000u);
    EXPECT_GT(std::filesystem::file_size(menu), 1000u);
}

}  // namespace

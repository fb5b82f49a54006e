// The store editor, the product editor and the picker opened from the tab roots of the real tab bar,
// and what each tab shows once they report back.
#include <gtest/gtest.h>
#include "../Home/Tabs/HomeTabsFixture.h"
#include "Store/EditProductViewController.h"
#include "Store/EditShopViewController.h"
#include "Kits/StatusOverlay.h"
#include "Store/SelectCommodityViewController.h"
#include "UIKit/UIImagePickerController.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITableViewCell.h"
#include "Home/Views/storePageItem.h"

namespace {

// Fixture for tests that reach the store editor, the product editor and the picker from the real
// tab bar; a test starts only once the store tab holds both its store record and a non-empty
// product list.
class StoreFromTabsTest : public HomeTabsTest {
protected:
    void SetUp() override {
        HomeTabsTest::SetUp();
        // Both conditions are awaited because the tests read storeInfo fields and comArr[0]
        // directly, which needs the record present and at least one product.
        ASSERT_TRUE(waitFor([&] { return storeTab()->core()->storeInfo.has_value() && !storeTab()->core()->comArr.empty(); }));
    }

    // The tests use index 1 for the store tab and index 0 for the recommend tab.
    std::shared_ptr<UIViewController> topOf(size_t tab) const { return stack(tab)->topViewController(); }
    template <class T>
    std::shared_ptr<T> openedOn(size_t tab) {
        // settle runs first so a push started by the last tap has finished before the top
        // controller is read; the cast yields null when another controller type is on top, which
        // callers assert against.
        settle();
        return std::dynamic_pointer_cast<T>(topOf(tab));
    }
    bool alertSays(const std::string& message) {
        // Polls until the frontmost alert exists and carries exactly this message, so an alert
        // with other text does not satisfy the wait.
        return waitFor([&] { return UIAlertView::topAlert() && UIAlertView::topAlert()->message() == message; });
    }
    // The finger lands on the middle of `view`, on whatever lies in front there.
    void touch(const std::shared_ptr<UIView>& view) {
        ASSERT_TRUE(view);
        // Passing nullptr converts the bounds to window coordinates, the space the driver taps in;
        // the tap reaches whatever view is in front at the midpoint, which may not be view itself.
        const CGRect r = view->convertRectToView(view->bounds(), nullptr);
        ASSERT_TRUE(driver_->tapAt(CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r)))) << driver_->lastError();
    }
    // The picker's library found the product `id` by keyword; its badge is tapped and the add confirmed.
    void addFromPicker(const std::shared_ptr<SelectCommodityViewController>& picker, const std::string& id) {
        // The picker's first load must have finished and the overlay gone away before the keyword
        // is typed.
        ASSERT_TRUE(waitFor([&] { return picker->_bOnlycatagary && !StatusOverlay::isShown(); }));
        // The keyword is sent with a leading space; the search must then narrow comArr to exactly
        // one product.
        picker->search->setText(" " + id);
        picker->btnSearchResultAction();
        ASSERT_TRUE(waitFor([&] { return picker->comArr.size() == 1 && !StatusOverlay::isShown(); }));
        // Only row 0 of section 0 is inspected, matching the single result awaited above.
        auto cell = picker->BigScroll->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
        ASSERT_TRUE(cell);
        std::shared_ptr<commodityItem> item;
        // If the cell holds several commodityItem subviews, the last one found is used.
        for (const auto& v : cell->contentView()->subviews())
            if (auto tile = std::dynamic_pointer_cast<commodityItem>(v)) item = tile;
        ASSERT_TRUE(item);
        // Tapping the tile's select area marks the product, then the confirm button is found by
        // its label and the success alert is closed with its first button.
        ASSERT_TRUE(driver_->tap(item->selectArea())) << driver_->lastError();
        ASSERT_TRUE(driver_->tapText("确 定")) << driver_->lastError();
        ASSERT_TRUE(alertSays("添加商品成功!"));
        ASSERT_TRUE(driver_->pressAlertButton(0));
        settle();
    }
    // The count must be taken before the action, or an earlier list request would already satisfy
    // the wait.
    bool listAsked(size_t before) { return waitFor([&] { return count("GetStoreProductListV2") > before; }); }
};

TEST_F(StoreFromTabsTest, TheStoreTabsLogoOpensTheEditorAndTheSaveShowsInItsHeader) {
    select(1);
    auto c = storeTab()->core();
    touch(c->shopImageView);
    auto editor = openedOn<EditShopViewController>(1);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
    EXPECT_EQ(editor->imageUrl, c->storeInfo->storeLogo());
    EXPECT_EQ(editor->firstTextField->text(), c->storeInfo->storeName());

    // Each image view showing this named image is tapped; the alert that follows is answered with
    // its first button, after which the editor presents the photo picker.
    for (const auto& v : driver_->findAll<UIImageView>())
        if (v->image() && v->image() == UIImage::imageNamed("pm_sidebar_iconbg.png")) touch(v);
    settle();
    ASSERT_TRUE(driver_->pressAlertButton(0)) << driver_->lastError();
    settle();
    auto photos = std::dynamic_pointer_cast<UIImagePickerController>(editor->presentedViewController());
    ASSERT_TRUE(photos);
    ASSERT_TRUE(photos->pickSamplePhoto(1));
    settle();
    editor->firstTextField->setText("小梅的新店");
    // Both counts are taken before the save so the waits below see only requests that follow it.
    const size_t records = count("GetStore"), lists = count("GetStoreProductListV2");
    ASSERT_TRUE(driver_->tapText("保  存")) << driver_->lastError();
    ASSERT_TRUE(alertSays("修改成功!"));
    ASSERT_TRUE(driver_->pressAlertButton(0));
    settle();
    EXPECT_EQ(topOf(1), storeTab());

    ASSERT_TRUE(waitFor([&] { return count("GetStore") > records && c->storeInfo && c->storeInfo->storeName() == "小梅的新店"; }));
    // The reloaded logo must equal the web host plus the upload path plus the logo name sent in
    // the last EditStore request.
    const std::string logo = sentData(service_->requests("EditStore").back())["StoreLogo"];
    EXPECT_EQ(c->storeInfo->storeLogo(), service_->webHost() + "/images/upload/" + logo);
    EXPECT_TRUE(waitFor([&] { return c->storeNameLabel_->text() == "小梅的新店"; }));
    EXPECT_TRUE(listAsked(lists)) << "the record's answer loads the list again";
}

TEST_F(StoreFromTabsTest, TheStoreTabsAddButtonOpensThePickerAndItsAddLeadsTheList) {
    select(1);
    auto c = storeTab()->core();
    // The add button is looked up by its tag inside the store table.
    ASSERT_TRUE(driver_->tap(c->myTable->viewWithTag(HomeScreenCore::kShopAddTag))) << driver_->lastError();
    auto picker = openedOn<SelectCommodityViewController>(1);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->hidesBottomBarWhenPushed());
    // The picker's first library request goes out with an empty keyword.
    EXPECT_EQ(sentData(service_->requests("getProductLibrary").front())["keyword"], "");
    const size_t lists = count("GetStoreProductListV2");
    addFromPicker(picker, "63");
    EXPECT_EQ(topOf(1), storeTab());
    ASSERT_TRUE(listAsked(lists));
    const Json asked = sentData(service_->requests("GetStoreProductListV2").back());
    EXPECT_EQ(asked["sort"], "6");
    EXPECT_EQ(asked["pageindex"], "1");
    // Waits until the running list request has its answer, so comArr holds the reloaded list
    // before its first product is read.
    ASSERT_TRUE(answered([&] { return c->runningRequest(); }));
    ASSERT_FALSE(c->comArr.empty());
    EXPECT_EQ(ProductRecord(c->comArr[0]).productId(), "63") << "the new product leads the list by time";
}

// The editor keeps the bottom bar; after a save the tab lists the new description, and a second long
// press opens the editor again.
TEST_F(StoreFromTabsTest, ALongPressOnAStoreTabTileEditsItsDescription) {
    select(1);
    auto c = storeTab()->core();
    // The tile is looked up again on each call because the reload can rebuild the tiles; the one
    // with cellTag 0 is treated as the first.
    auto first = [&]() -> std::shared_ptr<storePageItem> {
        for (const auto& t : driver_->findAll<storePageItem>())
            if (t->cellTag() == 0) return t;
        return nullptr;
    };
    ASSERT_TRUE(first());
    const ProductRecord product(c->comArr[0]);
    // The press is held for 0.6 seconds.
    ASSERT_TRUE(driver_->longPress(first(), 0.6)) << driver_->lastError();
    auto editor = openedOn<EditProductViewController>(1);
    ASSERT_TRUE(editor);
    // Unlike the shop editor and the picker, this editor keeps the bottom bar.
    EXPECT_FALSE(editor->hidesBottomBarWhenPushed());
    EXPECT_EQ(editor->productId, product.productId());
    EXPECT_EQ(editor->myTextView->text(), product.productDescription());
    EXPECT_EQ(editor->productNum, std::to_string(product.sales()));
    const std::string added = product.addedTime();
    // Only the text before the first space is expected, so "A B" becomes "A"; with no space, find
    // returns npos and substr keeps the whole string.
    EXPECT_EQ(editor->productAddTime, added.substr(0, added.find(' '))) << "the date alone";

    const size_t lists = count("GetStoreProductListV2");
    editor->myTextView->setText("店主推荐，从我的店铺改的");
    ASSERT_TRUE(driver_->tapText("完成")) << driver_->lastError();
    ASSERT_TRUE(alertSays("商品描述已保存"));
    ASSERT_TRUE(driver_->pressAlertButton(0));
    settle();
    EXPECT_EQ(topOf(1), storeTab());
    ASSERT_TRUE(listAsked(lists));
    EXPECT_EQ(sentData(service_->requests("GetStoreProductListV2").back())["pageindex"], "1");
    ASSERT_TRUE(answered([&] { return c->runningRequest(); }));
    // The first product of the reloaded list must carry the description saved above.
    auto reloaded = recordAt<ProductRecord>(c->comArr, 0);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->productDescription(), "店主推荐，从我的店铺改的");

    ASSERT_TRUE(first());
    // A second long press on the freshly found tile must open a new editor that already shows the
    // saved text.
    ASSERT_TRUE(driver_->longPress(first(), 0.6)) << driver_->lastError();
    auto again = openedOn<EditProductViewController>(1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->myTextView->text(), "店主推荐，从我的店铺改的");
}

// The recommend tab's search field leads into the picker; an add there reloads the tab's store list.
TEST_F(StoreFromTabsTest, TheRecommendTabsSearchOpensThePicker) {
    // No select call is made here; the test works on tab 0 as it stands after setup.
    auto c = recommendTab()->core();
    ASSERT_TRUE(waitFor([&] { return !c->recommend_arr.empty(); }));
    ASSERT_TRUE(driver_->tap(c->searchTextField_)) << driver_->lastError();
    auto picker = openedOn<SelectCommodityViewController>(0);
    ASSERT_TRUE(picker);
    // The keyboard must be hidden once the picker is on top.
    EXPECT_FALSE(UIKeyboard::shared().isVisible()) << "the field that led here keeps no keyboard over the picker";
    EXPECT_TRUE(picker->hidesBottomBarWhenPushed());
    const size_t lists = count("GetStoreProductListV2");
    addFromPicker(picker, "62");
    EXPECT_EQ(topOf(0), recommendTab());
    ASSERT_TRUE(listAsked(lists));
    const Json asked = sentData(service_->requests("GetStoreProductListV2").back());
    EXPECT_EQ(asked["sort"], "6");
    // The reload from this tab sends sort "6" with an empty keywords value.
    EXPECT_EQ(asked["keywords"], "");
}

}  // namespace

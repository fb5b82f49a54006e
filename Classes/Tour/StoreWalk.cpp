// The store as its keeper edits it from the full home screen's store panel: the store editor with its
// picture source sheet and photos, a new logo saved and shown on the home screen; a product's
// description editor; the product-library picker with its category menu, two products chosen and added.
#include "Store/EditProductViewController.h"
#include "Store/EditShopViewController.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/StatusOverlay.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Store/SelectCommodityViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImagePickerController.h"
#include "UIKit/UITableViewCell.h"
#include "Home/Views/storePageItem.h"

namespace {

// The large sample photo: a square crop of it makes the clearest logo.
constexpr size_t kLogoPhoto = 2;

// Waits until the topmost alert's message equals the given text exactly; if no such alert appears,
// the result is that of w.fail with the expected message.
bool alertSays(TourWalker& w, const std::string& message) {
    return w.waitFor([&] { return UIAlertView::topAlert() && UIAlertView::topAlert()->message() == message; }) ||
           w.fail("no alert \"" + message + "\"");
}

// Presses the alert button whose title matches; a failure message carries the driver's last error
// so the cause is kept.
bool pressAlert(TourWalker& w, const std::string& title) {
    return w.driver().pressAlertButton(title) || w.fail("alert button " + title + ": " + w.driver().lastError());
}

// Succeeds only once the presented top is the home screen controller itself, compared as the same
// object.
bool backTo(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    return w.waitFor([&] { return w.presentedTop() == std::static_pointer_cast<UIViewController>(home); }) ||
           w.fail("back to the home screen");
}

// The clear frame over the header's logo takes the tap that opens the editor.
std::shared_ptr<UIView> logoFrame(const std::shared_ptr<HomeScreenCore>& core) {
    // Looks among the logo's siblings for a view with exactly the logo's frame and at least one
    // gesture recognizer; with no logo, no superview or no such sibling it returns null.
    auto logo = core->shopImageView;
    auto header = logo ? logo->superview() : nullptr;
    if (!header) return nullptr;
    for (const auto& v : header->subviews())
        if (v != logo && CGRectEqualToRect(v->frame(), logo->frame()) && !v->gestureRecognizers().empty()) return v;
    return nullptr;
}

// The editor's "更改头像" overlay lying over its logo.
std::shared_ptr<UIView> logoOverlay(const std::shared_ptr<EditShopViewController>& editor) {
    // The overlay is recognised only by its image's name, and the first match among the scroll
    // view's subviews wins.
    for (const auto& v : editor->myScroll->subviews())
        if (auto picture = std::dynamic_pointer_cast<UIImageView>(v);
            picture && picture->image() && picture->image()->name() == "pm_sidebar_iconbg.png")
            return v;
    return nullptr;
}

// Opens the editor from the header logo, goes through the source sheet and photos, saves a new
// logo, then checks that the home screen's store record reports a different logo.
bool storeEditor(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    auto core = home->core();
    // The logo address is copied before any change so the final wait can tell that the record was
    // fetched again.
    const std::string oldLogo = core->storeInfo->storeLogo();
    if (!w.tapOnlyOn(logoFrame(core), "store logo")) return false;
    if (!w.waitForTop<EditShopViewController>("store editor")) return false;
    auto editor = w.topAs<EditShopViewController>();
    // The shot would show an empty frame until the editor has loaded its current logo.
    if (!w.waitFor([&] { return editor->shopImageView->image() != nullptr; })) return w.fail("no logo in the editor");
    if (!w.shot("store-editor")) return false;

    if (!w.tapOnlyOn(logoOverlay(editor), "更改头像")) return false;
    if (!w.waitFor([] { return UIActionSheet::topSheet() != nullptr; })) return w.fail("no picture source sheet");
    if (!w.shot("store-editor-source-sheet")) return false;
    if (!w.driver().tapText("本地相册")) return w.fail("本地相册: " + w.driver().lastError());
    // Re-read on every call, because the photo picker is presented only after "本地相册" is tapped.
    auto photos = [&] { return std::dynamic_pointer_cast<UIImagePickerController>(editor->presentedViewController()); };
    // Both conditions are needed: the picker must be presented by the editor, and its own top
    // controller must be what is on screen.
    if (!w.waitFor([&] { return photos() != nullptr && w.presentedTop() == photos()->topViewController(); }))
        return w.fail("no photos");
    if (!w.shot("store-editor-photos")) return false;

    std::shared_ptr<UIView> thumbnail;
    // Picks the button tagged with kLogoPhoto; if no button has that tag, thumbnail stays null and
    // the tap below does not succeed.
    for (const auto& v : photos()->topViewController()->view()->subviews())
        if (std::dynamic_pointer_cast<UIButton>(v) && v->tag() == static_cast<long>(kLogoPhoto)) thumbnail = v;
    // Kept so the wait can see the logo image replaced, compared by pointer.
    auto before = editor->shopImageView->image();
    if (!w.tapOnlyOn(thumbnail, "the large photo")) return false;
    // The photos must be dismissed, the editor back on top and its logo changed; a changed image
    // with the picker still up would not count.
    if (!w.waitFor([&] { return !editor->presentedViewController() && w.presentedTop() == editor &&
                                editor->shopImageView->image() != before; }))
        return w.fail("the picked photo is not the logo");
    if (!w.shot("store-editor-new-logo")) return false;

    // The label has two spaces between its characters and must be matched as written.
    if (!w.driver().tapText("保  存")) return w.fail("保  存: " + w.driver().lastError());
    // The shot is taken while the success alert is still up, and only then is "确定" pressed.
    if (!alertSays(w, "修改成功!") || !w.shot("store-editor-saved") || !pressAlert(w, "确定")) return false;
    if (!backTo(w, home)) return false;
    // The home screen asks for the store record again; its answer carries the new logo's address.
    if (!w.waitFor([&] { return core->storeInfo && core->storeInfo->storeLogo() != oldLogo; }))
        return w.fail("the home screen keeps the old logo");
    // Scrolled to the top so the header and its new logo are in the picture.
    core->myTable->setContentOffset(CGPointMake(0, 0));
    return w.shot("home-store-new-logo");
}

bool productEditor(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    std::shared_ptr<storePageItem> first;
    // Keeps the tile whose cellTag is 0; if several have it, the last one found is used.
    for (const auto& tile : w.driver().findAll<storePageItem>())
        if (tile->cellTag() == 0) first = tile;
    if (!first) return w.fail("no first store tile");
    // A 0.6 second press opens the product editor, where a plain tap would not.
    if (!w.driver().longPress(first, 0.6)) return w.fail("long press on the first tile: " + w.driver().lastError());
    if (!w.waitForTop<EditProductViewController>("product editor")) return false;
    if (!w.shot("product-editor")) return false;
    return w.popBackTo(home, "home screen");
}

std::shared_ptr<commodityItem> tileOfRow(const std::shared_ptr<SelectCommodityViewController>& picker, int64_t row) {
    // Looks up section 0 at the given row; a row with no cell, or a cell without a commodityItem,
    // gives null.
    auto cell = picker->BigScroll->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    if (!cell) return nullptr;
    for (const auto& v : cell->contentView()->subviews())
        if (auto item = std::dynamic_pointer_cast<commodityItem>(v)) return item;
    return nullptr;
}

bool picker(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    auto core = home->core();
    // The add button is found by tag in the table, so the table is scrolled to the top and settled
    // first.
    core->myTable->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    if (!w.tapOnlyOn(core->myTable->viewWithTag(HomeScreenCore::kShopAddTag), "add products")) return false;
    if (!w.waitForTop<SelectCommodityViewController>("product-library picker")) return false;
    auto p = w.topAs<SelectCommodityViewController>();
    // The first page, then the brand and category lists.
    if (!w.waitFor([&] {
            // The page must hold exactly kPageSize products, the category list must be filled and
            // the status overlay must be gone, so the shot shows a finished screen.
            return p->comArr.size() == SelectCommodityViewController::kPageSize && !p->_arr_categories_directories.empty() &&
                   !StatusOverlay::isShown();
        }))
        return w.fail("the picker's page and menus did not come");
    if (!w.shot("picker")) return false;

    if (!w.tapOnlyOn(p->view()->viewWithTag(SelectCommodityViewController::kCategoryButtonTag), "类型")) return false;
    // Null if the tagged view is missing or is not a table; the wait then fails.
    auto left = std::dynamic_pointer_cast<UITableView>(p->view()->viewWithTag(SelectCommodityViewController::kCategoryLeftTag));
    // The menu counts as open when its left table is in a window and the dimming button is
    // visible.
    if (!w.waitFor([&] { return left && left->window() && !p->body_button->isHidden(); })) return w.fail("no category menu");
    if (!w.tap(left->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)), "first category")) return false;
    // _indexPath 0 confirms the first row was taken, and the sub-category list must have arrived.
    if (!w.waitFor([&] { return p->_indexPath == 0 && !p->_arr_categories_subdirectories.empty(); }))
        return w.fail("the first category shows no sub-categories");
    if (!w.shot("picker-category-menu")) return false;
    // Tapping the dimming layer closes the menu, which shows as the layer hidden again.
    if (!w.tapOnlyOn(p->body_button, "dimming layer")) return false;
    if (!w.waitFor([&] { return p->body_button->isHidden(); })) return w.fail("the category menu stays");

    // Rows 0 and 1 are chosen through each tile's select area; the failure text numbers them from
    // 1.
    for (int64_t row : {0, 1}) {
        auto tile = tileOfRow(p, row);
        if (!w.tapOnlyOn(tile ? tile->selectArea() : nullptr, "badge of row " + std::to_string(row + 1))) return false;
    }
    // Exactly two chosen products are required, so a missed or doubled tap fails here.
    if (!w.waitFor([&] { return p->selectArr.size() == 2; })) return w.fail("two products are not chosen");
    if (!w.shot("picker-chosen")) return false;

    // This button's label has a single space, unlike the editor's "保  存".
    if (!w.driver().tapText("确 定")) return w.fail("确 定: " + w.driver().lastError());
    // This alert is closed with "OK", not "确定".
    if (!alertSays(w, "添加商品成功!") || !w.shot("picker-added") || !pressAlert(w, "OK")) return false;
    if (!backTo(w, home)) return false;
    auto listIn = [&] {
        // No request, or one that has finished or been cancelled, counts as the list having
        // returned.
        auto r = core->runningRequest();
        return !r || r->isFinished() || r->isCancelled();
    };
    return w.waitFor(listIn) || w.fail("the store list did not come back");
}

// The list kind, sort, category and search the home screens remember.
constexpr const char* kStoreFilterKeys[] = {"m_sortCategory", "m_sort", "m_categoryId", "m_pageIndex", "m_searchText"};

// While alive, the store list is unfiltered; afterwards the remembered filter is as it was, for the
// walks that follow.
class UnfilteredStoreList {
public:
    // Records each key's current value, empty when the key is absent, and removes it, then writes
    // the defaults out.
    UnfilteredStoreList() {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        for (const char* key : kStoreFilterKeys) {
            kept_.emplace_back(key, defaults.objectForKey(key));
            defaults.removeObjectForKey(key);
        }
        defaults.synchronize();
    }
    // Puts back each recorded value, or removes a key that had none, so keys created during the
    // walk do not remain.
    ~UnfilteredStoreList() {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        for (const auto& [key, value] : kept_) {
            if (value) defaults.setObject(*value, key);
            else defaults.removeObjectForKey(key);
        }
        defaults.synchronize();
    }

private:
    // Key paired with its value before the walk, in the order of kStoreFilterKeys.
    std::vector<std::pair<std::string, std::optional<Json>>> kept_;
};

bool storeWalk(TourWalker& w) {
    // Each sub-walk below needs the full home screen and its store list, which this sets up.
    auto home = w.pushFullHome();
    if (!home) return false;
    auto stack = home->navigationController();
    auto core = home->core();
    if (!w.tap(core->m_shop, "home store panel")) return false;
    // The list must be non-empty and delayForMyStore back at 0 before the editor is opened.
    if (!w.waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return w.fail("no store list");
    // Runs in order and stops at the first failure; the picker runs last because it changes the
    // store's list.
    if (!storeEditor(w, home) || !productEditor(w, home) || !picker(w, home)) return false;
    stack->popToRootViewControllerAnimated(true);
    // Succeeds once the stack's top is anything other than the home screen.
    return w.waitFor([&] { return stack->topViewController() != std::static_pointer_cast<UIViewController>(home); }) ||
           w.fail("leaving the home screen");
}

}  // namespace

bool walkStore(TourWalker& w) {
    // The tab root is reached first; the filter guard then lives through storeWalk and restores
    // the defaults on every return path.
    if (!w.toTabRoot(0)) return false;
    UnfilteredStoreList unfiltered;
    return storeWalk(w);
}

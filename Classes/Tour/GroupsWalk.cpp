// The product groups from the My store tab: the list, the five-product group with its share panel,
// a product removed from it, a new group put together in the editor and saved. What the walk
// changes it changes back (the new group deleted, the product chosen into its group again), so a
// service that keeps its data meets the same groups on the next visit.
#include <algorithm>
#include "Store/CombinationDataViewController.h"
#include "Store/CombinationDetailViewController.h"
#include "Store/CombinationViewController.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITableViewCell.h"

namespace {

// Typed as the new group's name, then used by groupNamed to find the group for the checks and the
// deletion. If an existing group had this title, groupNamed would find whichever comes first.
constexpr const char* kNewGroupName = "冬日暖心组合";

// A null request counts as answered, like a finished or cancelled one.
bool answered(const std::shared_ptr<NetWebServiceRequest>& r) { return !r || r->isFinished() || r->isCancelled(); }

// Tiles sit two to a row, so entry k is looked for in row k / 2: entry 5 is in row 2. Only a cell
// the table has made is searched, so the row must be in sight. The tile is the subview whose
// cellTag equals the entry; otherwise the result is nullptr.
template <class Item, class Screen>
std::shared_ptr<Item> shownTile(const std::shared_ptr<Screen>& screen, int64_t entry) {
    auto cell = screen->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(entry / 2, 0));
    if (!cell) return nullptr;
    for (const auto& v : cell->contentView()->subviews())
        if (auto item = std::dynamic_pointer_cast<Item>(v); item && item->cellTag == entry) return item;
    return nullptr;
}

// Scrolls the grid so that the row of `entry` is at the top, as far as the grid goes.
template <class Screen>
void scrollTo(TourWalker& w, const std::shared_ptr<Screen>& screen, int64_t entry) {
    auto table = screen->myTable;
    // end is the largest offset, never below 0. Example: content 1000 high in bounds 600 high
    // gives end 400; entry 5 asks for 2 * 220 = 440 and gets 400.
    const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
    table->setContentOffset(CGPointMake(0, std::min<CGFloat>(end, static_cast<CGFloat>(entry / 2) * 220)));
    // The driver settles before the caller looks for tiles in the new rows.
    w.driver().settle();
}

bool listLoaded(const std::shared_ptr<CombinationViewController>& list) {
    // Loaded means groups are present and neither request is still running.
    return !list->comArr.empty() && answered(list->runningRequest()) && answered(list->limitRequest());
}

bool tapBarButton(TourWalker& w, const std::shared_ptr<UIBarButtonItem>& item, const std::string& what) {
    return (item && w.tap(item->customView(), what)) || w.fail("no " + what);
}

// The list's index of the group with the most products (the five-product group of the demo store).
int64_t fullestGroup(const std::shared_ptr<CombinationViewController>& list) {
    // Only a strictly larger count replaces the best, so among equals the first wins. Null groups
    // are skipped, and -1 comes back when no group has any product.
    int64_t best = -1;
    size_t most = 0;
    for (int64_t k = 0; k < static_cast<int64_t>(list->comArr.size()); ++k)
        if (auto g = list->groupAt(k); g && productCount(g->product()) > most) {
            most = productCount(g->product());
            best = k;
        }
    return best;
}

int64_t groupNamed(const std::shared_ptr<CombinationViewController>& list, const std::string& title) {
    // The first index whose title matches, or -1.
    for (int64_t k = 0; k < static_cast<int64_t>(list->comArr.size()); ++k)
        if (auto g = list->groupAt(k); g && g->title() == title) return k;
    return -1;
}

std::shared_ptr<CombinationDetailViewController> openGroup(TourWalker& w, const std::shared_ptr<CombinationViewController>& list,
                                                           int64_t entry) {
    // Scrolls the tile into sight, taps its picture and waits until the detail's two requests are
    // answered. A tile that is not found gives nullptr without a report of its own.
    scrollTo(w, list, entry);
    auto tile = shownTile<CombinationItem>(list, entry);
    if (!tile || !w.tap(tile->pictureButton(), "a group tile")) return nullptr;
    if (!w.waitForTop<CombinationDetailViewController>("group detail")) return nullptr;
    auto detail = w.topAs<CombinationDetailViewController>();
    if (!w.waitFor([&] { return answered(detail->limitRequest()) && answered(detail->runningRequest()); })) return nullptr;
    return detail;
}

// An alert in front is closed by its one button.
bool closeAlert(TourWalker& w, const std::string& what) {
    // Presses the button at index 0, and succeeds only once no alert is on top.
    if (!w.waitFor([] { return UIAlertView::topAlert() != nullptr; })) return w.fail("no " + what + " alert");
    if (!w.driver().pressAlertButton(0)) return w.fail(what + " alert: " + w.driver().lastError());
    return w.waitFor([] { return !UIAlertView::topAlert(); }) || w.fail("the " + what + " alert stays");
}

// The editor's listing in, the status overlay gone.
bool editorListed(TourWalker& w, const std::shared_ptr<CombinationDataViewController>& editor) {
    return w.waitFor([&] { return !editor->_arr_all_Commodities.empty() && answered(editor->runningRequest()); }) ||
           w.fail("no products in the group editor");
}

// A badge tap on the tile of `row`, scrolled to the top of the listing, and the fly-in to its end.
bool choose(TourWalker& w, const std::shared_ptr<CombinationDataViewController>& editor, size_t row) {
    // Moves the listing so the row is at its top, at 111 points a row (row 1 at 111), taps its
    // badge, and waits for exactly one more chosen product and for the app to take touches again.
    // A row past the listing fails with its number.
    if (row >= editor->_arr_all_Commodities.size()) return w.fail("no product row " + std::to_string(row));
    const size_t before = editor->combineArr.size();
    editor->BigScroll->setContentOffset(CGPointMake(0, 111.0 * static_cast<double>(row)));
    w.driver().settle();
    if (!w.tap(editor->_arr_all_Commodities[row]->selectArea(), "a product's badge")) return false;
    return w.waitFor([&] {
               return editor->combineArr.size() == before + 1 && !UIApplication::sharedApplication().isIgnoringInteractionEvents();
           }) ||
           w.fail("the product was not chosen");
}

// Saves the editor and waits for the list it returns to, the groups fetched again.
std::shared_ptr<CombinationViewController> save(TourWalker& w) {
    // Tapped by its text. The list on top afterwards may be another controller than the one left
    // earlier, so the caller takes the one returned; it must be loaded and showing an alert.
    if (!w.driver().tapText("确 定")) {
        w.fail("确 定: " + w.driver().lastError());
        return nullptr;
    }
    if (!w.waitFor([&] {
            auto list = w.topAs<CombinationViewController>();
            return list && listLoaded(list) && UIAlertView::topAlert();
        })) {
        w.fail("the editor did not return to the group list");
        return nullptr;
    }
    return w.topAs<CombinationViewController>();
}

bool groupsWalk(TourWalker& w) {
    if (!w.toTabRoot(1)) return false;
    // The tab's root controller is the first of the selected stack, not the top one.
    auto stack = w.selectedStack();
    auto tab = stack ? std::dynamic_pointer_cast<MyStoreViewController_iPhone>(stack->viewControllers().front()) : nullptr;
    if (!tab) return w.fail("no store tab");
    auto core = tab->core();
    if (!w.waitFor([&] { return core->storeInfo && answered(core->runningRequest()); })) return w.fail("no store list");
    // The list is put back at its top before the group button is looked up by its tag.
    core->myTable->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    if (!w.tap(core->myTable->viewWithTag(HomeScreenCore::kShopGroupsTag), "group button")) return false;
    if (!w.waitForTop<CombinationViewController>("group list")) return false;
    auto list = w.topAs<CombinationViewController>();
    if (!w.waitFor([&] { return listLoaded(list); })) return w.fail("no groups");
    if (!w.shot("groups")) return false;

    // The fullest group, shared, then one product less.
    const int64_t fullest = fullestGroup(list);
    if (fullest < 0) return w.fail("no group with products");
    // The title is kept because indices change once a group is added and deleted; it finds the
    // group again for the restore.
    const std::string fullestTitle = list->groupAt(fullest)->title();
    auto detail = openGroup(w, list, fullest);
    if (!detail) return w.fail("no detail of the fullest group");
    if (!w.shot("group-detail-full")) return false;
    if (!tapBarButton(w, detail->navigationItem()->rightBarButtonItem(), "share button")) return false;
    // The panel counts as up when its bottom edge is no lower than the detail view's height.
    const CGFloat bottom = detail->view()->frame().size.height;
    if (!w.waitFor([&] {
            auto holder = detail->shareViews.shareView;
            return holder && CGRectGetMaxY(holder->frame()) <= bottom;
        }))
        return w.fail("no share panel");
    if (!w.shot("group-share-panel")) return false;
    if (!w.tapOnlyOn(detail->shareViews.shareChildView, "share layer")) return false;
    if (!w.waitFor([&] { return detail->shareViews.shareChildView->isHidden(); })) return w.fail("the share panel stays");

    // The count before and the first product's record are kept: the count to check the removal,
    // the record for its id in the restore.
    const size_t before = productCount(detail->comArr);
    const Json removed = (*detail->comArr)[0];
    auto first = shownTile<CombinationDetailItem>(detail, 0);
    if (!first || !w.tap(first->deleteButton(), "a product's delete corner")) return false;
    // Three conditions at once: no removal pending, exactly one product fewer, and isAdded set.
    if (!w.waitFor([&] { return !detail->removalPending() && productCount(detail->comArr) == before - 1 && detail->isAdded; }))
        return w.fail("the product was not removed");
    scrollTo(w, detail, static_cast<int64_t>(detail->comArr->size()) - 1);
    if (!w.shot("group-detail-removed")) return false;
    if (!tapBarButton(w, detail->navigationItem()->leftBarButtonItem(), "back button")) return false;
    if (!w.waitFor([&] { return w.topAs<CombinationViewController>() == list; })) return w.fail("not back at the group list");

    // A new group of the first two products.
    scrollTo(w, list, static_cast<int64_t>(list->comArr.size()) - 1);
    auto add = shownTile<CombinationItem>(list, static_cast<int64_t>(list->comArr.size()) - 1);
    if (!add || !add->isAdd || !w.tap(add->pictureButton(), "the add tile")) return w.fail("no add tile");
    if (!w.waitForTop<CombinationDataViewController>("group editor")) return false;
    auto editor = w.topAs<CombinationDataViewController>();
    // The first two rows of the editor's listing are chosen, one at a time.
    if (!editorListed(w, editor) || !choose(w, editor, 0) || !choose(w, editor, 1)) return false;
    editor->BigScroll->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    if (!w.shot("group-editor-chosen")) return false;
    if (!w.tap(editor->nameField, "group name field") || !w.driver().typeText(kNewGroupName)) return w.fail("typing the name");
    // Waits for the keyboard, and for the bar's top to be more than 121 points above the bottom of
    // the editor's view.
    if (!w.waitFor([&] { return UIKeyboard::shared().isVisible() && editor->bar->frame().origin.y < editor->view()->frame().size.height - 121; }))
        return w.fail("the bar did not rise over the keyboard");
    if (!w.shot("group-editor-keyboard")) return false;
    if (!w.driver().pressReturn() || !w.waitFor([] { return !UIKeyboard::shared().isVisible(); })) return w.fail("the keyboard stays");
    // The list is replaced by the one save returns, and the new group must be in it.
    list = save(w);
    if (!list) return false;
    if (groupNamed(list, kNewGroupName) < 0) return w.fail("the new group is not listed");
    if (!w.shot("group-saved")) return false;
    if (!closeAlert(w, "saved")) return false;

    // Back as it was: the new group deleted, the removed product chosen into its group again.
    const int64_t created = groupNamed(list, kNewGroupName);
    scrollTo(w, list, created);
    auto tile = shownTile<CombinationItem>(list, created);
    if (!tile || !w.tap(tile->deleteButton(), "the new group's delete corner")) return false;
    // The name must be gone from the list and its request answered before the alert is closed.
    if (!w.waitFor([&] { return groupNamed(list, kNewGroupName) < 0 && answered(list->runningRequest()); }))
        return w.fail("the new group stays");
    if (!closeAlert(w, "deleted")) return false;
    detail = openGroup(w, list, groupNamed(list, fullestTitle));
    if (!detail) return w.fail("no detail of the group to restore");
    scrollTo(w, detail, static_cast<int64_t>(detail->comArr->size()) - 1);
    auto more = shownTile<CombinationDetailItem>(detail, static_cast<int64_t>(detail->comArr->size()) - 1);
    // The detail's last entry must be its add tile; the tap goes to its plus-sign subview, found
    // by tag.
    if (!more || !more->isAdd || !w.tap(more->viewWithTag(groups::kPlusSignTag), "the detail's add tile")) return false;
    if (!w.waitForTop<CombinationDataViewController>("group editor on the group")) return false;
    editor = w.topAs<CombinationDataViewController>();
    if (!editorListed(w, editor)) return false;
    const std::string removedId = productText(removed, "id");
    // row starts past the end, so a removed id that is not found makes choose fail; the loop keeps
    // the last match.
    size_t row = editor->_arr_all_Commodities.size();
    for (size_t i = 0; i < editor->_arr_all_Commodities.size(); ++i)
        if (editor->_arr_all_Commodities[i]->_strId() == removedId) row = i;
    if (!choose(w, editor, row)) return false;
    if (!save(w) || !closeAlert(w, "saved")) return false;
    // Ends back at the store tab's root.
    return w.toTabRoot(1);
}

}  // namespace

bool walkGroups(TourWalker& w) { return groupsWalk(w); }

// The product editor: opened by a long press on a store tile, saved with EditProduct.
#include <gtest/gtest.h>
#include "Store/EditProductViewController.h"
#include "StoreScreensFixture.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "Home/Views/storePageItem.h"

namespace {

class EditProductTest : public StoreScreensTest {
protected:
    // The store panel, and the product editor of its first tile opened by a long press.
    std::shared_ptr<EditProductViewController> openFromTile(std::shared_ptr<HomeScreenCore>& home) {
        // `home` is an out-parameter, so the caller can read the same panel's `comArr` records
        // that filled the tile.
        home = showStorePanel();
        auto tiles = driver->findAll<storePageItem>();
        // With no tiles the helper returns null, and the caller's `ASSERT_TRUE(editor)` stops the
        // test there.
        if (tiles.empty()) return nullptr;
        std::shared_ptr<storePageItem> first = tiles.front();
        // Presses the tile with the smallest `cellTag`, whatever order `findAll` returns them in.
        // With tags 3, 1 and 2, the tile of tag 1 is pressed, and the test compares it with record
        // 0 of `comArr`.
        for (const auto& t : tiles)
            if (t->cellTag() < first->cellTag()) first = t;
        // The long press is held for 0.6 seconds. `EXPECT` is used rather than `ASSERT` because
        // gtest's fatal assertions only compile in functions returning void, and this helper
        // returns a pointer.
        EXPECT_TRUE(driver->longPress(first, 0.6)) << driver->lastError();
        driver->settle();
        // The cast gives null when the screen on top is anything other than the product editor.
        return std::dynamic_pointer_cast<EditProductViewController>(topScreen());
    }
    // The helper returns void so its `ASSERT`s can be used. A fatal failure leaves only this
    // helper, so callers going on after it still run.
    void saveWith(const std::shared_ptr<EditProductViewController>& editor, const std::string& description) {
        editor->myTextView->setText(description);
        // The editor's done button is found by its title text, not by a view reference.
        ASSERT_TRUE(driver->tapText("完成")) << driver->lastError();
        driver->settle();
        sent("EditProduct");
        // The wait ends on whichever comes first, an alert or the finished request, with 60 as the
        // limit. Failure answers finish without any alert, so the request alone must also end the
        // wait.
        driver->runUntil([&] { return UIAlertView::topAlert() != nullptr || editor->runningRequest()->isFinished(); }, 60);
        // Makes sure the service's replies have been read before the caller checks alerts and
        // screens.
        ASSERT_TRUE(waitForRepliesRead(*service_));
        driver->settle();
    }
};

// The tile's record fills the editor. A save sends only the id and the new text, and pressing the
// alert's button returns to the store screen, which asks for page 1 again and shows the edit.
TEST_F(EditProductTest, ASavedDescriptionShowsInTheStoreListAfterTheAlert) {
    std::shared_ptr<HomeScreenCore> home;
    auto editor = openFromTile(home);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->hidesBottomBarWhenPushed());
    // With no left item of its own, the navigation bar's default back item is what leads back.
    EXPECT_FALSE(editor->navigationItem()->leftBarButtonItem()) << "the bar's own back item leads back";
    // Record 0 belongs to the tile of the smallest tag that `openFromTile` pressed.
    auto product = recordAt<ProductRecord>(home->comArr, 0);
    ASSERT_TRUE(product);
    EXPECT_EQ(editor->productId, product->productId());
    EXPECT_EQ(editor->productName, product->productName());
    EXPECT_EQ(editor->productPrice, product->productPrice());
    EXPECT_EQ(editor->myTextView->text(), product->productDescription());
    EXPECT_FALSE(driver->findAllByText(product->productName()).empty());

    // Clearing first makes `requests("EditProduct")[0]` this save's request.
    service_->clearRequests();
    saveWith(editor, "店主亲测，保暖好看");
    EXPECT_EQ(editor->runningRequest()->tag(), 0);
    EXPECT_EQ(dataOf(service_->requests("EditProduct")[0]),
              (Json{{"productid", product->productId()}, {"description", "店主亲测，保暖好看"}}));
    EXPECT_EQ(alertMessage(), "商品描述已保存");
    // The editor stays on top while the success alert is up; it is only popped once the alert's
    // button is pressed.
    EXPECT_EQ(topScreen(), editor) << "the alert comes first";
    ASSERT_TRUE(driver->pressAlertButton(0));
    driver->settle();
    EXPECT_EQ(topScreen(), screen_);
    // Leaving the editor reloads the store list from page "1", and the reloaded record must carry
    // the new description.
    auto lists = sent("GetStoreProductListV2");
    ASSERT_FALSE(lists.empty());
    EXPECT_EQ(dataOf(lists.back())["pageindex"], "1");
    // Waits for the panel's reply before reading its refilled `comArr`.
    waitForReply(*home);
    auto reloaded = recordAt<ProductRecord>(home->comArr, 0);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->productDescription(), "店主亲测，保暖好看");
}

// Each failing answer leaves the editor open with its text, tells the opener nothing and sends
// nothing again on its own. Only the refusal shows its message, and only the expired token asks
// for a new one.
TEST_F(EditProductTest, RefusalsAndExpiredTokens) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
        const char* alert;
        bool renewed;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "描述包含敏感词"), "描述包含敏感词", false},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "", true},
        {"another code", ScriptedAnswer::withCode(500, "x"), "", false},
        {"session gone", ScriptedAnswer::withCode(40105, "登录已失效"), "", false},
        {"cut off", ScriptedAnswer::closed(), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        // The "session gone" case drops the stored token, so each case starts by logging in again
        // when the previous one left.
        logInAgainIfLeft();
        // The editor is opened without any product fields set; only the sent request and the
        // screen state are checked.
        auto editor = open(EditProductViewController::init());
        editor->setDelegate(opener);
        service_->clearRequests();
        // The scripted answer is used only for the next `EditProduct` request.
        service_->scriptNext("EditProduct", c.answer);
        saveWith(editor, "新的描述");
        // In the token case, waits until the renewal request has reached the service.
        if (c.renewed) {
            sent("assign_new_access_token");
        }
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_EQ(editor->myTextView->text(), "新的描述");
        EXPECT_EQ(top(), editor);
        EXPECT_EQ(opener->products, 0);
        EXPECT_EQ(service_->requests("EditProduct").size(), 1u) << "nothing is sent again";
        EXPECT_EQ(!service_->requests("assign_new_access_token").empty(), c.renewed);
        // The stored `received_token` is missing after the "session gone" answer and present after
        // every other answer.
        EXPECT_EQ(!NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(),
                  std::string(c.what) == "session gone");
        // "完成" sends the text again, once a renewed token is in.
        waitFor(editor->runningRequest());
        UIAlertView::dismissAll();
        ASSERT_TRUE(driver->tapText("完成")) << driver->lastError();
        // `sent("EditProduct", 2)` waits until a second save request has reached the service,
        // proving that the button works again after a failure.
        EXPECT_EQ(sent("EditProduct", 2).size(), 2u);
        waitFor(editor->runningRequest());
    }
}

// The success alert's button speaks the phone's language, whatever the app's own; an empty
// description is sent as it is.
TEST_F(EditProductTest, TheSuccessButtonFollowsThePhonesLanguage) {
    // The title follows the app's own language setting (2 gives "Modify product", 1 gives "修改商品").
    // The alert button follows the first entry of `AppleLanguages`, so each case sets the two in
    // opposite languages.
    const struct {
        const char* phone;
        int appLanguage;
        const char* button;
        const char* title;
    } cases[] = {{"zh-Hans", 2, "确定", "Modify product"}, {"en", 1, "OK", "修改商品"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone);
        UIAlertView::dismissAll();
        // `AppleLanguages` is set to a one-entry array holding the phone language of the case.
        NSUserDefaults::standardUserDefaults().setObject(Json::array({c.phone}), "AppleLanguages");
        UserSqlList::shareUserSqlList()->setM_language(c.appLanguage);
        auto editor = EditProductViewController::init();
        // The id is the service's first store product, turned into a string.
        editor->setProductId(std::to_string(service_->storeProductIds().front()));
        editor->setProductDescript("旧的描述");
        open(editor);
        editor->setDelegate(opener);
        EXPECT_EQ(editor->title(), c.title);
        service_->clearRequests();
        editor->myTextView->setText("");
        // `onNext` is called directly, the same entry point as the done button.
        editor->onNext();
        sent("EditProduct");
        driver->runUntil([] { return UIAlertView::topAlert() != nullptr; }, 60);
        EXPECT_EQ(dataOf(service_->requests("EditProduct")[0])["description"], "");
        auto alert = UIAlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), "商品描述已保存");
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), c.button);
        ASSERT_TRUE(driver->pressAlertButton(0));
        driver->settle();
        // Pressing the only button pops to the opener, which counts one reported product.
        EXPECT_EQ(top(), opener);
        EXPECT_EQ(opener->products, 1);
    }
    // Puts the shared app language back to 1 after the cases changed it.
    UserSqlList::shareUserSqlList()->setM_language(1);
}

// The scroll area fills the screen below a 64-point top: 480 − 64 = 416 and 568 − 64 = 504. An
// empty sales count is shown as "0件".
TEST_F(EditProductTest, TheContentAreaFollowsTheScreenAndAnEmptySalesCountReadsZero) {
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        // The main screen's bounds are resized before the editor is created, so its layout is
        // built for that height.
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, height));
        auto editor = EditProductViewController::init();
        editor->setProductNum("");
        open(editor);
        EXPECT_TRUE(sameRect(editor->myScroll->frame(), CGRectMake(0, 0, 320, height == 568 ? 504 : 416)));
        EXPECT_FALSE(driver->findAllByText("0件").empty());
        EXPECT_EQ(editor->title(), "修改商品");
    }
}

}  // namespace

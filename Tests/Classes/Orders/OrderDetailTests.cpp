// The order detail: the handed record or the fetched order, its calls, text message, copy and
// logistics page, and what a refused or failed load leaves.
#include <gtest/gtest.h>
#include "OrdersFixture.h"
#include "Orders/Order_Info_ViewController.h"
#include "Information/PreviewViewController.h"
#include "UIKit/UIPasteboard.h"

namespace {

// Supplies the one order record most tests use. Its three products mix numeric and text prices and
// quantities, so the page is checked against both JSON types.
Json orderRecord() {
    return Json{{"customer",
                 {{"consignee", "王小明"}, {"phoneNumber", "13912345678"}, {"buyerRemark", "请尽快发货"},
                  {"deliveryAddress", "上海市静安区南京西路100号"}}},
                {"productList",
                 Json::array({{{"productImage", ""}, {"productName", "围巾 01"}, {"productPrice", 39.5}, {"quantity", 2}},
                              {{"productImage", ""}, {"productName", "披肩 02"}, {"productPrice", "88.00"}, {"quantity", "1"}},
                              {{"productImage", ""}, {"productName", "丝巾 03"}, {"productPrice", "12"}, {"quantity", 3}}})},
                {"totalPrice", "203.00"},
                {"shippingRates", 10},
                {"ordersOffers", "5.00"},
                {"profit", 23.6},
                {"Integral", 12},
                {"orderCode", "PL20141105001"},
                {"orderedTime", "2014-11-05 10:21:33"},
                {"paymentTime", "2014-11-05 10:25:02"}};
}

// Builds the detail screen in the two ways it is opened and finds its product pages. Each helper
// replaces the window's root, so calling one again inside a loop starts from a new stack.
class OrderDetailTest : public OrdersTest {
protected:
    // Presented with a record, as a push notification opens it.
    std::shared_ptr<Order_Info_ViewController> presentRecord(const Json& record, const std::string& status = "已付款") {
        // A new plain root becomes both root_ and screen_. The detail sits over it as a modal, and
        // the fixture's TearDown resets root_.
        root_ = std::make_shared<UIViewController>();
        screen_ = root_;
        window->setRootViewController(UINavigationController::initWithRootViewController(root_));
        driver->settle();
        auto order = std::make_shared<Order_Info_ViewController>();
        // isDismiss true marks the presented path. The back-button test then expects the modal to
        // be gone rather than popped.
        order->setIsDismiss(true);
        order->setPayStr(status);
        // The record is set before the screen is presented, so the page fills from it and nothing
        // needs fetching.
        order->setM_jsonDict(record);
        // Presentation runs without animation and is then settled, so the labels are filled by the
        // time the helper returns.
        root_->presentViewController(UINavigationController::initWithRootViewController(order), false);
        driver->settle();
        return order;
    }
    // Pushed with an order id, as the order list opens it.
    std::shared_ptr<Order_Info_ViewController> pushId(int32_t id) {
        // Sets only an id and the "未付款" status. The screen must then fetch the order itself once
        // pushScreen has put it over a plain root.
        auto order = std::make_shared<Order_Info_ViewController>();
        order->setPayStr("未付款");
        order->setOrderId(id);
        return pushScreen(order);
    }
    // Picks out the product pages among comScroll's subviews by their 308-point width alone.
    // Subviews of any other width are skipped.
    std::vector<std::shared_ptr<UIView>> productPages(const std::shared_ptr<Order_Info_ViewController>& order) {
        std::vector<std::shared_ptr<UIView>> pages;
        for (auto& v : order->comScroll->subviews())
            if (v->frame().size.width == 308) pages.push_back(v);
        return pages;
    }
};

// A handed record fills every label straight from its fields with no getOrder request. The pay
// state comes from setPayStr rather than from the record.
TEST_F(OrderDetailTest, HandedRecordFillsThePageWithoutARequestAndBackDismisses) {
    auto order = presentRecord(orderRecord());
    settleReplies();
    // An empty request log shows the handed record was used as is.
    EXPECT_TRUE(service_->requests("getOrder").empty());
    EXPECT_EQ(order->payState->text(), "已付款");
    EXPECT_EQ(order->payerName->text(), "王小明");
    EXPECT_EQ(order->payerPhoneNumber->text(), "13912345678");
    EXPECT_EQ(order->remark->text(), "请尽快发货");
    EXPECT_EQ(order->address->text(), "上海市静安区南京西路100号");
    EXPECT_EQ(order->money->text(), "203.00");
    EXPECT_EQ(order->fare->text(), "10");
    EXPECT_EQ(order->preferential->text(), "5.00");
    EXPECT_EQ(order->orderRebates->text(), "23.6");
    EXPECT_EQ(order->orderIntegral->text(), "12");
    EXPECT_EQ(order->orderNumber->text(), "PL20141105001");
    // The order keeps the bare order code as its discountUrl. The logistics test shows the opened
    // page getting the host-prefixed address.
    EXPECT_EQ(order->discountUrl(), "PL20141105001");
    // payTime shows paymentTime, not orderedTime.
    EXPECT_EQ(order->payTime->text(), "2014-11-05 10:25:02");
    // orderRemark stays empty; the buyer's remark goes to remark instead.
    EXPECT_TRUE(order->orderRemark->text().empty());

    // Three products: three pages of the strip, one product each; prices as numbers or texts.
    EXPECT_EQ(order->comScroll->contentSize().width, 960);
    // Three products at 320 points each give the width of 960, and the strip's height stays at 88.
    EXPECT_EQ(order->comScroll->contentSize().height, 88);
    auto pages = productPages(order);
    ASSERT_EQ(pages.size(), 3u);
    // Page i sits at x = 320·i + 6, giving 6, 326 and 646. That leaves 6 points on each side of a
    // 308-point page in its 320-point slot.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(sameRect(pages[i]->frame(), CGRectMake(320.0 * i + 6, 6, 308, 77)));
    // The number 39.5 and the texts "88.00" and "12" show as given, and so do the quantities 2, 1
    // and 3. The streamed text names whichever one is missing.
    for (auto text : {"39.5", "88.00", "12", "2", "1", "3", "丝巾 03"}) EXPECT_FALSE(driver->findAllByText(text, true).empty()) << text;

    // With isDismiss set, back dismisses the presented stack, leaving the root with nothing
    // presented.
    order->btnBackAction();
    settleReplies();
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// Pushed by id, the screen sends exactly one getOrder, and leaving does not send another.
TEST_F(OrderDetailTest, FetchedOrderIsAskedForOnceByItsIdAndBackPops) {
    // The reply wraps the same record in a code-200 result, so the fetched page can be compared
    // with the handed one.
    service_->scriptNext("getOrder", ScriptedAnswer::withResultText(resultText(200, orderRecord())));
    auto order = pushId(57);
    // orderNumber turns non-empty only once the reply has been applied, so it serves as the load
    // signal.
    ASSERT_TRUE(waitFor([&] { return !order->orderNumber->text().empty(); }));
    auto sentOrders = service_->requests("getOrder");
    ASSERT_EQ(sentOrders.size(), 1u);
    // The int id 57 is sent as the text "57" under orderid.
    EXPECT_EQ(dataOf(sentOrders[0]), (Json{{"orderid", "57"}}));
    EXPECT_EQ(posted["HUD_SHOW_NOTIFICATION"], 0);
    // The status stays the pushed one even though the record came from the service.
    EXPECT_EQ(order->payState->text(), "未付款");
    EXPECT_EQ(productPages(order).size(), 3u);

    order->btnBackAction();
    settleReplies();
    // Without isDismiss, back pops: the screen leaves its navigation controller and nothing is
    // presented.
    EXPECT_EQ(order->navigationController(), nullptr);
    EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr);
    EXPECT_EQ(service_->requests("getOrder").size(), 1u);
}

// A value shows as its text whatever its JSON type; a missing one leaves its label empty.
TEST_F(OrderDetailTest, ValuesShowAsTheirTextAndMissingOnesAsNothing) {
    // Each case sets or removes one top-level key and names, through a pointer to member, the
    // label that must show it.
    struct Case {
        const char* key;
        Json value;   // null: the key is left out
        std::string shown;
        std::shared_ptr<UILabel> Order_Info_ViewController::*label;
    };
    const Case cases[] = {
        {"totalPrice", 88, "88", &Order_Info_ViewController::money},
        {"totalPrice", "88.00", "88.00", &Order_Info_ViewController::money},
        {"Integral", "7", "7", &Order_Info_ViewController::orderIntegral},
        {"profit", nullptr, "", &Order_Info_ViewController::orderRebates},
        {"paymentTime", nullptr, "", &Order_Info_ViewController::payTime},
        {"orderCode", nullptr, "", &Order_Info_ViewController::orderNumber},
    };
    for (const auto& c : cases) {
        // Failures are tagged with the key and its JSON, for example "totalPrice 88".
        SCOPED_TRACE(std::string(c.key) + " " + c.value.dump());
        Json record = orderRecord();
        // A null value erases the key; any other value overwrites the fixture's. So the number 88
        // shows "88", and the text "88.00" keeps its decimals.
        if (c.value.is_null()) record.erase(c.key);
        else record[c.key] = c.value;
        auto order = presentRecord(record);
        EXPECT_EQ(((*order).*c.label)->text(), c.shown);
    }
    // Without a remark the starting "无" goes too; without products the strip is empty.
    Json record = orderRecord();
    // The remark lives inside customer, so it is erased there, and the remark label ends fully
    // empty.
    record["customer"].erase("buyerRemark");
    record.erase("productList");
    auto order = presentRecord(record);
    EXPECT_EQ(order->remark->text(), "");
    EXPECT_TRUE(productPages(order).empty());
    // With no productList, no pages are added and the content width is 0.
    EXPECT_EQ(order->comScroll->contentSize().width, 0);
}

// A long press on the order number copies it once and shows one alert. Further copies are blocked
// until that alert is closed.
TEST_F(OrderDetailTest, ALongPressCopiesOnceUntilItsAlertIsClosed) {
    auto order = presentRecord(orderRecord());
    auto board = UIPasteboard::generalPasteboard();
    // Clearing the board first makes changeCount the measure: each real copy must raise it by
    // exactly one.
    board->setString("");
    const long before = board->changeCount();
    // Swiping the outer scroll up by 500 points brings the order number on screen for the press.
    ASSERT_TRUE(driver->swipe(order->myScroll, 0, -500, false));
    ASSERT_TRUE(driver->longPress(order->orderNumber, 3.0)) << driver->lastError();
    EXPECT_EQ(board->string(), "PL20141105001");
    EXPECT_EQ(board->changeCount(), before + 1);
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::topAlert()->message(), "复制成功!");
    // Held again while the alert is up: nothing more.
    order->openCopyInfo();
    EXPECT_EQ(board->changeCount(), before + 1);
    ASSERT_TRUE(driver->pressAlertButton("确定"));
    driver->settle();
    // After "确定" closes the alert, a one-second hold copies again, taking the count to before + 2.
    ASSERT_TRUE(driver->longPress(order->orderNumber, 1.0)) << driver->lastError();
    EXPECT_EQ(board->changeCount(), before + 2);
}

TEST_F(OrderDetailTest, CallGoesByDeviceModelAndNumber) {
    struct Case {
        const char* model;
        const char* number;
        long chosen;                  // button of the chooser, -1 when none is offered
        std::vector<std::string> urls;
        const char* refusal;          // alert title when the device refuses
    };
    // A plain number dials at once, and spaces are percent-encoded as %20. Comma-separated numbers
    // open a chooser, where button 2 dials the second number and button 0 (Cancel) opens nothing.
    // Every iPad, iPod touch or simulator model is refused.
    const Case cases[] = {
        {"iPhone", "13912345678", -1, {"telprompt://13912345678"}, nullptr},
        {"iPhone", "139 1234 5678", -1, {"telprompt://139%201234%205678"}, nullptr},
        {"iPhone", "13912345678, 13800001111", 2, {"telprompt://13800001111"}, nullptr},
        {"iPhone", "13912345678,13800001111", 0, {}, nullptr},
        {"iPad", "13912345678", -1, {}, "对不起"},
        {"iPod touch", "13912345678", -1, {}, "对不起"},
        {"iPhone Simulator", "13912345678", -1, {}, "对不起"},
        {"iPad Simulator", "13912345678,1", -1, {}, "对不起"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.number);
        // Opened URLs and alerts are cleared for each case, so every expectation sees only its own
        // case.
        UIApplication::sharedApplication().reset();
        UIAlertView::dismissAll();
        Settings::shared().set("device.model", c.model);
        Json record = orderRecord();
        record["customer"]["phoneNumber"] = c.number;
        auto order = presentRecord(record);
        ASSERT_TRUE(driver->tap(order->phoneButton)) << driver->lastError();
        // The first alert is titled with the number exactly as stored, spaces and commas included.
        ASSERT_EQ(alertTitles(), std::vector<std::string>{c.number});
        ASSERT_TRUE(driver->pressAlertButton("打电话"));
        driver->settle();
        if (c.refusal) {
            EXPECT_EQ(alertTitles(), std::vector<std::string>{c.refusal});
        } else if (c.chosen >= 0) {
            auto chooser = UIAlertView::topAlert();
            ASSERT_TRUE(chooser);
            EXPECT_EQ(chooser->title(), "请选择拨打电话");
            EXPECT_EQ(chooser->buttonTitleAtIndex(0), "Cancel");
            EXPECT_EQ(chooser->buttonTitleAtIndex(1), "13912345678");
            EXPECT_EQ(chooser->buttonTitleAtIndex(2), "13800001111");
            ASSERT_TRUE(driver->pressAlertButton(c.chosen));
        }
        driver->settle();
        // An empty list means nothing was dialled.
        EXPECT_EQ(openedURLs(), c.urls);
    }
}

// "发短信" presents a message composer only when canSendText is set; otherwise nothing is presented.
TEST_F(OrderDetailTest, TextMessageOnlyWhenTheDeviceCanSendText) {
    for (bool can : {false, true}) {
        SCOPED_TRACE(can);
        // canSendText is a class-level switch, set before the screen is built.
        MFMessageComposeViewController::setCanSendText(can);
        auto order = presentRecord(orderRecord());
        ASSERT_TRUE(driver->tap(order->phoneButton));
        ASSERT_TRUE(driver->pressAlertButton("发短信"));
        driver->settle();
        auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(order->navigationController()->presentedViewController());
        EXPECT_EQ(composer != nullptr, can);
        if (!composer) continue;
        // The recipient is the payer's number, and the body starts empty.
        EXPECT_EQ(composer->recipients(), std::vector<std::string>{"13912345678"});
        EXPECT_TRUE(composer->body().empty());
        // Cancelling dismisses the composer, so the next loop turn starts with nothing presented.
        composer->cancel();
        settleReplies();
        EXPECT_EQ(order->navigationController()->presentedViewController(), nullptr);
    }
}

// Tapping logistics pushes a PreviewViewController for the order code, and popping back must not
// fetch again.
TEST_F(OrderDetailTest, LogisticsPageOpensForTheOrderCodeAndComingBackFetchesNothing) {
    auto order = pushId(1001);
    ASSERT_TRUE(waitFor([&] { return !order->orderNumber->text().empty(); }));
    ASSERT_TRUE(driver->swipe(order->myScroll, 0, -500, false));
    ASSERT_TRUE(driver->tap(order->logistics)) << driver->lastError();
    settleReplies();
    auto nav = order->navigationController();
    auto page = std::dynamic_pointer_cast<PreviewViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    // The address is the web host plus /orderQuery/, the fetched order code and .html.
    EXPECT_EQ(page->discountUrl(), service_->webHost() + "/orderQuery/PL20141105001.html");
    nav->popViewControllerAnimated(false);
    settleReplies();
    EXPECT_EQ(nav->topViewController(), order);
    // Coming back to the detail leaves the getOrder count at one.
    EXPECT_EQ(service_->requests("getOrder").size(), 1u);
}

// Until an order has come, the number, the copy and the logistics link do nothing.
TEST_F(OrderDetailTest, NothingActsBeforeTheOrderHasCome) {
    // A held answer keeps getOrder pending, so the screen stays unloaded for the whole test.
    service_->scriptNext("getOrder", ScriptedAnswer::held());
    auto order = pushId(1001);
    auto board = UIPasteboard::generalPasteboard();
    const long copies = board->changeCount();
    EXPECT_TRUE(order->orderNumber->text().empty());
    EXPECT_TRUE(order->payerPhoneNumber->text().empty());
    // orderRebates keeps its starting text "返利" until an order arrives.
    EXPECT_EQ(order->orderRebates->text(), "返利");
    // Called directly with no order, call, copy and preview must each do nothing: no alert, no
    // copy and no push.
    order->callPayer();
    order->openCopyInfo();
    order->openPreview();
    driver->settle();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    EXPECT_EQ(board->changeCount(), copies);
    EXPECT_EQ(order->navigationController()->topViewController(), order);
    // Releasing the held answer lets the pending reply finish before teardown.
    service_->releaseHeld();
}

}  // namespace

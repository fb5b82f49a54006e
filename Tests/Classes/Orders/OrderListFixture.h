#pragma once
// The order list on a navigation stack against the in-process service, with pages the tests choose.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "OrdersFixture.h"
#include "Orders/Order_1_ViewController.h"

class OrderListTest : public OrdersTest {
protected:
    // `n` rows with the ids first, first + 1, ...; the payer is not the recipient.
    static Json pageRows(int n, int first) {
        Json rows = Json::array();
        for (int i = 0; i < n; ++i) {
            const int id = first + i;
            rows.push_back(Json{{"id", id},
                                {"consignee", "收货人" + std::to_string(id)},
                                {"phoneNumber", "1390000" + std::to_string(1000 + id)},
                                {"deliveryAddress", "地址" + std::to_string(id)},
                                {"addtime", "2014-11-20 10:00:00"},
                                {"productImage", ""},
                                {"product", "围巾"},
                                {"productPrice", "99.00"},
                                {"quantity", "2"},
                                {"telphone", "13900002222"},
                                {"contactname", "张丽"},
                                {"payurl", "http://pay.example/p?o=" + std::to_string(id) + "&k=1"}});
        }
        return rows;
    }
    // The next pages of GetOrderList, one per size.
    void scriptPages(std::initializer_list<int> sizes) {
        int first = 1;
        for (int n : sizes) {
            service_->scriptNext("GetOrderList",
                                 ScriptedAnswer::withResultText(resultText(200, Json{{"orderList", pageRows(n, first)}})));
            first += n;
        }
    }
    // The list shown, its first page read.
    std::shared_ptr<Order_1_ViewController> showList() {
        auto list = pushScreen(std::make_shared<Order_1_ViewController>());
        EXPECT_TRUE(waitFor([&] { return !service_->requests("GetOrderList").empty(); }));
        settleReplies();
        return list;
    }
    // "page/status" of every GetOrderList sent.
    std::vector<std::string> sentPages() {
        std::vector<std::string> out;
        for (auto& r : service_->requests("GetOrderList")) {
            Json d = dataOf(r);
            out.push_back(d.value("pageindex", "?") + "/" + d.value("orderStatus", "?"));
        }
        return out;
    }
    void pull(const std::shared_ptr<PullRefreshView>& view) {
        view->beginRefreshing();
        driver->settle();
    }
    void pullAndWait(const std::shared_ptr<Order_1_ViewController>& list, const std::shared_ptr<PullRefreshView>& view,
                     size_t rows) {
        pull(view);
        ASSERT_TRUE(waitFor([&] { return list->orderArr().size() == rows; }));
        settleReplies();
    }
    // Taps a button of a row's bar by its title.
    bool tapRowButton(const std::shared_ptr<Order_1_ViewController>& list, int64_t row, const std::string& title) {
        auto cell = std::dynamic_pointer_cast<OrderCell>(list->currentTable()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        if (!cell) return false;
        auto button = title == "删除订单" ? cell->deleteOrderBtn : cell->withBtn;
        const bool tapped = driver->tap(button);
        driver->settle();
        return tapped;
    }
};

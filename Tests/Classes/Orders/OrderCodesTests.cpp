// One table for the reply codes of every operation the order and customer screens send: what the
// storekeeper sees, what is sent next, and that nothing is filled from a refused or failed answer.
#include <gtest/gtest.h>
#include "Orders/ClientViewController.h"
#include "Orders/GuestViewController.h"
#include "Orders/Order_Info_ViewController.h"
#include "OrderListFixture.h"

namespace {

using plumet::service::ScriptedAnswer;

class OrderCodesTest : public OrderListTest {};

enum class Answer { Ok, Refused, Expired, Revoked, Failed, Illegal };

struct Outcome {
    const char* alert;      // message of the alert shown, nullptr: none
    bool renews;            // assign_new_access_token is sent
    bool toLogin;           // back to the login page
    bool session;           // GETSESSION posted
};

const std::pair<Answer, Outcome> kOutcomes[] = {
    {Answer::Ok, {nullptr, false, false, false}},
    {Answer::Refused, {"订单不存在", false, false, false}},
    {Answer::Expired, {nullptr, true, false, false}},
    {Answer::Revoked, {nullptr, false, true, false}},
    {Answer::Failed, {"您的网络请求超时!", false, false, false}},
    {Answer::Illegal, {nullptr, false, false, true}},
};

ScriptedAnswer scripted(Answer answer, const Json& okData) {
    switch (answer) {
    case Answer::Ok: return ScriptedAnswer::withResultText(OrdersTest::resultText(200, okData));
    case Answer::Refused: return ScriptedAnswer::withCode(202, "订单不存在");
    case Answer::Expired: return ScriptedAnswer::withCode(40104, "access_token已过期");
    case Answer::Revoked: return ScriptedAnswer::withCode(40105, "登录已失效");
    case Answer::Failed: return ScriptedAnswer::closed();
    case Answer::Illegal: return ScriptedAnswer::withResultText("非法请求");
    }
    return ScriptedAnswer::closed();
}

// A screen that reads one operation: how to open it, the data of a good answer, and whether it shows it.
struct ReadingScreen {
    const char* operation;
    Json okData;
    std::function<std::shared_ptr<UIViewController>(OrderCodesTest&)> open;
    std::function<bool(const std::shared_ptr<UIViewController>&)> filled;
};

TEST_F(OrderCodesTest, ReadingScreensTreatEveryCodeAsTheRequestKitDoes) {
    const ReadingScreen screens[] = {
        {"getOrder", Json{{"orderCode", "PX1"}, {"customer", {{"phoneNumber", "13900000000"}}}},
         [](OrderCodesTest& t) {
             auto order = std::make_shared<Order_Info_ViewController>();
             order->setOrderId(1001);
             return std::static_pointer_cast<UIViewController>(t.pushScreen(order));
         },
         [](const std::shared_ptr<UIViewController>& vc) {
             auto order = std::static_pointer_cast<Order_Info_ViewController>(vc);
             return order->orderNumber->text() == "PX1" && order->payerPhoneNumber->text() == "13900000000";
         }},
        {"GetCustomerList", Json{{"customer", Json::array({{{"id", "1"}, {"consignee", "甲"}}})}},
         [](OrderCodesTest& t) { return std::static_pointer_cast<UIViewController>(t.pushScreen(std::make_shared<GuestViewController>())); },
         [](const std::shared_ptr<UIViewController>& vc) {
             auto list = std::static_pointer_cast<GuestViewController>(vc);
             return list->clientArr().size() == 1 && !list->myTable->isHidden();
         }},
        {"GetCustomer", Json{{"consignee", "甲"}, {"phoneNumber", "13900000000"}},
         [](OrderCodesTest& t) {
             auto detail = std::make_shared<ClientViewController>();
             detail->setClientId(1);
             return std::static_pointer_cast<UIViewController>(t.pushScreen(detail));
         },
         [](const std::shared_ptr<UIViewController>& vc) {
             return std::static_pointer_cast<ClientViewController>(vc)->payerPhoneNumber->text() == "13900000000";
         }},
    };
    for (const auto& screen : screens) {
        for (const auto& [answer, outcome] : kOutcomes) {
            SCOPED_TRACE(std::string(screen.operation) + " answer " + std::to_string(static_cast<int>(answer)));
            // A case that ended the session leaves the next one to a new login: a session without a
            // token renews nothing.
            if (!DemoLogin::tokenKept()) logIn();
            ASSERT_FALSE(HasFatalFailure());
            UIAlertView::dismissAll();
            service_->clearRequests();
            posted.clear();
            backToLogin = 0;
            service_->scriptNext(screen.operation, scripted(answer, screen.okData));
            auto vc = screen.open(*this);
            ASSERT_TRUE(waitFor([&] { return !service_->requests(screen.operation).empty(); }));
            settleReplies();
            if (outcome.renews) {
                ASSERT_TRUE(waitFor([&] { return !service_->requests("assign_new_access_token").empty(); }));
            }
            settleReplies();
            EXPECT_EQ(screen.filled(vc), answer == Answer::Ok);
            EXPECT_EQ(alertMessages(), outcome.alert ? std::vector<std::string>{outcome.alert} : std::vector<std::string>{});
            EXPECT_EQ(service_->requests("assign_new_access_token").size(), outcome.renews ? 1u : 0u);
            EXPECT_EQ(backToLogin, outcome.toLogin ? 1 : 0);
            EXPECT_EQ(posted["GETSESSION"], outcome.session ? 1 : 0);
            if (answer == Answer::Failed || answer == Answer::Illegal) {
                EXPECT_GE(posted["HUD_HIDDEN_NOTIFICATION"], 1);
            }
            EXPECT_EQ(service_->requests(screen.operation).size(), 1u) << "nothing is asked again";
        }
    }
}

// The order list's own requests, each sent while a pull is waiting for a page: the pull ends
// however the request ends, the overlay never stays up, and a refused page shows nothing.
TEST_F(OrderCodesTest, OrderListRequestsActOnTheirCodesAndEndThePull) {
    struct Operation {
        const char* name;
        const char* refusedAlert;   // what a 202 shows
        const char* okAlert;        // what a 200 shows
    };
    const Operation operations[] = {
        {"GetOrderList", nullptr, nullptr},
        {"DeleteOrder", "订单不存在", nullptr},
        {"SendMsg", "订单不存在", "成功"},
    };
    for (const auto& op : operations) {
        for (const auto& [answer, outcome] : kOutcomes) {
            SCOPED_TRACE(std::string(op.name) + " answer " + std::to_string(static_cast<int>(answer)));
            if (!DemoLogin::tokenKept()) logIn();
            ASSERT_FALSE(HasFatalFailure());
            UIAlertView::dismissAll();
            service_->clearScripts();
            service_->clearRequests();
            backToLogin = 0;
            scriptPages({20});
            auto list = showList();
            posted.clear();
            const std::string opName = op.name;
            const Json okData = opName == "GetOrderList" ? Json{{"orderList", pageRows(20, 21)}} : Json();
            // The pull's page stays out while the request acts; the request's answer waits until
            // the pull has been seen refreshing.
            if (opName != "GetOrderList") service_->scriptNext("GetOrderList", ScriptedAnswer::held());
            ScriptedAnswer answered = scripted(answer, okData);
            answered.hold = true;
            service_->scriptNext(op.name, answered);
            pull(list->_header[0]);
            EXPECT_TRUE(list->_header[0]->isRefreshing());
            if (opName == "DeleteOrder") {
                ASSERT_TRUE(tapRowButton(list, 0, "删除订单"));
                ASSERT_TRUE(driver->pressAlertButton("确定"));
            } else if (opName == "SendMsg") {
                ASSERT_TRUE(tapRowButton(list, 0, "我要催款"));
                settleReplies();
                ASSERT_TRUE(driver->tap(driver->findByTag(16)));
                settleReplies();
                ASSERT_TRUE(driver->tap(list->confirmBtn));
            }
            ASSERT_TRUE(waitFor([&] { return !service_->requests(op.name).empty(); }));
            service_->releaseHeld(op.name);
            // The pull's page, held, may have been cancelled by the request while the service still
            // holds it: the released answer is read all the same before anything is looked at.
            settleReplies();
            if (outcome.renews) {
                ASSERT_TRUE(waitFor([&] { return !service_->requests("assign_new_access_token").empty(); }));
            }
            settleReplies();
            const char* alert = answer == Answer::Refused ? op.refusedAlert : answer == Answer::Ok ? op.okAlert : outcome.alert;
            EXPECT_EQ(alertMessages(), alert ? std::vector<std::string>{alert} : std::vector<std::string>{});
            EXPECT_EQ(service_->requests("assign_new_access_token").size(), outcome.renews ? 1u : 0u);
            EXPECT_EQ(backToLogin, outcome.toLogin ? 1 : 0);
            EXPECT_EQ(posted["GETSESSION"], outcome.session ? 1 : 0);
            EXPECT_FALSE(list->_header[0]->isRefreshing());
            EXPECT_EQ(list->refreshBaseView(), nullptr);
            EXPECT_GE(posted["HUD_HIDDEN_NOTIFICATION"], posted["HUD_SHOW_NOTIFICATION"]);
            const size_t rows = answer != Answer::Ok ? 20 : opName == "GetOrderList" ? 40 : opName == "DeleteOrder" ? 19 : 20;
            EXPECT_EQ(list->orderArr().size(), rows);
            EXPECT_EQ(service_->requests(op.name).size(), opName == "GetOrderList" ? 2u : 1u) << "nothing is asked again";
            service_->releaseHeld();
        }
    }
}

}  // namespace

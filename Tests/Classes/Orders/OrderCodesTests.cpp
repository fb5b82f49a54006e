// One table for the reply codes of every operation the order and customer screens send: what the
// storekeeper sees, what is sent next, and that nothing is filled from a refused or failed answer.
#include <gtest/gtest.h>
#include "ClientViewController.h"
#include "GuestViewController.h"
#include "Order_Info_ViewController.h"
#include "OrdersFixture.h"

namespace {

using plumet::service::ScriptedAnswer;

class OrderCodesTest : public OrdersTest {};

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

}  // namespace

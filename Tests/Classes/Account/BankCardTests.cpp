/*
 * Drives the bank-card binding screen through the account fixture. Each test logs in and reaches
 * the screen in one of two ways: by pushing it onto the Me tab's navigation stack, or by tapping
 * the card entry on the Me page. It then fills the five fields and taps the finish button.
 * Validation, confirmation and scripted service answers all appear as the top alert, which is
 * dismissed by button index, while the scripted service counts the binding requests sent. Time
 * moves only when the driver advances it, so animations and replies need explicit advances or
 * waits.
 */
#include "AccountFixture.h"
#include "../../Support/DebugLog.h"
#include "Account/BingCardViewController.h"
#include "Account/SelectionCell.h"
#include "Statistics/SummaryProfitViewController.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"

namespace {

// These two numbers are the valid lengths, 16 and 19 ASCII digits; the length test probes one
// digit past each bound (15 and 20).
constexpr const char* kCard16 = "6222020200112233";
constexpr const char* kCard19 = "6222020200112233445";

// Records what the screen tells it, when it answers getCard at all.
class CardListener : public BindCardViewDelegate {
public:
    // `responds` alone decides what `respondsToGetCard` reports. The success test expects a
    // listener built with false to end with `told` empty, so the screen must consult this before
    // calling `getCard`.
    explicit CardListener(bool responds) : responds_(responds) {}
    void getCard(const std::string& cardNumber) override { told.push_back(cardNumber); }
    bool respondsToGetCard() const override { return responds_; }
    std::vector<std::string> told;

private:
    bool responds_;
};

// Helpers shared by the bank-card tests; every one that returns a screen gives nullptr when the
// expected view is not visible, so callers assert on it.
class BankCard : public AccountFixture {
protected:
    // The Me tab's page once its chain has spoken, its alert (no card yet) closed.
    std::shared_ptr<MySalesViewController_iPhone> mePage() {
        // Index 2 is the tab whose page is `MySalesViewController_iPhone`, as the visible lookup
        // below requires.
        tabs()->setSelectedIndex(2);
        settle();
        auto me = visible<MySalesViewController_iPhone>();
        if (!me) return nullptr;
        // Waits until `meChain` has left both `Running` and `NotStarted`, so the page's data has
        // arrived before its buttons are searched.
        replied([&] {
            const auto state = me->core()->meChain();
            return state != HomeScreenCore::MeChain::Running && state != HomeScreenCore::MeChain::NotStarted;
        });
        // A short wait for an alert that may or may not come, then every alert is dismissed so
        // later taps reach the page.
        replied([] { return UIAlertView::topAlert() != nullptr; }, 1);
        UIAlertView::dismissAll();
        return me;
    }
    // Scans only the direct subviews of `mySalePage` for a `UIButton` whose normal-state image has
    // the given name; the first match wins. When none matches it returns nullptr, so the driver's
    // tap fails and the caller reports `lastError`.
    std::shared_ptr<UIButton> meEntry(const std::shared_ptr<MySalesViewController_iPhone>& me, const char* picture) {
        for (const auto& v : me->core()->mySalePage->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->imageForState(UIControlStateNormal) &&
                                                                  b->imageForState(UIControlStateNormal)->name() == picture)
                return b;
        return nullptr;
    }
    // The bank-card entry of the Me tab's page.
    std::shared_ptr<BingCardViewController> openFromMe() {
        auto me = mePage();
        if (!me) return nullptr;
        if (!driver_->tap(meEntry(me, "kq_sale_card.png"))) {
            ADD_FAILURE() << "bank-card entry: " << driver_->lastError();
            return nullptr;
        }
        // Half a second lets the push animation finish before the visible controller is read.
        driver_->advance(0.5);
        return visible<BingCardViewController>();
    }
    // The screen pushed on the Me tab's stack as the home screens push it.
    std::shared_ptr<BingCardViewController> push(const Json& bankInfo,
                                                 const std::shared_ptr<BindCardViewDelegate>& delegate = nullptr) {
        tabs()->setSelectedIndex(2);
        settle();
        auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs()->selectedViewController());
        if (!nav) return nullptr;
        auto screen = std::make_shared<BingCardViewController>();
        if (delegate) screen->setDelegate(delegate);
        if (!bankInfo.is_null()) screen->set_dictBankInfo(bankInfo);
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
        driver_->advance(0.5);
        return visible<BingCardViewController>();
    }
    // The field accessors do not follow form order: first is the holder, second the bank, fifth
    // the branch, third the number and fourth the repeated number.
    static void fill(const std::shared_ptr<BingCardViewController>& s, const std::string& holder, const std::string& bank,
                     const std::string& branch, const std::string& number, const std::string& again) {
        s->firstTextField()->setText(holder);
        s->secondTextField()->setText(bank);
        s->fifthTextField()->setText(branch);
        s->thirdTextField()->setText(number);
        s->fourTextField()->setText(again);
    }
    // "完 成" up to the confirmation, and its "确定".
    void confirm() {
        ASSERT_TRUE(driver_->tapText("完 成")) << driver_->lastError();
        auto a = UIAlertView::topAlert();
        ASSERT_TRUE(a);
        ASSERT_EQ(a->tag(), BingCardViewController::kConfirmAlertTag) << a->message();
        press(1);
    }
    // Reads the list's frame height, which changes at the tap itself, unlike `isOpened`, which
    // turns true only after the animation.
    bool listOpen(const std::shared_ptr<BingCardViewController>& s) const {
        return s->tb->frame().size.height == BingCardViewController::kListHeight;
    }
};

TEST_F(BankCard, ACardNumberIsSixteenToNineteenAsciiDigits) {
    loggedInBefore();
    auto screen = push(nullptr);
    ASSERT_TRUE(screen);
    struct Case {
        std::string number;
        const char* alert;   // nullptr: the confirmation comes
    };
    const Case cases[] = {
        {"622202020011223", "请输入正确的银行卡号码"},
        {kCard16, nullptr},
        {kCard19, nullptr},
        {"62220202001122334455", "请输入正确的银行卡号码"},
        {"6222 0202 0011 2233", "请输入正确的银行卡号码"},
        {"6222-0202-0011-2233", "请输入正确的银行卡号码"},
        {"622202020011223\xef\xbc\x93", "请输入正确的银行卡号码"},   // a full-width 3 at the end
        {"", "请输入银行卡号码!"},
    };
    // The same text goes into both number fields, so only the number checks decide the outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        fill(screen, "阿梅", "招商银行", "上海分行", c.number, c.number);
        ASSERT_TRUE(driver_->tapText("完 成"));
        auto a = UIAlertView::topAlert();
        ASSERT_TRUE(a);
        if (c.alert) {
            EXPECT_EQ(a->title(), "提示");
            EXPECT_EQ(a->message(), c.alert);
        } else {
            EXPECT_EQ(a->tag(), BingCardViewController::kConfirmAlertTag);
            EXPECT_EQ(a->message(), "确认修改!");
        }
        // Button 0 dismisses both the error alerts and the confirmation, so no case sends
        // anything.
        press(0);   // "取消" on the confirmation sends nothing either
        EXPECT_FALSE(UIAlertView::topAlert());
    }
    // Waiting until every reply is read makes sure a stray binding request would have been
    // counted.
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(sentCount("Bandbankaccount"), 0u);
    // The last case typed an empty number, and the form still shows it.
    EXPECT_EQ(screen->thirdTextField()->text(), "") << "the form is left as typed";
}

TEST_F(BankCard, TheChecksComeInTheirOrder) {
    loggedInBefore();
    auto screen = push(nullptr);
    ASSERT_TRUE(screen);
    struct Case {
        const char* holder;
        const char* bank;
        const char* branch;
        const char* number;
        const char* again;
        const char* alert;
        const char* title;
    };
    // Each case fails exactly one check while passing those before it. The order is: holder; bank
    // (the branch is filled); the two numbers matching (different numbers beat the empty branch);
    // the branch (equal empty numbers pass the match); and finally a present number. Only that
    // last alert carries a title.
    const Case cases[] = {
        {"", "", "", "", "", "请输入姓名", ""},
        {"阿梅", "", "上海分行", kCard16, kCard16, "请选择您的开户银行", ""},
        {"阿梅", "招商银行", "", kCard16, kCard19, "您两次输入的银行卡号不相同，请再次输入", ""},
        {"阿梅", "招商银行", "", "", "", "请填写分行和支行信息", ""},
        {"阿梅", "招商银行", "上海分行", "", "", "请输入银行卡号码!", "提示"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        fill(screen, c.holder, c.bank, c.branch, c.number, c.again);
        ASSERT_TRUE(driver_->tapText("完 成"));
        auto a = UIAlertView::topAlert();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->message(), c.alert);
        EXPECT_EQ(a->title(), c.title);
        press(0);
    }
    EXPECT_EQ(sentCount("Bandbankaccount"), 0u);
}

TEST_F(BankCard, TheHandedOverCardFillsTheFormOnceWithTheBranchWhole) {
    loggedInBefore();
    struct Case {
        Json info;   // null: none handed over
        const char* holder;
        const char* bank;
        const char* branch;
        const char* number;
    };
    // The `bankname` value is split at its first space. For example, "招商银行 上海 静安支行" gives the bank
    // "招商银行" and keeps "上海 静安支行" whole as the branch. A missing key leaves its field empty, and
    // the number fills both number fields.
    const Case cases[] = {
        {nullptr, "", "", "", ""},
        {{{"masterName", "阿梅"}, {"bankname", "招商银行"}, {"bankaccount", kCard19}}, "阿梅", "招商银行", "", kCard19},
        {{{"masterName", "阿梅"}, {"bankname", "招商银行 上海分行"}, {"bankaccount", kCard19}}, "阿梅", "招商银行", "上海分行", kCard19},
        {{{"masterName", "阿梅"}, {"bankname", "招商银行 上海 静安支行"}, {"bankaccount", kCard16}}, "阿梅", "招商银行",
         "上海 静安支行", kCard16},
        {{{"bankname", "招商银行 上海分行"}}, "", "招商银行", "上海分行", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.dump());
        auto screen = push(c.info);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->firstTextField()->text(), c.holder);
        EXPECT_EQ(screen->secondTextField()->text(), c.bank);
        EXPECT_EQ(screen->fifthTextField()->text(), c.branch);
        EXPECT_EQ(screen->thirdTextField()->text(), c.number);
        EXPECT_EQ(screen->fourTextField()->text(), c.number);
        // The placeholder is checked only when no info was handed over, since any case with a bank
        // fills the field.
        if (c.info.is_null()) {
            EXPECT_EQ(screen->secondTextField()->placeholder(), "请选择您的开户行");
        }
        // Only while the view loads.
        screen->set_dictBankInfo(Json{{"masterName", "别人"}});
        EXPECT_EQ(screen->firstTextField()->text(), c.holder);
        // Going back pops this screen, so the next case pushes a fresh one and its view loads
        // again.
        screen->btnBackAction();
        driver_->advance(0.5);
        EXPECT_FALSE(visible<BingCardViewController>());
    }
}

TEST_F(BankCard, TheBankComesFromTheListWhichOpensClosesAndFillsIt) {
    loggedInBefore();
    auto screen = push(nullptr);
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->secondTextField()->isEnabled()) << "the bank field takes no typing";
    ASSERT_FALSE(listOpen(screen));

    // The bank row opens it; the flag follows when the animation ends.
    ASSERT_TRUE(driver_->tap(screen->img()[1]));
    EXPECT_TRUE(listOpen(screen));
    EXPECT_FALSE(screen->isOpened());
    EXPECT_FALSE(screen->secondTextField()->isFirstResponder());
    // 0.31 seconds is past the list animation, as `isOpened` turning true shows.
    driver_->advance(0.31);
    EXPECT_TRUE(screen->isOpened());
    // The list has 15 banks. Only the first cell shows `firstCellGap`; the second hides it.
    ASSERT_EQ(screen->tb->numberOfRowsInSection(0), 15);
    auto first = std::dynamic_pointer_cast<SelectionCell>(screen->tb->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    auto second = std::dynamic_pointer_cast<SelectionCell>(screen->tb->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->lb->text(), "中国银行");
    EXPECT_EQ(second->lb->text(), "中国工商银行");
    EXPECT_FALSE(first->firstCellGap->isHidden());
    EXPECT_TRUE(second->firstCellGap->isHidden());

    // The bank row again, and the arrow, close and open it; so does the background, which only closes.
    ASSERT_TRUE(driver_->tap(screen->img()[1]));
    driver_->advance(0.31);
    EXPECT_FALSE(listOpen(screen));
    EXPECT_FALSE(screen->isOpened());
    // The arrow button's touch-up toggles the list the same way the bank row does.
    screen->openButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
    driver_->advance(0.31);
    EXPECT_TRUE(screen->isOpened());
    // The background click only ever closes the list; it does not toggle it.
    screen->onViewClick();
    driver_->advance(0.31);
    EXPECT_FALSE(screen->isOpened());
    EXPECT_FALSE(listOpen(screen));

    // A holder being typed loses the keyboard when the list opens; a bank chosen closes it.
    ASSERT_TRUE(driver_->tap(screen->firstTextField()));
    EXPECT_TRUE(screen->firstTextField()->isFirstResponder());
    ASSERT_TRUE(driver_->tap(screen->img()[1]));
    EXPECT_FALSE(screen->firstTextField()->isFirstResponder());
    driver_->advance(0.31);
    // Picking a row writes the bank into the disabled field and starts closing the list.
    ASSERT_TRUE(driver_->tapText("招商银行")) << driver_->lastError();
    EXPECT_EQ(screen->secondTextField()->text(), "招商银行");
    driver_->advance(0.31);
    EXPECT_FALSE(listOpen(screen));
    EXPECT_FALSE(screen->isOpened());
}

// On either screen the picture under the promise shows whole at rest, below the promise's words,
// rather than as a sliver at the bottom edge; the tall screen keeps it where it was.
TEST_F(BankCard, TheFooterPictureShowsWholeOnEitherScreen) {
    // Both screen heights run the same checks. The view is asserted to be 64 points shorter than
    // the screen.
    for (const int height : {480, 568}) {
        SCOPED_TRACE(height);
        loggedInOnScreen(height);
        ASSERT_FALSE(HasFatalFailure());
        auto screen = push(nullptr);
        ASSERT_TRUE(screen);
        auto view = screen->view();
        ASSERT_EQ(view->bounds().size.height, height - 64);
        auto footer = footerPicture();
        ASSERT_TRUE(footer);
        auto promise = driver_->findByText("我们向您承诺，您填写的资料我们绝对保密!");
        ASSERT_TRUE(promise);
        // The picture's frame is converted into the view's coordinates. It must lie wholly inside
        // the view's bounds and begin below the vertical middle of the promise label.
        const CGRect picture = footer->convertRectToView(footer->bounds(), view.get());
        EXPECT_TRUE(CGRectContainsRect(view->bounds(), picture));
        EXPECT_GT(picture.origin.y, CGRectGetMidY(promise->convertRectToView(promise->bounds(), view.get())));
        if (height == 568) {
            EXPECT_EQ(footer->frame().origin.y, 398);
        }
    }
}

// With the keyboard up, the scroll view's height equals the keyboard's top minus the view's top,
// both in window coordinates. It returns to the full view height once the keyboard goes away and
// half a second passes.
TEST_F(BankCard, TheKeyboardShortensTheFormToItsTop) {
    loggedInBefore();
    auto screen = push(nullptr);
    ASSERT_TRUE(screen);
    const CGFloat full = screen->view()->bounds().size.height;
    EXPECT_EQ(screen->my_scroll()->frame().size.height, full);
    ASSERT_TRUE(driver_->tap(screen->thirdTextField()));
    const CGFloat keyboardTop = UIKeyboard::shared().frame().origin.y;
    const CGFloat viewTop = screen->view()->convertPointToView(CGPointMake(0, 0), nullptr).y;
    EXPECT_EQ(screen->my_scroll()->frame().size.height, keyboardTop - viewTop);
    EXPECT_LT(screen->my_scroll()->frame().size.height, full);
    screen->thirdTextField()->resignFirstResponder();
    driver_->advance(0.5);
    EXPECT_EQ(screen->my_scroll()->frame().size.height, full);
}

// Walks one form through a sequence of answers. Code 202 gets the screen's own text and keeps the
// form; a closed connection gives the timeout alert; an expired token is renewed silently with one
// binding sent; a held request blocks further confirmations until released; and 40105 ends on the
// login page with ISLOGIN cleared.
TEST_F(BankCard, TheServiceAnswersEndInTheirAlertsAndOnlyTheFirstTapIsSent) {
    loggedInBefore();
    auto screen = push(nullptr);
    ASSERT_TRUE(screen);
    fill(screen, "阿梅", "招商银行", "上海分行", kCard16, kCard16);

    service_->scriptNext("Bandbankaccount", ScriptedAnswer::withCode(202, "卡号与姓名不符"));
    confirm();
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "您的名字跟银行卡号信息不匹配，请再次输入") << "a text of its own, not the service's";
    press(0);
    EXPECT_EQ(screen->thirdTextField()->text(), kCard16);
    EXPECT_TRUE(visible<BingCardViewController>());

    service_->scriptNext("Bandbankaccount", ScriptedAnswer::closed());
    confirm();
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "您的网络请求超时!");
    press(0);
    EXPECT_EQ(screen->firstTextField()->text(), "阿梅");

    // 40104: the token is renewed and nothing shows; the binding is not sent again.
    const std::string before = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    service_->expireToken(before);
    const size_t sent = sentCount("Bandbankaccount");
    confirm();
    ASSERT_TRUE(sentMore("assign_new_access_token", 0));
    ASSERT_TRUE(replied([&] { return NSUserDefaults::standardUserDefaults().stringForKey("received_token") != before; }));
    EXPECT_FALSE(UIAlertView::topAlert());
    // Exactly one binding went out for this confirmation; it was not repeated after the renewal.
    EXPECT_EQ(sentCount("Bandbankaccount"), sent + 1);

    // While the binding is out, further taps are ignored.
    service_->scriptNext("Bandbankaccount", ScriptedAnswer::held());
    confirm();
    ASSERT_TRUE(sentMore("Bandbankaccount", sent + 1));
    // `isWaiting` stays true while the held request is out, and the finish button then shows no
    // alert at all.
    EXPECT_TRUE(screen->isWaiting());
    ASSERT_TRUE(driver_->tapText("完 成"));
    EXPECT_FALSE(UIAlertView::topAlert()) << "no confirmation while waiting";
    service_->releaseHeld();
    ASSERT_TRUE(alertShown(5));
    EXPECT_EQ(alertMessage(), "银行卡绑定成功!");
    // The released binding is the second since `sent`, counting the renewal round's one.
    EXPECT_EQ(sentCount("Bandbankaccount"), sent + 2);
    press(0);

    // The success alert popped the earlier screen, so a new one is pushed for the 40105 case.
    auto again = push(nullptr);
    ASSERT_TRUE(again);
    fill(again, "阿梅", "招商银行", "上海分行", kCard16, kCard16);
    service_->scriptNext("Bandbankaccount", ScriptedAnswer::withCode(40105, "登录已失效"));
    confirm();
    ASSERT_TRUE(replied([this] { return AppShellFixture::onLoginPage(); }));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
}

TEST_F(BankCard, TheSuccessAlertAlwaysPopsAndTellsOnlyADelegateThatListens) {
    loggedInBefore();
    auto listening = std::make_shared<CardListener>(true);
    auto deaf = std::make_shared<CardListener>(false);
    // Three cases: a delegate that answers, one that does not, and none. Each gets a freshly
    // pushed screen and a 200 answer.
    const std::shared_ptr<CardListener> delegates[] = {listening, deaf, nullptr};
    for (const auto& delegate : delegates) {
        SCOPED_TRACE(delegate ? (delegate->respondsToGetCard() ? "listening" : "deaf") : "none");
        auto screen = push(nullptr, delegate);
        ASSERT_TRUE(screen);
        fill(screen, "阿梅", "招商银行", "上海分行", kCard19, kCard19);
        service_->scriptNext("Bandbankaccount", ScriptedAnswer::withCode(200, "成功"));
        confirm();
        ASSERT_TRUE(alertShown());
        EXPECT_EQ(alertMessage(), "银行卡绑定成功!");
        EXPECT_EQ(UIAlertView::topAlert()->title(), "提示");
        // The success alert appears while the screen is still shown; the pop happens only after it
        // is dismissed and half a second passes.
        EXPECT_TRUE(visible<BingCardViewController>()) << "the alert comes first";
        press(0);
        driver_->advance(0.5);
        EXPECT_FALSE(visible<BingCardViewController>());
    }
    // Across all three cases, only the answering listener was told, once, with the 19-digit
    // number.
    EXPECT_EQ(listening->told, std::vector<std::string>{kCard19});
    EXPECT_TRUE(deaf->told.empty());
}

// A new storekeeper binds a card from the Me tab: the request, the rebate entry that opens from then
// on, and the card that comes back through myProfit into the form; the log keeps neither number nor holder.
TEST_F(BankCard, ABoundCardOpensTheRebateAndComesBackIntoTheForm) {
    // Verbose logging stays on for the whole test, so the final log checks cover complete replies.
    DebugLogScope debug;  // whole replies are logged too, and still without the card or the name
    const std::string number = freshNumber();
    freshStorekeeper(number, "secret12");
    ASSERT_FALSE(HasFatalFailure());
    auto screen = openFromMe();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->firstTextField()->text(), "") << "no card yet";
    screen->firstTextField()->setText("梅小花");
    ASSERT_TRUE(driver_->tap(screen->img()[1]));
    driver_->advance(0.31);
    // A bank below the list's first rows.
    screen->tb->setContentOffset(CGPointMake(0, 4 * 31));
    ASSERT_TRUE(driver_->tapText("中国民生银行")) << driver_->lastError();
    driver_->advance(0.31);
    screen->fifthTextField()->setText("上海 静安支行");
    screen->thirdTextField()->setText("6226090211113333");
    screen->fourTextField()->setText("6226090211113333");
    // Clearing the recorded requests makes `lastSent` read this binding only.
    service_->clearRequests();
    confirm();
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "银行卡绑定成功!");
    // The request joins the bank and the branch with a single space, the same form the handed-over
    // info is split from.
    EXPECT_EQ(lastSent("Bandbankaccount"), (Json{{"realname", "梅小花"}, {"bankaccount", "6226090211113333"},
                                                 {"bankname", "中国民生银行 上海 静安支行"}}));
    press(0);
    driver_->advance(0.5);
    auto me = visible<MySalesViewController_iPhone>();
    ASSERT_TRUE(me) << "back on the Me tab";
    // After the binding the Me page's `m_isBank` is set, which lets the rebate entry open.
    EXPECT_TRUE(me->core()->m_isBank);
    // The rebate total is the rebate entry.
    ASSERT_TRUE(driver_->tap(me->view()->viewWithTag(766)));
    driver_->advance(0.5);
    EXPECT_TRUE(visible<SummaryProfitViewController>()) << "the rebate entry opens";

    // After a restart the form is filled again from what the service returns for the bound card.
    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    auto reopened = openFromMe();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->firstTextField()->text(), "梅小花");
    EXPECT_EQ(reopened->secondTextField()->text(), "中国民生银行");
    EXPECT_EQ(reopened->fifthTextField()->text(), "上海 静安支行");
    EXPECT_EQ(reopened->thirdTextField()->text(), "6226090211113333");
    EXPECT_EQ(reopened->fourTextField()->text(), "6226090211113333");

    // The log must show that replies were logged, yet contain neither the card number nor the
    // holder's name.
    ASSERT_TRUE(logMentions("jsonDict is")) << "the replies were logged";
    for (const char* secret : {"6226090211113333", "梅小花"}) EXPECT_FALSE(logMentions(secret)) << secret;
}

}  // namespace

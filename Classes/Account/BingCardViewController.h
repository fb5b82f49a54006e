#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Account/AccountForm.h"
#include "Foundation/NSValues.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"

// Told of a successful card binding.
class BindCardViewDelegate {
public:
    virtual ~BindCardViewDelegate() = default;
    virtual void getCard(const std::string& cardNumber) {}
    virtual bool respondsToGetCard() const { return false; }
};

// The bank card the monthly rebate is paid to: holder, bank from a fixed list, branch and the
// number typed twice, bound with Bandbankaccount after a confirmation.
class BingCardViewController : public AccountForm,
                               public UITextFieldDelegate,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
public:
    static constexpr long kConfirmAlertTag = 691, kBoundAlertTag = 690;
    static constexpr size_t kRows = 5;
    static constexpr double kListSeconds = 0.3;
    static constexpr CGFloat kListHeight = 200;

    void viewDidLoad() override;

    void setDelegate(const std::weak_ptr<BindCardViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<BindCardViewDelegate> delegate() const { return delegate_.lock(); }
    // Read once, while the view loads.
    void set_dictBankInfo(const Json& bankInfo) { dictBankInfo_ = bankInfo; }
    const Json& _dictBankInfo() const { return dictBankInfo_; }

    void btnBackAction();
    void onNext();
    void changeOpenStatus();
    void onViewClick();
    bool checkBankCard(const std::string& number);
    void sendBandbankaccountRequest();
    void keyBoardWillShow(const NSNotification& note);
    void keyBoardWillHide(const NSNotification& note);

    const std::shared_ptr<UITextField>& firstTextField() const { return firstTextField_; }
    const std::shared_ptr<UITextField>& secondTextField() const { return secondTextField_; }
    const std::shared_ptr<UITextField>& thirdTextField() const { return thirdTextField_; }
    const std::shared_ptr<UITextField>& fourTextField() const { return fourTextField_; }
    const std::shared_ptr<UITextField>& fifthTextField() const { return fifthTextField_; }
    const std::array<std::shared_ptr<UIImageView>, kRows>& img() const { return img_; }
    const std::vector<std::string>& bankArr() const { return bankArr_; }
    bool isOpened() const { return isOpened_; }

    std::shared_ptr<UITableView> tb;
    std::shared_ptr<UIButton> openButton;

    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UITableViewDataSource and UITableViewDelegate
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return 31; }
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hooks; the binding is what "完 成" waits for.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    // The binding shows no overlay, so its reply hides none.
    bool hidesOverlayOnReply(int64_t) const override { return false; }

protected:
    // The renewal's failure is told too.
    bool failureAlerts(const NetWebServiceRequest&) const override { return true; }

private:
    void buildForm();
    void prefill();
    // The list's height animated to `height`; `opened` is what isOpened becomes when it is done.
    void animateList(CGFloat height, bool opened);
    void fitScrollToKeyboard(const NSNotification& note);

    std::weak_ptr<BindCardViewDelegate> delegate_;
    Json dictBankInfo_;
    std::array<std::shared_ptr<UIImageView>, kRows> img_;
    std::shared_ptr<UITextField> firstTextField_, secondTextField_, fifthTextField_, thirdTextField_, fourTextField_;
    std::vector<std::string> bankArr_;
    bool isOpened_ = false;
    std::string numberSent_;
};

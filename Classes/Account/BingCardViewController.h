#pragma once
#include <memory>
#include <string>
#include "BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"

// Told of a successful card binding.
class BindCardViewDelegate {
public:
    virtual ~BindCardViewDelegate() = default;
    virtual void getCard(const std::string& cardNumber) {}
    virtual bool respondsToGetCard() const { return false; }
};

// The bank-card binding screen. Minimal until the account screens are built.
class BingCardViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
    void setDelegate(const std::weak_ptr<BindCardViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<BindCardViewDelegate> delegate() const { return delegate_.lock(); }
    void set_dictBankInfo(const Json& bankInfo) { dictBankInfo_ = bankInfo; }
    const Json& dictBankInfo() const { return dictBankInfo_; }

private:
    std::weak_ptr<BindCardViewDelegate> delegate_;
    Json dictBankInfo_;
};

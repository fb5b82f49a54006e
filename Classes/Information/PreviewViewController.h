#pragma once
#include <string>
#include "BaseViewController_iPhone.h"

// The plain web page. Minimal until the web page screens are built.
class PreviewViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
    void setDiscountUrl(const std::string& url) { discountUrl_ = url; }
    const std::string& discountUrl() const { return discountUrl_; }

private:
    std::string discountUrl_;
};

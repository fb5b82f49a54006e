#pragma once
#include <memory>
#include <string>
#include "BaseViewController_iPhone.h"
#include "UIKit/UIImage.h"

// The web page of a product, the store or an activity. Minimal until the web page screens are built:
// it keeps what it is handed and shows the share title.
class InfoWebViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;

    void setDiscountUrl(const std::string& url) { discountUrl_ = url; }
    const std::string& discountUrl() const { return discountUrl_; }
    void setDiscounTitle(const std::string& title) { discounTitle_ = title; }
    const std::string& discounTitle() const { return discounTitle_; }
    void setDiscountImg(const std::shared_ptr<UIImage>& image) { discountImg_ = image; }
    const std::shared_ptr<UIImage>& discountImg() const { return discountImg_; }
    void setDiscounThumbnails(const std::string& thumbnails) { discounThumbnails_ = thumbnails; }
    const std::string& discounThumbnails() const { return discounThumbnails_; }
    void setM_flage(const std::string& flage) { m_flage_ = flage; }
    const std::string& m_flage() const { return m_flage_; }
    void setM_productId(const std::string& productId) { m_productId_ = productId; }
    const std::string& m_productId() const { return m_productId_; }
    void setFRebates(float rebates) { fRebates_ = rebates; }
    float fRebates() const { return fRebates_; }
    void setIsDismiss(bool isDismiss) { isDismiss_ = isDismiss; }
    bool isDismiss() const { return isDismiss_; }

    void btnBackAction();

private:
    std::string discountUrl_, discounTitle_, discounThumbnails_, m_flage_, m_productId_;
    std::shared_ptr<UIImage> discountImg_;
    float fRebates_ = 0;
    bool isDismiss_ = false;
};

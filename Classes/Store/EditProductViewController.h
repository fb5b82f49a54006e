/*
 * Declares GetProductDataDelegate, the callback told after a product edit succeeded, and
 * EditProductViewController, which is filled through its setters, builds its views from those
 * values once when it loads and saves the description with EditProduct. The delegate is held
 * weakly, so the screen never keeps its caller alive.
 */
#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextView.h"

// Told after the storekeeper closed the product editor's success alert.
class GetProductDataDelegate {
public:
    virtual ~GetProductDataDelegate() = default;
    // Does nothing by default; an implementer overrides it to reload the product, since it runs
    // just before the editor pops.
    virtual void getProduct() {}
};

// The store's own description of one of its products, saved with EditProduct.
class EditProductViewController : public BaseViewController_iPhone, public ServiceRequestKit, public UIAlertViewDelegate {
public:
    static std::shared_ptr<EditProductViewController> init() { return std::make_shared<EditProductViewController>(); }

    void setDelegate(const std::shared_ptr<GetProductDataDelegate>& d) { delegate_ = d; }
    // Null once the delegate has gone away, so each use checks it first.
    std::shared_ptr<GetProductDataDelegate> delegate() const { return delegate_.lock(); }
    void setProductId(const std::string& v) { productId = v; }
    void setImg(const std::shared_ptr<UIImage>& v) { img = v; }
    void setProductName(const std::string& v) { productName = v; }
    void setProductPrice(const std::string& v) { productPrice = v; }
    void setProductNum(const std::string& v) { productNum = v; }
    void setProductKu(const std::string& v) { productKu = v; }
    void setProductAddTime(const std::string& v) { productAddTime = v; }
    void setProductDescript(const std::string& v) { productDescript = v; }

    // Read once by addView, so they must be set before the view loads; setting them later does not
    // change the shown labels.
    std::string productId, productName, productPrice, productNum, productKu, productAddTime, productDescript;
    std::shared_ptr<UIImage> img;
    std::shared_ptr<UIScrollView> myScroll;
    // Holds the description the storekeeper edits and sendRequest sends.
    std::shared_ptr<UITextView> myTextView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onNext();
    void sendRequest();
    void onViewClick();

    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

private:
    void addView();
    // Weak so the editor and its caller do not keep each other alive.
    std::weak_ptr<GetProductDataDelegate> delegate_;
};

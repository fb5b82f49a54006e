/*
 * Declares GetStoreDataDelegate, the callback told after the store was saved, and
 * EditShopViewController, which its caller fills through the setters before showing it. The
 * controller is its own delegate for the photo-source sheet, image picker, text fields and alerts,
 * and gets the replies of its two service requests, told apart by kUploadImageTag and
 * kEditStoreTag. State for saving builds up across calls: sendPhotoStr from a pick or fetch, then
 * stroeLogo from the upload, then the EditStore request.
 */
#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Net/HTTPExchange.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIImagePickerController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

// Told after the storekeeper closed the store editor's success alert.
class GetStoreDataDelegate {
public:
    virtual ~GetStoreDataDelegate() = default;
    // Does nothing by default; it runs just before the editor pops, after the success alert's
    // first button.
    virtual void getStore() {}
};

// The store's logo, name, WeChat account and phone-number display. A save uploads the logo
// (UploadImage) and then saves the store with the file name the service gave (EditStore).
class EditShopViewController : public BaseViewController_iPhone,
                               public ServiceRequestKit,
                               public UIImagePickerControllerDelegate,
                               public UIActionSheetDelegate,
                               public UITextFieldDelegate,
                               public UIAlertViewDelegate {
public:
    static constexpr int64_t kEditStoreTag = 350;
    static constexpr int64_t kUploadImageTag = 351;
    // Side in points of the square a picked logo is scaled to before upload.
    static constexpr int kLogoSide = 72;

    static std::shared_ptr<EditShopViewController> init() { return std::make_shared<EditShopViewController>(); }
    EditShopViewController();

    void setDelegate(const std::shared_ptr<GetStoreDataDelegate>& d) { delegate_ = d; }
    // Null once the delegate has gone away, so each use checks it first.
    std::shared_ptr<GetStoreDataDelegate> delegate() const { return delegate_.lock(); }
    void setStoreName(const std::string& v) { storeName = v; }
    void setWeixinHao(const std::string& v) { weixinHao = v; }
    // The current logo's address: shown when the form is built and fetched again if a save starts
    // without a picked picture.
    void setImageUrl(const std::string& v) { imageUrl = v; }
    void setImg(const std::shared_ptr<UIImage>& v) { img = v; }
    void setStrThemeId(const std::string& v) { strThemeId = v; }

    std::string storeName, weixinHao, imageUrl, strThemeId;
    std::shared_ptr<UIImage> img;
    // Screen state.
    bool m_bIsSavePhone = false;
    // The base64 JPEG to upload; empty until a picture is picked or the current logo is fetched.
    std::string sendPhotoStr;
    // The file name the upload reply gave; sent as StoreLogo with EditStore.
    std::string stroeLogo;
    // Sent as themeId with EditStore, as "0" when empty.
    std::string themeId;

    std::shared_ptr<UIView> contentView;
    // my_scroll is the fixed outer area holding the form and save button; myScroll is the form
    // itself.
    std::shared_ptr<UIScrollView> my_scroll, myScroll;
    std::shared_ptr<UIImageView> shopImageView;
    // Store name, WeChat account and the display-only phone number.
    std::shared_ptr<UITextField> firstTextField, secondTextField, fourTextField;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void btnBackAction();
    void btnIsShowNum(const std::shared_ptr<UIButton>& sender);
    void onClick();
    void changeImageView();
    void onNext();
    void sendImageRequest();
    void sendRequest();
    // The fetch of the current logo before an upload, while it runs.
    const std::shared_ptr<HTTPExchange>& logoFetch() const { return logoFetch_; }

    // UIActionSheetDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>& actionSheet, long buttonIndex) override;
    // UIImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                       const UIImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) override;
    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // Replies
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

private:
    // Every target and delegate the screen registers gets this shared pointer to the controller.
    std::shared_ptr<EditShopViewController> self() { return sharedAs<EditShopViewController>(); }
    void buildContents();
    void openPicker(UIImagePickerControllerSourceType source);
    void startUpload();
    void shangAndXiaAndFrame();
    void showMessage(const char* chinese, const char* english);

    std::weak_ptr<GetStoreDataDelegate> delegate_;
    // Set while the current logo is fetched for upload; a non-null value makes sendImageRequest
    // return without a second fetch.
    std::shared_ptr<HTTPExchange> logoFetch_;
    // True when the last photo-source sheet offered a camera, which makes button index 1 valid.
    bool cameraSheet_ = true;
};

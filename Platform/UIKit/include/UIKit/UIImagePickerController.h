#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"

class UIImagePickerController;

enum UIImagePickerControllerSourceType {
    UIImagePickerControllerSourceTypePhotoLibrary,
    UIImagePickerControllerSourceTypeCamera,
    UIImagePickerControllerSourceTypeSavedPhotosAlbum,
};

inline constexpr const char* UIImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* UIImagePickerControllerEditedImage = "UIImagePickerControllerEditedImage";

// The info dictionary of a picked picture: its pictures by key.
using UIImagePickerMediaInfo = std::map<std::string, std::shared_ptr<UIImage>>;

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                               const UIImagePickerMediaInfo& info) {}
    virtual void imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) {}
};

// Stands in for the photo library and the camera: it shows the sample photos (settings
// "device.photos_dir", else Resources/SamplePhotos) as a grid; a tap, a test or a host picks one.
class UIImagePickerController : public UINavigationController {
public:
    UIImagePickerController();
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    UIImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(UIImagePickerControllerSourceType t) { sourceType_ = t; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool a) { allowsEditing_ = a; }
    void setDelegate(const std::shared_ptr<UIImagePickerControllerDelegate>& d) { pickerDelegate_ = d; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return pickerDelegate_.lock(); }

    // The pictures on offer.
    static std::vector<std::string> samplePhotoPaths();
    // Picks a picture: the original, and with editing allowed the centred square crop as the edited one.
    void pickImage(const std::shared_ptr<UIImage>& image);
    bool pickSamplePhoto(size_t index);
    void cancel();

    void loadView() override;

private:
    UIImagePickerControllerSourceType sourceType_ = UIImagePickerControllerSourceTypePhotoLibrary;
    bool allowsEditing_ = false;
    std::weak_ptr<UIImagePickerControllerDelegate> pickerDelegate_;
    std::vector<std::shared_ptr<NSObject>> holders_;
};

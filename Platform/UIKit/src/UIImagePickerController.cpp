#include "UIKit/UIImagePickerController.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Foundation/NSBundle.h"
#include "Trampoline.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"

UIImagePickerController::UIImagePickerController() : UINavigationController(std::make_shared<UIViewController>()) {}

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    if (type == UIImagePickerControllerSourceTypeCamera) return Settings::shared().boolean("device.camera", false);
    return true;
}

std::vector<std::string> UIImagePickerController::samplePhotoPaths() {
    namespace fs = std::filesystem;
    std::string dir = Settings::shared().string("device.photos_dir");
    if (dir.empty()) dir = Settings::sourceDir() + "/Resources/SamplePhotos";
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// A photo of the library. A JPEG is kept as its bytes: the library shows it small and the app
// draws the picked one small, so its whole decode would be memory that is never drawn.
std::shared_ptr<UIImage> libraryPhoto(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const CGFloat scale = path.find("@2x.") != std::string::npos ? 2 : 1;
    if (auto deferred = CGImage::deferJPEG(bytes)) return std::make_shared<UIImage>(deferred, scale);
    return UIImage::imageWithData(bytes, scale);
}

// The centred square of a photo, sharing the photo's pixels rather than copying them: a large photo
// and its copy together were most of what picking one cost. Neither is drawn into afterwards.
// A photo kept as its bytes gives a square kept the same way.
CGImageRef centredSquare(const CGImageRef& photo) {
    const int side = std::min(photo->width(), photo->height());
    if (auto deferred = photo->deferredCrop((photo->width() - side) / 2, (photo->height() - side) / 2, side, side))
        return deferred;
    // The square takes its own reference to the pixels: the photo need not keep them for it.
    ::CGImage::HeldPixels held(*photo);
    cairo_surface_t* whole = held.surface;
    if (!whole) return nullptr;
    cairo_surface_flush(whole);
    const int stride = cairo_image_surface_get_stride(whole);
    unsigned char* corner = cairo_image_surface_get_data(whole) +
                            static_cast<ptrdiff_t>((photo->height() - side) / 2) * stride +
                            static_cast<ptrdiff_t>((photo->width() - side) / 2) * 4;
    cairo_surface_t* square = cairo_image_surface_create_for_data(corner, CAIRO_FORMAT_ARGB32, side, side, stride);
    static cairo_user_data_key_t holdsPhoto;
    if (cairo_surface_set_user_data(square, &holdsPhoto, cairo_surface_reference(whole),
                                    [](void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); }) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(whole);
        cairo_surface_destroy(square);
        return photo->crop((photo->width() - side) / 2, (photo->height() - side) / 2, side, side);
    }
    return CGImage::adopt(square, photo->isOpaque());
}

}  // namespace

void UIImagePickerController::pickImage(const std::shared_ptr<UIImage>& image) {
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    auto d = pickerDelegate_.lock();
    if (!image) return;
    UIImagePickerMediaInfo info{{UIImagePickerControllerOriginalImage, image}};
    if (allowsEditing_ && image->CGImage()) {
        if (auto square = centredSquare(image->CGImage()))
            info[UIImagePickerControllerEditedImage] = std::make_shared<UIImage>(square, image->scale());
    }
    if (d) d->didFinishPickingMediaWithInfo(self, info);
}

bool UIImagePickerController::pickSamplePhoto(size_t index) {
    auto paths = samplePhotoPaths();
    if (index >= paths.size()) return false;
    auto image = libraryPhoto(paths[index]);
    if (!image) return false;
    pickImage(image);
    return true;
}

void UIImagePickerController::cancel() {
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    if (auto d = pickerDelegate_.lock()) d->imagePickerControllerDidCancel(self);
}

namespace {

// The library shows small thumbnails, not whole photos: the square keeps a copy of the photo's
// middle at its own size, and the photo is read again only when it is picked.
std::shared_ptr<UIImage> squareThumbnail(const std::string& path, CGFloat side) {
    auto photo = libraryPhoto(path);
    if (!photo) return nullptr;
    const CGSize size = photo->size();
    if (size.width <= 0 || size.height <= 0 || side <= 0) return photo;
    const CGFloat fill = std::max(side / size.width, side / size.height);
    const CGSize drawn = CGSizeMake(size.width * fill, size.height * fill);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), false, 0);
    photo->drawInRect(CGRectMake((side - drawn.width) / 2, (side - drawn.height) / 2, drawn.width, drawn.height));
    auto thumbnail = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return thumbnail ? thumbnail : photo;
}

}  // namespace

void UIImagePickerController::loadView() {
    auto root = topViewController();
    if (root) root->setEdgesForExtendedLayout(UIRectEdgeNone);
    UINavigationController::loadView();
    if (!root) return;
    root->setTitle(sourceType_ == UIImagePickerControllerSourceTypeCamera ? "相机" : "照片");
    auto self = std::static_pointer_cast<UIImagePickerController>(shared_from_this());
    std::weak_ptr<UIImagePickerController> weak = self;
    auto cancelButton = UIButton::buttonWithType(UIButtonTypeSystem);
    cancelButton->setTitle("取消", UIControlStateNormal);
    // The bar takes the app's colour; its button reads in white on it.
    cancelButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cancelButton->setFrame(CGRectMake(0, 0, 44, 30));
    auto t = std::make_shared<Trampoline>([weak] { if (auto p = weak.lock()) p->cancel(); });
    cancelButton->addTarget(t, &Trampoline::fire, UIControlEventTouchUpInside);
    holders_.push_back(t);
    root->navigationItem()->setRightBarButtonItem(std::make_shared<UIBarButtonItem>(cancelButton));
    // Four thumbnails a row below the bar.
    auto content = root->view();
    content->setBackgroundColor(UIColor::whiteColor());
    auto paths = samplePhotoPaths();
    CGFloat side = (content->bounds().size.width - 5 * 4) / 4;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto thumb = UIButton::buttonWithType(UIButtonTypeCustom);
        thumb->setFrame(CGRectMake(4 + (side + 4) * static_cast<CGFloat>(i % 4), 4 + (side + 4) * static_cast<CGFloat>(i / 4),
                                   side, side));
        thumb->setTag(static_cast<long>(i));
        // A square thumbnail shows the middle of the photo at its own proportions, as the library does.
        auto picture = std::make_shared<UIImageView>(thumb->bounds());
        picture->setImage(squareThumbnail(paths[i], side));
        picture->setContentMode(UIViewContentModeScaleAspectFill);
        picture->setClipsToBounds(true);
        picture->setUserInteractionEnabled(false);
        thumb->addSubview(picture);
        auto pick = std::make_shared<Trampoline>([weak, i] { if (auto p = weak.lock()) p->pickSamplePhoto(i); });
        thumb->addTarget(pick, &Trampoline::fire, UIControlEventTouchUpInside);
        holders_.push_back(pick);
        content->addSubview(thumb);
    }
}

#pragma once
#include <memory>
#include <string>
#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGeometry.h"

enum UIImageResizingMode { UIImageResizingModeTile, UIImageResizingModeStretch };
enum UIImageOrientation { UIImageOrientationUp, UIImageOrientationDown, UIImageOrientationLeft, UIImageOrientationRight,
                          UIImageOrientationUpMirrored, UIImageOrientationDownMirrored, UIImageOrientationLeftMirrored,
                          UIImageOrientationRightMirrored };

// A picture: a bitmap, its scale (pixels per point) and, for stretchable pictures, the caps.
class UIImage : public NSObject {
public:
    UIImage(CGImageRef image, CGFloat scale);

    // From the bundle's resource folders: "name", "name.png", "name.jpg"; on a 568-point screen
    // "name-568h" first; at each step "@2x" before the plain file. Cached by name while in use, and
    // small pictures asked for lately (up to a few MB in all) even when not; nullptr when none.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);
    static void clearNamedCache();
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
    // A bundle resource: a PNG's size is read from its header and its pixels when first needed (drawn
    // or asked for), so a picture that is named but never shown costs neither time nor memory. It keeps
    // the file's bytes: drawn at another size, from a copy at that size, its whole pixels go meanwhile.
    static std::shared_ptr<UIImage> imageWithResourceFile(const std::string& path, CGFloat scale);
    // PNG or JPEG bytes.
    static std::shared_ptr<UIImage> imageWithData(const std::string& bytes, CGFloat scale = 1);
    static std::shared_ptr<UIImage> imageWithCGImage(const CGImageRef& image, CGFloat scale = 1,
                                                     UIImageOrientation orientation = UIImageOrientationUp);
    // A picture of one colour, `size` points at `scale`.
    static std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color, CGSize size, CGFloat scale = 1);

    CGSize size() const;
    CGFloat scale() const { return scale_; }
    const CGImageRef& CGImage() const;
    // The bitmap if there is one now; nullptr for a named picture not read from its file yet, which
    // this does not read.
    CGImageRef CGImageIfRead() const;
    // Lets the pixels go where the picture can decode them again (a remote one, kept as its bytes),
    // for a view that no longer shows it; any other picture keeps them. With `alsoNamed`, a named
    // picture already read from its file lets them go too: for a view hidden on the screen (a tab
    // not shown), not for one leaving it, as a list's rows do while their neighbours still show the
    // same picture.
    void releasePixels(bool alsoNamed = false) const;
    UIImageOrientation imageOrientation() const { return UIImageOrientationUp; }

    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const;
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets,
                                                         UIImageResizingMode mode = UIImageResizingModeTile) const;
    long leftCapWidth() const { return leftCapWidth_; }
    long topCapHeight() const { return topCapHeight_; }
    UIEdgeInsets capInsets() const { return capInsets_; }
    UIImageResizingMode resizingMode() const { return resizingMode_; }
    bool isResizable() const { return resizable_; }

    // Draws into the current image context (UIGraphicsBeginImageContext).
    void drawInRect(CGRect rect) const;
    void drawInRect(CGRect rect, CGFloat alpha) const;
    void drawAtPoint(CGPoint point) const;
    // Draws into any context, honouring caps.
    void drawInContext(CGContext& context, CGRect rect, CGFloat alpha = 1) const;

    // The resource file it came from (imageNamed), for tests and finding views.
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }

private:
    struct Deferred;
    CGImageRef image_;
    std::shared_ptr<Deferred> deferred_;   // shared with stretchable copies
    CGFloat scale_;
    bool resizable_ = false;
    long leftCapWidth_ = 0, topCapHeight_ = 0;
    UIEdgeInsets capInsets_;
    UIImageResizingMode resizingMode_ = UIImageResizingModeStretch;
    std::string name_;
};

// For tests: the pictures' reader's next `count` posts fail as a post short of memory does (a named
// picture read ahead is then read by the first draw).
void UIImageFailNextReadAheads(int count);
// For tests: waits, at most `realLimit` seconds of real time, until the pictures' reader has read what
// was handed to it so far; false at the limit.
bool UIImageWaitForReadAheads(double realLimit);

// Encoded bytes; empty for a missing picture.
std::string UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat compressionQuality);
std::string UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);

// Image contexts: a stack, as on the platform. scale 0 means the main screen's scale.
void UIGraphicsBeginImageContext(CGSize size);
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
CGContext* UIGraphicsGetCurrentContext();
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext();
void UIGraphicsEndImageContext();
// For drawRect: makes a context current while a view draws.
void UIGraphicsPushContext(CGContext* context);
void UIGraphicsPopContext();

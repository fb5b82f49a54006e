/*
 * Provides UIImage helpers built on cairo-backed CGImage bitmaps. They cover solid fills,
 * recolouring through a mask, fit or fill scaling, cropping, undoing an orientation, a box-blur
 * "glass" effect and plain resizing. Most functions hold the source pixels, draw them with cairo
 * into a new bitmap, and wrap that bitmap with the source's scale. A null input or a failed bitmap
 * gives a null image, because wrap() passes a null CGImage through as null. Sizes in points become
 * pixels through the image or screen scale.
 */
#include "Common/Additions/UIKit/UIImage+KQLibraries.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <UIKit/UIScreen.h>

namespace {

// A null bitmap gives a null image, so a failed create or crop reaches the caller as null.
std::shared_ptr<UIImage> wrap(const CGImageRef& cg, CGFloat scale) {
    return cg ? std::make_shared<UIImage>(cg, scale) : nullptr;
}

// A bitmap of `w` x `h` pixels with `image` drawn through `setup` (which sets the transform).
template <class F>
CGImageRef redraw(const CGImageRef& src, int w, int h, F setup) {
    auto out = CGImage::create(w, h);
    if (!out) return nullptr;
    CGImage::HeldPixels pixels(*src);  // for this drawing only
    cairo_t* cr = cairo_create(out->surface());
    // The transform must be in place before the source is set, because cairo fixes the source
    // pattern's matrix to the user space current at cairo_set_source_surface.
    setup(cr);
    cairo_set_source_surface(cr, pixels.surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

// Runs one pass of a moving-average blur along rows or columns, on each 8-bit channel of the
// packed pixels. The window covers i-half to i+half, which is exactly r pixels only when r is odd
// and positive; glassBlurWithRadius guarantees that. Indices past either end are clamped, so edge
// pixels are counted repeatedly.
void boxBlurPass(std::vector<uint32_t>& px, int w, int h, int r, bool horizontal) {
    int half = r / 2;
    std::vector<uint32_t> line(static_cast<size_t>(horizontal ? w : h));
    int outer = horizontal ? h : w, len = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
        auto at = [&](int i) -> uint32_t& {
            return horizontal ? px[static_cast<size_t>(o * w + i)] : px[static_cast<size_t>(i * w + o)];
        };
        // The line is copied first so that the sums read original pixels rather than ones already
        // blurred in this pass.
        for (int i = 0; i < len; ++i) line[static_cast<size_t>(i)] = at(i);
        uint64_t sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            uint32_t p = line[static_cast<size_t>(std::clamp(i, 0, len - 1))];
            for (int c = 0; c < 4; ++c) sum[c] += sign > 0 ? ((p >> (8 * c)) & 0xff) : 0;
            if (sign < 0)
                for (int c = 0; c < 4; ++c) sum[c] -= (p >> (8 * c)) & 0xff;
        };
        // Primes the window for i = 0. With r = 5, indices -2 to 2 are added, and -2 and -1 both
        // clamp to pixel 0.
        for (int i = -half; i <= half; ++i) add(i, 1);
        for (int i = 0; i < len; ++i) {
            uint32_t v = 0;
            // Each channel's sum is divided by the window length r to give its average.
            for (int c = 0; c < 4; ++c) v |= static_cast<uint32_t>(sum[c] / static_cast<uint64_t>(r)) << (8 * c);
            at(i) = v;
            // Slides the window one step: the pixel at i-half leaves and the one at i+half+1
            // enters, before i moves on.
            add(i - half, -1);
            add(i + half + 1, 1);
        }
    }
}

}  // namespace

std::shared_ptr<UIImage> imageWithSolidColor(const std::shared_ptr<UIColor>& color, CGSize size, CGFloat alpha) {
    CGFloat scale = UIScreen::mainScreen().scale();
    // The pixel size is rounded up. For example, 10.5 by 3 points at scale 2 gives 21 by 6 pixels.
    int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    auto cg = CGImage::create(w, h, false);
    if (!cg) return nullptr;
    if (color) {
        CGContext ctx(cg, scale);
        ctx.setAlpha(alpha);
        ctx.setFillColor(color->CGColor());
        // The rect is in points, because the context carries the screen scale.
        ctx.fillRect(CGRectMake(0, 0, size.width, size.height));
    }
    return wrap(cg, scale);
}

std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIColor>& color) {
    if (!image || !image->CGImage() || !color) return nullptr;
    const auto& src = image->CGImage();
    auto out = CGImage::create(src->width(), src->height());
    if (!out) return nullptr;
    CGImage::HeldPixels pixels(*src);  // for this drawing only
    cairo_t* cr = cairo_create(out->surface());
    auto c = color->CGColor();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    // Paints the colour through the source's alpha. The result keeps the image's shape and
    // transparency but has only the one colour.
    cairo_mask_surface(cr, pixels.surface, 0, 0);
    cairo_destroy(cr);
    return wrap(out, image->scale());
}

namespace {
std::shared_ptr<UIImage> scaled(const std::shared_ptr<UIImage>& image, CGSize size, bool fill) {
    if (!image || !image->CGImage() || size.width <= 0 || size.height <= 0) return nullptr;
    CGSize s = image->size();
    if (s.width <= 0 || s.height <= 0) return nullptr;
    // Fit uses the smaller ratio, so the whole image lies inside `size`. Fill uses the larger
    // ratio, so it covers `size` without cropping. For a 200 by 100 point image and size 100 by
    // 100, fit gives k = 0.5 (100 by 50) and fill gives k = 1 (200 by 100).
    CGFloat k = fill ? std::max(size.width / s.width, size.height / s.height) : std::min(size.width / s.width, size.height / s.height);
    CGFloat scale = image->scale();
    // Points times k times the scale gives pixels, with at least one pixel per side.
    int w = std::max(1, static_cast<int>(std::lround(s.width * k * scale)));
    int h = std::max(1, static_cast<int>(std::lround(s.height * k * scale)));
    const auto& src = image->CGImage();
    return wrap(redraw(src, w, h, [&](cairo_t* cr) {
                    // The ratio of new to old pixel counts on each axis.
                    cairo_scale(cr, static_cast<double>(w) / src->width(), static_cast<double>(h) / src->height());
                }),
                scale);
}
}  // namespace

std::shared_ptr<UIImage> imageFitInSize(const std::shared_ptr<UIImage>& image, CGSize size) { return scaled(image, size, false); }
std::shared_ptr<UIImage> imageFillInSize(const std::shared_ptr<UIImage>& image, CGSize size) { return scaled(image, size, true); }

std::shared_ptr<UIImage> imageInRect(const std::shared_ptr<UIImage>& image, CGRect rect) {
    if (!image || !image->CGImage() || CGRectIsEmpty(rect)) return nullptr;
    // Standardizing first makes a rect with negative width or height describe the same area.
    rect = CGRectStandardize(rect);
    CGFloat s = image->scale();
    // Floors the origin and ceils the size in pixels. For example, (0.5, 0, 10, 10) at scale 2
    // crops from x = 1, y = 0, with size 20 by 20.
    auto cg = image->CGImage()->crop(static_cast<int>(std::floor(rect.origin.x * s)), static_cast<int>(std::floor(rect.origin.y * s)),
                                     static_cast<int>(std::ceil(rect.size.width * s)), static_cast<int>(std::ceil(rect.size.height * s)));
    return wrap(cg, s);
}

bool swapWidthAndHeight(int orientation) {
    // The Left and Right orientations are quarter turns, so output width and height swap.
    return orientation == UIImageOrientationLeft || orientation == UIImageOrientationRight ||
           orientation == UIImageOrientationLeftMirrored || orientation == UIImageOrientationRightMirrored;
}

std::shared_ptr<UIImage> rotate(const std::shared_ptr<UIImage>& image, int orientation) {
    if (!image || orientation < UIImageOrientationUp || orientation > UIImageOrientationRightMirrored) return nullptr;
    // Up, or an image without a bitmap, returns the same image object unchanged.
    if (orientation == UIImageOrientationUp || !image->CGImage()) return image;
    const auto& src = image->CGImage();
    int sw = src->width(), sh = src->height();
    bool swap = swapWidthAndHeight(orientation);
    int w = swap ? sh : sw, h = swap ? sw : sh;
    auto out = redraw(src, w, h, [&](cairo_t* cr) {
        switch (orientation) {
            // A half turn about the output: source point (x, y) lands at (w-x, h-y).
            case UIImageOrientationDown: cairo_translate(cr, w, h); cairo_rotate(cr, M_PI); break;
            // Source point (x, y) lands at (y, h-x). Height h equals the source width, so h-x
            // stays in range.
            case UIImageOrientationLeft: cairo_translate(cr, 0, h); cairo_rotate(cr, -M_PI / 2); break;
            // Source point (x, y) lands at (w-y, x).
            case UIImageOrientationRight: cairo_translate(cr, w, 0); cairo_rotate(cr, M_PI / 2); break;
            case UIImageOrientationUpMirrored: cairo_translate(cr, w, 0); cairo_scale(cr, -1, 1); break;
            case UIImageOrientationDownMirrored: cairo_translate(cr, 0, h); cairo_scale(cr, 1, -1); break;
            case UIImageOrientationLeftMirrored:  // Left, then flipped left to right
                // Taken together, source point (x, y) lands at (w-y, h-x).
                cairo_translate(cr, w, 0); cairo_scale(cr, -1, 1); cairo_translate(cr, 0, h); cairo_rotate(cr, -M_PI / 2);
                break;
            case UIImageOrientationRightMirrored:  // Right, then flipped left to right
                // Taken together, source point (x, y) lands at (y, x), a transpose.
                cairo_translate(cr, w, 0); cairo_scale(cr, -1, 1); cairo_translate(cr, w, 0); cairo_rotate(cr, M_PI / 2);
                break;
            default: break;
        }
    });
    return wrap(out, image->scale());
}

std::shared_ptr<UIImage> glassBlurWithRadius(const std::shared_ptr<UIImage>& image, CGFloat radius, int iterations,
                                             const std::shared_ptr<UIColor>& tintColor) {
    if (!image || !image->CGImage()) return nullptr;
    // A radius outside 0 to 100 becomes 50.
    if (radius < 0 || radius > 100) radius = 50;
    int r = static_cast<int>(radius * image->scale());
    // The radius in pixels is forced odd for boxBlurPass. For example, radius 4 at scale 2 gives
    // 8, then 9. Radius 0 gives 1, which leaves the image unblurred.
    if (r % 2 == 0) r += 1;
    auto out = image->CGImage()->copy();
    if (!out) return nullptr;
    cairo_surface_t* s = out->surface();
    // cairo requires a flush before its raw data is read, and mark_dirty after it is written.
    cairo_surface_flush(s);
    int w = out->width(), h = out->height(), stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int yy = 0; yy < h; ++yy)
        std::copy_n(reinterpret_cast<uint32_t*>(data + yy * stride), w, px.begin() + static_cast<long>(yy) * w);
    // Each iteration blurs rows, then columns, and repeated box passes soften toward a
    // Gaussian-like result. With zero or negative iterations, only the tint is applied.
    for (int i = 0; i < std::max(0, iterations); ++i) {
        boxBlurPass(px, w, h, r, true);
        boxBlurPass(px, w, h, r, false);
    }
    for (int yy = 0; yy < h; ++yy)
        std::copy_n(px.begin() + static_cast<long>(yy) * w, w, reinterpret_cast<uint32_t*>(data + yy * stride));
    cairo_surface_mark_dirty(s);
    // With no tint given, white at 30% alpha is painted over the whole blurred image.
    auto tint = tintColor ? tintColor : UIColor::colorWithWhite(1, 0.3);
    cairo_t* cr = cairo_create(s);
    auto c = tint->CGColor();
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_paint(cr);
    cairo_destroy(cr);
    return wrap(out, image->scale());
}

std::shared_ptr<UIImage> imageWithImage(const std::shared_ptr<UIImage>& image, CGSize size) {
    // The context uses scale 1, so the result is size.width by size.height pixels whatever the
    // screen scale. drawInRect stretches the image to that size without keeping its aspect ratio.
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto scaled = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return scaled;
}

#include "UIKit/UIRender.h"

#include <cairo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/SerialWorker.h"
#include "Render/PNGRowWriter.h"
#include "Render/TextLayoutCache.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

void fillBackground(CGContext& ctx, const UIView& v, CGRect b, CGFloat radius) {
    auto bg = v.backgroundColor();
    if (!bg) return;
    if (auto pattern = bg->patternImage(); pattern && pattern->CGImage()) {
        ctx.saveGState();
        if (radius > 0) ctx.clipToRoundedRect(b, radius);
        ctx.translateCTM(b.origin.x, b.origin.y);
        ctx.drawImageTiled(pattern->CGImage(), pattern->scale(), CGRectMake(0, 0, b.size.width, b.size.height));
        ctx.restoreGState();
        return;
    }
    if (bg->alpha() <= 0) return;
    ctx.setFillColor(bg->CGColor());
    ctx.beginPath();
    ctx.addRoundedRect(b, radius);
    ctx.fillPath();
}

}  // namespace

void UIViewDrawHierarchy(CGContext& ctx, UIView& v) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    CGRect b = v.bounds();
    const CALayer* layer = v.layer();
    ctx.saveGState();
    CGPoint c = v.center();
    ctx.translateCTM(c.x, c.y);
    if (!CGAffineTransformIsIdentity(v.transform())) ctx.concatCTM(v.transform());
    ctx.translateCTM(-b.size.width / 2 - b.origin.x, -b.size.height / 2 - b.origin.y);
    bool group = v.alpha() < 1;
    if (group) ctx.beginTransparencyLayer();
    // A clipping view wholly outside what is being drawn (a scrolled-away row) is skipped.
    if (v.clipsToBounds() && layer->shadowOpacity() <= 0 && !CGRectIntersectsRect(b, ctx.clipBoundingBox())) {
        if (group) ctx.endTransparencyLayer(v.alpha());
        ctx.restoreGState();
        return;
    }
    CGFloat radius = layer->cornerRadius();
    if (layer->shadowOpacity() > 0 && v.backgroundColor() && v.backgroundColor()->alpha() > 0) {
        // A soft edge is approximated by a few widening, fading copies of the shape.
        ::CGColor sc = layer->shadowColor();
        CGRect sr = CGRectOffset(b, layer->shadowOffset().width, layer->shadowOffset().height);
        int steps = std::max(1, static_cast<int>(std::ceil(layer->shadowRadius())));
        for (int i = steps; i >= 1; --i) {
            CGFloat grow = static_cast<CGFloat>(i);
            ctx.setFillColor({sc.r, sc.g, sc.b, sc.a * layer->shadowOpacity() / (steps + 1)});
            ctx.beginPath();
            ctx.addRoundedRect(CGRectInset(sr, -grow, -grow), radius + grow);
            ctx.fillPath();
        }
    }
    fillBackground(ctx, v, b, radius);
    ctx.saveGState();
    if (v.clipsToBounds()) {
        if (radius > 0) ctx.clipToRoundedRect(b, radius);
        else ctx.clipToRect(b);
    }
    layer->renderInContext(ctx);
    UIGraphicsPushContext(&ctx);
    ctx.saveGState();
    v.drawRect(ctx, b);
    ctx.restoreGState();
    UIGraphicsPopContext();
    v.clearNeedsDisplay();
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(v.subviews())) UIViewDrawHierarchy(ctx, *sub);
    ctx.restoreGState();
    if (layer->borderWidth() > 0 && layer->borderColor().a > 0) {
        CGFloat w = layer->borderWidth();
        ctx.setStrokeColor(layer->borderColor());
        ctx.setLineWidth(w);
        ctx.beginPath();
        ctx.addRoundedRect(CGRectInset(b, w / 2, w / 2), std::max<CGFloat>(0, radius - w / 2));
        ctx.strokePath();
    }
    if (group) ctx.endTransparencyLayer(v.alpha());
    ctx.restoreGState();
}

namespace {

// A window's first frame would otherwise fault in every page of a new full-window bitmap on the
// main thread; one is made and written through on a thread of its own when the window is shown.
struct SpareFrame {
    std::mutex mutex;
    CGImageRef image;
    int width = 0, height = 0;  // of the one made or being made
};

SpareFrame& spareFrame() {
    // Never destroyed: its maker may still run at exit. A forked child finds it unlocked.
    static SpareFrame* spare = [] {
        auto* made = new SpareFrame();
        pthread_atfork([] { spareFrame().mutex.lock(); }, [] { spareFrame().mutex.unlock(); },
                       [] { spareFrame().mutex.unlock(); });
        return made;
    }();
    return *spare;
}

SerialWorker& frameMaker() {
    static auto* maker = new SerialWorker("frame-maker");
    return *maker;
}

// The spare frame when it is ready and of this size; it is cleared, as a new bitmap is. Either way
// the first frame is drawn now and later ones into its bitmap: one not ready yet, or of another size
// (another scale), is of no use any more and is not kept.
CGImageRef takeSpareFrame(int width, int height) {
    SpareFrame& spare = spareFrame();
    std::lock_guard lock(spare.mutex);
    CGImageRef image = std::move(spare.image);
    spare.width = spare.height = 0;
    return image && image->width() == width && image->height() == height ? image : nullptr;
}

}  // namespace

void UIWindowPrepareFrame(const std::shared_ptr<UIWindow>& window, CGFloat scale) {
    if (!window || scale <= 0) return;
    const CGRect b = window->bounds();
    const int pw = static_cast<int>(std::ceil(b.size.width * scale)), ph = static_cast<int>(std::ceil(b.size.height * scale));
    if (pw <= 0 || ph <= 0) return;
    SpareFrame& spare = spareFrame();
    {
        std::lock_guard lock(spare.mutex);
        if (spare.width == pw && spare.height == ph) return;
        spare.image.reset();
        spare.width = pw;
        spare.height = ph;
    }
    frameMaker().post([pw, ph] {
        auto image = CGImage::create(pw, ph);
        if (!image) return;
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0,
                    static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(ph));
        cairo_surface_mark_dirty(surface);
        SpareFrame& spare = spareFrame();
        std::lock_guard lock(spare.mutex);
        // Another size may have been asked for meanwhile.
        if (spare.width == pw && spare.height == ph) spare.image = std::move(image);
    });
}

bool UIWindowPreparedFrameReady() {
    SpareFrame& spare = spareFrame();
    std::lock_guard lock(spare.mutex);
    return spare.image != nullptr;
}

namespace {

// Layout and the display pass come before any picture.
void layOutForPicture(const std::shared_ptr<UIView>& view) {
    if (auto w = std::dynamic_pointer_cast<UIWindow>(view)) {
        w->layoutPass();
    } else if (auto w = view->window(); w && w->hasPendingDisplay()) {
        w->layoutPass();
    } else if (w) {
        view->layoutIfNeeded();
    } else {
        view->layoutIfNeeded();
        view->displayIfNeeded();
        view->layoutIfNeeded();
    }
}

// The view itself drawn at its bounds' origin, whatever its frame in a superview.
void drawForPicture(CGContext& ctx, UIView& view) {
    const CGRect b = view.bounds();
    ctx.translateCTM(-view.center().x + b.size.width / 2, -view.center().y + b.size.height / 2);
    bool hidden = view.isHidden();
    // A window is hidden until made visible; drawing it on request shows what it holds.
    if (hidden) view.setHidden(false);
    UIViewDrawHierarchy(ctx, view);
    if (hidden) view.setHidden(true);
    // Text laid out with a font map since replaced is laid out anew after this frame, not in one.
    static bool renewing = false;
    if (!renewing && TextLayoutCache::shared().holdsLayoutsOfReplacedFontMap()) {
        renewing = true;
        dispatch_async(dispatch_get_main_queue(), [] {
            renewing = false;
            TextLayoutCache::shared().renewLayoutsOfReplacedFontMap();
        });
    }
}

CGImageRef renderView(const std::shared_ptr<UIView>& view, CGFloat scale, CGImageRef reuse) {
    if (!view || scale <= 0) return nullptr;
    layOutForPicture(view);
    CGRect b = view->bounds();
    int pw = static_cast<int>(std::ceil(b.size.width * scale)), ph = static_cast<int>(std::ceil(b.size.height * scale));
    CGImageRef image;
    if (reuse && reuse->width() == pw && reuse->height() == ph) {
        image = std::move(reuse);
        cairo_surface_t* surface = image->surface();
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0,
                    static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(ph));
        cairo_surface_mark_dirty(surface);
    } else {
        image = std::dynamic_pointer_cast<UIWindow>(view) ? takeSpareFrame(pw, ph) : nullptr;
        if (!image) image = CGImage::create(pw, ph);
    }
    if (!image) return nullptr;
    CGContext ctx(image, scale);
    drawForPicture(ctx, *view);
    return image;
}

// Rows of a window's picture drawn and written at a time: the bitmap and any transparency layer
// within it are then never whole in memory.
constexpr int kRowsPerBand = 128;

void unmapPixels(void* pixels) {
    auto* at = static_cast<unsigned char*>(pixels);
    size_t length = 0;
    std::memcpy(&length, at - sizeof length, sizeof length);
    munmap(at - sizeof length, length);
}

// A transparent bitmap of the whole picture in address space only: a page takes memory when first
// drawn into and gives it back through forgetRows(). A picture drawn a band at a time into it has
// the pixels of one drawn whole, the same coordinates throughout.
CGImageRef mappedBitmap(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return nullptr;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The pixels start a page in, after the mapping's length, so that their rows align with pages.
    const size_t length = page + static_cast<size_t>(stride) * static_cast<size_t>(height);
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) return nullptr;
    unsigned char* pixels = static_cast<unsigned char*>(map) + page;
    std::memcpy(pixels - sizeof length, &length, sizeof length);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    static cairo_user_data_key_t mappingKey;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &mappingKey, pixels, unmapPixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        munmap(map, length);
        return nullptr;
    }
    return CGImage::adopt(surface, false);
}

// Gives back the pages that hold only rows before `row`.
void forgetRows(cairo_surface_t* surface, int row) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* pixels = cairo_image_surface_get_data(surface);
    const size_t end = static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(row) / page * page;
    if (end > 0) madvise(pixels, end, MADV_DONTNEED);
}

// The window's picture as a PNG file's bytes, drawn and encoded a band of rows at a time; "" when it
// could not be made. RGB unless some pixel is not opaque, as for a bitmap written whole.
std::string windowPNG(const std::shared_ptr<UIWindow>& window, CGFloat scale) {
    layOutForPicture(window);
    const CGRect b = window->bounds();
    const int pw = static_cast<int>(std::ceil(b.size.width * scale)), ph = static_cast<int>(std::ceil(b.size.height * scale));
    if (pw <= 0 || ph <= 0) return {};
    // A spare frame made for a first frame on the screen has no use in a picture made this way.
    takeSpareFrame(0, 0);
    for (bool withAlpha : {false, true}) {
        auto image = mappedBitmap(pw, ph);
        if (!image) return {};
        cairo_surface_t* surface = image->surface();
        PNGRowWriter writer(pw, ph, withAlpha);
        bool opaque = true;
        const int stride = cairo_image_surface_get_stride(surface);
        for (int top = 0, rows = 0; top < ph && opaque; top += rows) {
            // A band ends where no text crosses: it is drawn again taller until its edge is clear.
            int bottom = std::min(top + kRowsPerBand, ph);
            for (;;) {
                std::vector<std::pair<int, int>> textRows;
                {
                    CGContext ctx(image, scale);
                    cairo_t* cr = ctx.cairo();
                    cairo_matrix_t points;
                    cairo_get_matrix(cr, &points);
                    cairo_identity_matrix(cr);
                    cairo_rectangle(cr, 0, top, pw, bottom - top);
                    cairo_clip(cr);
                    cairo_set_matrix(cr, &points);
                    ctx.noteTextRows(&textRows);
                    drawForPicture(ctx, *window);
                }
                int clear = bottom;
                for (const auto& [from, to] : textRows)
                    if (from < bottom && to > bottom) clear = std::max(clear, std::min(to, ph));
                if (clear == bottom) break;
                cairo_surface_flush(surface);
                std::memset(cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(top) * stride, 0,
                            static_cast<size_t>(stride) * static_cast<size_t>(bottom - top));
                cairo_surface_mark_dirty(surface);
                bottom = clear;
            }
            rows = bottom - top;
            cairo_surface_flush(surface);
            const unsigned char* at = cairo_image_surface_get_data(surface) + static_cast<ptrdiff_t>(top) * stride;
            // A pixel that is not opaque makes it RGBA, from the first row: drawn again with alpha.
            if (!withAlpha) opaque = PNGRowWriter::opaqueRows(at, stride, pw, rows);
            if (opaque && !writer.write(at, stride, rows)) return {};
            forgetRows(surface, top + rows);
        }
        if (opaque) return writer.finish();
    }
    return {};
}

}  // namespace

CGImageRef UIViewRenderImage(const std::shared_ptr<UIView>& view, CGFloat scale) { return renderView(view, scale, nullptr); }

bool UIWindowRenderInto(const std::shared_ptr<UIWindow>& window, CGFloat scale, CGImageRef& frame) {
    frame = renderView(window, scale, std::move(frame));
    return frame != nullptr;
}

CGImageRef UIWindowRenderImage(const std::shared_ptr<UIWindow>& window, CGFloat scale) { return UIViewRenderImage(window, scale); }

bool UIWindowWritePNG(const std::shared_ptr<UIWindow>& window, const std::string& path, CGFloat scale) {
    if (!window || scale <= 0) return false;
    return writePNGFile(path, windowPNG(window, scale));
}

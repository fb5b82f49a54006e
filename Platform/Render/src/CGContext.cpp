/*
 * Wraps a Cairo context and draws paths, pictures and text into it in points, keeping the fill
 * colour, stroke colour and alpha itself and stacking them in step with Cairo's own saved state. A
 * context made on a CGImage pins that picture's pixels for good and brackets its life with
 * beginDrawing and endDrawing, so the picture counts as being drawn into meanwhile. Pictures go
 * through drawImage, which first tries drawImageOnPixels: under an upright transform with a
 * destination of whole pixels it draws a copy resampled once per size from ImageScaleCache, or
 * only the visible rows of a large JPEG kept as its bytes. Otherwise Cairo resamples on every
 * draw. CGImagePrepareFit works out the same placement ahead of time, on any thread, so that a
 * later drawImageFit only copies what is already kept.
 */
#include "CoreGraphics/CGContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>

#include "Render/ImagePreparation.h"
#include "Render/ImageScaleCache.h"
#include "Render/TextLayout.h"

// Takes its own reference to `cr`, released in the destructor. scale_ is the device size of one
// user unit along x: a context already scaled by 2 gives 2, and a flipped one gives 2 too because
// of fabs.
CGContext::CGContext(cairo_t* cr) : cr_(cairo_reference(cr)), owns_(true) {
    double sx = 1, sy = 1;
    cairo_user_to_device_distance(cr_, &sx, &sy);
    scale_ = std::fabs(sx);
}

// The target's pixels are pinned so they stay in the picture; beginDrawing then marks it as drawn
// into, and the cache keeps no copies of it while that lasts. One point becomes `scale` pixels.
CGContext::CGContext(const CGImageRef& target, CGFloat scale)
    : cr_(cairo_create(target->takePixels(CGImage::PixelUse::Pin))), target_(target), owns_(true), scale_(scale) {
    target_->beginDrawing();
    cairo_scale(cr_, scale, scale);
}

// endDrawing comes after Cairo has let go of the target's surface.
CGContext::~CGContext() {
    if (owns_) cairo_destroy(cr_);
    if (target_) target_->endDrawing();
}

// Fill, stroke and alpha live outside Cairo, so they are pushed here beside cairo_save to come
// back with it.
void CGContext::saveGState() {
    cairo_save(cr_);
    stack_.push_back({fill_, stroke_, alpha_});
}

void CGContext::restoreGState() {
    // An unmatched restore does nothing, which keeps Cairo's state stack and stack_ the same
    // depth.
    if (stack_.empty()) return;
    cairo_restore(cr_);
    fill_ = stack_.back().fill;
    stroke_ = stack_.back().stroke;
    alpha_ = stack_.back().alpha;
    stack_.pop_back();
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) { cairo_translate(cr_, tx, ty); }
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) { cairo_scale(cr_, sx, sy); }
void CGContext::rotateCTM(CGFloat angle) { cairo_rotate(cr_, angle); }

void CGContext::concatCTM(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

CGAffineTransform CGContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CGContext::setFillColor(const CGColor& c) { fill_ = c; }
void CGContext::setStrokeColor(const CGColor& c) { stroke_ = c; }
void CGContext::setLineWidth(CGFloat w) { cairo_set_line_width(cr_, w); }
// Clamped, so a stray 1.5 or -0.2 cannot push painted alpha past 1 or below 0.
void CGContext::setAlpha(CGFloat alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }
CGFloat CGContext::alpha() const { return alpha_; }

// The colour's own alpha times the context's: a = 0.5 under alpha_ 0.4 paints at 0.2.
void CGContext::setSource(const CGColor& c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_); }

// Any path under construction is dropped first, so only this rectangle is filled.
void CGContext::fillRect(const CGRect& r) {
    cairo_new_path(cr_);
    addRect(r);
    fillPath();
}

void CGContext::strokeRect(const CGRect& r) {
    cairo_new_path(cr_);
    addRect(r);
    strokePath();
}

// CLEAR ignores the source and makes the rectangle transparent; save and restore keep that
// operator from reaching later drawing.
void CGContext::clearRect(const CGRect& r) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_new_path(cr_);
    addRect(r);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::fillEllipseInRect(const CGRect& r) {
    cairo_new_path(cr_);
    addEllipseInRect(r);
    fillPath();
}

void CGContext::beginPath() { cairo_new_path(cr_); }
void CGContext::moveToPoint(CGFloat x, CGFloat y) { cairo_move_to(cr_, x, y); }
void CGContext::addLineToPoint(CGFloat x, CGFloat y) { cairo_line_to(cr_, x, y); }

void CGContext::addRect(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    cairo_rectangle(cr_, s.origin.x, s.origin.y, s.size.width, s.size.height);
}

// The radius is clamped to half the shorter side: a 100 x 40 rectangle asked for radius 30 gets
// 20, a pill. The four arcs run top right, bottom right, bottom left, top left, clockwise on a
// y-down page.
void CGContext::addRoundedRect(const CGRect& r, CGFloat radius) {
    CGRect s = CGRectStandardize(r);
    radius = std::min({radius, s.size.width / 2, s.size.height / 2});
    // A radius of zero or less, including one from an empty rectangle, falls back to square
    // corners.
    if (radius <= 0) return addRect(s);
    double x = s.origin.x, y = s.origin.y, w = s.size.width, h = s.size.height;
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

// The unit circle is drawn under a transform that stretches it to the rectangle; restoring the
// matrix afterwards keeps the path while leaving line width and later drawing unscaled. An empty
// rectangle adds nothing.
void CGContext::addEllipseInRect(const CGRect& r) {
    CGRect s = CGRectStandardize(r);
    if (s.size.width <= 0 || s.size.height <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, s.origin.x + s.size.width / 2, s.origin.y + s.size.height / 2);
    cairo_scale(cr_, s.size.width / 2, s.size.height / 2);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
}

void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    // y grows downwards here, so the platform's "clockwise" is Cairo's negative direction.
    if (clockwise) cairo_arc_negative(cr_, x, y, radius, startAngle, endAngle);
    else cairo_arc(cr_, x, y, radius, startAngle, endAngle);
}

void CGContext::closePath() { cairo_close_path(cr_); }

// The fill colour is read now, at fill time, not when the path was built.
void CGContext::fillPath() {
    setSource(fill_);
    cairo_fill(cr_);
}

void CGContext::strokePath() {
    setSource(stroke_);
    cairo_stroke(cr_);
}

void CGContext::clip() { cairo_clip(cr_); }

void CGContext::clipToRect(const CGRect& r) {
    cairo_new_path(cr_);
    addRect(r);
    cairo_clip(cr_);
}

void CGContext::clipToRoundedRect(const CGRect& r, CGFloat radius) {
    cairo_new_path(cr_);
    addRoundedRect(r, radius);
    cairo_clip(cr_);
}

// The clip's extents in the current user space, so the same clip reads differently after a scale
// or translate.
CGRect CGContext::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// The state is saved before the group is pushed, so endTransparencyLayer can pop the group before
// restoring. Inside the layer alpha_ is 1, so its content paints at full strength and the layer's
// alpha is applied only once, at the end.
void CGContext::beginTransparencyLayer() {
    saveGState();
    cairo_push_group(cr_);
    layers_.push_back(alpha_);
    alpha_ = 1;
}

void CGContext::endTransparencyLayer(CGFloat alpha) {
    if (layers_.empty()) return;
    CGFloat outer = layers_.back();
    layers_.pop_back();
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, std::clamp(alpha, 0.0, 1.0) * outer);
    restoreGState();
}

namespace {

// A picture drawn into `d` (points) at xx, yy pixels per point: its size in whole pixels and the
// factors a direct draw would compose (cairo_scale multiplies them into the matrix); false when
// the destination is not whole pixels.
struct PixelPlacement {
    // sx and sy are device pixels per picture pixel; pw and ph are the destination's size in whole
    // device pixels.
    double sx, sy, pw, ph;
};
// A 50-point width at 2 pixels per point gives 100 pixels; for a 200-pixel-wide picture sx is 50 /
// 200 * 2 = 0.5. A 50.3-point width gives 100.6, not whole pixels, so the placement fails. Sizes
// under one pixel or beyond int range fail too.
bool placeOnPixels(const CGImage& image, const CGRect& d, double xx, double yy, PixelPlacement& out) {
    const double dw = d.size.width * xx, dh = d.size.height * yy;
    const double pw = std::round(dw), ph = std::round(dh);
    if (std::fabs(dw - pw) > 1e-6 || std::fabs(dh - ph) > 1e-6 || pw < 1 || ph < 1 || pw > INT32_MAX || ph > INT32_MAX)
        return false;
    out = {d.size.width / image.width() * xx, d.size.height / image.height() * yy, pw, ph};
    return true;
}

// Where CGImagePrepareFit would place the picture; false when it makes nothing.
bool placementForFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit,
                     CGFloat deviceScale, PixelPlacement& at) {
    // Without a picture or with a non-positive scale there is no placement, so nothing is
    // prepared.
    if (!image || imageScale <= 0 || deviceScale <= 0) return false;
    // The picture's size in points: 300 pixels at imageScale 3 is 100 points.
    CGSize pts{image->width() / imageScale, image->height() / imageScale};
    CGRect d = CGRectStandardize(CGImageFitRect(pts, bounds, fit));
    return d.size.width > 0 && d.size.height > 0 && placeOnPixels(*image, d, deviceScale, deviceScale, at);
}

}  // namespace

// Returns true when placement fails: preparing would make nothing, so handing it to another thread
// would gain nothing.
bool CGImageIsPreparedForFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit,
                             CGFloat deviceScale) {
    PixelPlacement at{};
    if (!placementForFit(image, imageScale, bounds, fit, deviceScale, at)) return true;
    // At its own size nothing is resampled; only a decode can still be due.
    if (at.pw == image->width() && at.ph == image->height()) return image->hasPixels();
    return ImageScaleCache::shared().contains(*image, at.sx, at.sy, static_cast<int>(at.pw), static_cast<int>(at.ph));
}

namespace {
// A count shared by all threads, used only by tests.
std::atomic<int> preparationsToFail{0};
}  // namespace

void CGImageFailNextPreparations(int count) { preparationsToFail = count; }

void CGImagePrepareFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit,
                       CGFloat deviceScale) {
    // Decrements only while above zero and only if no other thread changed it first, so two
    // threads cannot both take the last failure. A failed exchange reloads `left` and the loop
    // tries again.
    for (int left = preparationsToFail.load(); left > 0;)
        if (preparationsToFail.compare_exchange_weak(left, left - 1)) throw std::bad_alloc();
    PixelPlacement at{};
    if (!placementForFit(image, imageScale, bounds, fit, deviceScale, at)) return;
    // At its own size no copy is made, and the picture's own pixels are what the draw will use.
    cairo_surface_t* kept = at.pw == image->width() && at.ph == image->height()
                                ? nullptr
                                : ImageScaleCache::shared().scaled(*image, at.sx, at.sy, static_cast<int>(at.pw), static_cast<int>(at.ph));
    // Drawn from its own pixels (at its size, or too large a copy to keep): they are decoded here,
    // not in the frame that draws it.
    if (!kept) kept = image->referencePixels();
    // Only this call's reference is dropped; the copy stays in the cache, the pixels in the
    // picture.
    if (kept) cairo_surface_destroy(kept);
}

namespace {

// A large picture kept as its bytes and drawn at its own size, of which the clip shows only some
// rows: those rows (and a few more, kept by the picture) decoded alone, the same decoding, so the
// same pixels; a long page is never whole in memory. nullptr where the whole picture is to be drawn;
// (px, py) is then where the rows go. The matrix is the identity.
constexpr long long kWholePictureBytes = 4LL * 1024 * 1024;
// Used only for pictures over 4 MB of pixels (1024 x 1025 at 4 bytes already is) that hold no
// decoded pixels now. The visible rows come from the clip relative to y: with the clip at y
// 500..800 and the picture at y = -1000, rows [1500, 1800) are asked for.
cairo_surface_t* visibleRowsOf(cairo_t* cr, const CGImage& image, double x, double y, double& px, double& py) {
    if (static_cast<long long>(image.width()) * image.height() * 4 <= kWholePictureBytes || image.hasPixels())
        return nullptr;
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    const int top = static_cast<int>(std::clamp(std::floor(y0 - y), 0.0, static_cast<double>(image.height())));
    const int bottom = static_cast<int>(std::clamp(std::ceil(y1 - y), 0.0, static_cast<double>(image.height())));
    // When the clip shows every row, decoding the whole picture is no dearer.
    if (bottom - top >= image.height()) return nullptr;
    // Nothing of it shows: an empty source draws nothing.
    if (bottom <= top || x1 <= x || x0 >= x + image.width()) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    // firstRow tells which picture row the returned bitmap starts with, since it holds a few rows
    // more either way.
    int firstRow = 0;
    cairo_surface_t* rows = image.referenceRows(top, bottom, firstRow);
    if (!rows) return nullptr;
    px = x;
    // Places the bitmap's first row where that row lies in the picture.
    py = y + firstRow;
    return rows;
}

}  // namespace

// With an upright transform and a destination of whole pixels, the picture lands on the pixel
// grid (as glyphs do) and, when scaled, is resampled once per size instead of on every draw.
bool CGContext::drawImageOnPixels(const CGImageRef& image, const CGRect& d, CGFloat alpha) {
    // Only an upright transform with positive scales qualifies; a rotation, skew or flip goes to
    // the general path.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    PixelPlacement at{};
    if (!placeOnPixels(*image, d, m.xx, m.yy, at)) return false;
    const double sx = at.sx, sy = at.sy, pw = at.pw, ph = at.ph;
    // The picture's origin is rounded to whole device pixels, so it lands on the grid.
    const double x = std::round(m.x0 + d.origin.x * m.xx), y = std::round(m.y0 + d.origin.y * m.yy);
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    // A picture the clip wholly hides (a carousel's page beside the one shown, a band of the tour's
    // picture) is not decoded or resampled for nothing.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    // Entirely outside the clip: counts as drawn without touching the picture.
    if (x >= cx1 || y >= cy1 || x + pw <= cx0 || y + ph <= cy0) {
        cairo_restore(cr_);
        return true;
    }
    cairo_surface_t* source = nullptr;
    double sourceX = x, sourceY = y;
    // At its own size: the visible rows of a large undecoded JPEG, else its own pixels, without
    // resampling.
    if (pw == image->width() && ph == image->height()) {
        source = visibleRowsOf(cr_, *image, x, y, sourceX, sourceY);
        if (!source) source = image->referencePixels();
    } else {
        source = ImageScaleCache::shared().scaled(*image, sx, sy, static_cast<int>(pw), static_cast<int>(ph));
    }
    // The clip to the destination rectangle stops row bands and padded edges from spilling past
    // it.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, pw, ph);
    cairo_clip(cr_);
    if (source) {
        // Cairo's pattern takes its own reference to the surface, so ours goes at once.
        cairo_set_source_surface(cr_, source, sourceX, sourceY);
        cairo_surface_destroy(source);
    } else {
        // Not kept (too large, being drawn into, or only a stand-in): resampled here, on the same grid.
        cairo_surface_t* pixels = image->referencePixels();
        if (!pixels) {  // no memory: nothing to draw, and the context stays usable
            cairo_restore(cr_);
            return true;
        }
        cairo_translate(cr_, x, y);
        cairo_scale(cr_, sx, sy);
        cairo_set_source_surface(cr_, pixels, 0, 0);
        cairo_surface_destroy(pixels);
        cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    }
    // Alpha has already been combined with the context's and clamped by drawImage.
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    return true;
}

// The requested alpha is multiplied by the context's and clamped. The pixel-grid path goes first;
// the general path skips a destination outside the clip before referencing pixels, which may mean
// a decode.
void CGContext::drawImage(const CGImageRef& image, const CGRect& dest, CGFloat alpha) {
    if (!image) return;
    CGRect d = CGRectStandardize(dest);
    if (d.size.width <= 0 || d.size.height <= 0) return;
    if (drawImageOnPixels(image, d, std::clamp(alpha * alpha_, 0.0, 1.0))) return;
    if (!CGRectIntersectsRect(d, clipBoundingBox())) return;
    cairo_surface_t* pixels = image->referencePixels();
    if (!pixels) return;  // no memory: nothing to draw, and the context stays usable
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, d.origin.x, d.origin.y, d.size.width, d.size.height);
    cairo_clip(cr_);
    cairo_translate(cr_, d.origin.x, d.origin.y);
    // Maps the picture's pixels onto the destination: a 200-pixel picture into 50 points scales by
    // 0.25.
    cairo_scale(cr_, d.size.width / image->width(), d.size.height / image->height());
    cairo_set_source_surface(cr_, pixels, 0, 0);
    cairo_surface_destroy(pixels);
    // Pad so the edges of a stretched picture do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, std::clamp(alpha * alpha_, 0.0, 1.0));
    cairo_restore(cr_);
}

// AspectFit puts a 200 x 100 picture into 100 x 100 bounds at s = 0.5, as 100 x 50 centred 25
// down; AspectFill takes s = 1, giving 200 x 100 starting 50 to the left.
CGRect CGImageFitRect(CGSize img, const CGRect& b, CGImageFit fit) {
    const CGFloat bx = b.origin.x, by = b.origin.y, bw = b.size.width, bh = b.size.height;
    switch (fit) {
        case CGImageFit::ScaleToFill:
        case CGImageFit::Redraw:
            return b;
        case CGImageFit::AspectFit:
        case CGImageFit::AspectFill: {
            // A picture without a positive size cannot be scaled by its aspect, so it fills the
            // bounds.
            if (img.width <= 0 || img.height <= 0) return b;
            CGFloat sx = bw / img.width, sy = bh / img.height;
            CGFloat s = fit == CGImageFit::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
            CGFloat w = img.width * s, h = img.height * s;
            return CGRectMake(bx + (bw - w) / 2, by + (bh - h) / 2, w, h);
        }
        case CGImageFit::Center: return CGRectMake(bx + (bw - img.width) / 2, by + (bh - img.height) / 2, img.width, img.height);
        case CGImageFit::Top: return CGRectMake(bx + (bw - img.width) / 2, by, img.width, img.height);
        case CGImageFit::Bottom: return CGRectMake(bx + (bw - img.width) / 2, by + bh - img.height, img.width, img.height);
        case CGImageFit::Left: return CGRectMake(bx, by + (bh - img.height) / 2, img.width, img.height);
        case CGImageFit::Right: return CGRectMake(bx + bw - img.width, by + (bh - img.height) / 2, img.width, img.height);
        case CGImageFit::TopLeft: return CGRectMake(bx, by, img.width, img.height);
        case CGImageFit::TopRight: return CGRectMake(bx + bw - img.width, by, img.width, img.height);
        case CGImageFit::BottomLeft: return CGRectMake(bx, by + bh - img.height, img.width, img.height);
        case CGImageFit::BottomRight: return CGRectMake(bx + bw - img.width, by + bh - img.height, img.width, img.height);
    }
    // Reached only by a value outside the enum's cases.
    return b;
}

// imageScale is picture pixels per point; the fitted rectangle is drawn like any other, grid path
// included.
void CGContext::drawImageFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit, CGFloat alpha) {
    if (!image || imageScale <= 0) return;
    CGSize pts{image->width() / imageScale, image->height() / imageScale};
    drawImage(image, CGImageFitRect(pts, bounds, fit), alpha);
}

// Nine-slice drawing: corners are kept at their size, edges are stretched along one axis, and the
// middle along both.
void CGContext::drawImageCaps(const CGImageRef& image, CGFloat imageScale, const CGImageCaps& caps, const CGRect& dest,
                              CGFloat alpha) {
    if (!image || imageScale <= 0) return;
    CGRect d = CGRectStandardize(dest);
    if (!CGRectIntersectsRect(d, clipBoundingBox())) return;
    const CGFloat iw = image->width(), ih = image->height();
    // Caps in pixels, clamped so they never overlap.
    CGFloat l = std::clamp(caps.left * imageScale, 0.0, iw), r = std::clamp(caps.right * imageScale, 0.0, iw - l);
    CGFloat t = std::clamp(caps.top * imageScale, 0.0, ih), b = std::clamp(caps.bottom * imageScale, 0.0, ih - t);
    // Caps in points at the destination, shrunk together when the destination is smaller than them.
    CGFloat dl = l / imageScale, dr = r / imageScale, dt = t / imageScale, db = b / imageScale;
    // A destination narrower than both caps shrinks them together: caps of 10 and 10 into 15
    // points scale by 0.75 to 7.5 each.
    if (dl + dr > d.size.width && dl + dr > 0) { CGFloat k = d.size.width / (dl + dr); dl *= k; dr *= k; }
    if (dt + db > d.size.height && dt + db > 0) { CGFloat k = d.size.height / (dt + db); dt *= k; db *= k; }
    // Edges of the three columns and rows, in picture pixels (sx, sy) and destination points (dx,
    // dy).
    const CGFloat sx[4] = {0, l, iw - r, iw}, sy[4] = {0, t, ih - b, ih};
    const CGFloat dx[4] = {d.origin.x, d.origin.x + dl, d.origin.x + d.size.width - dr, d.origin.x + d.size.width};
    const CGFloat dy[4] = {d.origin.y, d.origin.y + dt, d.origin.y + d.size.height - db, d.origin.y + d.size.height};
    CGFloat a = std::clamp(alpha * alpha_, 0.0, 1.0);
    // Held for this drawing only: the picture may let them go afterwards.
    CGImage::HeldPixels pixels(*image);
    if (!pixels.surface) return;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            CGFloat sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            CGFloat dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // A zero cap leaves an empty part, and nothing is drawn for it.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            cairo_save(cr_);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, dx[col], dy[row], dw, dh);
            cairo_clip(cr_);
            cairo_translate(cr_, dx[col], dy[row]);
            cairo_scale(cr_, dw / sw, dh / sh);
            // Each part samples only its own pixels, so a stretched middle takes no colour from a cap.
            cairo_surface_t* part = cairo_surface_create_for_rectangle(pixels.surface, sx[col], sy[row], sw, sh);
            cairo_set_source_surface(cr_, part, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr_, a);
            cairo_surface_destroy(part);
            cairo_restore(cr_);
        }
    }
}

// Tiles at the picture's own point size. The pattern is anchored at the user-space origin, not at
// the destination's corner, so tiles line up across neighbouring destinations.
void CGContext::drawImageTiled(const CGImageRef& image, CGFloat imageScale, const CGRect& dest, CGFloat alpha) {
    if (!image || imageScale <= 0) return;
    CGRect d = CGRectStandardize(dest);
    if (!CGRectIntersectsRect(d, clipBoundingBox())) return;
    CGImage::HeldPixels pixels(*image);
    if (!pixels.surface) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, d.origin.x, d.origin.y, d.size.width, d.size.height);
    cairo_clip(cr_);
    cairo_scale(cr_, 1 / imageScale, 1 / imageScale);
    cairo_set_source_surface(cr_, pixels.surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_REPEAT);
    cairo_paint_with_alpha(cr_, std::clamp(alpha * alpha_, 0.0, 1.0));
    cairo_restore(cr_);
}

// Draws at `origin` in the colour times the context alpha; save and restore keep the source and
// current point from reaching later drawing.
void CGContext::drawText(const TextLayout& layout, CGPoint origin, const CGColor& color) {
    cairo_save(cr_);
    cairo_new_path(cr_);
    setSource(color);
    cairo_move_to(cr_, origin.x, origin.y);
    (void)layout.size();  // settles the layout before it is shown
    // When textRows_ is set, the device-space rows the ink covers are recorded: the four corners
    // of the ink box, in Pango units divided by PANGO_SCALE, are transformed and their lowest and
    // highest y taken.
    if (textRows_) {
        PangoRectangle ink;
        pango_layout_get_extents(layout.pango(), &ink, nullptr);
        double top = static_cast<double>(ink.y) / PANGO_SCALE, bottom = static_cast<double>(ink.y + ink.height) / PANGO_SCALE;
        const double left = static_cast<double>(ink.x) / PANGO_SCALE, right = static_cast<double>(ink.x + ink.width) / PANGO_SCALE;
        double low = INFINITY, high = -INFINITY;
        for (double x : {left, right})
            for (double y : {top, bottom}) {
                double dx = origin.x + x, dy = origin.y + y;
                cairo_user_to_device(cr_, &dx, &dy);
                low = std::min(low, dy);
                high = std::max(high, dy);
            }
        // A pixel of margin each way for hinting and antialiasing beyond the ink.
        if (std::isfinite(low) && std::isfinite(high) && high > low)
            textRows_->emplace_back(static_cast<int>(std::floor(low)) - 1, static_cast<int>(std::ceil(high)) + 1);
    }
    // The layout is shown from the current point set by cairo_move_to above.
    pango_cairo_show_layout(cr_, layout.pango());
    cairo_restore(cr_);
}

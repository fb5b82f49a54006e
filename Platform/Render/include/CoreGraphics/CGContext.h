#pragma once
#include <memory>
#include <utility>
#include <vector>
#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"

typedef struct _cairo cairo_t;
class TextLayout;

// Cap insets of a stretchable picture, in points.
struct CGImageCaps {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
};

// How a picture fills a rectangle (UIViewContentMode order).
enum class CGImageFit { ScaleToFill, AspectFit, AspectFill, Redraw, Center, Top, Bottom, Left, Right,
                        TopLeft, TopRight, BottomLeft, BottomRight };

// A drawing context on a Cairo context, in points; the bitmap behind it may be at a larger scale.
class CGContext {
public:
    // Borrows `cr`.
    explicit CGContext(cairo_t* cr);
    // Draws into `target`, mapping points to pixels by `scale`.
    CGContext(const CGImageRef& target, CGFloat scale);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    CGFloat scale() const { return scale_; }

    void saveGState();
    void restoreGState();
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& t);
    CGAffineTransform getCTM() const;

    void setFillColor(const CGColor& c);
    void setStrokeColor(const CGColor& c);
    void setLineWidth(CGFloat w);
    // Multiplies the alpha of what is drawn until restoreGState.
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const;

    void fillRect(const CGRect& r);
    void strokeRect(const CGRect& r);
    void clearRect(const CGRect& r);
    void fillEllipseInRect(const CGRect& r);

    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    void addRect(const CGRect& r);
    void addRoundedRect(const CGRect& r, CGFloat radius);
    void addEllipseInRect(const CGRect& r);
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void closePath();
    void fillPath();
    void strokePath();
    // Intersects the clip with the current path (and clears the path).
    void clip();
    void clipToRect(const CGRect& r);
    void clipToRoundedRect(const CGRect& r, CGFloat radius);
    CGRect clipBoundingBox() const;

    // Everything drawn between begin and end is composited once with `alpha` (a view's alpha).
    void beginTransparencyLayer();
    void endTransparencyLayer(CGFloat alpha);

    // `imageScale` is the picture's points-to-pixels ratio.
    void drawImage(const CGImageRef& image, const CGRect& dest, CGFloat alpha = 1);
    void drawImageFit(const CGImageRef& image, CGFloat imageScale, const CGRect& bounds, CGImageFit fit, CGFloat alpha = 1);
    // Nine-part drawing: the caps keep their size, the middle stretches.
    void drawImageCaps(const CGImageRef& image, CGFloat imageScale, const CGImageCaps& caps, const CGRect& dest,
                       CGFloat alpha = 1);
    // Fills `dest` with copies of the picture (pattern colours).
    void drawImageTiled(const CGImageRef& image, CGFloat imageScale, const CGRect& dest, CGFloat alpha = 1);

    // Text: the layout's top-left at `origin`.
    void drawText(const TextLayout& layout, CGPoint origin, const CGColor& color);
    // From now on the bitmap rows (top, bottom) that each text drawn may touch are added to `rows`;
    // nullptr stops it. Cairo composites glyphs cut by a clip's edge a little differently from whole
    // ones, so a picture drawn in bands keeps its band edges clear of text.
    void noteTextRows(std::vector<std::pair<int, int>>* rows) { textRows_ = rows; }

private:
    void setSource(const CGColor& c);
    bool drawImageOnPixels(const CGImageRef& image, const CGRect& dest, CGFloat alpha);
    cairo_t* cr_;
    CGImageRef target_;
    bool owns_ = false;
    CGFloat scale_ = 1;
    CGColor fill_{0, 0, 0, 1};
    CGColor stroke_{0, 0, 0, 1};
    struct State { CGColor fill, stroke; CGFloat alpha; };
    CGFloat alpha_ = 1;
    std::vector<State> stack_;
    std::vector<CGFloat> layers_;
    std::vector<std::pair<int, int>>* textRows_ = nullptr;
};
using CGContextRef = CGContext*;

// The rectangle a picture of `imageSize` takes in `bounds` for a fit mode.
CGRect CGImageFitRect(CGSize imageSize, const CGRect& bounds, CGImageFit fit);

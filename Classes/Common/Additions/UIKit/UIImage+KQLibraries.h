#pragma once
#include <memory>
#include <UIKit/UIImage.h>

// The UIImage(KQLibraries) category, as free functions taking the picture first.

// A picture of `size` points at the main screen's scale, not opaque, filled with the colour at `alpha`.
std::shared_ptr<UIImage> imageWithSolidColor(const std::shared_ptr<UIColor>& color, CGSize size, CGFloat alpha);
// The picture's own shape (its alpha) filled with one colour.
std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIColor>& color);
// Scaled, aspect kept, to lie inside `size` (fit) or to cover it (fill).
std::shared_ptr<UIImage> imageFitInSize(const std::shared_ptr<UIImage>& image, CGSize size);
std::shared_ptr<UIImage> imageFillInSize(const std::shared_ptr<UIImage>& image, CGSize size);
// The picture drawn into a new bitmap of `size` at scale 1, filling it whatever its proportions.
std::shared_ptr<UIImage> imageWithImage(const std::shared_ptr<UIImage>& image, CGSize size);
// The part inside `rect` (points); nullptr for a rectangle without area or outside the picture.
std::shared_ptr<UIImage> imageInRect(const std::shared_ptr<UIImage>& image, CGRect rect);
// Redrawn for an orientation (UIImageOrientation, 0 to 7; 0 gives the picture itself);
// nullptr for any other value.
std::shared_ptr<UIImage> rotate(const std::shared_ptr<UIImage>& image, int orientation);
// Whether an orientation turns the picture on its side.
bool swapWidthAndHeight(int orientation);
// Frosted glass: a radius outside 0..100 is taken as 50, scaled and made odd; a box blur
// `iterations` times; then the tint laid over at its own alpha (white at 0.3 when none).
std::shared_ptr<UIImage> glassBlurWithRadius(const std::shared_ptr<UIImage>& image, CGFloat radius, int iterations,
                                             const std::shared_ptr<UIColor>& tintColor);

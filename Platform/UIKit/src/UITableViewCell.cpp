/*
 * Lays out and draws a table row: a content view holding lazily created text, detail and image
 * views, an optional accessory at the right end, background and selected-background views behind,
 * and a thin separator in front. Label fonts, colours and positions are picked by the style given
 * at construction. The setters for accessory, backgrounds and separator re-run restack so the
 * subview order stays fixed, and most then lay out at once. The selected and highlighted flags
 * feed one routine, updateSelectionLooks, which shows the selected background and highlights the
 * standard views.
 */
#include "UIKit/UITableViewCell.h"

#include <algorithm>
#include <cmath>

#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {
// Used as the left inset, as the gap after the picture, and as the space on each side of an
// accessory.
constexpr CGFloat kMargin = 15;

std::shared_ptr<UIColor> chevronColor() { return UIColor::colorWithRed(199 / 255.0, 199 / 255.0, 204 / 255.0, 1); }
std::shared_ptr<UIColor> phoneBlue() { return UIColor::colorWithRed(0, 122 / 255.0, 1, 1); }
std::shared_ptr<UIColor> detailGrey() { return UIColor::colorWithRed(142 / 255.0, 142 / 255.0, 147 / 255.0, 1); }

// Draws the standard accessories: chevron, check mark, the round detail button.
class UITableViewCellAccessory : public UIView {
public:
    // Transparent and with interaction off, so touches on the accessory fall through to the cell.
    explicit UITableViewCellAccessory(UITableViewCellAccessoryType type) : type_(type) {
        setBackgroundColor(UIColor::clearColor());
        setOpaque(false);
        setUserInteractionEnabled(false);
    }
    // Natural size of each accessory. DetailDisclosureButton is the 22-point circle, a 15-point
    // gap and an 8-point chevron, so it is 45 wide. None and any other type give zero, which
    // accessoryWidth turns into 0.
    static CGSize sizeFor(UITableViewCellAccessoryType t) {
        switch (t) {
            case UITableViewCellAccessoryDisclosureIndicator: return {8, 13};
            case UITableViewCellAccessoryCheckmark: return {14, 11};
            case UITableViewCellAccessoryDetailButton: return {22, 22};
            case UITableViewCellAccessoryDetailDisclosureButton: return {22 + 15 + 8, 22};
            default: return {0, 0};
        }
    }
    void drawRect(CGContext& c, CGRect) override {
        CGRect b = bounds();
        // Every path is stroked 2 wide except the round button, which sets its own width of 1.
        c.setLineWidth(2);
        if (type_ == UITableViewCellAccessoryDisclosureIndicator) {
            chevron(c, b);
        } else if (type_ == UITableViewCellAccessoryCheckmark) {
            c.setStrokeColor(phoneBlue()->CGColor());
            c.beginPath();
            // In the 14x11 box the tick runs from (1, 6.05) down to (5.32, 10) and up to (13, 1),
            // all offset by the bounds origin.
            c.moveToPoint(b.origin.x + 1, b.origin.y + b.size.height * 0.55);
            c.addLineToPoint(b.origin.x + b.size.width * 0.38, b.origin.y + b.size.height - 1);
            c.addLineToPoint(b.origin.x + b.size.width - 1, b.origin.y + 1);
            c.strokePath();
        } else {
            // The circle is 22x22 at the top-left. For the detail-disclosure type the chevron sits
            // at the right end of the 45-wide bounds, 4.5 down, which centres its 13 height in 22.
            CGRect circle = CGRectMake(b.origin.x, b.origin.y, 22, 22);
            c.setLineWidth(1);
            c.setStrokeColor(phoneBlue()->CGColor());
            c.beginPath();
            c.addEllipseInRect(CGRectInset(circle, 0.5, 0.5));
            c.strokePath();
            c.setFillColor(phoneBlue()->CGColor());
            c.fillRect(CGRectMake(10, 9, 2, 8));
            c.fillRect(CGRectMake(10, 5, 2, 2));
            if (type_ == UITableViewCellAccessoryDetailDisclosureButton)
                chevron(c, CGRectMake(b.origin.x + b.size.width - 8, b.origin.y + 4.5, 8, 13));
        }
    }

private:
    // Two strokes from the top-left to the middle of the right edge and back to the bottom-left.
    // For an 8x13 rect the points are (1,1), (6.5,6.5) and (1,12).
    static void chevron(CGContext& c, CGRect r) {
        c.setStrokeColor(chevronColor()->CGColor());
        c.beginPath();
        c.moveToPoint(r.origin.x + 1, r.origin.y + 1);
        c.addLineToPoint(r.origin.x + r.size.width - 1.5, r.origin.y + r.size.height / 2);
        c.addLineToPoint(r.origin.x + 1, r.origin.y + r.size.height - 1);
        c.strokePath();
    }
    UITableViewCellAccessoryType type_;
};
}  // namespace

// Room an accessory type takes, including a margin on both sides. The disclosure indicator takes 8
// + 2 * 15 = 38, and a zero-width type gives 0, not 30.
CGFloat UITableViewCell::accessoryWidth(UITableViewCellAccessoryType type) {
    CGSize s = UITableViewCellAccessory::sizeFor(type);
    return s.width > 0 ? s.width + 2 * kMargin : 0;
}

// The content view starts at the cell's 320x44 default size and resizes with it. The separator
// exists from the start but stays hidden until setSeparator shows it.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), style_(style), reuseIdentifier_(reuseIdentifier) {
    setBackgroundColor(UIColor::whiteColor());
    contentView_ = std::make_shared<UIView>(bounds());
    contentView_->setBackgroundColor(UIColor::clearColor());
    contentView_->setOpaque(false);
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(contentView_);
    separatorView_ = std::make_shared<UIView>();
    separatorView_->setUserInteractionEnabled(false);
    separatorView_->setHidden(true);
    addSubview(separatorView_);
}

UITableViewCell::~UITableViewCell() = default;

// Created on first use and added to the content view, so a cell that never asks for it has none.
// Subtitle and the default style both get 18-point text, and Value2 gets a small bold blue
// right-aligned label. The new label copies the current selected/highlighted state, so one made
// mid-selection still matches.
std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<UILabel>();
        textLabel_->setBackgroundColor(UIColor::clearColor());
        textLabel_->setFont(style_ == UITableViewCellStyleSubtitle ? UIFont::systemFontOfSize(18)
                            : style_ == UITableViewCellStyleValue2 ? UIFont::boldSystemFontOfSize(12)
                                                                   : UIFont::systemFontOfSize(18));
        if (style_ == UITableViewCellStyleValue2) {
            textLabel_->setTextColor(phoneBlue());
            textLabel_->setTextAlignment(NSTextAlignmentRight);
        }
        textLabel_->setHighlighted(selected_ || highlighted_);
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

// Default style has no detail label and returns null, so callers must check. Otherwise it is
// created lazily like textLabel: Value1 gets a grey right-aligned 17-point label, Value2 bold 15,
// and Subtitle or any other style 12.
std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    if (style_ == UITableViewCellStyleDefault) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<UILabel>();
        detailTextLabel_->setBackgroundColor(UIColor::clearColor());
        switch (style_) {
            case UITableViewCellStyleValue1:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(17));
                detailTextLabel_->setTextColor(detailGrey());
                detailTextLabel_->setTextAlignment(NSTextAlignmentRight);
                break;
            case UITableViewCellStyleValue2:
                detailTextLabel_->setFont(UIFont::boldSystemFontOfSize(15));
                break;
            default:
                detailTextLabel_->setFont(UIFont::systemFontOfSize(12));
                break;
        }
        detailTextLabel_->setHighlighted(selected_ || highlighted_);
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

// Lazily made and added to the content view; layoutSubviews only gives it room when it holds an
// image.
std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<UIImageView>();
        imageView_->setBackgroundColor(UIColor::clearColor());
        imageView_->setOpaque(false);
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

// Setting the same type does nothing. Otherwise the old drawn accessory is removed and, unless the
// type is None, a new one is added. Layout then runs immediately, so the new view has its frame
// before the next draw.
void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType t) {
    if (t == accessoryType_) return;
    accessoryType_ = t;
    if (accessoryTypeView_) accessoryTypeView_->removeFromSuperview();
    accessoryTypeView_.reset();
    if (t != UITableViewCellAccessoryNone) {
        accessoryTypeView_ = std::make_shared<UITableViewCellAccessory>(t);
        addSubview(accessoryTypeView_);
    }
    restack();
    setNeedsLayout();
    layoutIfNeeded();
}

// The old view is detached only if it is still this cell's subview, so a view since moved
// elsewhere stays there. In layoutSubviews a custom view wins over the drawn accessory and keeps
// its own frame size.
void UITableViewCell::setAccessoryView(const std::shared_ptr<UIView>& v) {
    if (accessoryView_ && accessoryView_->superviewRaw() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = v;
    if (v) addSubview(v);
    restack();
    setNeedsLayout();
    layoutIfNeeded();
}

// Inserted at index 0 and sized to the cell; restack then keeps it below the selected background.
void UITableViewCell::setBackgroundView(const std::shared_ptr<UIView>& v) {
    if (backgroundView_ && backgroundView_->superviewRaw() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    if (v) {
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        insertSubview(v, 0);
    }
    restack();
}

// Made on demand as a flat grey view. The setter assigns the member before it calls
// updateSelectionLooks, so the nested call back into this getter finds the view set and goes no
// deeper.
std::shared_ptr<UIView> UITableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        auto v = std::make_shared<UIView>();
        v->setBackgroundColor(UIColor::colorWithRed(217 / 255.0, 217 / 255.0, 217 / 255.0, 1));
        setSelectedBackgroundView(v);
    }
    return selectedBackgroundView_;
}

// Starts hidden; updateSelectionLooks then shows it only if the cell is currently selected or
// highlighted.
void UITableViewCell::setSelectedBackgroundView(const std::shared_ptr<UIView>& v) {
    if (selectedBackgroundView_ && selectedBackgroundView_->superviewRaw() == this) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = v;
    if (v) {
        v->setFrame(bounds());
        v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        v->setHidden(true);
        insertSubview(v, 0);
    }
    restack();
    updateSelectionLooks();
}

// Back to front: background, selected background, content, accessory, separator.
void UITableViewCell::restack() {
    // Sending the selected background back first and the background after leaves the background at
    // the very back, with the selected one just above it. Swapping the two lines would invert
    // them.
    if (selectedBackgroundView_ && selectedBackgroundView_->superviewRaw() == this) sendSubviewToBack(selectedBackgroundView_);
    if (backgroundView_ && backgroundView_->superviewRaw() == this) sendSubviewToBack(backgroundView_);
    if (separatorView_) bringSubviewToFront(separatorView_);
}

// The second argument is unused, so the change shows at once. Repeating the current value does
// nothing.
void UITableViewCell::setSelected(bool selected, bool) {
    if (selected_ == selected) return;
    selected_ = selected;
    updateSelectionLooks();
}

void UITableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    updateSelectionLooks();
}

// Selection style None keeps the cell looking unselected even while the flags are set. The
// selected background is created only when first needed, and the labels and image are updated only
// if they exist.
void UITableViewCell::updateSelectionLooks() {
    bool on = (selected_ || highlighted_) && selectionStyle_ != UITableViewCellSelectionStyleNone;
    if (on) selectedBackgroundView();
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!on);
    if (textLabel_) textLabel_->setHighlighted(on);
    if (detailTextLabel_) detailTextLabel_->setHighlighted(on);
    if (imageView_) imageView_->setHighlighted(on);
    setNeedsDisplay();
}

// Goes through the setters, so a reused cell loses any selection look left from its previous row.
void UITableViewCell::prepareForReuse() {
    if (highlighted_) setHighlighted(false, false);
    if (selected_) setSelected(false, false);
}

// Style None hides the line, and a null colour becomes clear. The inset is applied by
// layoutSubviews, which runs here immediately.
void UITableViewCell::setSeparator(UITableViewCellSeparatorStyle style, const std::shared_ptr<UIColor>& color, UIEdgeInsets inset) {
    separatorInset_ = inset;
    separatorView_->setHidden(style == UITableViewCellSeparatorStyleNone);
    separatorView_->setBackgroundColor(color ? color : UIColor::clearColor());
    setNeedsLayout();
    layoutIfNeeded();
}

void UITableViewCell::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat w = b.size.width, h = b.size.height;

    // The accessory takes the right end; the content view the rest.
    CGFloat contentWidth = w;
    // A custom accessory view takes precedence over the drawn accessory type.
    std::shared_ptr<UIView> accessory = accessoryView_ ? accessoryView_ : accessoryTypeView_;
    if (accessory) {
        CGSize s = accessoryView_ ? accessoryView_->frame().size : UITableViewCellAccessory::sizeFor(accessoryType_);
        // With a 320x44 cell and a disclosure indicator (8x13), x = 320 - 15 - 8 = 297 and y =
        // round(15.5) = 16, so the content view is 297 - 15 = 282 wide.
        CGFloat x = w - kMargin - s.width;
        accessory->setFrame(CGRectMake(x, std::round((h - s.height) / 2), s.width, s.height));
        // Clamped so a very wide accessory cannot give the content view a negative width.
        contentWidth = std::max<CGFloat>(0, x - kMargin);
    }
    contentView_->setFrame(CGRectMake(0, 0, contentWidth, h));
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    // A 0.5-high line along the bottom edge. With insets of left 15 and right 0 on a 320 cell it
    // starts at x 15 and is 305 wide.
    separatorView_->setFrame(CGRectMake(separatorInset_.left, h - 0.5,
                                        std::max<CGFloat>(0, w - separatorInset_.left - separatorInset_.right), 0.5));

    // The standard labels and picture, placed as the style asks.
    CGFloat x = kMargin;
    if (imageView_ && imageView_->image()) {
        CGSize s = imageView_->image()->size();
        // The picture is scaled to at most the row height, keeping its aspect ratio, so a 60x88
        // image in a 44 row becomes 30x44. A zero-height image keeps its width and gets zero
        // height.
        CGFloat ih = std::min(s.height, h), iw = s.height > 0 ? s.width * ih / s.height : s.width;
        imageView_->setFrame(CGRectMake(kMargin, std::round((h - ih) / 2), iw, ih));
        // Text starts one margin after the picture, e.g. 15 + 30 + 15 = 60.
        x = kMargin + iw + kMargin;
    } else if (imageView_) {
        imageView_->setFrame(CGRectZero);
    }
    // right never falls below x, so avail is never negative. With content 282 wide and text at 60,
    // right is 267 and avail is 207.
    const CGFloat right = std::max(x, contentWidth - kMargin);
    const CGFloat avail = right - x;
    // Natural size of a label, or a zero size when the label does not exist.
    auto fit = [](const std::shared_ptr<UILabel>& l) { return l ? l->sizeThatFits({0, 0}) : CGSize{}; };
    switch (style_) {
        case UITableViewCellStyleDefault:
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, avail, h));
            break;
        case UITableViewCellStyleSubtitle: {
            CGSize t = fit(textLabel_), d = fit(detailTextLabel_);
            bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
            // An empty detail label takes no height in the centring, so the title sits alone in
            // the middle. A title 22 high and a detail 15 high in a 44 row start at round(3.5) =
            // 4.
            CGFloat total = t.height + (hasDetail ? d.height : 0);
            CGFloat y = std::round((h - total) / 2);
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, y, avail, t.height));
            if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x, y + t.height, avail, d.height));
            break;
        }
        case UITableViewCellStyleValue1: {
            CGSize d = fit(detailTextLabel_);
            // The detail is right-aligned at its natural width, capped by avail, and the title
            // takes what is left minus a 6-point gap. A detail 50 wide out of 207 leaves the title
            // 151.
            CGFloat dw = std::min(d.width, avail);
            if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(right - dw, 0, dw, h));
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, std::max<CGFloat>(0, avail - dw - (dw > 0 ? 6 : 0)), h));
            break;
        }
        case UITableViewCellStyleValue2: {
            // The title column is at most 67 wide; the detail starts 6 points after it and takes
            // the remainder.
            CGFloat tw = std::min<CGFloat>(67, avail);
            if (textLabel_) textLabel_->setFrame(CGRectMake(x, 0, tw, h));
            if (detailTextLabel_) detailTextLabel_->setFrame(CGRectMake(x + tw + 6, 0, std::max<CGFloat>(0, avail - tw - 6), h));
            break;
        }
    }
}

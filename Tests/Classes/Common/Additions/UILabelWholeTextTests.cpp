// The app's own texts and figures are shown whole: a label too narrow for its text draws it smaller,
// never below 70 % of its size, or wraps it on the lines its frame has room for. A label that holds
// its text, and a label the rule is not applied to (the service's texts), draw as they always did.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CoreGraphics/CGContext.h"
#include "Render/TextLayoutCache.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIRender.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

namespace {

std::shared_ptr<UILabel> makeLabel(CGRect frame, CGFloat size, const std::string& text, long lines = 1) {
    auto label = std::make_shared<UILabel>(frame);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setText(text);
    label->setNumberOfLines(lines);
    return label;
}

std::string png(const std::shared_ptr<UIView>& view) { return UIViewRenderImage(view)->encodePNG(); }

bool truncated(const UILabel& label, const std::shared_ptr<UIFont>& font) {
    const CGSize box = label.bounds().size;
    return TextLayoutCache::shared()
        .layout({label.text(), font->spec(), box.width, static_cast<int>(label.numberOfLines()), TextAlign::Left,
                 textBreakFor(label.lineBreakMode())})
        ->isTruncated();
}

TEST(WholeText, ATextTooLongForItsFrameShrinksButNotBelowSeventyPercent) {
    struct Case { const char* what; CGRect frame; CGFloat size; const char* text; long lines; bool wholeAtFloor; };
    const Case cases[] = {
        {"settings entry", CGRectMake(0, 0, 127, 18), 15, "关于MorvalePlumet", 1, true},
        {"rebate", CGRectMake(0, 0, 40, 28), 27, "12.5", 1, true},
        {"feedback line", CGRectMake(0, 0, 272, 13), 12, "欢迎关注MorvalePlumet微信服务号“Morvale”，了解更", 1, true},
        {"two lines", CGRectMake(0, 0, 90, 36), 14, "一二三四五六七八九十一二三四五六七八", 2, true},
        {"far too long", CGRectMake(0, 0, 60, 20), 20, "一二三四五六七八九十一二三四五六七八九十", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto plain = makeLabel(c.frame, c.size, c.text, c.lines);
        ASSERT_TRUE(truncated(*plain, plain->font())) << "the case needs a text that does not fit";
        auto whole = makeLabel(c.frame, c.size, c.text, c.lines);
        showWholeText(whole);
        const CGFloat fitted = whole->fittedFont()->pointSize();
        EXPECT_LT(fitted, c.size);
        EXPECT_GE(fitted, c.size * 0.7 - 1e-9);
        EXPECT_EQ(truncated(*whole, whole->fittedFont()), !c.wholeAtFloor);
        if (!c.wholeAtFloor) {
            EXPECT_DOUBLE_EQ(fitted, c.size * 0.7);
        }
        // What is drawn is the shrunk text, not the cut one.
        EXPECT_NE(png(whole), png(plain));
    }
}

TEST(WholeText, TextsThatFitAndTheServicesTextsDrawAsBefore) {
    struct Case { const char* what; CGRect frame; CGFloat size; const char* text; long lines; };
    const Case fitting[] = {
        {"caption", CGRectMake(0, 0, 160, 13), 12, "订单管理", 1},
        {"menu entry", CGRectMake(0, 0, 127, 40), 15, "修改密码", 1},
        {"rebate", CGRectMake(0, 0, 45, 28), 27, "15", 1},
        {"just fits", CGRectMake(0, 0, sizeWithFont("你已击败", UIFont::systemFontOfSize(13)).width, 14), 13, "你已击败", 1},
        {"two lines", CGRectMake(0, 0, 90, 40), 14, "一二三四五六七八九十", 2},
    };
    for (const auto& c : fitting) {
        SCOPED_TRACE(c.what);
        auto plain = makeLabel(c.frame, c.size, c.text, c.lines);
        auto whole = makeLabel(c.frame, c.size, c.text, c.lines);
        showWholeText(whole);
        EXPECT_EQ(whole->fittedFont(), whole->font());
        EXPECT_EQ(png(whole), png(plain));
    }
    // A product description (the service's text) is left to its "…": the label draws exactly what
    // the text drawing draws with the label's own font, cut at the tail.
    auto description = makeLabel(CGRectMake(0, 0, 77, 13), 10, "第53号丝巾，柔软亲肤，秋冬百搭。");
    EXPECT_EQ(description->fittedFont(), description->font());
    EXPECT_TRUE(truncated(*description, description->font()));
    auto image = CGImage::create(154, 26);
    {
        CGContext context(image, 2);
        drawTextInContext(context, description->text(), description->bounds(), description->font(), {0, 0, 0, 1},
                          NSTextAlignmentLeft, NSLineBreakByTruncatingTail, 1, true);
    }
    EXPECT_EQ(png(description), image->encodePNG());
}

// A button title that shrinks stays centred in the button, as one that fits is.
TEST(WholeText, AShrunkButtonTitleStaysCentred) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 127, 40));
    button->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    button->setTitle("关于MorvalePlumet", UIControlStateNormal);
    showWholeText(button->titleLabel());
    button->layoutIfNeeded();
    const CGRect title = button->titleLabel()->frame();
    EXPECT_LE(title.size.width, 127);
    EXPECT_NEAR(CGRectGetMidX(title), 63.5, 1);
    EXPECT_LT(button->titleLabel()->fittedFont()->pointSize(), 15);
    EXPECT_FALSE(truncated(*button->titleLabel(), button->titleLabel()->fittedFont()));
}

}  // namespace

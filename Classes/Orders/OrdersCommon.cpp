/*
 * Holds helpers shared by the order screens. It reads the language setting, handles request
 * failure, and builds the common pieces: labels, separator lines, the red header bar and a paging
 * holder. CallRoutine dials numbers. A text with one number is dialled through a telprompt URL,
 * while a comma-separated text first offers each number on its own alert button. The routine keeps
 * the offered numbers until the chooser's reply arrives.
 */
#include "Orders/OrdersCommon.h"

#include <cctype>
#include <cstdio>
#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace orders {

// A stored language value of 1 means Chinese captions; any other value gives English.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void requestFailed() {
    // The HUD is hidden before the timeout alert appears.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    showRequestTimeoutAlert();
}

std::shared_ptr<UILabel> addLabel(const std::shared_ptr<UIView>& parent, CGRect frame, const std::string& text,
                                  CGFloat size) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    // A size of 0 or less keeps the label's default font.
    if (size > 0) label->setFont(UIFont::systemFontOfSize(size));
    label->setBackgroundColor(UIColor::clearColor());
    parent->addSubview(label);
    return label;
}

void addLine(const std::shared_ptr<UIView>& parent, CGRect frame) {
    auto line = std::make_shared<UIView>(frame);
    line->setBackgroundColor(UIColor::colorWithRed(205 / 255.0, 205 / 255.0, 205 / 255.0, 1));
    parent->addSubview(line);
}

void addHeaderBar(const std::shared_ptr<UIView>& block, CGFloat y, const std::string& icon, CGFloat iconY,
                  const std::string& title, CGRect titleFrame) {
    // The bar is 320 by 40 at the given y, in the brand red.
    auto bar = std::make_shared<UIView>(CGRectMake(0, y, 320, 40));
    bar->setBackgroundColor(colorFromHexString("#e9395b"));
    block->addSubview(bar);
    auto picture = std::make_shared<UIImageView>(CGRectMake(14, iconY, 22, 22));
    picture->setImage(UIImage::imageNamed(icon));
    bar->addSubview(picture);
    auto caption = addLabel(bar, titleFrame, title);
    caption->setTextColor(UIColor::whiteColor());
}

std::shared_ptr<UIView> addContentView(const std::shared_ptr<UIView>& parent) {
    auto content = std::make_shared<UIView>(parent->bounds());
    content->setBackgroundColor(colorFromHexString("#efefef"));
    parent->addSubview(content);
    return content;
}

std::shared_ptr<UIScrollView> addPagingHolder(const std::shared_ptr<UIView>& contentView) {
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    // 64 points shorter than the screen.
    auto holder = std::make_shared<UIScrollView>(CGRectMake(0, 0, screen.width, screen.height - 64));
    holder->setBackgroundColor(UIColor::clearColor());
    holder->setPagingEnabled(true);
    // Paging is on but user scrolling is off, so only code changes the page.
    holder->setScrollEnabled(false);
    contentView->addSubview(holder);
    return holder;
}

bool CallRoutine::deviceCanCall() {
    const std::string model = UIDevice::currentDevice().model();
    // Calls are refused only for these exact model names; any other model counts as able to call.
    return model != "iPod touch" && model != "iPad" && model != "iPhone Simulator" && model != "iPad Simulator";
}

std::vector<std::string> CallRoutine::numbersOf(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    // Running to from == size also reads the piece after the last comma. "123, 456 ," yields "123"
    // and "456": blank pieces are dropped and spaces are trimmed, and an empty text yields no
    // numbers.
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = text.substr(from, comma - from);
        const size_t first = piece.find_first_not_of(' ');
        if (first != std::string::npos) out.push_back(piece.substr(first, piece.find_last_not_of(' ') - first + 1));
        from = comma + 1;
    }
    return out;
}

std::string CallRoutine::telpromptURL(const std::string& number) {
    std::string out = "telprompt://";
    for (unsigned char c : number) {
        if (std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for "%XX" and its terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

void CallRoutine::callSomeBody(const std::string& numberText) {
    const bool zh = chinese();
    if (!deviceCanCall()) {
        std::make_shared<UIAlertView>(zh ? "对不起" : "sorry", zh ? "您的设备不支持电话功能" : "Your device does not support the phone function",
                                      nullptr, zh ? "确定" : "OK")
            ->show();
        return;
    }
    // Any comma, even with a single number, leads to the chooser.
    if (numberText.find(',') != std::string::npos) {
        // Each number on its own button; the chosen one is dialled.
        offered_ = numbersOf(numberText);
        // Needs the routine to be owned by a shared_ptr, as it is when made with make_shared.
        auto self = std::dynamic_pointer_cast<CallRoutine>(shared_from_this());
        auto chooser = std::make_shared<UIAlertView>(zh ? "请选择拨打电话" : "Please select the call", "", self, "Cancel", offered_);
        chooser->setTag(kChooserTag);
        chooser->show();
        return;
    }
    const auto numbers = numbersOf(numberText);
    // A text with no non-blank piece dials nothing.
    if (numbers.empty()) return;
    UIApplication::sharedApplication().openURL(telpromptURL(numbers.front()));
}

void CallRoutine::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    if (!alertView || alertView->tag() != kChooserTag || buttonIndex == alertView->cancelButtonIndex()) return;
    // Buttons after cancel map onto offered_: with firstOtherButtonIndex 1, button 2 dials
    // offered_[1].
    const long at = buttonIndex - alertView->firstOtherButtonIndex();
    // Indexes outside the offered list are ignored.
    if (at < 0 || at >= static_cast<long>(offered_.size())) return;
    UIApplication::sharedApplication().openURL(telpromptURL(offered_[static_cast<size_t>(at)]));
}

}  // namespace orders

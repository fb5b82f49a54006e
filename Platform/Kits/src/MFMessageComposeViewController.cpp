#include "Kits/MFMessageComposeViewController.h"

#include <algorithm>

#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"

namespace {
// Shared by every composer. reset() puts back these defaults: sending is allowed, Send reports
// Sent and no messages are recorded.
struct ComposerState {
    bool canSend = true;
    MessageComposeResult sendResult = MessageComposeResultSent;
    std::vector<MFMessageComposeViewController::Message> sent;
};
// A function-local static, built on first use, so every call sees the same record.
ComposerState& state() {
    static ComposerState s;
    return s;
}
// The ", " separator goes in only once the output is non-empty. {"a","b"} gives "a, b", {} gives
// "", and {"", "b"} gives "b".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}
}  // namespace

bool MFMessageComposeViewController::canSendText() { return state().canSend; }
void MFMessageComposeViewController::setCanSendText(bool can) { state().canSend = can; }
void MFMessageComposeViewController::setSendResult(MessageComposeResult result) { state().sendResult = result; }
const std::vector<MFMessageComposeViewController::Message>& MFMessageComposeViewController::sentMessages() {
    return state().sent;
}
void MFMessageComposeViewController::reset() { state() = ComposerState{}; }

// This may be called before the view loads. refresh skips the labels until loadView has made them,
// and loadView's own refresh then shows the stored values.
void MFMessageComposeViewController::setRecipients(const std::vector<std::string>& r) {
    recipients_ = r;
    refresh();
}

void MFMessageComposeViewController::setBody(const std::string& b) {
    body_ = b;
    refresh();
}

void MFMessageComposeViewController::loadView() {
    CGRect screen = UIScreen::mainScreen().bounds();
    auto root = std::make_shared<UIView>(screen);
    root->setBackgroundColor(UIColor::whiteColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    CGFloat w = screen.size.width;

    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, w, 64));
    bar->setBackgroundColor(UIColor::colorWithHexString("#f7f7f7"));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    auto title = std::make_shared<UILabel>(CGRectMake(80, 20, w - 160, 44));
    title->setText("新信息");
    title->setFont(UIFont::boldSystemFontOfSize(17));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setBackgroundColor(UIColor::clearColor());
    bar->addSubview(title);

    // The buttons target this controller, so their taps call cancel and send on this instance.
    auto self = sharedAs<MFMessageComposeViewController>();
    auto makeButton = [](CGRect frame, const std::string& text) {
        auto b = std::make_shared<UIButton>(frame, UIButtonTypeCustom);
        b->setTitle(text, UIControlStateNormal);
        b->setTitleColor(UIColor::colorWithHexString("#007aff"), UIControlStateNormal);
        b->setTitleColor(UIColor::lightGrayColor(), UIControlStateHighlighted);
        return b;
    };
    cancelButton_ = makeButton(CGRectMake(4, 20, 64, 44), "取消");
    cancelButton_->addTarget(self, &MFMessageComposeViewController::cancel, UIControlEventTouchUpInside);
    bar->addSubview(cancelButton_);
    sendButton_ = makeButton(CGRectMake(w - 68, 20, 64, 44), "发送");
    sendButton_->addTarget(self, &MFMessageComposeViewController::send, UIControlEventTouchUpInside);
    bar->addSubview(sendButton_);

    auto line = std::make_shared<UIView>(CGRectMake(0, 64, w, 0.5));
    line->setBackgroundColor(UIColor::colorWithHexString("#c8c7cc"));
    root->addSubview(line);
    recipientsLabel_ = std::make_shared<UILabel>(CGRectMake(12, 70, w - 24, 30));
    recipientsLabel_->setFont(UIFont::systemFontOfSize(15));
    recipientsLabel_->setBackgroundColor(UIColor::clearColor());
    root->addSubview(recipientsLabel_);
    auto line2 = std::make_shared<UIView>(CGRectMake(0, 104, w, 0.5));
    line2->setBackgroundColor(UIColor::colorWithHexString("#c8c7cc"));
    root->addSubview(line2);
    // The message as a bubble would show it.
    bodyLabel_ = std::make_shared<UILabel>(CGRectMake(12, 116, w - 24, 200));
    // Zero lines lets the body wrap over any number of lines. refresh then fits the label's height
    // to the text.
    bodyLabel_->setNumberOfLines(0);
    bodyLabel_->setFont(UIFont::systemFontOfSize(15));
    bodyLabel_->setBackgroundColor(UIColor::clearColor());
    root->addSubview(bodyLabel_);
    setView(root);
    // Runs after setView so that recipients and body set before loading show at once.
    refresh();
}

void MFMessageComposeViewController::refresh() {
    if (recipientsLabel_) recipientsLabel_->setText("收件人: " + joined(recipients_));
    if (bodyLabel_) {
        bodyLabel_->setText(body_);
        // Top-aligned: the label is as tall as its text.
        CGRect f = bodyLabel_->frame();
        // Measures the text at the label's width with room to grow. The height is then capped at
        // 340, so a body measuring 500 points tall is cut to 340.
        CGSize fit = bodyLabel_->sizeThatFits(CGSizeMake(f.size.width, 10000));
        f.size.height = std::min<CGFloat>(fit.height, 340);
        bodyLabel_->setFrame(f);
    }
}

void MFMessageComposeViewController::send() {
    // When sending is switched off, the result is Failed whatever setSendResult chose.
    MessageComposeResult result = state().canSend ? state().sendResult : MessageComposeResultFailed;
    // A message is recorded only for a Sent result on a composer that has not finished, so a
    // second tap adds nothing.
    if (!finished_ && result == MessageComposeResultSent) state().sent.push_back({recipients_, body_});
    finishWithResult(result);
}

void MFMessageComposeViewController::cancel() { finishWithResult(MessageComposeResultCancelled); }

// Once finished, later send or cancel calls return here without telling the delegate again.
void MFMessageComposeViewController::finishWithResult(MessageComposeResult result) {
    if (finished_) return;
    finished_ = true;
    auto self = sharedAs<MFMessageComposeViewController>();
    // The composer is marked finished even when no delegate is set.
    if (auto d = messageComposeDelegate()) d->didFinishWithResult(self, result);
}

// The sharing kit's edit view: the post's title and text over the key window, with Send and Cancel.
#include <algorithm>
#include <memory>
#include "Kits/SocialSharing.h"
#include "SocialSharingInternal.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"

namespace {

class ShareEditView : public UIView {
public:
    // postIndex_ is the entry postWithEditView appended to the record's posts, and result_ gets
    // exactly one report through finish.
    ShareEditView(CGRect frame, size_t postIndex, ShareReport result)
        : UIView(frame), postIndex_(postIndex), result_(std::move(result)) {}

    void build(const ShareContent& content, const ShareEditOptions* options) {
        // Used as the buttons' target, so the view must already be owned by a shared_ptr, as
        // postWithEditView ensures before calling build.
        auto self = sharedAs<ShareEditView>();
        setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        CGFloat w = bounds().size.width;
        auto card = std::make_shared<UIView>(CGRectMake(10, 74, w - 20, 210));
        card->setBackgroundColor(UIColor::whiteColor());
        card->layer()->setCornerRadius(8);
        card->setClipsToBounds(true);
        addSubview(card);

        auto bar = std::make_shared<UIView>(CGRectMake(0, 0, w - 20, 44));
        bar->setBackgroundColor(UIColor::colorWithHexString("#e9395b"));
        card->addSubview(bar);
        // The title leaves 70 points on each side of the bar for the buttons. It falls back to the
        // default text when there are no options or the title is empty.
        auto title = std::make_shared<UILabel>(CGRectMake(70, 0, w - 160, 44));
        title->setText(options && !options->title.empty() ? options->title : "内容分享");
        title->setTextAlignment(NSTextAlignmentCenter);
        title->setTextColor(UIColor::whiteColor());
        title->setFont(UIFont::boldSystemFontOfSize(16));
        title->setBackgroundColor(UIColor::clearColor());
        bar->addSubview(title);

        cancel_ = makeButton(CGRectMake(6, 7, 56, 30), "取消");
        cancel_->addTarget(self, &ShareEditView::onCancel, UIControlEventTouchUpInside);
        bar->addSubview(cancel_);
        // Placed 6 points in from the card's right edge, mirroring Cancel's 6 on the left.
        send_ = makeButton(CGRectMake(w - 20 - 62, 7, 56, 30), "发送");
        send_->addTarget(self, &ShareEditView::onSend, UIControlEventTouchUpInside);
        bar->addSubview(send_);

        bool hasImage = content.image && content.image->image;
        // With a picture, the text ends at w-108, leaving 6 points before the 70-point thumbnail
        // at w-102. Without one it ends 12 points inside the card.
        auto text = std::make_shared<UILabel>(CGRectMake(12, 52, w - 44 - (hasImage ? 76 : 0), 148));
        // Empty content falls back to the default content.
        text->setText(content.content.empty() ? content.defaultContent : content.content);
        text->setNumberOfLines(0);
        text->setFont(UIFont::systemFontOfSize(14));
        text->setTextColor(UIColor::colorWithHexString("#333333"));
        text->setBackgroundColor(UIColor::clearColor());
        text->setLineBreakMode(NSLineBreakByTruncatingTail);
        // Top-aligned: as tall as its text, up to the room there is.
        CGRect f = text->frame();
        // Example: text that needs 60 points gets 60, and text that needs 300 is cut to 148 and
        // truncated at the tail.
        f.size.height = std::min<CGFloat>(text->sizeThatFits(CGSizeMake(f.size.width, 10000)).height, 148);
        text->setFrame(f);
        card->addSubview(text);
        if (hasImage) {
            auto thumb = std::make_shared<UIImageView>(CGRectMake(w - 20 - 82, 56, 70, 70));
            thumb->setImage(content.image->image);
            thumb->setContentMode(UIViewContentModeScaleAspectFill);
            thumb->setClipsToBounds(true);
            card->addSubview(thumb);
        }
    }

    std::shared_ptr<UIButton> send_, cancel_;

    // Ends the view with an outcome; false when it already ended.
    bool finish(ShareState outcome, const std::string& failure) {
        // done_ makes each view report once, whether it ends by a button or by being replaced.
        if (done_) return false;
        done_ = true;
        auto& posts = kits::sharingRecord().posts;
        // Used when the post entry is gone, for example after the record was cleared.
        SharePlatform type = SharePlatform::QQFriends;
        if (postIndex_ < posts.size()) {
            posts[postIndex_].outcome = outcome;
            type = posts[postIndex_].type;
        }
        // postWithEditView clears openView before calling finish, so the window may hold the last
        // other reference. keep holds the view through its removal.
        auto keep = sharedAs<ShareEditView>();
        removeFromSuperview();
        kits::reportShare(type, outcome, result_, failure);
        return true;
    }

private:
    static std::shared_ptr<UIButton> makeButton(CGRect frame, const std::string& title) {
        auto b = std::make_shared<UIButton>(frame, UIButtonTypeCustom);
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        b->setTitleColor(UIColor::colorWithWhite(1, 0.6), UIControlStateHighlighted);
        return b;
    }
    void onSend() {
        ShareState outcome = ShareState::Failed;
        // Send takes the outcome configured for the post's type, or Failed when the entry is gone.
        if (postIndex_ < kits::sharingRecord().posts.size()) outcome = kits::outcomeFor(kits::sharingRecord().posts[postIndex_].type);
        finish(outcome, "");
        // The report comes first. The open-view slot is cleared only if this view still holds it.
        closeIfCurrent();
    }
    void onCancel() {
        finish(ShareState::Cancelled, "");
        closeIfCurrent();
    }
    void closeIfCurrent();

    size_t postIndex_;
    ShareReport result_;
    bool done_ = false;
};

std::shared_ptr<ShareEditView>& openView() {
    static std::shared_ptr<ShareEditView> view;
    return view;
}

void ShareEditView::closeIfCurrent() {
    // Closing an older view leaves a newer open one in place.
    if (openView().get() == this) openView().reset();
}

}  // namespace

namespace kits {
// Removes the open view without calling finish, so its handler gets no report.
void closeEditView() {
    auto view = openView();
    openView().reset();
    if (view) view->removeFromSuperview();
}
}  // namespace kits

void SocialSharing::postWithEditView(SharePlatform type, const std::shared_ptr<ShareContent>& content,
                                     const std::shared_ptr<ShareEditOptions>& shareOptions, ShareReport result) {
    auto& state = kits::sharingRecord();
    std::string why;
    auto window = UIApplication::sharedApplication().keyWindow();
    // The window is checked only after the post itself is valid, so a validation reason takes
    // precedence.
    if (kits::validPost(content, type, why) && !window) why = "没有可显示编辑框的窗口";
    // Every attempt is recorded, failed ones included, with Begun or Failed.
    state.posts.push_back({type, ShareRoute::EditView, content, shareOptions, why.empty() ? ShareState::Begun : ShareState::Failed});
    if (!why.empty()) {
        kits::reportShare(type, ShareState::Failed, result, why);
        return;
    }
    // One edit view at a time: a new one cancels the one still open.
    if (auto old = openView()) {
        // The slot is cleared before the old view reports Cancelled, so it never holds a view that
        // has ended.
        openView().reset();
        old->finish(ShareState::Cancelled, "");
    }
    // The index of the entry just pushed.
    auto view = std::make_shared<ShareEditView>(window->bounds(), state.posts.size() - 1, std::move(result));
    view->build(*content, shareOptions.get());
    window->addSubview(view);
    openView() = view;
}

std::shared_ptr<UIView> SocialSharing::editView() { return openView(); }

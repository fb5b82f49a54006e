/*
 * Maps the screens' target numbers onto a platform and a posting route, fills the share panel's
 * content properties from a post built on demand and calls the matching panel operation. It also
 * presents the text-message composer and logs how it ended, reorders the loyalty-point options of
 * a service answer, and reads a share picture through the remote-image loader.
 */
#include "Home/Share/SharePoster.h"

#include <array>
#include "Foundation/NSLog.h"
#include "Home/Share/MySheetView.h"
#include "Kits/RemoteImage.h"
#include "UIKit/UIImageView.h"

namespace {

// Indexed by target number minus one. The sixth entry has no platform and is sent by the screen
// itself as a text message, so postToTarget returns at once for it.
constexpr std::array<ShareTarget, 8> kTargets{{
    {SharePlatform::WeChatFriends, Poster::Message},
    {SharePlatform::WeChatMoments, Poster::Message},
    {SharePlatform::TencentWeibo, Poster::QQWeibo},
    {SharePlatform::SinaWeibo, Poster::SinaWeibo},
    {SharePlatform::QZone, Poster::Message},
    {std::nullopt, Poster::TextMessage},
    {SharePlatform::QQFriends, Poster::QQ},
    {SharePlatform::Renren, Poster::Renren},
}};

}  // namespace

const ShareTarget* shareTargetAt(int32_t index) {
    // Rejects 0, negatives and anything past 8 before subtracting, so the array index stays within
    // 0..7; for example, 7 reads kTargets[6], QQ friends.
    if (index < 1 || index > static_cast<int32_t>(kTargets.size())) return nullptr;
    return &kTargets[static_cast<size_t>(index - 1)];
}

void postToTarget(const std::shared_ptr<MySheetView>& sheet, const ShareTarget& target,
                  const std::function<SharePost()>& makePost) {
    // The text-message and missing-QQ checks come before makePost, so a post is built only when it
    // will be posted.
    if (target.poster == Poster::TextMessage) return;
    if (target.poster == Poster::QQ && !MySheetView::checkQQ()) return;
    if (!sheet) return;
    SharePost post = makePost();
    sheet->setM_shareType(shareTypeOf(target));
    // Content and default content get the same text, so the panel's default text starts as the
    // post text. Every property is set before the switch because the posting operations read them
    // as they stand at the call.
    sheet->setM_content(post.content);
    sheet->setM_defaultContent(post.content);
    sheet->setM_image(post.image);
    sheet->setM_title(post.title);
    sheet->setM_url(post.url);
    sheet->setM_description(post.description);
    sheet->setM_addsQZoneUnit(post.addsQZoneUnit);
    switch (target.poster) {
    case Poster::Message: sheet->sharkMessage(); break;
    case Poster::QQWeibo: sheet->sharkQQWeibo(); break;
    case Poster::SinaWeibo: sheet->sharkSinaWeibo(); break;
    case Poster::QQ: sheet->shareToQQ(); break;
    case Poster::Renren: sheet->shareRenren(); break;
    // TextMessage already returned above; this case only makes the switch cover every Poster.
    case Poster::TextMessage: break;
    }
}

void presentShareMessage(UIViewController& host, const std::string& body,
                         const std::shared_ptr<MFMessageComposeViewControllerDelegate>& delegate,
                         const std::vector<std::string>& recipients) {
    if (!MFMessageComposeViewController::canSendText()) return;
    auto composer = std::make_shared<MFMessageComposeViewController>();
    // With an empty list, no recipients are set.
    if (!recipients.empty()) composer->setRecipients(recipients);
    composer->setBody(body);
    composer->setMessageComposeDelegate(delegate);
    host.presentViewController(composer, true);
}

void logShareMessageResult(int result) {
    NSLogDebug(result == MessageComposeResultSent        ? "Message sent"
          : result == MessageComposeResultCancelled ? "Message cancelled"
                                                    : "Message failed");
}

Json loyaltyOptions(const Json& result) {
    const Json* listed = valueForKeyPath(result, "data.integral");
    // A missing path or a non-array value gives an empty list.
    Json options = listed && listed->is_array() ? *listed : Json::array();
    // Moves the first option to the end, so [a, b, c] becomes [b, c, a]; a single option stays
    // where it is.
    if (!options.empty()) {
        Json first = options.front();
        options.erase(options.begin());
        options.push_back(first);
    }
    return options;
}

std::shared_ptr<UIImage> sharePictureAt(const std::string& address) {
    // The zero-size view exists only to ask the loader. Its image is read straight after the
    // request and the load is then cancelled, so nothing keeps loading into the dropped view.
    auto view = std::make_shared<UIImageView>(CGRectZero);
    setRemoteImage(view, address, UIImage::imageNamed("icon.png"));
    auto image = view->image();
    cancelRemoteImage(view);
    return image;
}

#pragma once
// What the sharing screens share: the panel's targets as they number them, the posting of one, the
// text-message composer and the loyalty-point options a product post is chosen from.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/SocialSharing.h"

class MySheetView;
class UIImage;

// How a target's post leaves: through one of the share panel's posting operations, or as the
// screen's own text message.
enum class Poster { Message, QQWeibo, SinaWeibo, QQ, Renren, TextMessage };

struct ShareTarget {
    std::optional<SharePlatform> platform;   // none for the text message
    Poster poster;
};

// The screens number the targets 1 to 8: WeChat, Moments, Tencent Weibo, Sina Weibo, QZone, text
// message, QQ, Renren (the panel's grid has another order). nullptr for any other number.
const ShareTarget* shareTargetAt(int32_t index);

// The platform's number as the panel and the screens keep it.
inline int32_t shareTypeOf(const ShareTarget& target) {
    return target.platform ? static_cast<int32_t>(*target.platform) : 0;
}

// The loader's cached picture of the address if it has one at hand, else the placeholder, at once.
std::shared_ptr<UIImage> sharePictureAt(const std::string& address);

// What a post carries; its text is also the text the edit view starts from.
struct SharePost {
    std::string content, title, url, description;
    std::shared_ptr<UIImage> image;
    bool addsQZoneUnit = false;
};

// Fills `sheet` with the post `makePost` gives and posts it through the target's operation. The QQ
// target asks for the QQ client first: without it, or without a panel, nothing is made or posted.
// The text message is the screen's own (presentShareMessage).
void postToTarget(const std::shared_ptr<MySheetView>& sheet, const ShareTarget& target,
                  const std::function<SharePost()>& makePost);

// A text-message composer with `body` (to `recipients`, none: the person picks them) presented from
// `host`, `delegate` hearing how it ended; nothing where the phone cannot send text.
void presentShareMessage(UIViewController& host, const std::string& body,
                         const std::shared_ptr<MFMessageComposeViewControllerDelegate>& delegate,
                         const std::vector<std::string>& recipients = {});
// How a text message ended, in the debug log.
void logShareMessageResult(int result);

// The loyalty-point options of a GetIntegralList answer in the order they are offered: the service
// lists the option the buyer gets second, so its first goes to the end.
Json loyaltyOptions(const Json& result);

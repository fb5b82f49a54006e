/*
 * Implements the sharing kit over one process-wide SharingRecord: start stores the app key,
 * connect adds or replaces a platform's connector, and the post calls check a post, pick its
 * outcome and append it to the record before reporting it on the main run loop. Outcomes default
 * to success unless setOutcome forced one, and client-app presence comes from setClientApp or else
 * from the WeChat and QQ client libraries. handleReturnURL matches a returning URL's scheme
 * against each connector's schemes, and reset closes the edit view and empties the record.
 */
#include "Kits/SocialSharing.h"

#include <cstdio>
#include "Foundation/NSRunLoop.h"
#include "Kits/QQClient.h"
#include "Kits/WeChatClient.h"
#include "SocialSharingInternal.h"
#include "URLParts.h"

namespace kits {

SharingRecord& sharingRecord() {
    static SharingRecord s;
    return s;
}

// Begin at once on the next turn, the outcome after it, as the kit reports a post.
void reportShare(SharePlatform type, ShareState outcome, const ShareReport& result,
                 const std::string& failure) {
    // Without a handler nothing is queued; postDirect or postThroughClient has already recorded
    // the post.
    if (!result) return;
    // The arguments are copied into the closure, so the report does not depend on the caller's
    // strings; both calls to the handler run in the same turn.
    NSRunLoop::mainRunLoop().post([type, outcome, result, failure] {
        // First call: the Begun state with no info or error and the last flag false.
        result(type, ShareState::Begun, nullptr, nullptr, false);
        std::shared_ptr<SharePostInfo> info;
        std::shared_ptr<ShareError> error;
        if (outcome == ShareState::Succeeded) {
            info = std::make_shared<SharePostInfo>();
            // The id counts successes across the record: after reset the first success gets "1",
            // the next "2".
            info->sid = std::to_string(++sharingRecord().postSeq);
        } else if (outcome == ShareState::Failed) {
            error = std::make_shared<ShareError>();
            error->code = -1;
            // An empty failure text falls back to the kit's default message; outcomes other than
            // success or failure carry neither info nor error.
            error->text = failure.empty() ? "分享失败" : failure;
        }
        result(type, outcome, info, error, true);
    });
}

ShareState outcomeFor(SharePlatform type) {
    auto it = sharingRecord().outcomes.find(type);
    // With no outcome set by setOutcome for this platform, a post succeeds.
    return it == sharingRecord().outcomes.end() ? ShareState::Succeeded : it->second;
}

bool isConnected(SharePlatform type) {
    for (const auto& c : sharingRecord().connectors)
        if (c.type == type) return true;
    return false;
}

// Checks the app key, then the content, then the connection, keeping only the first reason; `why`
// must arrive empty, since a non-empty one makes the result false.
bool validPost(const std::shared_ptr<ShareContent>& content, SharePlatform type, std::string& why) {
    if (sharingRecord().appKey.empty())
        why = "未注册分享应用";
    else if (!content)
        why = "没有分享内容";
    else if (!isConnected(type))
        why = "未连接该平台";
    return why.empty();
}

}  // namespace kits

using kits::sharingRecord;

namespace {

// At most one connector per platform: connecting again replaces the values in place, keeping the
// connector's position in the list.
void addConnector(SharePlatform type, Json values) {
    auto& list = sharingRecord().connectors;
    for (auto& c : list) {
        if (c.type == type) {
            c.values = std::move(values);
            return;
        }
    }
    list.push_back({type, std::move(values)});
}

std::string text(const Json& values, const char* key) {
    const Json* v = valueForKey(values, key);
    // A missing or non-string value reads as an empty string.
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The URL schemes under which a platform's app answers, from the values it was connected with.
std::vector<std::string> schemesOf(const SocialSharing::Connector& c) {
    switch (c.type) {
    case SharePlatform::WeChatFriends:
    case SharePlatform::WeChatMoments:
        return {text(c.values, "appId")};
    case SharePlatform::QQFriends:
    case SharePlatform::QZone: {
        std::string id = text(c.values, "appKey");
        char hex[32] = {0};
        // The second QQ scheme is the decimal app key written as eight upper-case hex digits: an
        // app key "100" gives "tencent100" and "QQ00000064"; a key that does not start with digits
        // parses as 0.
        std::snprintf(hex, sizeof hex, "QQ%08llX", static_cast<unsigned long long>(std::strtoull(id.c_str(), nullptr, 10)));
        return {"tencent" + id, hex};
    }
    case SharePlatform::SinaWeibo:
        return {"sinaweibosso." + text(c.values, "appKey"), "wb" + text(c.values, "appKey")};
    case SharePlatform::TencentWeibo:
        return {"wb" + text(c.values, "appKey")};
    case SharePlatform::Renren:
        return {"rm" + text(c.values, "appId")};
    // Platforms without a case give no schemes, so handleReturnURL never claims a URL for them.
    default:
        return {};
    }
}

}  // namespace

void SocialSharing::start(const std::string& appKey) { sharingRecord().appKey = appKey; }

void SocialSharing::connect(SharePlatform platform, const Json& keys) { addConnector(platform, keys); }

bool SocialSharing::handleReturnURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& wechatDelegate) {
    std::string scheme = kits::parseURL(url).scheme;
    // A URL with no colon has no scheme and is never claimed.
    if (scheme.empty()) return false;
    for (const auto& c : sharingRecord().connectors) {
        for (const auto& s : schemesOf(c)) {
            // The match ignores case; empty schemes, such as one from a WeChat connector without
            // an appId, are skipped.
            if (s.empty() || !kits::equalsIgnoringCase(s, scheme)) continue;
            // Only WeChat answers are passed on, through dispatchURL, so the WeChat client's
            // handled-URL list is not appended; matches for other platforms are claimed with
            // nothing dispatched.
            if (c.type == SharePlatform::WeChatFriends || c.type == SharePlatform::WeChatMoments) WeChatClient::dispatchURL(url, wechatDelegate);
            return true;
        }
    }
    return false;
}

std::shared_ptr<ShareContent> SocialSharing::makeContent(const std::string& content, const std::string& defaultContent,
                                              const std::shared_ptr<SharePicture>& image, const std::string& title,
                                              const std::string& url, const std::string& description,
                                              ShareMedia mediaType) {
    auto c = std::make_shared<ShareContent>();
    c->content = content;
    c->defaultContent = defaultContent;
    c->image = image;
    c->title = title;
    c->url = url;
    c->description = description;
    c->mediaType = mediaType;
    return c;
}

void SocialSharing::addQZoneUnit(const std::shared_ptr<ShareContent>& content, const std::string& title,
                                 const std::string& url, const std::string& comment, const std::string& summary,
                                 const std::shared_ptr<SharePicture>& image, int type, int closing) {
    if (!content) return;
    auto unit = std::make_shared<ShareQZoneUnit>();
    unit->title = title;
    unit->url = url;
    unit->comment = comment;
    unit->summary = summary;
    unit->image = image;
    unit->type = type;
    unit->closing = closing;
    content->qzoneUnit = unit;
}

std::shared_ptr<SharePicture> SocialSharing::pictureAsPNG(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    auto a = std::make_shared<SharePicture>();
    a->image = image;
    a->mimeType = "image/png";
    return a;
}

std::shared_ptr<SharePicture> SocialSharing::pictureAsJPEG(const std::shared_ptr<UIImage>& image, float quality) {
    if (!image) return nullptr;
    auto a = std::make_shared<SharePicture>();
    a->image = image;
    a->mimeType = "image/jpeg";
    return a;
}

std::shared_ptr<ShareEditOptions> SocialSharing::simpleEditOptions(const std::string& title) {
    auto o = std::make_shared<ShareEditOptions>();
    o->title = title;
    o->simple = true;
    return o;
}

std::shared_ptr<ShareEditOptions> SocialSharing::editOptionsWithPlatforms(const std::string& title,
                                                                        std::vector<SharePlatform> platforms,
                                                                      bool hideQQButton, bool hideWeChatFriendsButton,
                                                                      bool hideWeChatMomentsButton, bool raiseKeyboard) {
    auto o = std::make_shared<ShareEditOptions>();
    o->title = title;
    o->simple = false;
    o->platforms = std::move(platforms);
    o->hideQQButton = hideQQButton;
    o->hideWeChatFriendsButton = hideWeChatFriendsButton;
    o->hideWeChatMomentsButton = hideWeChatMomentsButton;
    o->raiseKeyboard = raiseKeyboard;
    return o;
}

// A direct post fails with the validity reason, or with the not-installed reason when a WeChat or
// QQ-friends client is needed and absent; only otherwise does the forced or default outcome apply.
void SocialSharing::postDirect(const std::shared_ptr<ShareContent>& content, SharePlatform type, ShareReport result) {
    std::string why;
    ShareState outcome = ShareState::Failed;
    if (kits::validPost(content, type, why)) {
        // WeChat and QQ friends are reached only through their apps, even for a direct post.
        bool needsApp = type == SharePlatform::WeChatFriends || type == SharePlatform::WeChatMoments || type == SharePlatform::QQFriends;
        if (needsApp && !hasClientApp(type))
            why = "尚未安装客户端";
        else
            outcome = kits::outcomeFor(type);
    }
    // Every attempt is recorded, failed ones too, before its report is queued.
    sharingRecord().posts.push_back({type, ShareRoute::Direct, content, nullptr, outcome});
    kits::reportShare(type, outcome, result, why);
}

// Like postDirect, but every platform needs its client app, as hasClientApp reports it.
void SocialSharing::postThroughClient(const std::shared_ptr<ShareContent>& content, SharePlatform type, ShareReport result) {
    std::string why;
    ShareState outcome = ShareState::Failed;
    if (kits::validPost(content, type, why)) {
        if (hasClientApp(type))
            outcome = kits::outcomeFor(type);
        else
            why = "尚未安装客户端";
    }
    sharingRecord().posts.push_back({type, ShareRoute::Client, content, nullptr, outcome});
    kits::reportShare(type, outcome, result, why);
}

bool SocialSharing::hasClientApp(SharePlatform type) {
    auto it = sharingRecord().clients.find(type);
    // An override from setClientApp wins over the client libraries.
    if (it != sharingRecord().clients.end()) return it->second;
    // Unless told otherwise, the kit asks the platforms' own client libraries.
    switch (type) {
    case SharePlatform::WeChatFriends:
    case SharePlatform::WeChatMoments:
        return WeChatClient::isInstalled();
    case SharePlatform::QQFriends:
        return QQClient::isInstalled();
    default:
        // Platforms without a client library count as installed.
        return true;
    }
}

std::string SocialSharing::registeredAppKey() { return sharingRecord().appKey; }
const std::vector<SocialSharing::Connector>& SocialSharing::connectors() { return sharingRecord().connectors; }
const std::vector<SocialSharing::Post>& SocialSharing::posts() { return sharingRecord().posts; }
// Applies to every later post on this platform until reset.
void SocialSharing::setOutcome(SharePlatform type, ShareState state) { sharingRecord().outcomes[type] = state; }
void SocialSharing::setClientApp(SharePlatform type, bool installed) { sharingRecord().clients[type] = installed; }

void SocialSharing::reset() {
    // The edit view is closed before the record is replaced, so outcomes, overrides, connectors,
    // posts and the post counter all start over.
    kits::closeEditView();
    sharingRecord() = kits::SharingRecord{};
}

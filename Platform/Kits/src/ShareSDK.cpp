/*
 * Imitates a social sharing kit inside the process, using one ShareState from kits::shareState().
 * That state holds the app key, platform connections, per-platform outcomes, client presence and
 * every post attempt. connect calls store one set of values per platform, and handleOpenURL
 * matches an incoming scheme against schemes built from them. shareContent and clientShareContent
 * validate a post and pick its outcome. That is the configured one, success by default, or failure
 * when a needed app is absent. The post is appended and reported through reportShare, which calls
 * the handler on a later run-loop turn with Begin, then the outcome.
 */
#include "Kits/ShareSDK.h"

#include <cstdio>
#include "Foundation/NSRunLoop.h"
#include "Kits/QQApiInterface.h"
#include "Kits/WXApi.h"
#include "ShareSDKInternal.h"
#include "URLParts.h"

namespace kits {

ShareState& shareState() {
    static ShareState s;
    return s;
}

// Begin at once on the next turn, the outcome after it, as the kit reports a post.
void reportShare(ShareType type, SSResponseState outcome, const SSPublishContentEventHandler& result,
                 const std::string& failure) {
    // With no handler, nothing is queued.
    if (!result) return;
    // Everything is captured by value, so the handler never runs inside the caller's own call.
    NSRunLoop::mainRunLoop().post([type, outcome, result, failure] {
        result(type, SSResponseStateBegin, nullptr, nullptr, false);
        std::shared_ptr<ISSPlatformShareInfo> info;
        std::shared_ptr<ICMErrorInfo> error;
        if (outcome == SSResponseStateSuccess) {
            info = std::make_shared<ISSPlatformShareInfo>();
            // Each success gets the next number from postSeq, the first being "1". A failure gets
            // code -1 and the given text or a default. Any other outcome gets neither.
            info->sid = std::to_string(++shareState().postSeq);
        } else if (outcome == SSResponseStateFail) {
            error = std::make_shared<ICMErrorInfo>();
            error->errorCode = -1;
            error->errorDescription = failure.empty() ? "分享失败" : failure;
        }
        result(type, outcome, info, error, true);
    });
}

SSResponseState outcomeFor(ShareType type) {
    auto it = shareState().outcomes.find(type);
    // Types with no configured outcome succeed.
    return it == shareState().outcomes.end() ? SSResponseStateSuccess : it->second;
}

bool isConnected(ShareType type) {
    for (const auto& c : shareState().connectors)
        if (c.type == type) return true;
    return false;
}

bool validPost(const std::shared_ptr<ISSContent>& content, ShareType type, std::string& why) {
    // Checks run in this order, and the first reason found wins. why must be empty on entry, or
    // the result is false even when all checks pass.
    if (shareState().appKey.empty())
        why = "未注册分享应用";
    else if (!content)
        why = "没有分享内容";
    else if (!isConnected(type))
        why = "未连接该平台";
    return why.empty();
}

}  // namespace kits

using kits::shareState;

namespace {

void connect(ShareType type, Json values) {
    auto& list = shareState().connectors;
    // Connecting a type again replaces its values and keeps its place in the list.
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
    // A missing key or a non-string value gives an empty string.
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The URL schemes under which a platform's app answers, from the values it was connected with.
std::vector<std::string> schemesOf(const ShareSDK::Connector& c) {
    switch (c.type) {
    case ShareTypeWeixiSession:
    case ShareTypeWeixiTimeline:
        return {text(c.values, "appId")};
    case ShareTypeQQ:
    case ShareTypeQQSpace: {
        std::string id = text(c.values, "appKey");
        char hex[32] = {0};
        // The decimal key is written as eight uppercase hex digits after QQ. Example: "100" gives
        // QQ00000064, while a non-numeric key parses as 0.
        std::snprintf(hex, sizeof hex, "QQ%08llX", static_cast<unsigned long long>(std::strtoull(id.c_str(), nullptr, 10)));
        return {"tencent" + id, hex};
    }
    case ShareTypeSinaWeibo:
        return {"sinaweibosso." + text(c.values, "appKey"), "wb" + text(c.values, "appKey")};
    case ShareTypeTencentWeibo:
        return {"wb" + text(c.values, "appKey")};
    case ShareTypeRenren:
        return {"rm" + text(c.values, "appId")};
    // Types without schemes, such as Douban, never match a URL.
    default:
        return {};
    }
}

}  // namespace

void ShareSDK::registerApp(const std::string& appKey) { shareState().appKey = appKey; }

void ShareSDK::connectWeChatSessionWithAppId(const std::string& appId) {
    connect(ShareTypeWeixiSession, {{"appId", appId}});
}
void ShareSDK::connectWeChatTimelineWithAppId(const std::string& appId) {
    connect(ShareTypeWeixiTimeline, {{"appId", appId}});
}
void ShareSDK::connectQZoneWithAppKey(const std::string& appKey, const std::string& appSecret) {
    connect(ShareTypeQQSpace, {{"appKey", appKey}, {"appSecret", appSecret}});
}
void ShareSDK::connectSinaWeiboWithAppKey(const std::string& appKey, const std::string& appSecret,
                                          const std::string& redirectUri) {
    connect(ShareTypeSinaWeibo, {{"appKey", appKey}, {"appSecret", appSecret}, {"redirectUri", redirectUri}});
}
void ShareSDK::connectTencentWeiboWithAppKey(const std::string& appKey, const std::string& appSecret,
                                             const std::string& redirectUri) {
    connect(ShareTypeTencentWeibo, {{"appKey", appKey}, {"appSecret", appSecret}, {"redirectUri", redirectUri}});
}
void ShareSDK::connectRenRenWithAppId(const std::string& appId, const std::string& appKey, const std::string& appSecret) {
    connect(ShareTypeRenren, {{"appId", appId}, {"appKey", appKey}, {"appSecret", appSecret}});
}
void ShareSDK::connectQQWithQZoneAppKey(const std::string& appKey) { connect(ShareTypeQQ, {{"appKey", appKey}}); }
void ShareSDK::connectDoubanWithAppKey(const std::string& appKey, const std::string& appSecret,
                                       const std::string& redirectUri) {
    connect(ShareTypeDouBan, {{"appKey", appKey}, {"appSecret", appSecret}, {"redirectUri", redirectUri}});
}

bool ShareSDK::handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& wxDelegate) {
    std::string scheme = kits::parseURL(url).scheme;
    // A URL without a scheme is never claimed.
    if (scheme.empty()) return false;
    for (const auto& c : shareState().connectors) {
        for (const auto& s : schemesOf(c)) {
            // Empty schemes, from values never set, are skipped. Matching ignores case.
            if (s.empty() || !kits::equalsIgnoringCase(s, scheme)) continue;
            // Only WeChat URLs are forwarded, to WXApi. Other matches are simply claimed, and the
            // first match ends the search.
            if (c.type == ShareTypeWeixiSession || c.type == ShareTypeWeixiTimeline) WXApi::dispatchURL(url, wxDelegate);
            return true;
        }
    }
    return false;
}

bool ShareSDK::handleOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation,
                             const std::shared_ptr<WXApiDelegate>& wxDelegate) {
    // The source application and annotation do not affect the result.
    return handleOpenURL(url, wxDelegate);
}

std::shared_ptr<ISSContent> ShareSDK::content(const std::string& content, const std::string& defaultContent,
                                              const std::shared_ptr<ISSCAttachment>& image, const std::string& title,
                                              const std::string& url, const std::string& description,
                                              SSPublishContentMediaType mediaType) {
    auto c = std::make_shared<ISSContent>();
    c->content = content;
    c->defaultContent = defaultContent;
    c->image = image;
    c->title = title;
    c->url = url;
    c->description = description;
    c->mediaType = mediaType;
    return c;
}

std::shared_ptr<ISSCAttachment> ShareSDK::pngImageWithImage(const std::shared_ptr<UIImage>& image) {
    if (!image) return nullptr;
    auto a = std::make_shared<ISSCAttachment>();
    a->image = image;
    a->mimeType = "image/png";
    return a;
}

std::shared_ptr<ISSCAttachment> ShareSDK::jpegImageWithImage(const std::shared_ptr<UIImage>& image, float quality) {
    if (!image) return nullptr;
    auto a = std::make_shared<ISSCAttachment>();
    a->image = image;
    a->mimeType = "image/jpeg";
    return a;
}

std::shared_ptr<ISSShareOptions> ShareSDK::simpleShareOptionsWithTitle(const std::string& title) {
    auto o = std::make_shared<ISSShareOptions>();
    o->title = title;
    o->simple = true;
    return o;
}

std::shared_ptr<ISSShareOptions> ShareSDK::defaultShareOptionsWithTitle(const std::string& title,
                                                                        std::vector<ShareType> oneKeyShareList,
                                                                        bool qqButtonHidden, bool wxSessionButtonHidden,
                                                                        bool wxTimelineButtonHidden,
                                                                        bool showKeyboardOnAppear) {
    auto o = std::make_shared<ISSShareOptions>();
    o->title = title;
    o->simple = false;
    o->oneKeyShareList = std::move(oneKeyShareList);
    o->qqButtonHidden = qqButtonHidden;
    o->wxSessionButtonHidden = wxSessionButtonHidden;
    o->wxTimelineButtonHidden = wxTimelineButtonHidden;
    o->showKeyboardOnAppear = showKeyboardOnAppear;
    return o;
}

void ShareSDK::shareContent(const std::shared_ptr<ISSContent>& content, ShareType type,
                            const std::shared_ptr<ISSAuthOptions>& authOptions, bool statusBarTips,
                            SSPublishContentEventHandler result) {
    std::string why;
    SSResponseState outcome = SSResponseStateFail;
    // Validation failures keep their reason. A WeChat or QQ post with its app absent fails with
    // its own reason.
    if (kits::validPost(content, type, why)) {
        // WeChat and QQ friends are reached only through their apps, even for a direct post.
        bool needsApp = type == ShareTypeWeixiSession || type == ShareTypeWeixiTimeline || type == ShareTypeQQ;
        if (needsApp && !isClientInstalled(type))
            why = "尚未安装客户端";
        else
            outcome = kits::outcomeFor(type);
    }
    // Every attempt is recorded, failures included, with no options.
    shareState().posts.push_back({type, ShareRoute::Direct, content, nullptr, outcome});
    kits::reportShare(type, outcome, result, why);
}

void ShareSDK::clientShareContent(const std::shared_ptr<ISSContent>& content, ShareType type, bool statusBarTips,
                                  SSPublishContentEventHandler result) {
    std::string why;
    SSResponseState outcome = SSResponseStateFail;
    if (kits::validPost(content, type, why)) {
        // The client route needs the app for every type, unlike the direct route.
        if (isClientInstalled(type))
            outcome = kits::outcomeFor(type);
        else
            why = "尚未安装客户端";
    }
    shareState().posts.push_back({type, ShareRoute::Client, content, nullptr, outcome});
    kits::reportShare(type, outcome, result, why);
}

bool ShareSDK::isClientInstalled(ShareType type) {
    auto it = shareState().clients.find(type);
    // An explicit setting from setClientInstalled wins over asking the client libraries.
    if (it != shareState().clients.end()) return it->second;
    // Unless told otherwise, the kit asks the platforms' own client libraries.
    switch (type) {
    case ShareTypeWeixiSession:
    case ShareTypeWeixiTimeline:
        return WXApi::isWXAppInstalled();
    case ShareTypeQQ:
        return QQApiInterface::isQQInstalled();
    default:
        // Other platforms count as installed.
        return true;
    }
}

std::string ShareSDK::registeredAppKey() { return shareState().appKey; }
const std::vector<ShareSDK::Connector>& ShareSDK::connectors() { return shareState().connectors; }
const std::vector<ShareSDK::Post>& ShareSDK::posts() { return shareState().posts; }
void ShareSDK::setOutcome(ShareType type, SSResponseState state) { shareState().outcomes[type] = state; }
void ShareSDK::setClientInstalled(ShareType type, bool installed) { shareState().clients[type] = installed; }

void ShareSDK::reset() {
    // The edit view is removed first and sends no report. The state is then cleared, posts
    // included.
    kits::closeEditView();
    shareState() = kits::ShareState{};
}

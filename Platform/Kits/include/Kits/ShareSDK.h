#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"
#include "Foundation/NSValues.h"

class UIImage;
class UIView;
class WXApiDelegate;

// Platform numbers of the sharing kit.
enum ShareType : int {
    ShareTypeSinaWeibo = 1,
    ShareTypeTencentWeibo = 2,
    ShareTypeDouBan = 5,
    ShareTypeQQSpace = 6,
    ShareTypeRenren = 7,
    ShareTypeWeixiSession = 22,
    ShareTypeWeixiTimeline = 23,
    ShareTypeQQ = 24,
};

enum SSResponseState : int {
    SSResponseStateBegin = 0,
    SSResponseStateSuccess = 1,
    SSResponseStateFail = 2,
    SSResponseStateCancel = 3,
};

enum SSPublishContentMediaType : int {
    SSPublishContentMediaTypeText = 0,
    SSPublishContentMediaTypeImage = 1,
    SSPublishContentMediaTypeNews = 2,
};

// How a post travels.
enum class ShareRoute { Direct, EditView, Client };

// A picture handed to the kit.
class ISSCAttachment : public NSObject {
public:
    std::shared_ptr<UIImage> image;
    std::string mimeType;   // "image/png" or "image/jpeg"
};

class ISSContent : public NSObject {
public:
    std::string content;
    std::string defaultContent;
    std::shared_ptr<ISSCAttachment> image;
    std::string title;
    std::string url;
    std::string description;
    SSPublishContentMediaType mediaType = SSPublishContentMediaTypeText;
};

// Options of the kit's edit view.
class ISSShareOptions : public NSObject {
public:
    std::string title;
    bool simple = true;                 // simple options, or the default ones below
    std::vector<ShareType> oneKeyShareList;  // empty: the kit's default list
    bool qqButtonHidden = true;
    bool wxSessionButtonHidden = true;
    bool wxTimelineButtonHidden = true;
    bool showKeyboardOnAppear = false;
};

class ISSAuthOptions : public NSObject {};

class ISSPlatformShareInfo : public NSObject {
public:
    std::string sid;   // the post's id on the platform
};

class ICMErrorInfo : public NSObject {
public:
    int errorCode = 0;
    std::string errorDescription;
};

using SSPublishContentEventHandler = std::function<void(ShareType type, SSResponseState state,
                                                        const std::shared_ptr<ISSPlatformShareInfo>& statusInfo,
                                                        const std::shared_ptr<ICMErrorInfo>& error, bool end)>;

// Sharing-kit stand-in: registration, URL hand-off, content building and the three posting routes.
// It records every post and answers with the outcome chosen for that platform (success unless set).
// Results arrive on later turns of the main run loop: first Begin, then the outcome with end = true.
class ShareSDK {
public:
    static void registerApp(const std::string& appKey);

    static void connectWeChatSessionWithAppId(const std::string& appId);
    static void connectWeChatTimelineWithAppId(const std::string& appId);
    static void connectQZoneWithAppKey(const std::string& appKey, const std::string& appSecret);
    static void connectSinaWeiboWithAppKey(const std::string& appKey, const std::string& appSecret,
                                           const std::string& redirectUri);
    static void connectTencentWeiboWithAppKey(const std::string& appKey, const std::string& appSecret,
                                              const std::string& redirectUri);
    static void connectRenRenWithAppId(const std::string& appId, const std::string& appKey, const std::string& appSecret);
    static void connectQQWithQZoneAppKey(const std::string& appKey);
    static void connectDoubanWithAppKey(const std::string& appKey, const std::string& appSecret,
                                        const std::string& redirectUri);

    // True when the URL is the answer of a registered platform's app. WeChat answers are handed on to
    // the WeChat client library, which reports them to `wxDelegate`.
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& wxDelegate);
    static bool handleOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation,
                              const std::shared_ptr<WXApiDelegate>& wxDelegate);

    static std::shared_ptr<ISSContent> content(const std::string& content, const std::string& defaultContent,
                                               const std::shared_ptr<ISSCAttachment>& image, const std::string& title,
                                               const std::string& url, const std::string& description,
                                               SSPublishContentMediaType mediaType);
    static std::shared_ptr<ISSCAttachment> pngImageWithImage(const std::shared_ptr<UIImage>& image);
    static std::shared_ptr<ISSCAttachment> jpegImageWithImage(const std::shared_ptr<UIImage>& image, float quality);

    static std::shared_ptr<ISSShareOptions> simpleShareOptionsWithTitle(const std::string& title);
    static std::shared_ptr<ISSShareOptions> defaultShareOptionsWithTitle(const std::string& title,
                                                                         std::vector<ShareType> oneKeyShareList,
                                                                         bool qqButtonHidden, bool wxSessionButtonHidden,
                                                                         bool wxTimelineButtonHidden,
                                                                         bool showKeyboardOnAppear);

    // Direct post; to WeChat and QQ friends it fails when their app is missing.
    static void shareContent(const std::shared_ptr<ISSContent>& content, ShareType type,
                             const std::shared_ptr<ISSAuthOptions>& authOptions, bool statusBarTips,
                             SSPublishContentEventHandler result);
    // The kit's edit view over the key window: Send posts, Cancel reports SSResponseStateCancel.
    static void showShareViewWithType(ShareType type, const std::shared_ptr<UIView>& container,
                                      const std::shared_ptr<ISSContent>& content, bool statusBarTips,
                                      const std::shared_ptr<ISSAuthOptions>& authOptions,
                                      const std::shared_ptr<ISSShareOptions>& shareOptions,
                                      SSPublishContentEventHandler result);
    // Through the platform's own app; fails when that app is not installed.
    static void clientShareContent(const std::shared_ptr<ISSContent>& content, ShareType type, bool statusBarTips,
                                   SSPublishContentEventHandler result);

    // Set by setClientInstalled, else WeChat and QQ as their client libraries say, others installed.
    static bool isClientInstalled(ShareType type);

    // Stand-in controls and records.
    struct Connector {
        ShareType type;
        Json values;
    };
    struct Post {
        ShareType type;
        ShareRoute route;
        std::shared_ptr<ISSContent> content;
        std::shared_ptr<ISSShareOptions> options;
        SSResponseState outcome;   // Begin while an edit view is still open
    };
    static std::string registeredAppKey();
    static const std::vector<Connector>& connectors();
    static const std::vector<Post>& posts();
    // The outcome of every later post to this platform (Success, Fail or Cancel).
    static void setOutcome(ShareType type, SSResponseState state);
    static void setClientInstalled(ShareType type, bool installed);
    // The open edit view, if any (its Send and Cancel buttons carry the titles "发送" and "取消").
    static std::shared_ptr<UIView> editView();
    static void reset();
};

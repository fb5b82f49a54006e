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
class WeChatClientDelegate;

// Platform numbers of the sharing kit.
enum class SharePlatform : int {
    SinaWeibo = 1,
    TencentWeibo = 2,
    Douban = 5,
    QZone = 6,
    Renren = 7,
    WeChatFriends = 22,
    WeChatMoments = 23,
    QQFriends = 24,
};

// What a post report says; the app's handlers read 1 as success and 2 as failure.
enum class ShareState : int {
    Begun = 0,
    Succeeded = 1,
    Failed = 2,
    Cancelled = 3,
};

enum class ShareMedia : int {
    Text = 0,
    Image = 1,
    News = 2,
};

// How a post travels.
enum class ShareRoute { Direct, EditView, Client };

// A picture handed to the kit.
class SharePicture : public NSObject {
public:
    std::shared_ptr<UIImage> image;
    std::string mimeType;   // "image/png" or "image/jpeg"
};

// What a post to QZone shows of a content, added to it before posting.
class ShareQZoneUnit : public NSObject {
public:
    std::string title;
    std::string url;
    std::string comment;
    std::string summary;
    std::shared_ptr<SharePicture> image;
    int type = 0;
    int closing = 0;   // 1: the QZone page closes after posting
};

class ShareContent : public NSObject {
public:
    std::string content;
    std::string defaultContent;
    std::shared_ptr<SharePicture> image;
    std::string title;
    std::string url;
    std::string description;
    ShareMedia mediaType = ShareMedia::Text;
    std::shared_ptr<ShareQZoneUnit> qzoneUnit;   // none unless added
};

// Options of the kit's edit view.
class ShareEditOptions : public NSObject {
public:
    std::string title;
    bool simple = true;                 // simple options, or the default ones below
    std::vector<SharePlatform> platforms;  // empty: the kit's default list
    bool hideQQButton = true;
    bool hideWeChatFriendsButton = true;
    bool hideWeChatMomentsButton = true;
    bool raiseKeyboard = false;
};

class SharePostInfo : public NSObject {
public:
    std::string sid;   // the post's id on the platform
};

class ShareError : public NSObject {
public:
    int code = 0;
    std::string text;
};

// Every post is reported twice: Begun, then its outcome with `end` set.
using ShareReport = std::function<void(SharePlatform platform, ShareState state,
                                       const std::shared_ptr<SharePostInfo>& post,
                                       const std::shared_ptr<ShareError>& error, bool end)>;

// Sharing-kit stand-in: registration, URL hand-off, content building and the three posting routes.
// It records every post and answers with the outcome chosen for that platform (success unless set).
// Results arrive on later turns of the main run loop: first Begin, then the outcome with end = true.
class SocialSharing {
public:
    static void start(const std::string& appKey);
    // Connects one platform with the keys its connector needs (app id, key, secret, redirect address).
    static void connect(SharePlatform platform, const Json& keys);

    // True when the URL is the answer of a connected platform's app. WeChat answers are handed on to
    // the WeChat client, which reports them to `wechatDelegate`.
    static bool handleReturnURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& wechatDelegate);

    static std::shared_ptr<ShareContent> makeContent(const std::string& content, const std::string& defaultContent,
                                                     const std::shared_ptr<SharePicture>& image, const std::string& title,
                                                     const std::string& url, const std::string& description,
                                                     ShareMedia mediaType);
    static void addQZoneUnit(const std::shared_ptr<ShareContent>& content, const std::string& title,
                             const std::string& url, const std::string& comment, const std::string& summary,
                             const std::shared_ptr<SharePicture>& image, int type, int closing);
    static std::shared_ptr<SharePicture> pictureAsPNG(const std::shared_ptr<UIImage>& image);
    static std::shared_ptr<SharePicture> pictureAsJPEG(const std::shared_ptr<UIImage>& image, float quality);

    static std::shared_ptr<ShareEditOptions> simpleEditOptions(const std::string& title);
    // Full options: the platforms listed (empty: the kit's own list) and which buttons show.
    static std::shared_ptr<ShareEditOptions> editOptionsWithPlatforms(const std::string& title,
                                                                      std::vector<SharePlatform> platforms,
                                                                      bool hideQQButton, bool hideWeChatFriendsButton,
                                                                      bool hideWeChatMomentsButton, bool raiseKeyboard);

    // Posts at once; to WeChat and QQ friends it fails when their app is missing.
    static void postDirect(const std::shared_ptr<ShareContent>& content, SharePlatform platform, ShareReport report);
    // The kit's edit view over the key window: Send posts, Cancel reports ShareState::Cancelled.
    static void postWithEditView(SharePlatform platform, const std::shared_ptr<ShareContent>& content,
                                 const std::shared_ptr<ShareEditOptions>& options, ShareReport report);
    // Through the platform's own app; fails when that app is not installed.
    static void postThroughClient(const std::shared_ptr<ShareContent>& content, SharePlatform platform, ShareReport report);

    // Set by setClientApp, else WeChat and QQ as their clients say, others installed.
    static bool hasClientApp(SharePlatform platform);

    // Stand-in controls and records.
    struct Connector {
        SharePlatform type;
        Json values;
    };
    struct Post {
        SharePlatform type;
        ShareRoute route;
        std::shared_ptr<ShareContent> content;
        std::shared_ptr<ShareEditOptions> options;
        ShareState outcome;   // Begin while an edit view is still open
    };
    static std::string registeredAppKey();
    static const std::vector<Connector>& connectors();
    static const std::vector<Post>& posts();
    // The outcome of every later post to this platform (Success, Fail or Cancel).
    static void setOutcome(SharePlatform type, ShareState state);
    static void setClientApp(SharePlatform type, bool installed);
    // The open edit view, if any (its Send and Cancel buttons carry the titles "发送" and "取消").
    static std::shared_ptr<UIView> editView();
    static void reset();
};

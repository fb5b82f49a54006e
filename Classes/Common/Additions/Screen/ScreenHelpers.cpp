/*
 * Holds screen helpers: parsing colour strings into UIColor, showing one-button alerts, and
 * reporting share results. Two language sources are used. chineseTexts() reads the app's own
 * setting, and messageAlertButtonTitle() reads the system's preferred languages. Every alert goes
 * through showAlert(), with no delegate and a single button. The share handlers show an alert only
 * for success or failure states.
 */
#include "Common/Additions/Screen/ScreenHelpers.h"
#include <cctype>
#include <string_view>
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// UTF-8 to UTF-16 code units: lengths and positions count as the platform's text does.
std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // A bad lead byte, or a sequence cut short at the end, becomes U+FFFD and consumes one
        // byte.
        char32_t cp = 0xFFFD;
        size_t n = 1;
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 0x6 && i + 1 < s.size()) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
        else if ((c >> 4) == 0xE && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        // Code points above the BMP become a surrogate pair. For example, U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D followed by 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

bool isWhitespaceOrNewline(char16_t c) {
    // Covers space, tab through carriage return, and the Unicode space and separator characters.
    // colorFromHexString trims with this set.
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    // Any character that is not a hex digit returns -1, which scanHexPair uses to stop reading.
    return -1;
}

// The platform's hexadecimal scanner over a two-character text: digits are read while they last.
unsigned scanHexPair(char16_t first, char16_t second) {
    int hi = hexDigit(first);
    if (hi < 0) return 0;
    int lo = hexDigit(second);
    if (lo < 0) return static_cast<unsigned>(hi);
    return static_cast<unsigned>(hi * 16 + lo);
}

// Chinese texts are used only when the app's language setting is exactly 1.
bool chineseTexts() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void showAlert(const std::string& title, const std::string& message, const std::string& button) {
    auto alert = std::make_shared<UIAlertView>(title, message, nullptr, button);
    alert->show();
}

}  // namespace

std::shared_ptr<UIColor> colorFromHexString(const std::string& hexString) {
    std::u16string s = toUTF16(hexString);
    size_t begin = 0, end = s.size();
    while (begin < end && isWhitespaceOrNewline(s[begin])) ++begin;
    while (end > begin && isWhitespaceOrNewline(s[end - 1])) --end;
    // Trims before checking the length, so " #E9395B\n" still counts as seven characters.
    s = s.substr(begin, end - begin);
    for (auto& c : s) {
        // Upper-cases ASCII only, which turns a "0x" prefix into "0X" and makes the hex digits
        // uniform.
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    // Strings shorter than 6 characters, such as "#FFF", return black before any prefix is
    // removed.
    if (s.size() < 6) return UIColor::blackColor();
    // "0X" is stripped before "#", which is why "0X#E9395B" is accepted.
    if (s.rfind(u"0X", 0) == 0) s = s.substr(2);
    if (s.rfind(u"#", 0) == 0) s = s.substr(1);
    if (s.size() != 6) return UIColor::blackColor();
    // For "E9395B": r = 233, g = 57 and b = 91, which become about 0.914, 0.224 and 0.357. Alpha
    // is always 1.
    unsigned r = scanHexPair(s[0], s[1]);
    unsigned g = scanHexPair(s[2], s[3]);
    unsigned b = scanHexPair(s[4], s[5]);
    return UIColor::colorWithRed(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                                 static_cast<float>(b) / 255.0f, 1.0f);
}

// The button follows the system language, while the message text is whatever the caller passes.
void showMessageAlert(const std::string& message) { showAlert("", message, messageAlertButtonTitle()); }

void showRequestTimeoutAlert() {
    const bool zh = chineseTexts();
    showAlert(zh ? "提示" : "tips", zh ? "您的网络请求超时!" : "Network request timeout!", "OK");
}

std::string messageAlertButtonTitle() {
    // The system's preferred languages: the global domain of the defaults, else the device profile.
    Json languages = NSUserDefaults::standardUserDefaults().arrayForKey("AppleLanguages").value_or(Json());
    if (!languages.is_array()) {
        const Json* profile = Settings::shared().value("device.languages");
        languages = profile ? *profile : Json();
    }
    std::string first;
    // Only a string as the first entry counts, and it must match exactly. "zh-Hans-CN", an empty
    // list or a non-string entry all give "OK".
    if (languages.is_array() && !languages.empty() && languages[0].is_string()) first = languages[0].get<std::string>();
    return first == "zh-Hans" ? "确定" : "OK";
}

void shareResultHandler(int platformType, int state, ShareResultTexts texts) {
    // Began, cancel and any other states show nothing.
    if (state != ShareResultStateSuccess && state != ShareResultStateFail) return;
    const bool chinese = chineseTexts();
    std::string name;
    switch (platformType) {
    case 1: name = chinese ? "新浪微博" : "Sina Weibo"; break;
    case 2: name = chinese ? "腾讯微博" : "Tencent Weibo"; break;
    case 6: name = chinese ? "QQ空间" : " QQ Zone"; break;
    case 22: name = chinese ? "微信好友" : "WeChat Contacts"; break;
    case 23: name = chinese ? "微信朋友圈" : "WeChat Moments"; break;
    // With English texts, an unknown code reads "Unknown platform" for A and "Pinterest" for B and
    // C.
    default: name = chinese ? "某个平台" : (texts == ShareResultTexts::A ? "Unknown platform" : "Pinterest"); break;
    }
    std::string message;
    const bool success = state == ShareResultStateSuccess;
    // The English message is the same for A, B and C.
    if (!chinese) {
        message = success ? "Share on " + name + " success！" : "Share on " + name + " failure";
    } else if (texts == ShareResultTexts::B) {
        message = success ? "分享到 " + name + " 成功！" : "分享到 " + name + " 失败";
    } else if (texts == ShareResultTexts::C) {
        // C has no spaces around the name on success, but keeps them on failure.
        message = success ? "分享到" + name + "成功！" : "分享到 " + name + " 失败";
    } else {
        message = success ? "分享到" + name + "成功！" : "分享到" + name + "失败";
    }
    showAlert(chinese ? "提示" : "tips", message, chinese ? "知道了" : "OK");
}

void platformShareResultHandler(ShareResultPlatform platform, int state) {
    if (state != ShareResultStateSuccess && state != ShareResultStateFail) return;
    const bool chinese = chineseTexts();
    const bool success = state == ShareResultStateSuccess;
    struct Texts {
        const char* zhSuccess;
        const char* zhFailure;
        const char* english;
    };
    // The switch fills the texts for each of the five enum values.
    Texts t{};
    switch (platform) {
    case ShareResultPlatform::QQ: t = {"分享到QQ成功！", "分享到QQ失败！", "QQ"}; break;
    case ShareResultPlatform::Renren: t = {"分享到人人网成功！", "分享到人人网失败！", "RenRen.com"}; break;
    case ShareResultPlatform::Facebook: t = {"分享到Facebook 成功！", "分享到Facebook失败！", "Facebook"}; break;
    case ShareResultPlatform::Twitter: t = {"分享到Twitter 成功！", "分享到Twitter失败！", "Twitter"}; break;
    case ShareResultPlatform::LinkedIn: t = {"分享到LinkedIn 成功！", "分享到LinkedIn 失败！", "LinkedIn"}; break;
    }
    // Chinese uses the full stored sentence. English builds "Share on <name> success" or "Share on
    // <name> failure".
    std::string message = chinese ? (success ? t.zhSuccess : t.zhFailure)
                                  : std::string("Share on ") + t.english + (success ? " success" : " failure");
    showAlert(chinese ? "提示" : "tips", message, chinese ? "知道了" : "OK");
}

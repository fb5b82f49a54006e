#pragma once
#include <memory>
#include <string>

class UIColor;

// A colour from "#e9395b", "e9395b", "0Xe9395b" or "0X#e9395b" (case and surrounding blanks ignored);
// anything else is black.
std::shared_ptr<UIColor> colorFromHexString(const std::string& hexString);

// An alert with an empty title, the message and one button: "确定" when the system's first
// preferred language is "zh-Hans", else "OK".
void showMessageAlert(const std::string& message);
// That alert's button title, by the system's language.
std::string messageAlertButtonTitle();
// The alert of a failed exchange, "您的网络请求超时!", in the app's language.
void showRequestTimeoutAlert();

// Share results as the sharing kit reports them: state 1 success, 2 failure, anything else silent.
enum ShareResultState { ShareResultStateBegan = 0, ShareResultStateSuccess = 1, ShareResultStateFail = 2,
                        ShareResultStateCancel = 3 };

// The copies differ in their texts: A is the one the share panel's direct posts use; B and C serve
// the posts to Pinterest.
enum class ShareResultTexts { A, B, C };

// Names the platform by its kit code (1, 2, 6, 22, 23; any other "某个平台").
void shareResultHandler(int platformType, int state, ShareResultTexts texts = ShareResultTexts::A);

// One fixed platform in its texts.
enum class ShareResultPlatform { QQ, Renren, Facebook, Twitter, LinkedIn };
void platformShareResultHandler(ShareResultPlatform platform, int state);


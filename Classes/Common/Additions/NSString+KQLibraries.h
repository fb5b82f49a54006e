#pragma once
#include <optional>
#include <string>
#include <Foundation/NSValues.h>

// The KQLibraries category on NSString, as free functions taking the receiver first.

// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal characters.
std::string MD5String(const std::string& text);

// Percent-escapes (UTF-8, upper-case hex) that also escape "!*'();:@&=+$,/?%#[]".
std::string stringURIEncoding(const std::string& text);
// Replaces every percent escape; nullopt when the result is not UTF-8 or an escape is malformed.
std::optional<std::string> stringURIDecoding(const std::string& text);
// Percent-escapes that also escape "!*'();@=+$,%#[]".
std::string utf8StringEncoding(const std::string& text);
// Percent-escapes that leave "!$&'()*+,-./:;=?@_~%#[]" as they are.
std::string URLEncodedString(const std::string& text);

bool isValidEmail(const std::string& text);
bool isValidMobileNumber(const std::string& text);
// True when every character is 0 to 9, and for the empty text.
bool allCharacterIsNumber(const std::string& text);
// "1234567.5" -> "1,234,567.5"; "0" for the empty text; "-" in front when the text holds one.
std::string stringWithMoneyFormat(const std::string& text);
// White space and line breaks removed at both ends (Unicode spaces included).
std::string trim(const std::string& text);
// A JSON array or dictionary; nullopt for anything else.
std::optional<Json> jsonObject(const std::string& text);
std::string escapeHTML(const std::string& text);
std::string unEscapeHTML(const std::string& text);
// Chinese characters to Latin letters without tone marks ("中国" -> "zhong guo").
std::string pinYinString(const std::string& text);

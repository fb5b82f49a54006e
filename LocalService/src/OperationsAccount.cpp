// Registration, store creation and the forgotten password; the login, its tokens' renewal and the
// logout; the logged-in storekeeper's number, password, profile, e-mail address and bank card.
#include "Operations.h"
#include "Pictures.h"
#include "Soap.h"
#include "StoreAccount.h"
#include "Foundation/NSCrypto.h"

#include <cairo.h>
#include <openssl/evp.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace plumet::service {

namespace {

constexpr int kLargestLogoSide = 4096;
// The app shows a logo no larger than this; a larger one is kept scaled down, so the web host never
// serves a picture of tens of megabytes.
constexpr int kKeptLogoSide = 640;

// The account operations take texts only.
std::string text(const OpContext& ctx, const char* key) {
    auto it = ctx.params.find(key);
    return it != ctx.params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool passwordFits(const std::string& password) {
    const std::size_t n = utf16Length(password);
    return n >= 6 && n <= 16;
}

// The road token the request travels with, for the operations before a login. A refusal, or
// nullopt when the token may walk `road` ("" for either road).
std::optional<Json> roadRefusal(OpContext& ctx, const std::string& road, Road& out) {
    out = findRoad(ctx.store, ctx.token);
    switch (out.state) {
        case TokenState::Unknown:
        case TokenState::Expired: return serviceResult(40104, "access_token已过期");
        case TokenState::Revoked: return serviceResult(40105, "登录已失效，请重新登录");
        case TokenState::Live: break;
    }
    if (!road.empty() && out.road != road) return serviceResult(202, "请重新获取验证码");
    return std::nullopt;
}

// ---- Pictures sent as logos.

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

Surface decodeJpeg(const std::string& bytes) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    Surface out;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, src, static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp, &colorspace) == 0 &&
        w > 0 && h > 0 && w <= kLargestLogoSide && h <= kLargestLogoSide) {
        Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
        if (cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s.get());
            if (tjDecompress2(tj, src, static_cast<unsigned long>(bytes.size()), cairo_image_surface_get_data(s.get()), w,
                              cairo_image_surface_get_stride(s.get()), h, TJPF_BGRX, 0) == 0) {
                cairo_surface_mark_dirty(s.get());
                out = std::move(s);
            }
        }
    }
    tjDestroy(tj);
    return out;
}

struct PngSource {
    const std::string& bytes;
    std::size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* src = static_cast<PngSource*>(closure);
    if (src->bytes.size() - src->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, src->bytes.data() + src->at, length);
    src->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Standard Base64; white space is skipped. nullopt for anything else.
std::optional<std::string> base64Decode(const std::string& textIn) {
    std::string packed;
    packed.reserve(textIn.size());
    for (char c : textIn)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') packed += c;
    if (packed.empty() || packed.size() % 4 != 0) return std::nullopt;
    std::string out(packed.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    if (packed.back() == '=') --size;
    if (packed[packed.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

// The picture scaled down to fit within kKeptLogoSide a side, its proportions kept; one that fits
// already is returned as it is, so its PNG stays what it always was.
Surface fitForKeeping(Surface picture) {
    const int w = cairo_image_surface_get_width(picture.get());
    const int h = cairo_image_surface_get_height(picture.get());
    if (w <= kKeptLogoSide && h <= kKeptLogoSide) return picture;
    const double scale = std::min(static_cast<double>(kKeptLogoSide) / w, static_cast<double>(kKeptLogoSide) / h);
    const int keptW = std::clamp(static_cast<int>(std::lround(w * scale)), 1, kKeptLogoSide);
    const int keptH = std::clamp(static_cast<int>(std::lround(h * scale)), 1, kKeptLogoSide);
    Surface kept(cairo_image_surface_create(cairo_image_surface_get_format(picture.get()), keptW, keptH));
    if (cairo_surface_status(kept.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_t* cr = cairo_create(kept.get());
    cairo_scale(cr, static_cast<double>(keptW) / w, static_cast<double>(keptH) / h);
    cairo_set_source_surface(cr, picture.get(), 0, 0);
    // Pad, so the edges are not blended with the transparent outside.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) return nullptr;
    cairo_surface_flush(kept.get());
    return kept;
}

// The logo as a PNG file's bytes, at most kKeptLogoSide a side, or nullopt when the text is no JPEG
// or PNG picture.
std::optional<std::string> logoPng(const std::string& base64) {
    std::optional<std::string> bytes = base64Decode(base64);
    if (!bytes || bytes->size() < 8) return std::nullopt;
    Surface picture;
    if (static_cast<unsigned char>((*bytes)[0]) == 0xFF && static_cast<unsigned char>((*bytes)[1]) == 0xD8) {
        picture = decodeJpeg(*bytes);
    } else if (int w = 0, h = 0;
               pngHeaderSize(*bytes, w, h) && w <= kLargestLogoSide && h <= kLargestLogoSide) {
        PngSource src{*bytes};
        picture.reset(cairo_image_surface_create_from_png_stream(readPng, &src));
        if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS ||
            cairo_image_surface_get_width(picture.get()) > kLargestLogoSide ||
            cairo_image_surface_get_height(picture.get()) > kLargestLogoSide)
            picture.reset();
    }
    if (!picture) return std::nullopt;
    picture = fitForKeeping(std::move(picture));
    if (!picture) return std::nullopt;
    std::string png;
    if (cairo_surface_write_to_png_stream(picture.get(), appendPng, &png) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return png;
}

// Where the web host finds the store's logo: the service's picture folder beside its database.
void keepStoreLogo(ServiceStore& store, std::int64_t storeId, const std::string& png) {
    const char* file = sqlite3_db_filename(store.db(), "main");
    if (file == nullptr || *file == '\0') return;
    const std::filesystem::path dir = std::filesystem::path(file).parent_path() / "pictures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path target = dir / ("store-" + std::to_string(storeId) + ".png");
    const std::filesystem::path tmp = target.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out) return;
    }
    std::filesystem::rename(tmp, target, ec);
}

// ---- Registration.

Json verifyPhoneNumber(OpContext& ctx) {
    const std::string mobile = text(ctx, "phoneNumber");
    if (!isMobileNumber(mobile)) return serviceResult(202, "请输入正确的手机号码");
    Stmt s(ctx.store.db(), "SELECT store_id FROM accounts WHERE username = ?");
    s.bind(1, mobile);
    if (s.step() && !s.isNull(0)) return serviceResult(202, "该手机号码已注册");
    if (auto refused = issueSmsCode(ctx.store, mobile, kRegisterRoad)) return *refused;
    return serviceResult(200, "验证码已发送，请注意查收", Json{{"access_token", openRoad(ctx.store, mobile, kRegisterRoad)}});
}

Json verifySignCode(OpContext& ctx) {
    Road road;
    if (auto refused = roadRefusal(ctx, "", road)) return *refused;
    if (checkSmsCode(ctx.store, road.mobile, road.road, text(ctx, "SignCode"), false) != CodeCheck::Accepted)
        return serviceResult(202, "验证码错误或已失效");
    markRoadCodeChecked(ctx.store, road.token);
    return serviceResult(200, "验证成功");
}

Json verifyPassword(OpContext& ctx) {
    Road road;
    if (auto refused = roadRefusal(ctx, kRegisterRoad, road)) return *refused;
    if (!road.codeChecked) return serviceResult(202, "请先验证手机号码");
    const std::string password = text(ctx, "password");
    if (password != text(ctx, "repeatpassword")) return serviceResult(202, "两次输入的密码不相同");
    if (!passwordFits(password)) return serviceResult(202, "请设置密码（6-16位数字和字母）");
    std::int64_t account = 0;
    {
        Stmt s(ctx.store.db(), "SELECT id, store_id FROM accounts WHERE username = ?");
        s.bind(1, road.mobile);
        if (s.step()) {
            if (!s.isNull(1)) return serviceResult(202, "该手机号码已注册");
            account = s.i64(0);
        }
    }
    if (account != 0) {
        Stmt(ctx.store.db(), "UPDATE accounts SET password_md5 = ? WHERE id = ?").binds(MD5Hex(password), account).run();
    } else {
        Stmt(ctx.store.db(), "INSERT INTO accounts (username, password_md5) VALUES (?,?)")
            .binds(road.mobile, MD5Hex(password))
            .run();
        account = ctx.store.lastInsertId();
    }
    // The road's token now logs the new account in, on the device that registered it.
    Stmt(ctx.store.db(), "INSERT OR REPLACE INTO sessions (token, account_id, state) VALUES (?,?,?)")
        .binds(road.token, account, static_cast<int>(TokenState::Live))
        .run();
    noteRoadLogin(ctx.store, road.token, ctx.device);
    noteDeviceLoggedIn(ctx.store, account, ctx.device);
    return serviceResult(200, "注册成功，请创建您的店铺");
}

Json createStore(OpContext& ctx) {
    if (ctx.store.storeOfAccount(ctx.account) != 0) return serviceResult(202, "您已经创建过店铺");
    const std::string name = text(ctx, "storename");
    if (auto refused = storeNameRefusal(ctx.store, name, 0)) return *refused;
    if (auto refused = overBound(text(ctx, "microSign"), kWeixinNumUnits, "微信号")) return *refused;
    std::optional<std::string> logo = ctx.soap.hasStoreLogo ? logoPng(ctx.soap.storeLogo) : std::nullopt;
    if (!logo) return serviceResult(202, "店铺图标不是有效的图片");
    std::int64_t theme = 0;
    const std::string themeText = text(ctx, "themeId");
    if (!themeText.empty() && themeText.size() < 10 && themeText.find_first_not_of("0123456789") == std::string::npos)
        theme = std::stoll(themeText);
    ctx.store.begin();
    std::int64_t storeId = 0;
    try {
        Stmt(ctx.store.db(), "INSERT INTO stores (storeName, WeixinNum, themeId) VALUES (?,?,?)")
            .binds(name, text(ctx, "microSign"), theme)
            .run();
        storeId = ctx.store.lastInsertId();
        Stmt(ctx.store.db(), "UPDATE accounts SET store_id = ? WHERE id = ?").binds(storeId, ctx.account).run();
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    keepStoreLogo(ctx.store, storeId, *logo);
    // The registration is done: its codes and its road end; the token goes on as the session's.
    Stmt user(ctx.store.db(), "SELECT username FROM accounts WHERE id = ?");
    user.bind(1, ctx.account);
    if (user.step()) spendSmsCodes(ctx.store, user.text(0), kRegisterRoad);
    closeRoad(ctx.store, ctx.token);
    Json result = serviceResult(200, "创建成功");
    result["storeid"] = storeId;
    return result;
}

// ---- The forgotten password.

Json forgetPassword(OpContext& ctx) {
    const std::string mobile = text(ctx, "phoneNumber");
    Stmt s(ctx.store.db(), "SELECT id FROM accounts WHERE username = ?");
    s.bind(1, mobile);
    if (mobile.empty() || !s.step()) return serviceResult(202, "该手机号码尚未注册");
    if (auto refused = issueSmsCode(ctx.store, mobile, kResetRoad, s.i64(0))) return *refused;
    return serviceResult(200, "验证码已发送，请注意查收", Json{{"access_token", openRoad(ctx.store, mobile, kResetRoad)}});
}

// The keys are crossed: RndCode carries the new password, NewPassWord the code.
Json resetPassword(OpContext& ctx) {
    Road road;
    if (auto refused = roadRefusal(ctx, kResetRoad, road)) return *refused;
    const std::string password = text(ctx, "RndCode");
    if (!passwordFits(password)) return serviceResult(202, "请设置密码（6-16位数字和字母）");
    if (checkSmsCode(ctx.store, road.mobile, kResetRoad, text(ctx, "NewPassWord"), true) != CodeCheck::Accepted)
        return serviceResult(202, "验证码错误或已失效");
    Stmt account(ctx.store.db(), "SELECT id FROM accounts WHERE username = ?");
    account.bind(1, road.mobile);
    if (!account.step()) return serviceResult(202, "该手机号码尚未注册");
    const std::int64_t accountId = account.i64(0);
    Stmt(ctx.store.db(), "UPDATE accounts SET password_md5 = ? WHERE id = ?").binds(MD5Hex(password), accountId).run();
    // Whoever held a session with the old password holds it no more; the road is walked. The number
    // is the owner's, so no one's guesses hold the new password off.
    endOtherSessions(ctx.store, accountId, "");
    clearPasswordHolds(ctx.store, accountId);
    closeRoad(ctx.store, road.token);
    return serviceResult(200, "密码修改成功");
}

// ---- The login, the renewal of a token and the logout.

Json verifyAccount(OpContext& ctx) {
    const std::string user = param(ctx.params, "username");
    // The re-verification sends the password under another key.
    std::string password = param(ctx.params, "password");
    if (!ctx.params.contains("password")) password = param(ctx.params, "strPassword");
    Stmt s(ctx.store.db(), "SELECT id, password_md5 FROM accounts WHERE username = ?");
    s.bind(1, user);
    if (user.empty() || !s.step()) return serviceResult(202, "用户名或密码错误");
    const std::int64_t account = s.i64(0);
    const std::string source = passwordSource(ctx.store, account, ctx.device);
    // While the source is held off, not even the right password logs in.
    if (auto wait = passwordWait(ctx.store, account, source)) return *wait;
    if (s.text(1) != MD5Hex(password)) {
        if (auto wait = notePasswordWrong(ctx.store, account, source)) return *wait;
        return serviceResult(202, "用户名或密码错误");
    }
    constexpr std::size_t kPushTokenUnits = 128;
    if (auto refused = overBound(param(ctx.params, "xg_token"), kPushTokenUnits, "推送标识")) return *refused;
    if (ctx.params.contains("xg_token"))
        Stmt(ctx.store.db(), "UPDATE accounts SET xg_token = ? WHERE id = ?")
            .binds(param(ctx.params, "xg_token"), account)
            .run();
    notePasswordRight(ctx.store, account, source);
    noteDeviceLoggedIn(ctx.store, account, ctx.device);
    return serviceResult(200, "登录成功", Json{{"access_token", issueSession(ctx.store, account, ctx.device)}});
}

Json assignNewAccessToken(OpContext& ctx) {
    const std::string referer = param(ctx.params, "referer_token");
    std::int64_t account = 0;
    switch (ctx.store.tokenState(referer, &account)) {
        case TokenState::Unknown:
            if (auto road = renewRoadToken(ctx.store, referer)) return *road;
            return serviceResult(202, "access_token无效");
        case TokenState::Revoked: return serviceResult(40105, "登录已失效，请重新登录");
        case TokenState::Live:
        case TokenState::Expired: break;
    }
    // A token renews once: whoever holds a copy of one the app has renewed gets nothing from it. The
    // old token answers 40104 as before, so a request still under way with it leads the app to renew
    // the token it holds now, not to the login page.
    if (auto refused = takeRenewal(ctx.store, referer)) return *refused;
    ctx.store.setTokenState(referer, TokenState::Expired);
    // The session goes on from the device and the login it began with, whichever device asks.
    return serviceResult(200, "成功", Json{{"access_token", renewSession(ctx.store, account, referer)}});
}

Json logout(OpContext& ctx) {
    ctx.store.setTokenState(ctx.token, TokenState::Revoked);
    return serviceResult(200, "退出成功");
}

// ---- The logged-in storekeeper's account.

constexpr std::size_t kProfileTextUnits = 64;

bool numberInUse(OpContext& ctx, const std::string& mobile) {
    Stmt s(ctx.store.db(), "SELECT 1 FROM accounts WHERE username = ?");
    s.bind(1, mobile);
    return s.step();
}

// Without a code: a code to the new number. With one: the number becomes the login name.
Json changePhoneNumber(OpContext& ctx) {
    const std::string mobile = text(ctx, "phoneNumber");
    if (!isMobileNumber(mobile)) return serviceResult(202, "请输入正确的手机号码");
    if (numberInUse(ctx, mobile)) return serviceResult(202, "该手机号码已注册");
    if (!ctx.params.contains("verifyCode")) {
        if (auto refused = issueSmsCode(ctx.store, mobile, kChangeRoad, ctx.account)) return *refused;
        return serviceResult(200, "验证码已发送，请注意查收");
    }
    if (checkSmsCode(ctx.store, mobile, kChangeRoad, text(ctx, "verifyCode"), true, ctx.account) != CodeCheck::Accepted)
        return serviceResult(202, "验证码错误或已失效");
    Stmt(ctx.store.db(), "UPDATE accounts SET username = ? WHERE id = ?").binds(mobile, ctx.account).run();
    return serviceResult(200, "手机号码修改成功");
}

Json changePassword(OpContext& ctx) {
    // The current password is guessed here as at the login, under the same bound, counted for the
    // device the session began on: the request's own device id would buy a thief new guesses.
    const std::string source = passwordSource(ctx.store, ctx.account, sessionDevice(ctx.store, ctx.token));
    if (auto wait = passwordWait(ctx.store, ctx.account, source)) return *wait;
    Stmt s(ctx.store.db(), "SELECT 1 FROM accounts WHERE id = ? AND password_md5 = ?");
    s.binds(ctx.account, MD5Hex(text(ctx, "Oldpassword")));
    if (!s.step()) {
        if (auto wait = notePasswordWrong(ctx.store, ctx.account, source)) return *wait;
        return serviceResult(202, "原密码错误");
    }
    notePasswordRight(ctx.store, ctx.account, source);
    const std::string password = text(ctx, "Newpassword");
    if (!passwordFits(password)) return serviceResult(202, "请设置密码（6-16位数字和字母）");
    Stmt(ctx.store.db(), "UPDATE accounts SET password_md5 = ? WHERE id = ?").binds(MD5Hex(password), ctx.account).run();
    // The session that changed it goes on; every other one ends.
    endOtherSessions(ctx.store, ctx.account, ctx.token);
    return serviceResult(200, "修改密码成功");
}

Json getMyProfile(OpContext& ctx) {
    Stmt s(ctx.store.db(),
           "SELECT a.username, p.email, p.nickname, p.passPort, p.birthday, p.gender, p.incomeRange FROM accounts a "
           "LEFT JOIN account_profiles p ON p.account_id = a.id WHERE a.id = ?");
    s.bind(1, ctx.account);
    if (!s.step()) return serviceResult(202, "用户不存在");
    return serviceResult(200, "成功",
                         Json{{"phoneNumber", s.text(0)}, {"email", s.text(1)}, {"nickname", s.text(2)},
                              {"passPort", s.text(3)}, {"birthday", s.text(4)},
                              {"gender", s.isNull(5) ? std::string("0") : s.text(5)}, {"incomeRange", s.text(6)}});
}

Json modifyProfile(OpContext& ctx) {
    const std::string gender = text(ctx, "gender");
    if (gender != "0" && gender != "1" && gender != "2") return serviceResult(202, "性别不正确");
    for (const char* key : {"PassPort", "birthday", "incomeRange", "nickname"})
        if (utf16Length(text(ctx, key)) > kProfileTextUnits) return serviceResult(202, "填写的资料过长");
    Stmt(ctx.store.db(), "INSERT OR IGNORE INTO account_profiles (account_id) VALUES (?)").bind(1, ctx.account).run();
    Stmt(ctx.store.db(),
         "UPDATE account_profiles SET passPort = ?, gender = ?, birthday = ?, incomeRange = ?, nickname = ? "
         "WHERE account_id = ?")
        .binds(text(ctx, "PassPort"), gender, text(ctx, "birthday"), text(ctx, "incomeRange"), text(ctx, "nickname"),
               ctx.account)
        .run();
    return serviceResult(200, "资料修改成功");
}

bool isEmailAddress(const std::string& address) {
    const auto at = address.find('@');
    if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) return false;
    const auto dot = address.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= address.size() || address.size() > 254) return false;
    for (unsigned char c : address)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

Json bindingEmail(OpContext& ctx) {
    const std::string email = text(ctx, "email");
    if (!isEmailAddress(email)) return serviceResult(202, "请输入正确的邮箱地址");
    Stmt(ctx.store.db(), "INSERT OR IGNORE INTO account_profiles (account_id) VALUES (?)").bind(1, ctx.account).run();
    Stmt(ctx.store.db(), "UPDATE account_profiles SET email = ? WHERE account_id = ?").binds(email, ctx.account).run();
    return serviceResult(200, "邮箱绑定成功");
}

bool isCardNumber(const std::string& number) {
    if (number.size() < 16 || number.size() > 19) return false;
    return number.find_first_not_of("0123456789") == std::string::npos;
}

// bankname is the bank and its branch joined by one blank.
Json bandBankAccount(OpContext& ctx) {
    const std::string holder = text(ctx, "realname"), number = text(ctx, "bankaccount"), bank = text(ctx, "bankname");
    if (holder.empty()) return serviceResult(202, "请输入姓名");
    constexpr std::size_t kHolderUnits = 32, kBankUnits = 64;
    if (auto refused = overBound(holder, kHolderUnits, "姓名")) return *refused;
    if (auto refused = overBound(bank, kBankUnits, "开户行")) return *refused;
    if (!isCardNumber(number)) return serviceResult(202, "请输入正确的银行卡号码");
    const auto blank = bank.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 >= bank.size()) return serviceResult(202, "请填写分行和支行信息");
    Stmt(ctx.store.db(), "INSERT OR REPLACE INTO bank_cards (account_id, masterName, bankname, bankaccount) VALUES (?,?,?,?)")
        .binds(ctx.account, holder, bank, number)
        .run();
    return serviceResult(200, "银行卡绑定成功");
}

const Operation kAccountOperations[] = {
    {"VerifyAccount", false, verifyAccount},
    {"assign_new_access_token", false, assignNewAccessToken},
    {"logout", true, logout},
    {"VerifyPhoneNumber", false, verifyPhoneNumber},
    {"VerifySignCode", false, verifySignCode},
    {"VerifyPassword", false, verifyPassword},
    {"createStore", true, createStore},
    {"ForgetPassword", false, forgetPassword},
    {"ResetPassword", false, resetPassword},
    {"changePhoneNumber", true, changePhoneNumber},
    {"ChangePassword", true, changePassword},
    {"getMyProfile", true, getMyProfile},
    {"modifyProfile", true, modifyProfile},
    {"bindingEmail", true, bindingEmail},
    {"Bandbankaccount", true, bandBankAccount},
};

}  // namespace

std::span<const Operation> accountOperations() { return kAccountOperations; }

}  // namespace plumet::service

// The registration, store creation and password operations through a plain client.
#include "ServiceClient.h"

#include "Foundation/NSCrypto.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include "../Support/PictureBombs.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace plumet::service::test {
namespace {

// A 2 x 1 PNG (red, blue) in Base64.
constexpr const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==";

// ServiceFixtureBase supplies the service, its settings and home, and call, post, get, login and
// advance; the helpers here build on them the calls these tests repeat.
class AccountOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    // The latest text-message code the service recorded for the number, or empty when none was
    // sent, so a missing code fails the check it is used in instead of throwing.
    std::string code(const std::string& mobile) { return service->lastSmsCode(mobile).value_or(""); }
    // Reads data.access_token; the tests take an empty result to mean that no token was issued.
    static std::string tokenOf(const Reply& r) { return r.json.value("/data/access_token"_json_pointer, std::string()); }
    static std::string messageOf(const Reply& r) { return r.json.value("message", std::string()); }
    // A renewal sends the token as referer_token and carries no session token of its own.
    Reply renew(const std::string& token) { return call("assign_new_access_token", Json{{"referer_token", token}}); }
    // The storeLogo element goes into the body after the envelope is built, just ahead of <data>,
    // while the headers are signed over params.dump() alone, so the logo is outside the signed
    // text. A nullopt logo sends no element, which the service refuses.
    Reply createStore(const std::string& token, const std::string& name, std::optional<std::string> logo) {
        const Json params = {{"storename", name}, {"microSign", ""}, {"themeId", "0"}};
        std::string body = envelope(Call{"createStore", params, token, false});
        // escapeXml keeps markup characters in the logo text from breaking the envelope.
        if (logo) body.insert(body.find("<data>"), "<storeLogo>" + escapeXml(*logo) + "</storeLogo>\n");
        return post(body, signedHeaders("createStore", params.dump(), token));
    }
    // EVP_EncodeBlock writes 4 characters for every started 3 bytes plus a terminating NUL, hence
    // the extra byte; its return value, the length without the NUL, trims that off. Two bytes, for
    // example, need a buffer of 4 * 1 + 1 = 5 and leave 4 characters.
    static std::string base64(const std::string& bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    // The logo the web host serves for the store of the session `token`.
    std::optional<std::string> servedLogo(const std::string& token) {
        // Asks GetStore with the token and takes the first store's logo URL; only its path from
        // /images/ on is fetched from the service's web host.
        Reply store = call("GetStore", std::nullopt, token);
        const std::string logo = store.json.value("/data/store/0/storeLogo"_json_pointer, std::string());
        // No /images/ path, or a fetch that fails or answers anything but 200, gives nullopt,
        // which the callers assert against.
        if (logo.find("/images/") == std::string::npos) return std::nullopt;
        auto picture = get(logo.substr(logo.find("/images/")));
        if (!picture || picture->status != 200) return std::nullopt;
        return picture->body;
    }
    // The call as the app on `device` sends it: that device id in the headers, signed with it.
    Reply callFrom(const std::string& device, const std::string& operation, const Json& params,
                   const std::string& token = {}) {
        // Starts from the normal signed headers and signs again with the given device id, over the
        // same fields in the same order (w_apikey, w_appver, w_clientid, w_devid, w_t, w_v, data)
        // followed by the secret, hashed with MD5, so the service sees a valid signature from
        // another device.
        Headers headers = signedHeaders(operation, params.dump(), token);
        // A map copy lets the header values be read by name for the new signature.
        std::map<std::string, std::string> h(headers.begin(), headers.end());
        const std::string sign = MD5Hex("w_apikey=" + h["w_apikey"] + "w_appver=" + h["w_appver"] + "w_clientid=" +
                                        h["w_clientid"] + "w_devid=" + device + "w_t=" + h["w_t"] + "w_v=" + h["w_v"] +
                                        "data=" + params.dump() + settings.signSecret);
        // Only w_devid and w_sign are replaced, in place, so the other headers and their order
        // stay as signedHeaders made them.
        for (auto& [name, value] : headers) {
            if (name == "w_devid") value = device;
            if (name == "w_sign") value = sign;
        }
        return post(envelope(Call{operation, params, token, false}), headers);
    }
    Reply logInFrom(const std::string& device, const std::string& password, const std::string& user = {}) {
        // The demo account is used unless another user is named.
        return callFrom(device, "VerifyAccount",
                        Json{{"username", user.empty() ? settings.demoUser : user}, {"password", password}});
    }
    // A registered account without a store, on `mobile` with the password secret12; its road token.
    std::string registerAccount(const std::string& mobile) {
        // Walks number, code and password with the road token the first answer gives; the token is
        // returned even when a step failed, since EXPECT does not stop the test, and the tests
        // then use it as the account's session.
        const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
        EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200);
        EXPECT_EQ(call("VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, road).code(), 200);
        return road;
    }
};

// One step of a road: the operation, its parameters ("$code" stands for the number's latest
// code), the token it carries and the code of the answer.
struct Step {
    const char* operation;
    Json params;
    // Only these words are compared; any other value, none included, sends no token, and each walk
    // reads just the ones it uses.
    const char* token;   // "road", "none", "login" or "demo" (the demo account's)
    // The answer code expected; wait steps skip the call and carry 0.
    int code;
    // Shown by SCOPED_TRACE when a step fails.
    const char* why;
};

TEST_F(AccountOperationsTest, TheRoadsFromRegistrationToANewPassword) {
    const std::string mobile = "13911112222";
    // The steps run in order on shared state: a code must be checked before a password is set, a
    // checked code stays valid, and 5 or 17 characters are refused where 8 are accepted. On the
    // reset road RndCode carries the new password and NewPassWord the code, and once a reset
    // succeeds the road refuses another with 40105.
    const Step steps[] = {
        {"VerifyPhoneNumber", {{"phoneNumber", "1391111"}}, "none", 202, "a malformed number"},
        {"VerifyPhoneNumber", {{"phoneNumber", settings.demoUser}}, "none", 202, "a number whose account has a store"},
        {"VerifyPhoneNumber", {{"phoneNumber", mobile}}, "none", 200, "a fresh number gets a code and a road"},
        {"VerifyPassword", {{"password", "secret12"}, {"repeatpassword", "secret12"}}, "road", 202, "before the code"},
        {"VerifySignCode", {{"SignCode", "000000x"}}, "road", 202, "a wrong code"},
        {"VerifySignCode", {{"SignCode", ""}}, "road", 202, "an empty code"},
        {"VerifySignCode", {{"SignCode", "$code"}}, "none", 40104, "no road token"},
        {"VerifySignCode", {{"SignCode", "$code"}}, "road", 200, "the right code"},
        {"VerifySignCode", {{"SignCode", "$code"}}, "road", 200, "checking does not use the code up"},
        {"VerifyPassword", {{"password", "secret12"}, {"repeatpassword", "secret13"}}, "road", 202, "not equal"},
        {"VerifyPassword", {{"password", "12345"}, {"repeatpassword", "12345"}}, "road", 202, "5 characters"},
        {"VerifyPassword", {{"password", "12345678901234567"}, {"repeatpassword", "12345678901234567"}}, "road", 202,
         "17 characters"},
        {"VerifyPassword", {{"password", "secret12"}, {"repeatpassword", "secret12"}}, "road", 200, "the account"},
        {"VerifyPassword", {{"password", "secret34"}, {"repeatpassword", "secret34"}}, "road", 200,
         "set again while it has no store"},
        {"VerifyAccount", {{"username", mobile}, {"password", "secret34"}}, "none", 200, "it logs in"},
        {"ForgetPassword", {{"phoneNumber", "13900000000"}}, "none", 202, "an unknown number"},
        {"ForgetPassword", {{"phoneNumber", mobile}}, "none", 200, "a known one gets a code and a road"},
        {"ResetPassword", {{"RndCode", "abc"}, {"NewPassWord", "$code"}}, "road", 202, "3 characters"},
        {"ResetPassword", {{"RndCode", "newpass99"}, {"NewPassWord", "999999x"}}, "road", 202, "a wrong code"},
        {"ResetPassword", {{"RndCode", "newpass99"}, {"NewPassWord", "$code"}}, "road", 200, "the new password"},
        {"ResetPassword", {{"RndCode", "newpass77"}, {"NewPassWord", "$code"}}, "road", 40105, "the road is closed"},
        {"VerifyAccount", {{"username", mobile}, {"password", "secret34"}}, "none", 202, "the old password is gone"},
        {"VerifyAccount", {{"username", mobile}, {"password", "newpass99"}}, "none", 200, "the new one logs in"},
    };
    // The latest road token; each successful VerifyPhoneNumber or ForgetPassword replaces it, so
    // the reset steps use the ForgetPassword road.
    std::string road;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.operation) + ": " + s.why);
        Json params = s.params;
        // $code is resolved when the step runs, because the code is random and exists only once a
        // message has been sent.
        for (auto& [key, value] : params.items())
            if (value == "$code") value = code(mobile);
        // Only road steps carry a token; every other step here goes without one.
        const std::string token = std::string(s.token) == "road" ? road : std::string();
        Reply r = call(s.operation, params, token);
        // A call that never arrived stops the walk, since each later step depends on what the
        // earlier ones left.
        ASSERT_TRUE(r.delivered);
        EXPECT_EQ(r.code(), s.code) << r.result;
        // A new road also means a message went to the number, which lastSmsCode must show.
        if (r.code() == 200 && (std::string(s.operation) == "VerifyPhoneNumber" || std::string(s.operation) == "ForgetPassword")) {
            road = tokenOf(r);
            EXPECT_FALSE(road.empty());
            EXPECT_TRUE(service->lastSmsCode(mobile).has_value());
        }
        // Every refusal must explain itself with a message.
        if (r.code() == 202) {
            EXPECT_FALSE(r.json.value("message", "").empty());
        }
    }
}

TEST_F(AccountOperationsTest, TheRegistrationTokenOpensTheStoreWhichGetStoreAndTheWebHostShow) {
    const std::string mobile = "13922223333";
    // The registration is walked with ASSERT, so a failed step ends the test before any store is
    // attempted.
    const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    ASSERT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200);
    ASSERT_EQ(call("VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, road).code(), 200);

    struct Refusal {
        std::string name;
        std::optional<std::string> logo;
        const char* why;
    };
    // Each refusal differs from a valid creation in one respect: no name, a name of 21 units, a
    // name already in use, no logo, Base64 that is no picture, or text that is not Base64.
    const Refusal refusals[] = {
        {"", kTinyPng, "no name"},
        {std::string(21, 'a'), kTinyPng, "21 units"},
        {"小梅的围巾铺", kTinyPng, "a name another store has"},
        {"我的新店", std::nullopt, "no picture"},
        {"我的新店", "bm90IGEgcGljdHVyZQ==", "Base64 of no picture"},
        {"我的新店", "@@@", "no Base64"},
    };
    // Refusals leave nothing behind: the creation after them succeeds on the same road.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.why);
        Reply reply = createStore(road, r.name, r.logo);
        EXPECT_EQ(reply.code(), 202) << reply.result;
        EXPECT_FALSE(reply.json.value("message", "").empty());
    }

    // 18 one-unit letters, 店 (one UTF-16 unit but three UTF-8 bytes) and x make 20 units in 22
    // bytes; it is accepted while 21 units are refused above, so the bound counts units.
    const std::string name = std::string(18, 'b') + "店x";   // 20 units
    Reply created = createStore(road, name, kTinyPng);
    ASSERT_EQ(created.code(), 200) << created.result;
    // storeid sits at the top level of the answer, not under data.
    ASSERT_TRUE(created.json.contains("storeid"));
    const std::int64_t id = created.json["storeid"].get<std::int64_t>();
    // An account keeps one store: a second creation is refused.
    EXPECT_EQ(createStore(road, "另一家店", kTinyPng).code(), 202) << "a second store";

    Reply store = call("GetStore", std::nullopt, road);
    ASSERT_EQ(store.code(), 200);
    // The account's first store record carries the new id, the name and the logo URL.
    const Json& record = store.json["data"]["store"][0];
    EXPECT_EQ(record["id"].get<std::int64_t>(), id);
    EXPECT_EQ(record["storeName"], name);
    const std::string logo = record["storeLogo"].get<std::string>();
    const auto path = logo.substr(logo.find("/images/"));
    auto picture = get(path);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->status, 200);
    // The picture sent, not a drawn tile: a PNG of 2 x 1 pixels.
    ASSERT_GE(picture->body.size(), 24u);
    EXPECT_EQ(picture->body.substr(1, 3), "PNG");
    EXPECT_EQ(static_cast<unsigned char>(picture->body[19]), 2);
    EXPECT_EQ(static_cast<unsigned char>(picture->body[23]), 1);
}

// A PNG logo's size is read from its header: one too large is refused before it is decoded, so a
// 31 KB file of 16,000 x 16,000 pixels costs the service nothing.
TEST_F(AccountOperationsTest, ALogoTooLargeIsRefusedBeforeItIsDecoded) {
    const std::string mobile = "13955556666";
    const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    ASSERT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200);
    ASSERT_EQ(call("VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, road).code(), 200);
    // 16,000 x 16,000 is 256 million pixels, so even one byte per pixel would be 256 MB against
    // the 64 MB of growth allowed below.
    const std::string bomb = base64(picture_bombs::blankPng(16000, 16000));
    // Measures memory growth from here on, so only the refused creation is counted.
    picture_bombs::PeakGrowth growth;
    Reply refused = createStore(road, "大图标的店", bomb);
    EXPECT_EQ(refused.code(), 202) << refused.result;
    EXPECT_LT(growth.megabytes(), 64);
    // The same name with a small picture is then accepted, so the refusal was for the size alone
    // and the refused attempt kept nothing.
    EXPECT_EQ(createStore(road, "大图标的店", base64(picture_bombs::blankPng(64, 48))).code(), 200);
}

// A logo larger than the app shows it is kept scaled down to fit 640 x 640, its proportions kept, so
// the web host never serves a picture of megabytes; one that fits keeps its size.
TEST_F(AccountOperationsTest, ALogoIsKeptAtMostSixHundredFortyPixelsASide) {
    struct Case {
        std::uint32_t width, height;
        std::uint32_t keptWidth, keptHeight;
    };
    // The longer side is brought to 640 and the other scaled in proportion: 4096 x 1024 becomes
    // 640 x (1024 * 640 / 4096) = 640 x 160, and 641 x 641 becomes 640 x 640; 640 x 480 and 1 x 1
    // already fit and keep their size.
    const Case cases[] = {
        {4096, 4096, 640, 640}, {4096, 1024, 640, 160}, {1000, 4000, 160, 640},
        {641, 641, 640, 640},   {640, 480, 640, 480},   {1, 1, 1, 1},
    };
    // Reads a big-endian 32-bit value; the PNG header holds the width at byte 16 and the height at
    // byte 20.
    auto be32 = [](const std::string& bytes, std::size_t at) {
        return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
               std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
    };
    // n makes each case's number and store name distinct; it is raised only after the number is
    // formed, so the first case registers 13977770000 and gives its store the suffix 0.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each case registers an account of its own, since an account keeps one store.
        const std::string road = registerAccount("1397777000" + std::to_string(n));
        Reply created = createStore(road, "图标店" + std::to_string(n++), base64(picture_bombs::blankPng(c.width, c.height)));
        ASSERT_EQ(created.code(), 200) << created.result;
        const std::optional<std::string> png = servedLogo(road);
        ASSERT_TRUE(png);
        ASSERT_GE(png->size(), 24u);
        ASSERT_EQ(png->substr(1, 3), "PNG");
        EXPECT_EQ(be32(*png, 16), c.keptWidth);
        EXPECT_EQ(be32(*png, 20), c.keptHeight);
        // The served file also stays under 300,000 bytes, whatever picture was sent.
        EXPECT_LT(png->size(), 300'000u);
    }
}

// A logo that fits is written exactly as it always was: the same PNG bytes, so pictures made from it
// do not change.
TEST_F(AccountOperationsTest, ALogoThatFitsIsKeptByteForByte) {
    const std::string road = registerAccount("13977771111");
    ASSERT_EQ(createStore(road, "小图标的店", kTinyPng).code(), 200);
    const std::optional<std::string> png = servedLogo(road);
    ASSERT_TRUE(png);
    // The expected text differs from kTinyPng, so the check is against the bytes the service
    // writes for this logo: any change in how a fitting logo is written fails here.
    EXPECT_EQ(base64(*png),
              "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAABmJLR0QA/wD/AP+gvaeTAAAAD0lEQVQImWP4z8DAwPAfAAcAAf/89wURAAAAAElFTkSuQmCC");
}

TEST_F(AccountOperationsTest, ARoadTokenExpiresAndRenewsOnTheSameNumberAndRoad) {
    const std::string mobile = "13933334444";
    // Once expired, the registration road answers 40104 even to the right code.
    const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    service->expireToken(road);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 40104);
    // The renewal takes only the road as referer_token and gives a different token that carries
    // the registration on.
    Reply renewed = call("assign_new_access_token", Json{{"referer_token", road}});
    ASSERT_EQ(renewed.code(), 200) << renewed.result;
    const std::string fresh = tokenOf(renewed);
    EXPECT_NE(fresh, road);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, fresh).code(), 200);
    EXPECT_EQ(call("VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, fresh).code(), 200);
    // The spent road cannot renew again.
    EXPECT_EQ(call("assign_new_access_token", Json{{"referer_token", road}}).code(), 40105)
        << "a road token renews once, as session tokens do";
    // A registration token does not walk the reset road.
    EXPECT_EQ(call("ResetPassword", Json{{"RndCode", "newpass1"}, {"NewPassWord", code(mobile)}}, fresh).code(), 202);
}

// A copy of a token the app has renewed, found in a backup, renews nothing. The renewed token still
// answers 40104, as the app expects of a request that was under way with it.
TEST_F(AccountOperationsTest, ATokenRenewsOnce) {
    // Both an expired and a live token renew once and only once; each pass logs in anew.
    for (const bool expired : {true, false}) {
        SCOPED_TRACE(expired ? "an expired token" : "a live one");
        const std::string token = login();
        if (expired) service->expireToken(token);
        Reply renewed = renew(token);
        ASSERT_EQ(renewed.code(), 200) << renewed.result;
        const std::string fresh = tokenOf(renewed);
        // Two more renewals of the same token are refused, each without a token.
        for (int again = 0; again < 2; ++again) {
            Reply refused = renew(token);
            EXPECT_EQ(refused.code(), 40105) << refused.result;
            EXPECT_TRUE(tokenOf(refused).empty());
        }
        // The renewed token is out of use even when it had not expired.
        EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40104);
        EXPECT_EQ(call("GetStore", std::nullopt, fresh).code(), 200);
        // The new token, once expired, renews in its turn, and only once.
        service->expireToken(fresh);
        EXPECT_EQ(renew(fresh).code(), 200) << "the renewed token renews in its turn";
        EXPECT_EQ(renew(fresh).code(), 40105);
    }
}

TEST_F(AccountOperationsTest, OfRenewalsOfOneTokenAtOnceOneIsAnswered) {
    const std::string token = login();
    service->expireToken(token);
    // The vector is sized before the threads start, so each thread's reference to its own element
    // stays valid while all eight renew the same expired token at once.
    std::vector<int> codes(8);
    std::vector<std::thread> renewals;
    for (int& code : codes) renewals.emplace_back([&] { code = renew(token).code(); });
    for (auto& t : renewals) t.join();
    // Exactly one succeeds and the other seven get 40105, so two renewals of one token cannot both
    // win.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 200), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 40105), 7);
}

// A token renews up to thirty days after its login, its renewals' renewals included.
TEST_F(AccountOperationsTest, ATokenRenewsUpToThirtyDaysAfterItWasIssued) {
    constexpr double kDay = 24 * 3600;
    EXPECT_EQ(settings.tokenRenewalDays, 30) << "the shipped settings";
    // Both sessions and the road token are issued at the same moment on the service's clock.
    const std::string atBound = login(), pastBound = login();
    const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", "13912341111"}}));
    // advance moves the clock the service reads; at exactly 30 days the renewal is still allowed.
    advance(30 * kDay);
    Reply renewed = renew(atBound);
    ASSERT_EQ(renewed.code(), 200) << "thirty days old: " << renewed.result;
    advance(1);
    // One second past the 30 days, the other session with the same login time is refused.
    EXPECT_EQ(renew(pastBound).code(), 40105) << "a second older";
    EXPECT_EQ(renew(road).code(), 40105) << "a road token";
    // The token issued at day 30 is a second old, yet its renewal is refused because the bound
    // counts from the login it carries on.
    EXPECT_EQ(renew(tokenOf(renewed)).code(), 40105) << "the renewed token is a second old, its login is not";

    ServiceSettings shorter = settings;
    shorter.tokenRenewalDays = 2;
    // A service with a two-day bound, on a home of its own, replaces the first for the rest of the
    // test.
    service = std::make_unique<LocalService>(shorter, serviceOptions(home / "shorter"));
    service->start(0);
    const std::string young = login(), old = login();
    advance(2 * kDay);
    // Two days exactly renews; two days and one second does not.
    EXPECT_EQ(renew(young).code(), 200) << "the bound of the settings";
    advance(1);
    EXPECT_EQ(renew(old).code(), 40105) << "the bound of the settings";
}

// Whoever copied a token and renews it in time still loses it with its login: a renewal carries the
// login on, however recent the token it renews.
TEST_F(AccountOperationsTest, RenewalsEndWithTheirLoginHoweverOftenTheyCome) {
    constexpr double kDay = 24 * 3600;
    struct Case {
        const char* name;
        std::function<std::string()> start;
        bool session;
    };
    // A session from a login and a registration road are checked alike; the second case starts on
    // the clock where the first left off.
    const Case cases[] = {
        {"a session", [&] { return login(); }, true},
        {"a road", [&] { return tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", "13955556666"}})); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string token = c.start();
        ASSERT_FALSE(token.empty());
        // Renewing every 29 days: the first at day 29 is within 30, and those at days 58, 87 and
        // 116 are refused.
        for (int renewal = 1; renewal <= 4; ++renewal) {
            advance(29 * kDay);
            Reply r = renew(token);
            if (renewal == 1) {
                ASSERT_EQ(r.code(), 200) << "29 days after the login: " << r.result;
            } else {
                EXPECT_EQ(r.code(), 40105) << 29 * renewal << " days after the login: " << r.result;
            }
            // A refusal gives no token, so the token kept is the one renewed at day 29.
            if (!tokenOf(r).empty()) token = tokenOf(r);
        }
        if (c.session) {
            // By day 116 the kept session's minutes are long over, so it answers 40104.
            EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40104) << "116 days after the login";
        }
    }
    // Renewed every ten days, a session ends thirty days after its login to the second; a new login
    // renews again.
    std::string token = login();
    // Renewals at days 10, 20 and 30 all succeed; one second later the renewal is refused, though
    // the token from day 30 still serves.
    for (int renewal = 1; renewal <= 3; ++renewal) {
        advance(10 * kDay);
        Reply r = renew(token);
        ASSERT_EQ(r.code(), 200) << 10 * renewal << " days after the login: " << r.result;
        token = tokenOf(r);
    }
    advance(1);
    EXPECT_EQ(renew(token).code(), 40105);
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200) << "the token serves its minutes out";
    // A new login starts a new 30 days.
    EXPECT_EQ(renew(login()).code(), 200);
}

// A home written before renewals kept their login: its sessions serve their minutes, then ask for the
// password.
TEST_F(AccountOperationsTest, SessionsOfAnOlderHomeServeButRenewNoMore) {
    const std::string token = login();
    // The service is destroyed first, so the database file is not in use while its column is
    // dropped.
    service.reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home / "service.sqlite").c_str(), &db), SQLITE_OK);
        // Dropping login_at gives the home the older form this test is named for; the restarted
        // service must still read it.
        const int dropped = sqlite3_exec(db, "ALTER TABLE token_issues DROP COLUMN login_at", nullptr, nullptr, nullptr);
        // Closed before the result is asserted, so a failure does not leave the database open.
        sqlite3_close(db);
        ASSERT_EQ(dropped, SQLITE_OK);
    }
    // Started on the same home, so the earlier token is still known to it.
    service = std::make_unique<LocalService>(settings, serviceOptions(home));
    service->start(0);
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200);
    // That token serves but renews no more, while a login made after the change renews.
    EXPECT_EQ(renew(token).code(), 40105);
    EXPECT_EQ(renew(login()).code(), 200) << "a login after the change";
}

// A session serves service.session_minutes after it was issued, whatever it asks (a change of number
// too); its renewal, which the app asks for on 40104, serves as a new session of its own age.
TEST_F(AccountOperationsTest, ASessionEndsAfterItsMinutesAndItsRenewalServes) {
    EXPECT_EQ(settings.sessionMinutes, 1440) << "the shipped settings";
    // 1440 minutes is 86,400 s: at exactly that age the session still serves, and a second later
    // it does not.
    const double life = settings.sessionMinutes * 60.0;
    const std::string token = login();
    advance(life);
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200) << "a day old";
    advance(1);
    const std::pair<const char*, Json> asks[] = {
        {"GetStore", Json::object()},
        {"changePhoneNumber", {{"phoneNumber", "13912121212"}}},
        {"ChangePassword", {{"Oldpassword", settings.demoPassword}, {"Newpassword", "changed12"}}},
    };
    // Every operation, a change of number or password included, gets 40104 once the minutes are
    // over.
    for (const auto& [operation, params] : asks) {
        Reply r = call(operation, params, token);
        EXPECT_EQ(r.code(), 40104) << operation << ", a day and a second old: " << r.result;
    }
    // The expired session still renews, giving a token whose minutes count from now.
    Reply renewed = renew(token);
    ASSERT_EQ(renewed.code(), 200) << renewed.result;
    const std::string fresh = tokenOf(renewed);
    EXPECT_EQ(call("GetStore", std::nullopt, fresh).code(), 200);
    // The replaced token answers 40104 and cannot renew again.
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40104);
    EXPECT_EQ(renew(token).code(), 40105) << "spent once";
    advance(life);
    EXPECT_EQ(call("GetStore", std::nullopt, fresh).code(), 200) << "the renewed session counts from its renewal";
    advance(1);
    EXPECT_EQ(call("GetStore", std::nullopt, fresh).code(), 40104);
    EXPECT_EQ(renew(fresh).code(), 200);

    ServiceSettings shorter = settings;
    shorter.sessionMinutes = 5;
    // A service with five-minute sessions on its own home: 300 s serves, 301 s does not.
    service = std::make_unique<LocalService>(shorter, serviceOptions(home / "shorter"));
    service->start(0);
    const std::string brief = login();
    advance(5 * 60);
    EXPECT_EQ(call("GetStore", std::nullopt, brief).code(), 200) << "the bound of the settings";
    advance(1);
    EXPECT_EQ(call("GetStore", std::nullopt, brief).code(), 40104) << "the bound of the settings";
}

// One step of a run of passwords: the seconds that pass before it, the password, and the answer's
// message (nullptr: the login).
struct Guess {
    // Seconds advanced on the service's clock before this attempt.
    double after;
    // true sends the demo password, false the wrong password wrong1234.
    bool right;
    // The expected message of a 202 answer; nullptr expects 200 and a token.
    const char* message;
    const char* why;
};

// The plain refusal, given while fewer than five wrong passwords count.
constexpr const char* kWrong = "用户名或密码错误";
// The first wait, one minute, compared as its exact text.
constexpr const char* kWait1 = "密码错误次数过多，请1分钟后再试";

TEST_F(AccountOperationsTest, WrongPasswordsHoldTheLoginOffForAGrowingWait) {
    // Traced: wrong tries at 0, 200, 400 and 600 s and a fifth at 800 s, all within 15 minutes,
    // start a one-minute wait that holds even the right password up to its last second. Each wrong
    // try after a wait doubles it: 2, 4, 8, then 15 instead of 16. Five minutes into 15 the
    // message shows 10. A login ends the count, and wrong tries 900 s apart no longer add up.
    const Guess guesses[] = {
        {0, false, kWrong, "1st wrong"},
        {200, false, kWrong, "2nd"},
        {200, false, kWrong, "3rd"},
        {200, false, kWrong, "4th"},
        {200, false, kWait1, "the 5th within a quarter of an hour"},
        {0, true, kWait1, "the right password waits too"},
        {59, true, kWait1, "a second of the minute is left"},
        {1, false, "密码错误次数过多，请2分钟后再试", "the next wrong one after the minute"},
        {120, false, "密码错误次数过多，请4分钟后再试", "and the next"},
        {240, false, "密码错误次数过多，请8分钟后再试", "and the next"},
        {480, false, "密码错误次数过多，请15分钟后再试", "at most a quarter of an hour"},
        {300, true, "密码错误次数过多，请10分钟后再试", "the wait counts down"},
        {600, false, "密码错误次数过多，请15分钟后再试", "again a quarter of an hour"},
        {900, true, nullptr, "the right password after the wait"},
        {0, false, kWrong, "a login ended the count: 1st"},
        {0, false, kWrong, "2nd"},
        {0, false, kWrong, "3rd"},
        {900, false, kWrong, "a quarter of an hour later: the first three no longer count"},
        {0, false, kWrong, "2nd within the quarter"},
        {0, false, kWrong, "3rd"},
        {0, false, kWrong, "4th"},
        {0, false, kWait1, "5th: a minute again, not the last wait"},
    };
    for (const Guess& g : guesses) {
        SCOPED_TRACE(g.why);
        advance(g.after);
        Reply r = call("VerifyAccount", Json{{"username", settings.demoUser},
                                             {"password", g.right ? settings.demoPassword : "wrong1234"}});
        // A refusal, whatever its message, must issue no token.
        if (g.message) {
            EXPECT_EQ(r.code(), 202) << r.result;
            EXPECT_EQ(messageOf(r), g.message);
            EXPECT_TRUE(tokenOf(r).empty());
        } else {
            EXPECT_EQ(r.code(), 200) << r.result;
            EXPECT_FALSE(tokenOf(r).empty());
        }
    }
}

TEST_F(AccountOperationsTest, WrongCurrentPasswordsHoldTheChangeOffAsTheLoginForThatAccountOnly) {
    const std::string mobile = "13912345670";
    // The registration road serves as this account's session.
    const std::string token = registerAccount(mobile);
    const auto change = [&](const char* current) {
        return call("ChangePassword", Json{{"Oldpassword", current}, {"Newpassword", "secret34"}}, token);
    };
    const auto logIn = [&](const std::string& user, const std::string& password) {
        return call("VerifyAccount", Json{{"username", user}, {"password", password}});
    };
    // Four wrong current passwords get the change's own message; the fifth starts the same
    // one-minute wait as five wrong logins.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(messageOf(change("wrong123")), "原密码错误");
    EXPECT_EQ(messageOf(change("wrong123")), kWait1);
    EXPECT_EQ(messageOf(change("secret12")), kWait1) << "the right password waits";
    // The hold covers this account's login too, but not the demo account's.
    EXPECT_EQ(messageOf(logIn(mobile, "secret12")), kWait1) << "the login of that account waits as well";
    EXPECT_EQ(logIn(settings.demoUser, settings.demoPassword).code(), 200) << "another account";
    advance(60);
    // Once the minute is over, the next wrong one doubles the wait to two minutes.
    EXPECT_EQ(messageOf(change("wrong123")), "密码错误次数过多，请2分钟后再试");
    advance(120);
    // After those two minutes the right current password changes it to secret34 and ends the
    // count.
    Reply changed = change("secret12");
    EXPECT_EQ(changed.code(), 200) << changed.result;
    // Four logins with the old password get the plain message, not a wait, because the count
    // started again.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(messageOf(logIn(mobile, "secret12")), kWrong) << "the right one ended the count";
    EXPECT_EQ(logIn(mobile, "secret34").code(), 200);
}

// The service answers on many workers at once; each wrong password counts.
TEST_F(AccountOperationsTest, WrongPasswordsAtOnceAllCount) {
    std::vector<std::thread> guesses;
    // Twelve wrong logins at once, each counted though they are answered in parallel.
    for (int i = 0; i < 12; ++i)
        guesses.emplace_back([&] { call("VerifyAccount", Json{{"username", settings.demoUser}, {"password", "wrong1234"}}); });
    for (auto& t : guesses) t.join();
    Reply right = call("VerifyAccount", Json{{"username", settings.demoUser}, {"password", settings.demoPassword}});
    // With at least five counted, the right password now gets a wait message, whatever its length.
    EXPECT_EQ(right.code(), 202) << right.result;
    EXPECT_NE(messageOf(right).find("分钟后再试"), std::string::npos) << right.result;
}

// One login from one device: the device id, the password, and the answer's message (nullptr: it logs in).
struct Attempt {
    // Sent as the device id; an empty string leaves the id empty.
    const char* device;
    bool right;
    const char* message;
    const char* why;
};

// Whoever guesses from devices that never logged in to the account holds only such devices: the
// owner's phone, which has, is held by its own failures alone, and a new device id buys nothing.
TEST_F(AccountOperationsTest, WrongPasswordsFromNewDevicesHoldNewDevicesOnly) {
    // Traced: the owner logs in first and becomes known. Five wrong tries from five unknown ids
    // count as one group, so the fifth holds every unknown id, with the right password or no id as
    // well, while the owner still logs in. The owner's own five wrong tries then hold the owner.
    const Attempt attempts[] = {
        {"owner", true, nullptr, "the owner's phone logs in: the account knows it"},
        {"new-1", false, kWrong, "1st wrong, from a device never logged in"},
        {"new-2", false, kWrong, "2nd, from another"},
        {"new-3", false, kWrong, "3rd"},
        {"new-4", false, kWrong, "4th"},
        {"new-5", false, kWait1, "5th: new devices count together"},
        {"owner", true, nullptr, "the owner's phone is not held by them"},
        {"new-6", false, kWait1, "a 6th new device id"},
        {"new-7", true, kWait1, "a 7th, with the right password"},
        {"", true, kWait1, "no device id at all"},
        {"owner", false, kWrong, "the owner's phone counts its own: 1st"},
        {"owner", false, kWrong, "2nd"},
        {"owner", false, kWrong, "3rd"},
        {"owner", false, kWrong, "4th"},
        {"owner", false, kWait1, "5th"},
        {"owner", true, kWait1, "its own hold holds it"},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.why);
        Reply r = logInFrom(a.device, a.right ? settings.demoPassword : "wrong1234");
        if (a.message) {
            EXPECT_EQ(messageOf(r), a.message) << r.result;
            EXPECT_TRUE(tokenOf(r).empty());
        } else {
            EXPECT_EQ(r.code(), 200) << r.result;
        }
    }
}

// A device is known to the accounts it logged in to (registering is logging in), not to the others.
TEST_F(AccountOperationsTest, ADeviceIsKnownToTheAccountsItLoggedInToOnly) {
    const std::string mobile = "13912345671";
    // Registering from registrar makes that device known to the new account.
    const std::string road = tokenOf(callFrom("registrar", "VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    ASSERT_EQ(callFrom("registrar", "VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200);
    ASSERT_EQ(callFrom("registrar", "VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, road)
                  .code(),
              200);
    // The owner logs in to the demo account only, so it stays unknown to the new one.
    ASSERT_EQ(logInFrom("owner", settings.demoPassword).code(), 200) << "known to the demo account";
    // Five wrong tries from unknown devices hold every device unknown to the new account.
    for (int i = 1; i <= 5; ++i) logInFrom("stranger-" + std::to_string(i), "wrong1234", mobile);
    EXPECT_EQ(messageOf(logInFrom("owner", "secret12", mobile)), kWait1) << "new to this account";
    EXPECT_EQ(logInFrom("registrar", "secret12", mobile).code(), 200) << "the device that registered it";
}

// A change of password counts wrong current passwords for the device its session began on: others'
// guesses at the login do not hold it, nor does a device id of its own choosing, or a renewal, free it.
TEST_F(AccountOperationsTest, AChangeOfPasswordIsBoundForItsSessionsDevice) {
    // The session begins on owner, a device known to the account.
    const std::string session = tokenOf(logInFrom("owner", settings.demoPassword));
    ASSERT_FALSE(session.empty());
    for (int i = 1; i <= 5; ++i) logInFrom("stranger-" + std::to_string(i), "wrong1234");
    // The strangers' five wrong logins hold unknown devices, shown by a sixth one with the right
    // password.
    ASSERT_EQ(messageOf(logInFrom("stranger-6", settings.demoPassword)), kWait1);
    const auto change = [&](const std::string& device, const std::string& token, const std::string& current) {
        return callFrom(device, "ChangePassword", Json{{"Oldpassword", current}, {"Newpassword", "changed12"}}, token);
    };
    Reply changed = change("owner", session, settings.demoPassword);
    EXPECT_EQ(changed.code(), 200) << "strangers' guesses do not hold the owner's session: " << changed.result;
    advance(60);   // the strangers' hold is over: what holds from here on is the session's own

    // The session's own count: wrong current passwords sent under it add up though each comes with
    // another device id.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(messageOf(change("thief-" + std::to_string(i), session, "wrong1234")), "原密码错误");
    EXPECT_EQ(messageOf(change("thief-5", session, "wrong1234")), kWait1) << "the 5th, whatever the device ids";
    // A renewal from yet another device carries the hold on to the new token.
    const std::string renewed = tokenOf(callFrom("thief-6", "assign_new_access_token", Json{{"referer_token", session}}));
    ASSERT_FALSE(renewed.empty());
    EXPECT_EQ(messageOf(change("thief-6", renewed, "changed12")), kWait1) << "the renewed session is held too";
}

// The owner who proves the number by a text-message code ends every hold of the account.
TEST_F(AccountOperationsTest, AResetByCodeDuringAHoldLetsTheNewPasswordIn) {
    ASSERT_EQ(logInFrom("owner", settings.demoPassword).code(), 200);
    // Two holds at once: the owner's five wrong tries and five from unknown devices.
    for (int i = 1; i <= 5; ++i) logInFrom("owner", "wrong1234");
    for (int i = 1; i <= 5; ++i) logInFrom("stranger-" + std::to_string(i), "wrong1234");
    ASSERT_EQ(messageOf(logInFrom("owner", settings.demoPassword)), kWait1);
    ASSERT_EQ(messageOf(logInFrom("new-phone", settings.demoPassword)), kWait1);
    // ForgetPassword from a held device, then ResetPassword with the code sent to the number, ends
    // both holds.
    const std::string road = tokenOf(callFrom("new-phone", "ForgetPassword", Json{{"phoneNumber", settings.demoUser}}));
    Reply reset = callFrom("new-phone", "ResetPassword",
                           Json{{"RndCode", "reset1234"}, {"NewPassWord", code(settings.demoUser)}}, road);
    ASSERT_EQ(reset.code(), 200) << reset.result;
    for (const char* device : {"new-phone", "owner"}) {
        Reply r = logInFrom(device, "reset1234");
        EXPECT_EQ(r.code(), 200) << device << ": " << r.result;
    }
}

TEST_F(AccountOperationsTest, CodesExpireAndFiveWrongTriesSpendThem) {
    const std::string mobile = "13944445555";
    std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    // An expired code is refused though it is the right one.
    service->expireSmsCodes(mobile);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 202) << "expired";

    // A minute between requests, since a number gets one message a minute.
    advance(60);
    road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    // Five wrong tries make the code void; four do not, as the third round shows.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", "wrong"}}, road).code(), 202);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 202) << "void after five wrong tries";

    advance(60);
    road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", "wrong"}}, road).code(), 202);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200) << "four are forgiven";
}

TEST_F(AccountOperationsTest, TheDemoCodeSettingIsEveryMessagesCode) {
    ServiceSettings fixed = settings;
    fixed.smsCode = "246810";
    // A separate service with a fixed code on its own home; sendSmsCode returns the code it sent.
    LocalService other(fixed, serviceOptions(home / "fixed"));
    other.start(0);
    EXPECT_EQ(other.sendSmsCode("13955556666"), "246810");
    EXPECT_EQ(other.lastSmsCode("13955556666"), "246810");
}

// The logged-in storekeeper's own operations, in one walk over a fresh account.
TEST_F(AccountOperationsTest, TheStorekeepersNumberPasswordProfileMailAndCard) {
    const std::string mobile = "13966667777", newMobile = "13966668888";
    const std::string road = tokenOf(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}));
    ASSERT_EQ(call("VerifySignCode", Json{{"SignCode", code(mobile)}}, road).code(), 200);
    ASSERT_EQ(call("VerifyPassword", Json{{"password", "secret12"}, {"repeatpassword", "secret12"}}, road).code(), 200);
    // The registration road serves as this account's login session throughout.
    const std::string token = road;
    const std::string card = "6222020200112233445";
    // Among the rules walked: 15 and 20 digits are refused, 16 and 19 accepted; dashes and a
    // full-width digit are refused, and a bank name needs a branch after its space. A number
    // change needs a code the same account asked for: the demo account's later code for that
    // number is refused, and a code works only once.
    const Step steps[] = {
        {"ChangePassword", {{"Oldpassword", "wrong123"}, {"Newpassword", "secret34"}}, "login", 202, "a wrong current password"},
        {"ChangePassword", {{"Oldpassword", "secret12"}, {"Newpassword", "x"}}, "login", 202, "one character"},
        {"ChangePassword", {{"Oldpassword", "secret12"}, {"Newpassword", std::string(17, 'p')}}, "login", 202,
         "seventeen characters"},
        {"ChangePassword", {{"Oldpassword", "secret12"}, {"Newpassword", "secret34"}}, "login", 200, "changed"},
        {"VerifyAccount", {{"username", mobile}, {"password", "secret12"}}, "none", 202, "the old one no longer logs in"},
        {"VerifyAccount", {{"username", mobile}, {"password", "secret34"}}, "none", 200, "the new one does"},
        {"modifyProfile", {{"PassPort", "310"}, {"gender", "3"}, {"birthday", ""}, {"incomeRange", ""}, {"nickname", ""}},
         "login", 202, "a gender outside 0, 1, 2"},
        {"modifyProfile", {{"PassPort", "310"}, {"gender", "1"}, {"birthday", ""}, {"incomeRange", ""},
                           {"nickname", std::string(65, 'n')}}, "login", 202, "a text beyond the cap"},
        {"modifyProfile", {{"PassPort", "310"}, {"gender", "1"}, {"birthday", "19900101"}, {"incomeRange", "5k"},
                           {"nickname", "阿梅"}}, "login", 200, "saved"},
        {"bindingEmail", {{"email", ""}}, "login", 202, "an empty address"},
        {"bindingEmail", {{"email", "mei@"}}, "login", 202, "a malformed one"},
        {"bindingEmail", {{"email", "mei@plumet.cn"}}, "login", 200, "bound"},
        {"Bandbankaccount", {{"realname", ""}, {"bankaccount", card}, {"bankname", "招商银行 上海分行"}}, "login", 202, "no holder"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", "622202020011223"}, {"bankname", "招商银行 上海分行"}},
         "login", 202, "15 digits"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", card + "6"}, {"bankname", "招商银行 上海分行"}},
         "login", 202, "20 digits"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", "6222-0202-0011-2233"}, {"bankname", "招商银行 上海分行"}},
         "login", 202, "dashes"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", "622202020011223\xef\xbc\x93"}, {"bankname", "招商银行 上海分行"}},
         "login", 202, "a full-width digit"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", card}, {"bankname", "招商银行 "}}, "login", 202, "no branch"},
        {"Bandbankaccount", {{"realname", "李四"}, {"bankaccount", "6222020200112233"}, {"bankname", "中国银行 北京分行"}},
         "login", 200, "bound"},
        {"Bandbankaccount", {{"realname", "阿梅"}, {"bankaccount", card}, {"bankname", "招商银行 上海 静安支行"}}, "login", 200,
         "replaced"},
        {"changePhoneNumber", {{"phoneNumber", "139666"}}, "login", 202, "a malformed number"},
        {"changePhoneNumber", {{"phoneNumber", settings.demoUser}}, "login", 202, "a number in use"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}, {"verifyCode", "$code"}}, "login", 202, "no code sent yet"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}}, "login", 200, "a code to the new number"},
        {"wait", {}, "none", 0, "a minute passes"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}}, "demo", 200, "another account asks one for it too"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}, {"verifyCode", "$code"}}, "login", 202, "the other account's code"},
        {"wait", {}, "none", 0, "a minute passes"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}}, "login", 200, "a code of its own again"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}, {"verifyCode", ""}}, "login", 202, "an empty code"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}, {"verifyCode", "$code"}}, "login", 200, "changed"},
        {"changePhoneNumber", {{"phoneNumber", newMobile}, {"verifyCode", "$code"}}, "login", 202, "the code is used up"},
        {"VerifyAccount", {{"username", mobile}, {"password", "secret34"}}, "none", 202, "the old number is gone"},
        {"VerifyAccount", {{"username", newMobile}, {"password", "secret34"}}, "none", 200, "the new number logs in"},
    };
    // The demo account's session, used by the demo step.
    const std::string demo = login();
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.operation) + ": " + s.why);
        // Wait steps only advance a minute, the spacing a number needs between messages.
        if (std::string(s.operation) == "wait") {
            advance(60);
            continue;
        }
        Json params = s.params;
        // $code becomes newMobile's latest code, or the text none when there is none yet.
        for (auto& [key, value] : params.items())
            if (value == "$code") value = service->lastSmsCode(newMobile).value_or("none");
        const std::string which = s.token;
        // login means the account under test, demo the demo account, anything else no token.
        Reply r = call(s.operation, params, which == "login" ? token : which == "demo" ? demo : std::string());
        EXPECT_EQ(r.code(), s.code) << r.result;
    }
    // An expired code changes nothing.
    const std::string third = "13966669999";
    // An expired code for a third number is refused, so the number stays newMobile, as the profile
    // below shows.
    ASSERT_EQ(call("changePhoneNumber", Json{{"phoneNumber", third}}, token).code(), 200);
    service->expireSmsCodes(third);
    EXPECT_EQ(call("changePhoneNumber", Json{{"phoneNumber", third}, {"verifyCode", code(third)}}, token).code(), 202);
    Reply profile = call("getMyProfile", std::nullopt, token);
    ASSERT_EQ(profile.code(), 200) << profile.result;
    // The profile holds everything saved in the walk and the changed number.
    EXPECT_EQ(profile.json["data"],
              (Json{{"phoneNumber", newMobile}, {"email", "mei@plumet.cn"}, {"nickname", "阿梅"}, {"passPort", "310"},
                    {"birthday", "19900101"}, {"gender", "1"}, {"incomeRange", "5k"}}));
    Reply bank = call(Call{"myProfit", Json::object(), token, true});
    ASSERT_EQ(bank.code(), 200) << bank.result;
    // myProfit returns the card that replaced the first binding.
    EXPECT_EQ(bank.json["data"],
              (Json{{"masterName", "阿梅"}, {"bankname", "招商银行 上海 静安支行"}, {"bankaccount", card}}));
}

TEST_F(AccountOperationsTest, TheDemoAccountHasAProfile) {
    Reply profile = call("getMyProfile", std::nullopt, login());
    ASSERT_EQ(profile.code(), 200);
    // Every profile field of the demo account has a value.
    for (const char* key : {"phoneNumber", "email", "nickname", "passPort", "birthday", "gender", "incomeRange"})
        EXPECT_FALSE(profile.json["data"].value(key, "").empty()) << key;
    EXPECT_EQ(profile.json["data"]["phoneNumber"], settings.demoUser);
}

TEST_F(AccountOperationsTest, APasswordChangeOrResetEndsTheOtherSessions) {
    const std::string mobile = settings.demoUser;
    // Three sessions of one account, one of them expired before the change.
    const std::string changer = login(), other = login(), expired = login();
    service->expireToken(expired);
    ASSERT_EQ(call("ChangePassword", Json{{"Oldpassword", settings.demoPassword}, {"Newpassword", "changed12"}}, changer).code(),
              200);
    // Other sessions end with 40105, not 40104, and the expired one cannot renew.
    EXPECT_EQ(call("GetStore", std::nullopt, other).code(), 40105) << "another session";
    EXPECT_EQ(call("assign_new_access_token", Json{{"referer_token", expired}}).code(), 40105)
        << "an expired session is not renewed either";
    EXPECT_EQ(call("GetStore", std::nullopt, changer).code(), 200) << "the session that changed it goes on";

    const std::string fresh = tokenOf(call("VerifyAccount", Json{{"username", mobile}, {"password", "changed12"}}));
    ASSERT_FALSE(fresh.empty());
    const std::string road = tokenOf(call("ForgetPassword", Json{{"phoneNumber", mobile}}));
    ASSERT_EQ(call("ResetPassword", Json{{"RndCode", "reset1234"}, {"NewPassWord", code(mobile)}}, road).code(), 200);
    // A reset ends every session, the one that made the change and the newer login included.
    for (const std::string& token : {changer, fresh}) EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40105);
    EXPECT_EQ(call("VerifyAccount", Json{{"username", mobile}, {"password", "reset1234"}}).code(), 200);
}

// A number gets one message per road a minute and five an hour; each road's own latest code holds for
// ten minutes on the service's clock.
TEST_F(AccountOperationsTest, CodesKeepTheirRoadTheirMinuteTheirHourAndTheirTenMinutes) {
    const std::string mobile = "13977778888";
    // Every ask is the registration road for the same number.
    const auto ask = [&] { return call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}); };
    ASSERT_EQ(ask().code(), 200);
    Reply again = ask();
    EXPECT_EQ(again.code(), 202) << "at once";
    EXPECT_NE(again.json.value("message", "").find("60秒"), std::string::npos) << again.result;
    advance(54);
    EXPECT_EQ(ask().code(), 202) << "54 s later";
    advance(1);
    std::string road = tokenOf(ask());
    // 54 s after the first message is refused, 55 s allowed.
    ASSERT_FALSE(road.empty()) << "55 s later: the app's minute, less the first request's way to the service";
    const std::string older = code(mobile);
    // Messages 3 to 5 go at 110, 165 and 220 s; the sixth, at 275 s, is refused.
    for (int sent = 3; sent <= 5; ++sent) {
        advance(55);
        road = tokenOf(ask());
        ASSERT_FALSE(road.empty()) << "message " << sent;
    }
    advance(55);
    Reply sixth = ask();
    EXPECT_EQ(sixth.code(), 202) << "a sixth within the hour";
    EXPECT_FALSE(sixth.json.value("message", "").empty());
    // 3600 - 275 + 1 = 3326 s more puts the clock at 3601 s, one second past an hour after the
    // first message.
    advance(3600 - 5 * 55 + 1);   // an hour after the first
    road = tokenOf(ask());
    ASSERT_FALSE(road.empty()) << "after the hour";

    const std::string latest = code(mobile);
    // Random codes may repeat, so the older code is only tried when it differs.
    if (older != latest) {
        EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", older}}, road).code(), 202) << "an older code of the road";
    }
    // The latest code holds 599 s after it was sent, not at 600.
    advance(599);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", latest}}, road).code(), 200) << "at 9 min 59 s";
    advance(1);
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", latest}}, road).code(), 202) << "at 10 min";
}

TEST_F(AccountOperationsTest, ACodeCountsOnItsOwnRoadOnly) {
    const std::string mobile = "13988889999";
    const std::string registration = registerAccount(mobile);
    // ForgetPassword right after the registration: the registration's minute does not hold the
    // reset road.
    const std::string reset = tokenOf(call("ForgetPassword", Json{{"phoneNumber", mobile}}));
    ASSERT_FALSE(reset.empty()) << "the reset road is not held up by the registration's minute";
    const std::string resetCode = code(mobile);
    // A number without a store may ask for a registration code again; it is the number's latest code.
    advance(60);
    // A minute later the number, still without a store, gets a new registration code.
    ASSERT_EQ(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}).code(), 200);
    const std::string registrationCode = code(mobile);
    if (registrationCode != resetCode) {
        // The reset road refuses the registration's code and takes its own, though the other is
        // newer.
        EXPECT_EQ(call("ResetPassword", Json{{"RndCode", "reset1234"}, {"NewPassWord", registrationCode}}, reset).code(), 202);
    }
    EXPECT_EQ(call("ResetPassword", Json{{"RndCode", "reset1234"}, {"NewPassWord", resetCode}}, reset).code(), 200)
        << "the reset road's code still holds";
}

TEST_F(AccountOperationsTest, StoreCreationClosesTheRegistrationRoadAndTheSessionGoesOn) {
    const std::string mobile = "13912340000";
    const std::string road = registerAccount(mobile);
    const std::string registrationCode = code(mobile);
    // The registration code can be checked again before the store exists.
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", registrationCode}}, road).code(), 200) << "checked twice";
    ASSERT_EQ(createStore(road, "新开的店", kTinyPng).code(), 200);
    // After the store is created, the road refuses its registration steps with 40105 but still
    // serves as a session.
    EXPECT_EQ(call("VerifySignCode", Json{{"SignCode", registrationCode}}, road).code(), 40105);
    EXPECT_EQ(call("VerifyPassword", Json{{"password", "other123"}, {"repeatpassword", "other123"}}, road).code(), 40105);
    EXPECT_EQ(call("GetStore", std::nullopt, road).code(), 200);
    EXPECT_EQ(call("VerifyAccount", Json{{"username", mobile}, {"password", "secret12"}}).code(), 200)
        << "the password stays as registered";
}

TEST_F(AccountOperationsTest, EveryMessageHasARandomCodeInTheOutbox) {
    // With no fixed code in the shipped settings, each message draws a code of its own.
    EXPECT_TRUE(ServiceSettings::load(ServiceSettings::defaultFile()).smsCode.empty())
        << "the shipped settings carry no fixed code";
    std::set<std::string> codes;
    std::map<std::string, std::string> sent;
    for (int i = 0; i < 12; ++i) {
        const std::string mobile = "1390000" + std::to_string(1000 + i);
        ASSERT_EQ(call("VerifyPhoneNumber", Json{{"phoneNumber", mobile}}).code(), 200);
        sent[mobile] = code(mobile);
        EXPECT_EQ(sent[mobile].size(), 6u);
        // Each code is six decimal digits.
        EXPECT_EQ(sent[mobile].find_first_not_of("0123456789"), std::string::npos);
        codes.insert(sent[mobile]);
    }
    // Twelve equal codes would mean a fixed one.
    EXPECT_GT(codes.size(), 1u) << "twelve messages, one code";
    std::ifstream outbox(service->outboxFile());
    ASSERT_TRUE(outbox) << service->outboxFile();
    std::map<std::string, std::string> written;
    // Each outbox line is read as whitespace-separated day, time, number, road and code.
    for (std::string line; std::getline(outbox, line);) {
        std::istringstream fields(line);
        std::string day, time, mobile, road, sentCode;
        ASSERT_TRUE(fields >> day >> time >> mobile >> road >> sentCode) << line;
        EXPECT_EQ(road, "register");
        written[mobile] = sentCode;
    }
    // The outbox must name the same numbers with the codes the service reported; a later line for
    // a number would overwrite an earlier one in the map.
    EXPECT_EQ(written, sent);
}

TEST_F(AccountOperationsTest, StoredAccountTextsHaveBounds) {
    const std::string demo = login();
    const std::string road = registerAccount("13912349999");
    // Each case is one unit past a bound: a holder of 33, a bank name of 5 + 60 = 65 units, a push
    // token of 129.
    struct Case {
        const char* what;
        const char* operation;
        Json params;
        std::string token;
    } cases[] = {
        {"a card holder of 33", "Bandbankaccount",
         {{"realname", std::string(33, 'n')}, {"bankaccount", "6222020200112233"}, {"bankname", "中国银行 北京分行"}}, demo},
        {"a bank of 65", "Bandbankaccount",
         {{"realname", "李四"}, {"bankaccount", "6222020200112233"}, {"bankname", "中国银行 " + std::string(60, 'b')}}, demo},
        {"a push token of 129", "VerifyAccount",
         {{"username", settings.demoUser}, {"password", settings.demoPassword}, {"xg_token", std::string(129, 'x')}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = call(c.operation, c.params, c.token);
        EXPECT_EQ(r.code(), 202) << r.result;
        // The refusal's message carries 不能超过, the wording of a length bound.
        EXPECT_NE(r.json.value("message", "").find("不能超过"), std::string::npos) << r.result;
    }
    // At the bounds, counted in UTF-16 units as the phone counts.
    EXPECT_EQ(call("Bandbankaccount", Json{{"realname", std::string(32, 'n')}, {"bankaccount", "6222020200112233"},
                                           {"bankname", "中国银行 北京分行"}}, demo).code(), 200);
    // 32 copies of a three-byte character: 96 bytes but 32 UTF-16 units.
    std::string wide;
    for (int i = 0; i < 32; ++i) wide += "微";
    const Json store = {{"storename", "边界店"}, {"microSign", wide + "x"}, {"themeId", "0"}};
    std::string body = envelope(Call{"createStore", store, road, false});
    // The logo is added outside the signed data, as createStore does.
    body.insert(body.find("<data>"), std::string("<storeLogo>") + kTinyPng + "</storeLogo>\n");
    Reply tooLong = post(body, signedHeaders("createStore", store.dump(), road));
    // 33 units are refused and 32 accepted, though those 32 take 96 bytes.
    EXPECT_EQ(tooLong.code(), 202) << "a WeChat name of 33 units: " << tooLong.result;
    Json fits = store;
    fits["microSign"] = wide;
    body = envelope(Call{"createStore", fits, road, false});
    body.insert(body.find("<data>"), std::string("<storeLogo>") + kTinyPng + "</storeLogo>\n");
    EXPECT_EQ(post(body, signedHeaders("createStore", fits.dump(), road)).code(), 200) << "32 units of three bytes each";
}

}  // namespace
}  // namespace plumet::service::test

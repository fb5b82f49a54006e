/*
 * Drives a LocalService through the fixture's call, post, get, envelope and signedHeaders helpers,
 * and checks both the reply and what the request changed. Most tests log in first and snapshot
 * storeProductIds(), so a refusal is shown to leave the store untouched and an accepted
 * AddProducts to change it. The first half covers refusals: signatures, signing time, malformed
 * envelopes, document types in any encoding, bad or oversized data and bad settings. The rest
 * covers sessions, scripted and held answers, request recording, the web host, SMS codes and
 * restarts; tests that need other options replace the service with a new one and call start(0).
 */
#include "ServiceClient.h"
#include "../Support/HostileXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace plumet::service::test {
namespace {

class LocalServiceTest : public ::testing::Test, public ServiceFixtureBase {};

// One login attempt: rightUser and rightPassword choose the demo credentials or wrong ones,
// passwordKey names the JSON key the password is sent under, and code is the reply code expected.
struct LoginCase {
    const char* name;
    bool rightUser;
    bool rightPassword;
    const char* passwordKey;
    int code;
};

TEST_F(LocalServiceTest, VerifyAccountAcceptsOnlyTheRightPassword) {
    // The second row sends the right password under "strPassword" and still expects 200, so that
    // key is taken as well as "password"; a wrong password and an unknown user both expect 202.
    const LoginCase cases[] = {
        {"right", true, true, "password", 200},
        {"re-verification key", true, true, "strPassword", 200},
        {"wrong password", true, false, "password", 202},
        {"unknown user", false, true, "password", 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong user is a fixed number and a wrong password is the demo password plus "x", so
        // exactly one part differs from the good login.
        Json params = {{"username", c.rightUser ? settings.demoUser : "13900000000"},
                       {c.passwordKey, c.rightPassword ? settings.demoPassword : settings.demoPassword + "x"},
                       {"xg_token", "0123abcd"}};
        Reply r = call("VerifyAccount", params);
        ASSERT_TRUE(r.delivered);
        // A refused login still arrives as HTTP 200; the refusal is carried only by the JSON code.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.code(), c.code) << r.result;
        if (c.code == 200) {
            // value() with a default turns a missing access_token into "", which the next check
            // catches, instead of throwing.
            const std::string token = r.json["data"].value("access_token", "");
            EXPECT_FALSE(token.empty());
            // The token it hands out opens the operations that need a login.
            EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200);
        } else {
            // Both refusals expect the same message, so the reply does not tell an unknown user
            // from a wrong password.
            EXPECT_EQ(r.json.value("message", ""), "用户名或密码错误");
            // A refused login carries no token the app could store.
            EXPECT_FALSE(r.json.contains("data"));
        }
    }
}

TEST_F(LocalServiceTest, GetStoreAnswersTheStoreRecordWithWebHostAddresses) {
    Reply r = call("GetStore", std::nullopt, login());
    ASSERT_EQ(r.code(), 200);
    // at(0) throws if the store array is empty, which fails the test instead of reading past the
    // end.
    const Json& store = r.json["data"]["store"].at(0);
    for (const char* key : {"id", "storeName", "storeLogo", "storeUrl", "WeixinNum", "themeId"})
        EXPECT_TRUE(store.contains(key)) << key;
    EXPECT_EQ(store["id"].get<std::int64_t>(), service->demoStoreId());
    // The URL is built from the web host and the store id, e.g. store 15 gives webHost() +
    // "/plumetshop/15.html".
    EXPECT_EQ(store["storeUrl"], service->webHost() + "/plumetshop/" + std::to_string(service->demoStoreId()) + ".html");
    // The logo URL must begin with webHost(); stripping that prefix leaves the path that get()
    // fetches.
    auto logo = get(store["storeLogo"].get<std::string>().substr(service->webHost().size()));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->status, 200);
    // A PNG file starts with one byte and then the letters "PNG", so bytes 1 to 3 identify the
    // picture.
    EXPECT_EQ(logo->body.substr(1, 3), "PNG");
}

// Every refusal must leave the store as it was: AddProducts is the probe.
TEST_F(LocalServiceTest, RefusesTamperedSignatureDataAndKeyWithoutChangingAnything) {
    const std::string token = login();
    // Every refusal below is compared against this snapshot.
    const auto before = service->storeProductIds();
    const Json params = {{"productIds", "60"}};
    Call c{"AddProducts", params, token};
    const std::string body = envelope(c);
    // The body and these headers match each other; each case below alters exactly one of them.
    const Headers good = signedHeaders("AddProducts", params.dump(), token);

    // The headers are taken by value, so every case gets its own copy and good stays intact.
    auto replace = [](Headers h, const std::string& name, const std::string& value) {
        for (auto& [k, v] : h)
            if (k == name) v = value;
        return h;
    };
    auto without = [](Headers h, const std::string& name) {
        std::erase_if(h, [&](const auto& kv) { return kv.first == name; });
        return h;
    };
    // Offsets are added to the fixture's clock rather than to wall time, so "301 s ago" is
    // measured against the clock the service reads.
    const auto now = static_cast<std::int64_t>(clock->load());
    auto signedAt = [&](std::int64_t offset) {
        return signedHeaders("AddProducts", params.dump(), token, std::to_string(now + offset));
    };
    // w_sign is taken from the last header. Flipping its first character ('a' becomes 'b',
    // anything else becomes 'a') always gives a different signature.
    std::string sign = good.back().second;
    sign[0] = sign[0] == 'a' ? 'b' : 'a';
    std::string tamperedBody = body;
    // Replacing the first "60" makes the body differ from what the headers signed.
    tamperedBody.replace(tamperedBody.find("60"), 2, "61");

    struct Case {
        const char* name;
        std::string body;
        Headers headers;
    } cases[] = {
        {"signature changed", body, replace(good, "w_sign", sign)},
        {"data changed after signing", tamperedBody, good},
        {"time header changed after signing", body, replace(good, "w_t", "1415170001")},
        {"other API key", body, replace(good, "w_apikey", "0000000000")},
        {"no signature", body, without(good, "w_sign")},
        // Signed rightly, at a time more than five minutes off the service's clock, or at no time.
        {"signed 301 s ago", body, signedAt(-301)},
        {"signed 301 s ahead", body, signedAt(301)},
        {"signed in 2014", body, signedHeaders("AddProducts", params.dump(), token, "1415170000")},
        {"signed at no number", body, signedHeaders("AddProducts", params.dump(), token, "17655OOOOO")},
        {"signed at no time", body, signedHeaders("AddProducts", params.dump(), token, "")},
    };
    // Each refusal comes back as HTTP 200 with exactly the refusal text as its result, and the
    // store is unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = post(c.body, c.headers);
        ASSERT_TRUE(r.delivered);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.result, "非法请求");
        EXPECT_EQ(service->storeProductIds(), before);
    }
    // The untouched request goes through, as do those signed at the window's edges.
    EXPECT_EQ(post(body, signedAt(-300)).code(), 200);
    EXPECT_EQ(post(body, signedAt(300)).code(), 200);
    EXPECT_EQ(post(body, good).code(), 200);
    // Three accepted AddProducts calls must change the store; this shows the equality checks above
    // could have failed.
    EXPECT_NE(service->storeProductIds(), before);
}

TEST_F(LocalServiceTest, MalformedEnvelopesGetAFaultAndChangeNothing) {
    const std::string token = login();
    const auto before = service->storeProductIds();
    const Json params = {{"productIds", "60"}};
    const std::string good = envelope(Call{"AddProducts", params, token});
    const Headers headers = signedHeaders("AddProducts", params.dump(), token);
    // Only the first header is replaced, so this relies on SOAPAction being sent first;
    // "SOAPAction missing" drops that same header.
    auto withAction = [&](const std::string& action) {
        Headers h = headers;
        h.front().second = action;
        return h;
    };
    std::string noBody = good;
    // 11 and 12 are the lengths of "<soap:Body>" and "</soap:Body>"; renaming both keeps the XML
    // well formed but leaves it without a Body.
    noBody.replace(noBody.find("<soap:Body>"), 11, "<soap:Header>");
    noBody.replace(noBody.find("</soap:Body>"), 12, "</soap:Header>");
    std::string otherNs = good;
    otherNs.replace(otherNs.find(settings.namespaceUri), settings.namespaceUri.size(), "http://other.example/");
    std::string unknownOp = good;
    // The search restarts from the front after every replacement; it ends because "RemoveAll" does
    // not contain the searched name.
    for (size_t at; (at = unknownOp.find("AddProducts")) != std::string::npos;) unknownOp.replace(at, 11, "RemoveAll");

    struct Case {
        const char* name;
        std::string body;
        Headers headers;
    } cases[] = {
        {"not XML", "this is not xml <", headers},
        {"truncated XML", good.substr(0, good.size() / 2), headers},
        {"no Body", noBody, headers},
        {"SOAPAction names another operation", good, withAction(settings.namespaceUri + "DeleteProduct")},
        {"SOAPAction missing", good, Headers(headers.begin() + 1, headers.end())},
        {"operation in another namespace", otherNs, headers},
        {"unknown operation", unknownOp, withAction(settings.namespaceUri + "RemoveAll")},
        {"empty body", "", headers},
        {"document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY e \"60\">]>" + good.substr(good.find("<soap:Envelope")),
         headers},
    };
    // Malformed envelopes get HTTP 500 with a SOAP fault, unlike the signature refusals above,
    // which answer 200 with a result text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = post(c.body, c.headers);
        ASSERT_TRUE(r.delivered);
        EXPECT_EQ(r.status, 500);
        EXPECT_NE(r.body.find("<soap:Fault>"), std::string::npos);
        EXPECT_EQ(service->storeProductIds(), before);
    }
    // The untouched request with the same headers is still served afterwards, so none of the
    // faults left the service unable to take it.
    EXPECT_EQ(post(good, headers).code(), 200);
}

// The document type is looked for in the decoded text: a request in UTF-16, after a byte order
// mark or in a declared encoding is refused before any of its entities is expanded, and the same
// request without the declaration is served. Each refusal is followed by a good request, twice over,
// so that workers whose parser stopped at a document type read the next message whole.
TEST_F(LocalServiceTest, DocumentTypesAreRefusedInEveryEncoding) {
    const std::string token = login();
    const auto before = service->storeProductIds();
    const Json params = {{"productIds", "60"}};
    const std::string good = envelope(Call{"AddProducts", params, token});
    const Headers headers = signedHeaders("AddProducts", params.dump(), token);
    // Everything before the root element is dropped, so each variant's document supplies its own
    // prolog.
    const std::string root = good.substr(good.find("<soap:Envelope"));
    // UTF-7 uses '+' to start an encoded run and does not write '~' or '\' directly, so an
    // envelope without these three characters has the same bytes in UTF-7 as in ASCII.
    ASSERT_EQ(root.find_first_of("+~\\"), std::string::npos) << "the envelope is no plain UTF-7";
    // 100 KB of text once the <data> references are expanded (a larger count is the same bomb).
    std::string bomb = root;
    // open is the offset just past the six characters of "<data>"; the text up to "</data>" is
    // replaced by entity references.
    const auto open = bomb.find("<data>") + 6;
    bomb.replace(open, bomb.find("</data>") - open, hostile_xml::references(100));
    const std::string doctype = "<!DOCTYPE soap:Envelope [" + hostile_xml::nestedEntities() + "]>";
    // A GetStore envelope carries no <data>, which makes it the good request sent after each
    // refusal.
    const std::string store = envelope(Call{"GetStore", std::nullopt, token});
    const std::string storeRoot = store.substr(store.find("<soap:Envelope"));
    ASSERT_EQ(storeRoot.find_first_of("+~\\"), std::string::npos);
    // The second round runs every variant again on workers that have already refused once.
    for (int round = 0; round < 2; ++round) {
        for (const auto& v : hostile_xml::variants()) {
            SCOPED_TRACE(v.name);
            Reply refused = post(hostile_xml::document(v.encoding, doctype, bomb), headers);
            ASSERT_TRUE(refused.delivered);
            EXPECT_EQ(refused.status, 500);
            EXPECT_NE(refused.body.find("<soap:Fault>"), std::string::npos);
            EXPECT_EQ(service->storeProductIds(), before);
            // The good request uses the same encoding with an empty document type and is signed
            // for empty data; it must be served with 200.
            EXPECT_EQ(post(hostile_xml::document(v.encoding, "", storeRoot), signedHeaders("GetStore", "", token)).code(), 200);
        }
    }
}

TEST_F(LocalServiceTest, SignedDataThatIsNoJsonObjectIsRefusedWith202) {
    const std::string token = login();
    const auto before = service->storeProductIds();
    // 20000 nested brackets: the JSON is well formed but as deep as the string is long.
    const std::string deep = "{\"productIds\":" + std::string(20000, '[') + std::string(20000, ']') + "}";
    // Each string is signed as sent (see signedHeaders below), so the signature check passes and
    // only the data itself can be refused.
    for (const std::string& data : {std::string("[\"60\"]"), std::string("productIds=60"), std::string("{\"productIds\":"), deep}) {
        SCOPED_TRACE(data.substr(0, 20));
        std::string body = envelope(Call{"AddProducts", Json{{"productIds", "60"}}, token});
        const auto open = body.find("<data>") + 6;
        // Escaping puts the exact text into <data>, so the service reads back the same bytes that
        // were signed.
        body.replace(open, body.find("</data>") - open, escapeXml(data));
        Reply r = post(body, signedHeaders("AddProducts", data, token));
        EXPECT_EQ(r.status, 200);
        // Data that is not a JSON object is refused as bad parameters: HTTP 200 with code 202, not
        // the refusal text for a bad signature.
        EXPECT_EQ(r.code(), 202);
        EXPECT_EQ(service->storeProductIds(), before);
    }
}

// The body of a VerifyAccount call whose <data> is `data`, as it is sent.
std::string withData(std::string body, const std::string& data) {
    // The body must contain both "<data>" and "</data>"; everything between them is replaced.
    const auto open = body.find("<data>") + 6;
    body.replace(open, body.find("</data>") - open, escapeXml(data));
    return body;
}

// A request nobody signed costs the service no reading of its <data>, whatever it holds.
TEST_F(LocalServiceTest, DataOfARequestNotSignedIsNeverParsed) {
    const Json credentials = {{"username", settings.demoUser}, {"password", settings.demoPassword}};
    const std::string body = envelope(Call{"VerifyAccount", credentials, "", false});
    const auto now = static_cast<std::int64_t>(clock->load());
    // The loop appends 4000 copies of "0," and then "0]", giving an array of 4001 zeros.
    std::string wideArray = "[";
    for (int i = 0; i < 4000; ++i) wideArray += "0,";
    wideArray += "0]";
    struct Case {
        const char* name;
        std::string data;
        Headers headers;
    };
    // The first two rows are signed over "forged", not over the data sent; the third is signed
    // over the real data but an hour before now, outside the window.
    const Case cases[] = {
        {"an array, signed by no one", wideArray, signedHeaders("VerifyAccount", "forged", "")},
        {"an object, signed by no one", credentials.dump(), signedHeaders("VerifyAccount", "forged", "")},
        {"an object, signed long ago", credentials.dump(),
         signedHeaders("VerifyAccount", credentials.dump(), "", std::to_string(now - 3600))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t parsesBefore = service->dataParses();
        Reply r = post(withData(body, c.data), c.headers);
        EXPECT_EQ(r.result, "非法请求");
        // dataParses() is unchanged, so the refusal happened before <data> was parsed.
        EXPECT_EQ(service->dataParses(), parsesBefore);
    }
    const std::uint64_t parsesBefore = service->dataParses();
    EXPECT_EQ(post(body, signedHeaders("VerifyAccount", credentials.dump(), "")).code(), 200);
    // The same body, rightly signed, is served, and its data is parsed exactly once.
    EXPECT_EQ(service->dataParses(), parsesBefore + 1) << "a signed call's data is read once";
}

// An empty object is signed as no data, however it is spaced; anything more is data.
TEST_F(LocalServiceTest, AnEmptyObjectIsToldByItsText) {
    const std::string token = login();
    const std::string body = envelope(Call{"GetStore", Json::object(), token});
    struct Case {
        std::string data;
        bool signedAsNone;
    };
    // Whitespace around a single pair of braces, or no text at all, counts as no data. A second
    // closing brace, a key, an array or two objects count as data, and because the headers sign no
    // data, those rows are refused.
    const Case cases[] = {
        {"{}", true}, {" {\n\t} \r\n", true}, {"{ }", true},
        {"{}}", false}, {"{\"a\":1}", false}, {"[]", false}, {"{} {}", false}, {"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        // Every case is signed as if it had no data.
        Reply r = post(withData(body, c.data), signedHeaders("GetStore", "", token));
        if (c.signedAsNone) {
            // Only the absence of a signature refusal is checked here, not the reply code.
            EXPECT_NE(r.result, "非法请求");
        } else {
            EXPECT_EQ(r.result, "非法请求");
        }
    }
}

// A <data> past service.max_data_bytes is refused as bad parameters before it is read; one at the
// bound is served.
TEST_F(LocalServiceTest, DataPastItsBoundIsRefusedUnread) {
    // 64 * 1024 is 65536 bytes.
    EXPECT_EQ(settings.maxDataBytes, 64u * 1024) << "the shipped settings";
    ServiceSettings bounded = settings;
    bounded.maxDataBytes = 1024;
    // Assigning a new service replaces the fixture's one; it keeps its files under its own folder
    // beside the others.
    service = std::make_unique<LocalService>(bounded, serviceOptions(home / "bounded"));
    service->start(0);
    auto padded = [&](std::size_t bytes) {
        Json params = {{"username", settings.demoUser}, {"password", settings.demoPassword}, {"pad", ""}};
        // The pad makes the dump exactly the requested size. If the params dump to N bytes with an
        // empty pad, the pad gets bytes − N 'x' characters; 'x' needs no escaping, so the total is
        // bytes.
        params["pad"] = std::string(bytes - params.dump().size(), 'x');
        return params;
    };
    // 1024 is at the bound and is served, 1025 is one byte past it, and 900 KiB is far past it.
    for (const std::size_t bytes : {std::size_t{1024}, std::size_t{1025}, std::size_t{900 * 1024}}) {
        SCOPED_TRACE(bytes);
        const Json params = padded(bytes);
        ASSERT_EQ(params.dump().size(), bytes);
        const std::uint64_t parsesBefore = service->dataParses();
        Reply r = post(envelope(Call{"VerifyAccount", params, "", false}), signedHeaders("VerifyAccount", params.dump(), ""));
        if (bytes <= bounded.maxDataBytes) {
            EXPECT_EQ(r.code(), 200) << r.result;
            EXPECT_EQ(service->dataParses(), parsesBefore + 1);
        } else {
            EXPECT_EQ(r.code(), 202) << r.result;
            EXPECT_EQ(r.json.value("message", ""), "参数错误");
            // Oversized data is refused with code 202 and the bad-parameters message before any
            // parse, so the count stays the same.
            EXPECT_EQ(service->dataParses(), parsesBefore);
        }
    }
}

// A bounded setting takes a whole number of at least one, and one that is not is refused with its name.
TEST_F(LocalServiceTest, BoundedSettingsAreReadAndChecked) {
    // values pairs the literal text written into the file with the value expected back, or nullopt
    // where load must throw.
    struct Setting {
        const char* key;
        std::int64_t (*read)(const ServiceSettings&);
        std::vector<std::pair<const char*, std::optional<std::int64_t>>> values;
    };
    // Zero, negatives, fractions and quoted numbers are refused, except that max_connections also
    // takes 0.
    const Setting settingsRead[] = {
        {"max_data_bytes", [](const ServiceSettings& s) { return static_cast<std::int64_t>(s.maxDataBytes); },
         {{"4096", 4096}, {"1", 1}, {"0", std::nullopt}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"\"65536\"", std::nullopt}}},
        {"session_minutes", [](const ServiceSettings& s) { return static_cast<std::int64_t>(s.sessionMinutes); },
         {{"90", 90}, {"1", 1}, {"0", std::nullopt}, {"-5", std::nullopt}, {"1.5", std::nullopt}, {"\"1440\"", std::nullopt}}},
        // 0: one from the descriptor limit the service finds at start.
        {"max_connections", [](const ServiceSettings& s) { return static_cast<std::int64_t>(s.maxConnections); },
         {{"2000", 2000}, {"0", 0}, {"-1", std::nullopt}, {"1.5", std::nullopt}, {"\"2000\"", std::nullopt}}},
    };
    for (const Setting& setting : settingsRead) {
        for (const auto& [value, expected] : setting.values) {
            SCOPED_TRACE(std::string(setting.key) + " " + value);
            const std::filesystem::path file = home / "bounded.json";
            // The value is written unquoted, so "\"65536\"" becomes a JSON string. The temporary
            // stream is closed at the end of this statement, before load reads the file.
            std::ofstream(file) << "{\"service\": {\"" << setting.key << "\": " << value << "}}";
            if (expected) {
                EXPECT_EQ(setting.read(ServiceSettings::load(file)), *expected);
                continue;
            }
            try {
                ServiceSettings::load(file);
                ADD_FAILURE() << "taken";
            } catch (const std::runtime_error& e) {
                // The error text must name the key with its "service." prefix, e.g.
                // "service.max_data_bytes". Only runtime_error is caught; any other exception
                // fails the test.
                EXPECT_NE(std::string(e.what()).find(std::string("service.") + setting.key), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(LocalServiceTest, ExpiredTokenAnswers40104AndRenewalIssuesAWorkingToken) {
    const std::string token = login();
    ASSERT_EQ(call("GetStore", std::nullopt, token).code(), 200);
    service->expireToken(token);
    // An expired token, an empty one and one never issued all get the same 40104.
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40104);
    EXPECT_EQ(call("GetStore", std::nullopt, "").code(), 40104);
    EXPECT_EQ(call("GetStore", std::nullopt, "no-such-token").code(), 40104);

    Reply renewed = call("assign_new_access_token", Json{{"referer_token", token}});
    ASSERT_EQ(renewed.code(), 200) << renewed.result;
    const std::string fresh = renewed.json["data"].value("access_token", "");
    ASSERT_FALSE(fresh.empty());
    // Renewal issues a different token and leaves the expired one dead.
    EXPECT_NE(fresh, token);
    EXPECT_EQ(call("GetStore", std::nullopt, fresh).code(), 200);
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40104);
    // The renewal needs a token the service issued.
    EXPECT_EQ(call("assign_new_access_token", Json{{"referer_token", "forged"}}).code(), 202);
    EXPECT_EQ(call("assign_new_access_token", Json::object()).code(), 202);
}

TEST_F(LocalServiceTest, LogoutEndsTheSessionWith40105) {
    const std::string token = login();
    // Two logins give two separate sessions, so the second can show that logout touches only its
    // own.
    const std::string other = login();
    Reply out = call("logout", std::nullopt, token);
    EXPECT_EQ(out.code(), 200);
    EXPECT_FALSE(out.json.value("message", "").empty());
    // After logout the token gets 40105, which is distinct from expiry's 40104, both for
    // operations and for renewal.
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 40105);
    EXPECT_EQ(call("assign_new_access_token", Json{{"referer_token", token}}).code(), 40105);
    // Another login's session is not affected.
    EXPECT_EQ(call("GetStore", std::nullopt, other).code(), 200);
}

TEST_F(LocalServiceTest, ScriptedCodeReplacesOnlyTheNextAnswers) {
    const std::string token = login();
    // The count 2 scripts the next two GetStore answers; the third is real again.
    service->scriptNext("GetStore", ScriptedAnswer::withCode(202, "店铺维护中"), 2);
    for (int i = 0; i < 2; ++i) {
        Reply r = call("GetStore", std::nullopt, token);
        EXPECT_EQ(r.code(), 202);
        EXPECT_EQ(r.json.value("message", ""), "店铺维护中");
    }
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200);
}

// Each scriptNext without a count is used up by the single call that follows it, which the
// sequence below relies on.
TEST_F(LocalServiceTest, ScriptedAnswersOfEveryKind) {
    const std::string token = login();
    const Reply normal = call("GetStore", std::nullopt, token);
    ASSERT_EQ(normal.code(), 200);

    service->scriptNext("GetStore", ScriptedAnswer::withResultText("非法请求"));
    EXPECT_EQ(call("GetStore", std::nullopt, token).result, "非法请求");

    service->scriptNext("GetStore", ScriptedAnswer::pretty());
    Reply pretty = call("GetStore", std::nullopt, token);
    EXPECT_NE(pretty.result.find('\n'), std::string::npos);
    // The pretty answer has line breaks but parses to the same JSON as the normal one.
    EXPECT_EQ(pretty.json, normal.json);

    // The body is sent as given, even though it is not valid HTML, with HTTP status 200.
    service->scriptNext("GetStore", ScriptedAnswer::withBody("<html>gateway</html"));
    Reply raw = call("GetStore", std::nullopt, token);
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.body, "<html>gateway</html");

    service->scriptNext("GetStore", ScriptedAnswer::withStatus(503));
    EXPECT_EQ(call("GetStore", std::nullopt, token).status, 503);

    // "*" matches any operation; a closed connection means the client never gets a reply.
    service->scriptNext("*", ScriptedAnswer::closed());
    Reply closed = call("GetStore", std::nullopt, token);
    EXPECT_FALSE(closed.delivered);

    // Once every scripted answer has been used, the normal answer comes back.
    EXPECT_EQ(call("GetStore", std::nullopt, token).json, normal.json);
}

TEST_F(LocalServiceTest, ScriptedAnswerDoesNotRunTheOperation) {
    const std::string token = login();
    const auto before = service->storeProductIds();
    service->scriptNext("AddProducts", ScriptedAnswer::withCode(200, "添加商品成功"));
    EXPECT_EQ(call("AddProducts", Json{{"productIds", "60"}}, token).code(), 200);
    // The scripted success is returned, but the store is unchanged, so the operation itself never
    // ran.
    EXPECT_EQ(service->storeProductIds(), before);
}

TEST_F(LocalServiceTest, DelayOutlastsTheClientAndDoesNotHoldUpStop) {
    const std::string token = login();
    service->scriptNext("GetStore", ScriptedAnswer::delayed(11));
    // The post's last argument is 1; the call has to fail with a read error rather than wait for
    // the scripted delay.
    Reply late = post(envelope(Call{"GetStore", std::nullopt, token}), signedHeaders("GetStore", "", token), 1);
    EXPECT_FALSE(late.delivered);
    EXPECT_EQ(late.error, httplib::Error::Read);
    // The 11-second wait is still running on the server; stop() cuts it short.
    service->stop();
    EXPECT_FALSE(service->running());
}

// A held answer is out until the test lets it go, then the real operation runs; what is scripted
// after a release is held again, and stop() cuts a held one short.
TEST_F(LocalServiceTest, HeldAnswerWaitsForTheReleaseThenRunsTheOperation) {
    const std::string token = login();
    const auto before = service->storeProductIds();
    // True only if waitForHeld returns within 60 s and exactly n answers are held at that moment.
    auto waitHeld = [&](size_t n) {
        return service->waitForHeld(n, std::chrono::seconds(60)) && service->heldAnswers() == n;
    };

    service->scriptNext("AddProducts", ScriptedAnswer::held());
    // The call runs on another thread because it blocks until the release; its lambda captures by
    // reference and is awaited with get() below.
    auto added = std::async(std::launch::async, [&] { return call("AddProducts", Json{{"productIds", "60"}}, token); });
    ASSERT_TRUE(waitHeld(1));
    // A zero wait returning timeout shows the held call has not finished.
    EXPECT_EQ(added.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(service->storeProductIds(), before) << "nothing is done while the answer is held";
    EXPECT_EQ(call("GetStore", std::nullopt, token).status, 200) << "other requests are answered meanwhile";
    service->releaseHeld();
    EXPECT_NE(service->storeProductIds(), before) << "the operation has run when releaseHeld() returns";
    EXPECT_EQ(service->heldAnswers(), 0u);
    EXPECT_EQ(added.get().code(), 200);

    // Released before its request came: answered at once. The next one is held again.
    service->scriptNext("GetStore", ScriptedAnswer::held());
    service->releaseHeld();
    // The held answer was used up by the early release, so this call is answered at once.
    EXPECT_EQ(call("GetStore", std::nullopt, token).status, 200);
    service->scriptNext("GetStore", ScriptedAnswer::held());
    auto cut = std::async(std::launch::async, [&] { return call("GetStore", std::nullopt, token); });
    ASSERT_TRUE(waitHeld(1));
    service->stop();
    // stop() ends the held call without a reply.
    EXPECT_FALSE(cut.get().delivered);
}

TEST_F(LocalServiceTest, RecordsRequestsWithHeadersInOrderAndDataBothWays) {
    const std::string token = login();
    // Clearing drops what login() sent, so only the request below is recorded.
    service->clearRequests();
    // The keywords contain '&' and '<', so escaped and unescaped data differ.
    const Json params = {{"keywords", "围巾 & <丝巾>"}, {"pageindex", "1"}, {"sort", "5"}, {"sequence", ""}};
    const Headers headers = signedHeaders("GetStoreProductListV2", params.dump(), token);
    const std::string body = envelope(Call{"GetStoreProductListV2", params, token});
    const std::string response = rawPost(body, headers);
    // rfind with position 0 checks only the start of the raw response.
    ASSERT_EQ(response.rfind("HTTP/1.1 200", 0), 0u) << response;
    EXPECT_NE(response.find("\"code\":200"), std::string::npos);

    const auto recorded = service->requests("GetStoreProductListV2");
    ASSERT_EQ(recorded.size(), 1u);
    const RecordedRequest& r = recorded.front();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/tools/AppService.asmx");
    EXPECT_EQ(r.body, body);
    EXPECT_TRUE(r.hasData);
    EXPECT_EQ(r.data, params.dump());
    // data holds the JSON as signed, and rawData the same text as it appears escaped inside the
    // XML.
    EXPECT_EQ(r.rawData, escapeXml(params.dump()));
    EXPECT_NE(r.rawData.find("&amp; &lt;"), std::string::npos);
    // The headers keep the order they were sent in, which is not alphabetical ("w_sign" last).
    std::vector<std::string> sent = {"Host", "Content-Type", "Content-Length"}, seen;
    for (const auto& h : headers) sent.push_back(h.first);
    for (const auto& h : r.headers)
        if (std::find(sent.begin(), sent.end(), h.first) != sent.end()) seen.push_back(h.first);
    EXPECT_EQ(seen, sent);
    // Asking for "W_SIGN" finds "w_sign", so header lookup ignores case.
    EXPECT_EQ(r.header("W_SIGN"), headers.back().second);
}

// What the service keeps of requests is bounded: the newest within a count and a size, and nothing
// when recording is off (as the service runs unless asked).
TEST_F(LocalServiceTest, RecordingKeepsOnlyTheNewestWithinItsBounds) {
    struct Case {
        size_t requests;
        size_t bytes;
        size_t kept;
    };
    const std::string big(64 * 1024, 'x');
    // Each body is 64 KiB plus one digit. Under a 3 × 64 KiB bound three bodies would be 3 bytes
    // over, so two are kept; a count of 0 keeps none.
    for (const Case& c : {Case{0, 1 << 20, 0}, Case{3, 1 << 20, 3}, Case{100, 3 * big.size(), 2}}) {
        SCOPED_TRACE(c.requests);
        // The old service is stopped before a new one is started with other recording bounds.
        service->stop();
        Options options = serviceOptions(home);
        options.recordRequests = c.requests;
        options.recordBytes = c.bytes;
        service = std::make_unique<LocalService>(settings, options);
        service->start(0);
        // The six bodies are not envelopes; they are recorded whatever the service answers.
        for (int i = 0; i < 6; ++i) post(big + std::to_string(i), signedHeaders("GetStore", "", ""));
        const auto kept = service->requests();
        ASSERT_EQ(kept.size(), c.kept);
        if (!kept.empty()) {
            // The newest body, ending in "5", is the last one kept.
            EXPECT_EQ(kept.back().body, big + "5");
        }
    }
}

TEST_F(LocalServiceTest, WebHostServesPicturesAndPages) {
    struct Case {
        std::string path;
        int status;
        const char* contentType;
        std::string contains;
    } cases[] = {
        {"/images/ic_launcher.png", 200, "image/png", "PNG"},
        {"/images/product/7.png", 200, "image/png", "IHDR"},
        {"/images/banner/2.png", 200, "image/png", "IHDR"},
        {"/product/7.html", 200, "text/html", "<title>"},
        {"/product/7/15.html", 200, "text/html", "/plumetshop/15.html"},
        {"/plumetshop/15.html", 200, "text/html", "/product/1/15.html"},
        {"/orderQuery/PL20141105001.html", 200, "text/html", "已支付"},
        {"/activity/1.html", 200, "text/html", "<title>"},
        {"/rua.html", 200, "text/html", "协议"},
        {"/lcm.html", 200, "text/html", "<title>"},
        {"/product/9999.html", 404, "text/html", ""},
        {"/images/product/x.png", 404, "text/html", ""},
        {"/nothing", 404, "text/html", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        // A prefix match allows a parameter such as a charset after the media type. For a 404 the
        // empty contains matches any body.
        EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.contentType, 0), 0u);
        EXPECT_NE(res->body.find(c.contains), std::string::npos);
    }
    // Pictures are drawn once and kept under the home folder.
    EXPECT_TRUE(std::filesystem::exists(home / "pictures" / "product-7.png"));
    auto again = get("/images/product/7.png");
    ASSERT_TRUE(again);
    // Two fetches of the same picture return identical bytes.
    EXPECT_EQ(again->body, get("/images/product/7.png")->body);
}

TEST_F(LocalServiceTest, SmsCodesAreReadableByTests) {
    // No code has been sent to this number before.
    EXPECT_FALSE(service->lastSmsCode("13911112222").has_value());
    const std::string first = service->sendSmsCode("13911112222");
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(service->lastSmsCode("13911112222"), first);
    advance(60);
    // A second code is sent after the clock moves on, and lastSmsCode then returns that newest
    // code.
    const std::string second = service->sendSmsCode("13911112222");
    EXPECT_EQ(second.size(), 6u);
    EXPECT_EQ(service->lastSmsCode("13911112222"), second);
    // Codes are kept per number, so another number has none.
    EXPECT_FALSE(service->lastSmsCode("13800000000").has_value());
}

TEST_F(LocalServiceTest, StateSurvivesARestartOnTheSameHome) {
    const std::string token = login();
    ASSERT_EQ(call("DeleteProduct", Json{{"productId", "3"}}, token).code(), 200);
    const auto after = service->storeProductIds();
    // The old service is destroyed before a new one is built on the same home, so nothing of the
    // first run is still in memory.
    service.reset();
    Options options = serviceOptions(home);
    service = std::make_unique<LocalService>(settings, options);
    service->start(0);
    EXPECT_EQ(service->storeProductIds(), after);
    // The session is kept too.
    EXPECT_EQ(call("GetStore", std::nullopt, token).code(), 200);
}

}  // namespace
}  // namespace plumet::service::test

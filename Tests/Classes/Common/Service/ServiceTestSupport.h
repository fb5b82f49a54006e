/*
 * Each test gets a fixture that resets the main run loop, notification center and user defaults,
 * fixes the clock at kTestNow and points the service settings at its own LoopbackServer. TearDown
 * stops the server and deletes the sandbox. makeRequest builds a NetWebServiceRequest from a SOAP
 * envelope for the test to send. A server handler replies with soapAnswer, and operationOf, dataOf
 * and expectedSign read back what the request carried.
 */
#pragma once
// Shared by the service tests: a fresh sandbox and manual clock, settings pointing at a loopback
// server, SOAP answers, and the signature recomputed from what the service received.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../../Platform/Net/LoopbackServer.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSCrypto.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Service/SoapEnvelope.h"

inline constexpr double kTestNow = 1765500000.0;
inline const char* const kTestNamespace = "http://ns.test/";

// The signature as the service recomputes it from what it received.
inline std::string expectedSign(const std::function<std::string(const std::string&)>& header, const std::string& dataJSON) {
    // The header fields are joined as name=value in a fixed order (apikey, appver, clientid,
    // devid, t, v), then data= with the JSON and the sign_secret setting, and the whole string is
    // hashed with MD5Hex; `header` supplies each received header's value.
    return MD5Hex("w_apikey=" + header("w_apikey") + "w_appver=" + header("w_appver") + "w_clientid=" +
                  header("w_clientid") + "w_devid=" + header("w_devid") + "w_t=" + header("w_t") + "w_v=" +
                  header("w_v") + "data=" + dataJSON + Settings::shared().string("service.sign_secret"));
}

// Only &, < and > are replaced, enough for element text but not for attribute values: "a<b&c"
// becomes "a&lt;b&amp;c".
inline std::string xmlEscape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '&') o += "&amp;";
        else if (c == '<') o += "&lt;";
        else if (c == '>') o += "&gt;";
        else o += c;
    }
    return o;
}

// An answer of the service for `op` whose result element holds `resultText`.
inline std::string soapAnswer(const std::string& op, const std::string& resultText) {
    // The response element carries kTestNamespace, the same value SetUp writes to
    // service.namespace, and resultText is escaped so JSON or XML in it stays text inside the
    // result element.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" + op + "Response xmlns=\"" + kTestNamespace + "\"><" + op + "Result>" + xmlEscape(resultText) +
           "</" + op + "Result></" + op + "Response></soap:Body></soap:Envelope>";
}

inline std::string operationOf(const httplib::Request& req) {
    std::string action = req.get_header_value("SOAPAction");
    return action.substr(action.rfind('/') + 1);
}

// The unescaped text of <data> in a received envelope.
inline std::string dataOf(const std::string& body) {
    // Only the first <data> and the first </data> are used; the 6 skips the length of "<data>".
    size_t b = body.find("<data>");
    size_t e = body.find("</data>");
    if (b == std::string::npos || e == std::string::npos) return "";
    std::string t = body.substr(b + 6, e - b - 6);
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // The i += 4 plus the loop's ++i steps over the five-character entity, so "a&amp;lt;"
        // decodes once, to "a&lt;".
        if (t.compare(i, 5, "&amp;") == 0) { out += '&'; i += 4; }
        else if (t.compare(i, 4, "&lt;") == 0) { out += '<'; i += 3; }
        else if (t.compare(i, 4, "&gt;") == 0) { out += '>'; i += 3; }
        else out += t[i];
    }
    return out;
}

class ServiceTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        // From here on, time read from the main run loop's clock is kTestNow until the test
        // advances it.
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>(kTestNow));
        NSNotificationCenter::defaultCenter().reset();
        // Each test gets a fresh temporary home, which TearDown removes.
        Sandbox::setHome(Sandbox::makeTemporaryHome("netsvc"));
        NSUserDefaults::resetStandardUserDefaults();
        // Every service request goes to this fixture's loopback server at /tools/AppService.asmx.
        Settings::shared().set("service.url", server.url("/tools/AppService.asmx"));
        Settings::shared().set("service.namespace", kTestNamespace);
        Settings::shared().set("device.network", "WIFI");
        // Null overwrites any timeout an earlier test left in the shared settings.
        Settings::shared().set("service.request_timeout", nullptr);
    }
    void TearDown() override {
        server.stop();
        NSRunLoop::mainRunLoop().reset();
        NSNotificationCenter::defaultCenter().reset();
        // The error_code overload keeps a missing or partly removed home from throwing in
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(Sandbox::home(), ec);
    }

    std::shared_ptr<NetWebServiceRequest> makeRequest(const std::string& op, const Json& params, int64_t tag = 0) {
        // Null params give an envelope with no parameters; any other value is serialized with
        // dump().
        std::string envelope = params.is_null() ? SoapEnvelope::none(op) : SoapEnvelope::parameters(op, params.dump());
        auto r = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction(op), op, envelope);
        r->setTag(tag);
        r->setUserInfo(params);
        return r;
    }

    LoopbackServer server;
};

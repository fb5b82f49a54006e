/*
 * Checks how a SOAP call is built, sent and signed, and how its answer is read. SoapEnvelope's
 * forms are compared byte for byte with kHead and kTail wrapped around the operation element in
 * the test namespace. Requests from makeRequest are checked for header order, body length, a
 * signature equal to expectedSign, and header values taken from user defaults and Settings.
 * SoapXmlParseHelper is fed envelopes of many shapes and encodings, and
 * ServiceRequestKit::JSONString is checked to escape control characters only inside strings.
 * EnvelopeTest adds nothing to ServiceTestBase, whose helpers the tests use.
 */
#include "ServiceTestSupport.h"

#include "Common/Additions/KQDeviceHelper.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapXmlParseHelper.h"
#include <cmath>

#include "Foundation/NSDate.h"
#include "../../../Support/HostileXml.h"

namespace {

// Each part sits on its own line. Every expected envelope begins with these exact bytes, so any
// change in spacing or prefixes fails all the form comparisons.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
    "<soap:Body>\n";
const std::string kTail = "</soap:Body>\n</soap:Envelope>\n";

class EnvelopeTest : public ServiceTestBase {};

// JSON placed in <data> is XML-escaped: & < > become entities, while the quotes stay. The image
// and logo payloads are written as given. startAndEmptyData writes a fixed Start value and "{}" as
// its data.
TEST_F(EnvelopeTest, EachFormWritesItsExactBytes) {
    const std::string json = R"({"name":"A&B<C>","pageindex":"1"})";
    const std::string escaped = R"({"name":"A&amp;B&lt;C&gt;","pageindex":"1"})";
    const struct {
        std::string actual;
        std::string expected;
    } cases[] = {
        {SoapEnvelope::parameters("EditStore", json),
         kHead + "<EditStore xmlns=\"http://ns.test/\">\n<data>" + escaped + "</data>\n</EditStore>\n" + kTail},
        {SoapEnvelope::none("GetStore"), kHead + "<GetStore xmlns=\"http://ns.test/\">\n</GetStore>\n" + kTail},
        {SoapEnvelope::startAndEmptyData("myProfit"),
         kHead + "<myProfit xmlns=\"http://ns.test/\">\n<Start>2000-01-01 11:13:51</Start>\n<data>{}</data>\n</myProfit>\n" + kTail},
        {SoapEnvelope::image("UploadImage", "/9j/4A=="),
         kHead + "<UploadImage xmlns=\"http://ns.test/\">\n<imgstream>/9j/4A==</imgstream>\n</UploadImage>\n" + kTail},
        {SoapEnvelope::logoAndParameters("createStore", "/9j/4A==", json),
         kHead + "<createStore xmlns=\"http://ns.test/\">\n<storeLogo>/9j/4A==</storeLogo>\n<data>" + escaped +
             "</data>\n</createStore>\n" + kTail},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected);
    // An XML reader gets the JSON text back unchanged.
    EXPECT_EQ(SoapXmlParseHelper::documentText(SoapEnvelope::parameters("EditStore", json)), json);
    // The action is the namespace followed directly by the operation name.
    EXPECT_EQ(SoapEnvelope::soapAction("VerifyAccount"), "http://ns.test/VerifyAccount");
}

// The raw loopback server records the request exactly as it arrived. The expected order is Host,
// the content headers, SOAPAction, then the w_ headers alphabetically, with w_sign last.
// Content-Length must be the body's byte count.
TEST_F(EnvelopeTest, HeadersGoOutInOrderWithTheBodyLengthInBytes) {
    NSUserDefaults::standardUserDefaults().setObject("tok-1", "received_token");
    RawLoopbackServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // The request is pointed at the raw server so its headers and body can be read back.
    Settings::shared().set("service.url", raw.url("/tools/AppService.asmx"));
    // The signed time is the real one (a day past the run loop's clock here).
    NSDateSetRealClock(std::make_shared<ManualClock>(kTestNow + 86400));
    // The Chinese store name makes the body's byte count larger than its UTF-16 length, so a
    // character count would show up as a wrong Content-Length.
    Json params = {{"name", "店铺"}};
    auto r = makeRequest("EditStore", params, 7);
    // The body is read before sending, so the expected length and the tail comparison use the body
    // as it was built.
    std::string body = r->runningRequest()->postBody();
    bool finished = false;
    // Only the finished callback is needed, because the raw server answers 200 with an empty body.
    struct D : NetWebServiceRequestDelegate {
        bool* f;
        explicit D(bool* f) : f(f) {}
        void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string&, const std::string&) override { *f = true; }
    };
    auto d = std::make_shared<D>(&finished);
    r->setDelegate(d);
    r->startAsynchronous();
    // ASSERT stops the test if the wait fails, so the header checks never run on a call that did
    // not complete.
    ASSERT_TRUE(runMainLoopUntil([&] { return finished; }));

    const std::vector<std::string> expected = {
        "Host: 127.0.0.1",
        "Content-Type: text/xml; charset=utf-8",
        "Content-Length: " + std::to_string(body.size()),
        "SOAPAction: http://ns.test/EditStore",
        "w_apikey: " + Settings::shared().string("service.api_key"),
        "w_appver: " + Settings::shared().string("app.short_version"),
        "w_atoken: tok-1",
        "w_clientid: 1000",
        "w_devid: " + KQDeviceHelper::deviceIdentifier(),
        "w_devtype: iOS",
        "w_nettype: WIFI",
        "w_t: 1765586400",
        "w_v: 1.0",
        "w_sign: " + r->sign(),
    };
    // Comparing whole vectors checks both the set of headers and their order.
    EXPECT_EQ(raw.headerLines(), expected);
    EXPECT_GT(body.size(), utf16Length(body));  // the Chinese name: bytes, not characters
    // Everything after the blank line that ends the headers must equal the built body.
    EXPECT_EQ(raw.received().substr(raw.received().find("\r\n\r\n") + 4), body);
}

// before is floored and after is ceiled, so the whole-second w_t falls between them even when the
// call straddles a second. The run loop clock is set 400 days back, yet w_t must still come from
// the real time.
TEST_F(EnvelopeTest, TheSignedTimeIsTheSystemTimeWhateverTheRunLoopClockSays) {
    // The service checks the signed time against its own clock; a tour's clock may lag far behind.
    const double before = std::floor(NSDateRealNow());
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>(before - 400 * 86400.0));
    auto r = makeRequest("GetStore", nullptr);
    const double after = std::ceil(NSDateRealNow());
    const std::string signedTime = r->runningRequest()->requestHeader("w_t").value_or("");
    ASSERT_FALSE(signedTime.empty());
    EXPECT_GE(std::stod(signedTime), before);
    EXPECT_LE(std::stod(signedTime), after);
    auto header = [&](const std::string& n) { return r->runningRequest()->requestHeader(n).value_or("?"); };
    // The signature uses the same w_t header, so it too is computed over the real time. It signs
    // empty data because GetStore is sent with null params.
    EXPECT_EQ(header("w_sign"), expectedSign(header, ""));
}

// Null and empty-object params both sign empty data. Filled params sign compact JSON with sorted
// keys ("name" before "pageindex") and without XML escaping, unlike the <data> element. r->sign()
// must equal the header that was sent.
TEST_F(EnvelopeTest, SignatureMatchesAnIndependentDigest) {
    const struct {
        const char* name;
        Json params;
        std::string signedData;  // what follows "data=" in the signed text
    } cases[] = {
        {"nil", nullptr, ""},
        {"empty", Json::object(), ""},
        {"filled", {{"pageindex", "1"}, {"name", "A&B<C>"}}, R"({"name":"A&B<C>","pageindex":"1"})"},
    };
    for (const auto& c : cases) {
        auto r = makeRequest("GetStoreProductListV2", c.params);
        auto header = [&](const std::string& n) { return r->runningRequest()->requestHeader(n).value_or("?"); };
        EXPECT_EQ(header("w_sign"), expectedSign(header, c.signedData)) << c.name;
        EXPECT_EQ(r->sign(), header("w_sign")) << c.name;
    }
    // The bank-card form sends "{}" but signs no data.
    auto bank = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("myProfit"),
                                                        "myProfit", SoapEnvelope::startAndEmptyData("myProfit"));
    bank->setUserInfo(nullptr);
    auto header = [&](const std::string& n) { return bank->runningRequest()->requestHeader(n).value_or("?"); };
    EXPECT_EQ(header("w_sign"), expectedSign(header, ""));
}

// The token header carries the stored value only when it is a string. A missing key, an empty
// string and a number all give an empty header.
TEST_F(EnvelopeTest, HeaderValuesFollowTheStoredStateAndTheProbe) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    const struct {
        Json token;
        std::string expected;
    } tokens[] = {{nullptr, ""}, {"", ""}, {42, ""}, {"abc", "abc"}};
    for (const auto& t : tokens) {
        if (t.token.is_null()) defaults.removeObjectForKey("received_token");
        else defaults.setObject(t.token, "received_token");
        EXPECT_EQ(makeRequest("GetStore", nullptr)->runningRequest()->requestHeader("w_atoken"), t.expected) << t.token;
    }
    const struct {
        const char* setting;
        const char* header;
    } nets[] = {{"WIFI", "WIFI"}, {"WWAN", "3G or 4G"}, {"NONE", "No network"}};
    for (const auto& n : nets) {
        Settings::shared().set("device.network", n.setting);
        EXPECT_EQ(makeRequest("GetStore", nullptr)->runningRequest()->requestHeader("w_nettype"), n.header);
    }
}

// The result element must be the first element child of Body, and Body the first child of the
// envelope. Whitespace, comments and processing instructions between them are skipped. So a Header
// before Body, or a result element with another name, gives an empty result. Entities and CDATA
// are decoded. Non-XML, empty and DOCTYPE-bearing answers give an empty result.
TEST(SoapXmlParseHelperTest, ResultIsFoundAlongTheFirstChildren) {
    const std::string compact =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<GetStoreResponse xmlns=\"http://ns.test/\"><GetStoreResult>{\"code\":200,\"message\":\"a&amp;b\"}</GetStoreResult>"
        "</GetStoreResponse></soap:Body></soap:Envelope>";
    const std::string indented =
        "<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <soap:Body>\n"
        "    <GetStoreResponse xmlns=\"http://ns.test/\">\n      <GetStoreResult>{\"code\":200,\"message\":\"a&amp;b\"}</GetStoreResult>\n"
        "    </GetStoreResponse>\n  </soap:Body>\n</soap:Envelope>\n";
    const std::string cdata =
        "<soap:Envelope xmlns:soap=\"x\"><soap:Body><GetStoreResponse><GetStoreResult><![CDATA[{\"code\":200,\"message\":\"a&b\"}]]>"
        "</GetStoreResult></GetStoreResponse></soap:Body></soap:Envelope>";
    const std::string headerFirst =
        "<soap:Envelope xmlns:soap=\"x\"><soap:Header><h>1</h></soap:Header><soap:Body><GetStoreResponse><GetStoreResult>"
        "{\"code\":200}</GetStoreResult></GetStoreResponse></soap:Body></soap:Envelope>";
    const std::string otherName =
        "<soap:Envelope xmlns:soap=\"x\"><soap:Body><GetStoreResponse><LogoutResult>{}</LogoutResult></GetStoreResponse>"
        "</soap:Body></soap:Envelope>";
    const std::string textAfter =
        "<soap:Envelope xmlns:soap=\"x\"><soap:Body><GetStoreResponse><GetStoreResult>{\"code\":200}</GetStoreResult>"
        "<!-- c -->tail &amp; more</GetStoreResponse></soap:Body></soap:Envelope>";
    const std::string commentOnly =
        "<soap:Envelope xmlns:soap=\"x\"><soap:Body><GetStoreResponse><GetStoreResult>{\"code\":200}</GetStoreResult>"
        "</GetStoreResponse><!-- c --></soap:Body><?pi x?></soap:Envelope>";
    const struct {
        const char* name;
        std::string response;
        std::string result;
    } cases[] = {
        {"compact", compact, R"({"code":200,"message":"a&b"})"},
        {"indented", indented, R"({"code":200,"message":"a&b"})"},
        {"cdata", cdata, R"({"code":200,"message":"a&b"})"},
        {"header first", headerFirst, ""},
        {"other element", otherName, ""},
        {"text after the result", textAfter, R"({"code":200})"},
        {"comments beside the result", commentOnly, R"({"code":200})"},
        {"not xml", "Service Unavailable", ""},
        {"document type declared", "<?xml version=\"1.0\"?>\n<!-- x --><!DOCTYPE soap:Envelope [<!ENTITY r \"{}\">]>" + compact.substr(compact.find("<soap:Envelope")), ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoapXmlParseHelper::SoapMessageResultXml(c.response, "GetStore"), c.result) << c.name;
        // One parse gives both readings, the result and the document's whole text.
        const auto answer = SoapXmlParseHelper::readAnswer(c.response, "GetStore");
        EXPECT_EQ(answer.resultText(), c.result) << c.name;
        EXPECT_EQ(answer.text, SoapXmlParseHelper::documentText(c.response)) << c.name;
    }
    // The whole text joins every text node in document order, with entities decoded and the
    // comment dropped. So the text after the result is appended to it.
    EXPECT_EQ(SoapXmlParseHelper::readAnswer(textAfter, "GetStore").text, R"({"code":200}tail & more)");
    // Header text comes first in the whole text, even though the result reading finds nothing in
    // this document.
    EXPECT_EQ(SoapXmlParseHelper::readAnswer(headerFirst, "GetStore").text, R"(1{"code":200})");
}

// The document type is looked for in the decoded text: an answer in UTF-16, after a byte order mark
// or in a declared encoding reads as no XML, before any of its entities is expanded; the same answer
// without the declaration reads as usual.
TEST(SoapXmlParseHelperTest, DocumentTypesAreRefusedInEveryEncoding) {
    const std::string root =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetStoreResponse>"
        "<GetStoreResult>{\"code\":200,\"message\":\"REFS\"}</GetStoreResult></GetStoreResponse></soap:Body>"
        "</soap:Envelope>";
    // bomb carries the references that the refused document's declarations would expand. plain
    // carries only "ok", so the two documents differ only in the declaration and the result
    // content.
    std::string bomb = root;
    bomb.replace(bomb.find("REFS"), 4, hostile_xml::references(100));
    std::string plain = root;
    plain.replace(plain.find("REFS"), 4, "ok");
    const std::string doctype = "<!DOCTYPE soap:Envelope [" + hostile_xml::nestedEntities() + "]>";
    // For each encoding variant, the document with a declaration must be detected. Every reading
    // of it must also be empty, while the same content without the declaration reads normally.
    // This shows refusal depends on the declaration, not on the encoding.
    for (const auto& v : hostile_xml::variants()) {
        SCOPED_TRACE(v.name);
        const std::string refused = hostile_xml::document(v.encoding, doctype, bomb);
        EXPECT_TRUE(SoapXmlParseHelper::declaresDocumentType(refused));
        const auto answer = SoapXmlParseHelper::readAnswer(refused, "GetStore");
        EXPECT_EQ(answer.text, "");
        EXPECT_EQ(answer.resultText(), "");
        EXPECT_EQ(SoapXmlParseHelper::SoapMessageResultXml(refused, "GetStore"), "");
        EXPECT_EQ(SoapXmlParseHelper::documentText(refused), "");

        const std::string served = hostile_xml::document(v.encoding, "", plain);
        EXPECT_FALSE(SoapXmlParseHelper::declaresDocumentType(served));
        EXPECT_EQ(SoapXmlParseHelper::readAnswer(served, "GetStore").resultText(), R"({"code":200,"message":"ok"})");
    }
}

TEST(JSONStringTest, ControlCharactersAreEscapedOnlyInsideStrings) {
    const struct {
        std::string raw;
        std::string escaped;
    } cases[] = {
        {"{\"a\":\"x\ny\"}", "{\"a\":\"x\\ny\"}"},
        {"{\"a\":\"\b\f\r\t\"}", "{\"a\":\"\\b\\f\\r\\t\"}"},
        {"{\n\t\"a\" : \"q\\\"\n\"\r\n}", "{\n\t\"a\" : \"q\\\"\\n\"\r\n}"},  // an escaped quote does not end the string
        {"{\"a\":\"\x01\"}", "{\"a\":\"\\u0001\"}"},
        {"{\"a\":\"\\\\\",\"b\":\"\n\"}", "{\"a\":\"\\\\\",\"b\":\"\\n\"}"},
    };
    for (const auto& c : cases) {
        std::string out = ServiceRequestKit::JSONString(c.raw);
        EXPECT_EQ(out, c.escaped);
        // Every output must also parse as JSON, so no raw control character is left inside a
        // string.
        EXPECT_TRUE(parseJSON(out)) << out;
    }
}

}  // namespace

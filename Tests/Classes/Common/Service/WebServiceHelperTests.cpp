/*
 * Drives WebServiceHelper SOAP calls and UploadNSRequest multipart uploads against the fixture's
 * loopback server. SetUp adds service.test_base_url, pointing at the server's /tools/, and a
 * HelperCaller that counts finished and failed callbacks. Each test checks what the server
 * received through server.requests(), and how the helper reads normal answers, non-XML answers,
 * refused connections, answers declaring a document type and redirects.
 */
#include "ServiceTestSupport.h"

#include <map>
#include <mutex>

#include "Common/Service/UploadNSRequest.h"
#include "Common/Service/WebServiceHelper.h"
#include "../../../Support/HostileXml.h"

namespace {

struct HelperCaller : WebServiceHelperDelegate {
    // Counters the helper bumps through the delegate callbacks; tests read them after synchronous
    // calls or pump the main loop until they change.
    int finished = 0;
    int failed = 0;
    void requestFinished(WebServiceHelper&) override { ++finished; }
    void responseFail(WebServiceHelper&) override { ++failed; }
};

class WebServiceHelperTest : public ServiceTestBase {
protected:
    void SetUp() override {
        ServiceTestBase::SetUp();
        // The helper appends AppService.asmx to this base, as the path checked below shows.
        Settings::shared().set("service.test_base_url", server.url("/tools/"));
        caller = std::make_shared<HelperCaller>();
    }
    std::shared_ptr<HelperCaller> caller;
};

TEST_F(WebServiceHelperTest, CallsTheTestServerAndReadsTheResult) {
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        // The reply ignores the request; its result element holds two children, one of them
        // non-ASCII.
        res.set_content("<soap:Envelope xmlns:soap=\"x\"><soap:Body><EchoResponse><EchoResult><a>1</a><b>二</b></EchoResult>"
                        "</EchoResponse></soap:Body></soap:Envelope>",
                        "text/xml");
    });
    auto helper = WebServiceHelper::initWebService("Echo");
    helper->addParameterForString("价格&", "name");
    helper->addParameterForInt(-3, "count");
    helper->addParameterForFloat(2.5f, "price");
    helper->addParameterForBool(true, "flag");
    // Parameters are written in the order added: strings unescaped ("价格&" stays raw), floats with
    // two decimals, bools as true.
    EXPECT_EQ(helper->funpars(), "<name>价格&</name><count>-3</count><price>2.50</price><flag>true</flag>");
    helper->setDelegate(caller);
    helper->startSynchronous();
    // The delegate is called before startSynchronous returns.
    EXPECT_EQ(caller->finished, 1);  // told before startSynchronous returns
    EXPECT_FALSE(helper->isRequesting());
    // getSimpleResult joins the text of the result's children, "1" + "二"; getArrayResult keeps
    // each child's text separately.
    EXPECT_EQ(helper->getSimpleResult(), "1二");
    EXPECT_EQ(helper->getArrayResult(), (std::vector<std::string>{"1", "二"}));

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/tools/AppService.asmx");
    EXPECT_EQ(seen[0].header("SOAPAction"), "http://ns.test/Echo");
    // Content-Length matches the body's byte count, and the body is exactly getSoapBody for the
    // same parameters, with no newline anywhere.
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(seen[0].body.size()));
    EXPECT_EQ(seen[0].body, WebServiceHelper::getSoapBody("Echo", helper->funpars()));
    EXPECT_EQ(seen[0].body.find('\n'), std::string::npos);

    // The same helper can be started again asynchronously; its callback arrives through the main
    // run loop, which the test pumps until the count reaches 2.
    helper->startASynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return caller->finished == 2; }));
}

TEST_F(WebServiceHelperTest, FailureAndNonXMLAnswers) {
    server.setHandler([](const httplib::Request&, httplib::Response& res) { res.set_content("busy", "text/plain"); });
    auto helper = WebServiceHelper::initWebService("Echo");
    helper->setDelegate(caller);
    helper->startSynchronous();
    EXPECT_EQ(helper->getSimpleResult(), std::nullopt);
    EXPECT_TRUE(helper->getArrayResult().empty());

    // closedLoopbackPort names a port with no listener, so the call fails to connect and
    // responseFail is called with HTTPConnectionFailureErrorType.
    Settings::shared().set("service.test_base_url", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/");
    auto refused = WebServiceHelper::initWebService("Echo");
    refused->setDelegate(caller);
    refused->startSynchronous();
    EXPECT_EQ(caller->failed, 1);
    ASSERT_TRUE(refused->error());
    EXPECT_EQ(refused->error()->code, HTTPConnectionFailureErrorType);
}

// An answer that declares a document type is no result, whatever its encoding.
TEST_F(WebServiceHelperTest, AnswersDeclaringADocumentTypeGiveNoResult) {
    const std::string root = "<soap:Envelope xmlns:soap=\"x\"><soap:Body><EchoResponse><EchoResult><a>" +
                             hostile_xml::references(100) + "</a></EchoResult></EchoResponse></soap:Body></soap:Envelope>";
    // The first answer is UTF-8 with an XML declaration; hostile_xml::variants adds the same
    // doctype and root in each of its encodings.
    const std::string doctype = "<!DOCTYPE soap:Envelope [" + hostile_xml::nestedEntities() + "]>";
    std::vector<std::pair<std::string, std::string>> answers = {{"UTF-8", "<?xml version=\"1.0\"?>" + doctype + root}};
    for (const auto& v : hostile_xml::variants()) answers.emplace_back(v.name, hostile_xml::document(v.encoding, doctype, root));
    for (const auto& a : answers) {
        const std::string& answer = a.second;
        SCOPED_TRACE(a.first);
        // The handler captures the answer by reference; the answers vector outlives the loop, and
        // each pass replaces the handler before making its call.
        server.setHandler([&answer](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "text/xml"); });
        auto helper = WebServiceHelper::initWebService("Echo");
        helper->setDelegate(caller);
        helper->startSynchronous();
        EXPECT_EQ(helper->getSimpleResult(), std::nullopt);
        EXPECT_TRUE(helper->getArrayResult().empty());
    }
}

TEST_F(WebServiceHelperTest, MultipartUploadCarriesMessageAndPicture) {
    // The length constructor keeps the embedded NUL; the bytes also hold CRLF and "--x" so the
    // boundary handling is tested against content that looks like a boundary.
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF\r\n--x", 14);
    // Each entry maps a name to its content and whether it is a file; a file part gets filename
    // image.jpg and Content-Type image/jpeg, and the form ends with "--" + b + "--".
    std::string form = UploadNSRequest::generateFormDataFromPostParam({{"message", {"hi", false}}, {"photo", {jpeg, true}}});
    const std::string b = "------------0x0x0x0x0x0x0x0x";
    EXPECT_EQ(form, "--" + b + "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi\r\n" + "--" + b +
                        "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"image.jpg\"\r\n"
                        "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + b + "--\r\n");

    // An empty picture starts no upload.
    EXPECT_FALSE(UploadNSRequest::uploading("", "hi"));
    std::mutex m;
    std::map<std::string, std::pair<std::string, std::string>> parts;  // name -> (filename, content)
    // The handler runs on the server's thread, so parts is guarded by m, which the test also takes
    // before reading.
    server.setHandler([&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(m);
        for (const auto& [name, file] : req.files) parts[name] = {file.filename, file.content};
    });
    bool done = false;
    auto ex = UploadNSRequest::uploading(jpeg, "hi");
    ASSERT_TRUE(ex);
    ex->setCompletionBlock([&](const std::shared_ptr<HTTPExchange>&) { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The upload goes to /upload under the service URL.
    EXPECT_EQ(seen[0].path, "/tools/AppService.asmx/upload");
    EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(form.size()));
    std::lock_guard<std::mutex> lock(m);
    // The message part has no filename; the photo arrives with its name and all 14 bytes.
    EXPECT_EQ(parts["message"], std::make_pair(std::string(), std::string("hi")));
    EXPECT_EQ(parts["photo"], std::make_pair(std::string("image.jpg"), jpeg));
    EXPECT_EQ(seen[0].header("Content-Type"), "multipart/form-data; boundary=" + b);
}

// Neither the upload nor the test call follows a redirect: the picture and the call would go to
// the host it names.
TEST_F(WebServiceHelperTest, RedirectsAreNotFollowed) {
    LoopbackServer elsewhere;
    // Every request to the main server is answered with a 307 pointing at the second server.
    server.setHandler([&](const httplib::Request&, httplib::Response& res) { res.set_redirect(elsewhere.url("/steal"), 307); });

    bool done = false;
    auto upload = UploadNSRequest::uploading(std::string("\xff\xd8\xff\xe0", 4), "hi");
    ASSERT_TRUE(upload);
    upload->setCompletionBlock([&](const std::shared_ptr<HTTPExchange>&) { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    // The upload completes with the 307 itself as its status.
    EXPECT_EQ(upload->responseStatusCode(), 307);

    auto helper = WebServiceHelper::initWebService("Echo");
    helper->setDelegate(caller);
    helper->startSynchronous();
    EXPECT_EQ(helper->getSimpleResult(), std::nullopt);

    // Exactly two requests reached the main server, the upload and the Echo call, and none reached
    // the redirect target.
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(elsewhere.requestCount(), 0u);
}

}  // namespace

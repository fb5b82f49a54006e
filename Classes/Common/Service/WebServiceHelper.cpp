/*
 * Builds SOAP calls to the service, sends them through an HTTPExchange and reads the answers. A
 * helper comes from initWebService and collects parameters as XML elements in funpars_.
 * startSynchronous or startASynchronous wraps those elements in an envelope and sends them. The
 * exchange reports back through requestFinished or requestFailed, which store the answer or the
 * error and then tell the delegate. getSimpleResult and getArrayResult later parse the stored
 * bytes with libxml2, and picture uploads are handed to UploadNSRequest.
 */
#include "Common/Service/WebServiceHelper.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Common/Service/SoapEnvelope.h"
#include "Common/Service/SoapXmlParseHelper.h"
#include "Common/Service/UploadNSRequest.h"

namespace {

constexpr const char* kUploadMessage = "photo upload";

// Returns the first child node of any kind, so a text or comment node in the chain is returned as
// it is; null in gives null out.
xmlNode* firstElementChild(xmlNode* node) { return node ? node->children : nullptr; }

}  // namespace

std::shared_ptr<WebServiceHelper> WebServiceHelper::initWebService(const std::string& funName) {
    auto helper = std::make_shared<WebServiceHelper>();
    helper->funName_ = funName;
    helper->responseData_.reserve(64);
    return helper;
}

WebServiceHelper::~WebServiceHelper() {
    if (exchange_) exchange_->clearDelegatesAndCancel();
    NSLogDebug("web service released");
}

void WebServiceHelper::addParameter(const std::string& name, const std::string& value) {
    // Appends "<name>value</name>" exactly as given; parameters reach the envelope in the order
    // they are added.
    funpars_ += "<" + name + ">" + value + "</" + name + ">";
}

void WebServiceHelper::addParameterForString(const std::string& value, const std::string& name) { addParameter(name, value); }

void WebServiceHelper::addParameterForInt(int value, const std::string& name) { addParameter(name, std::to_string(value)); }

void WebServiceHelper::addParameterForFloat(float value, const std::string& name) {
    char buf[64];
    // Rounded to two decimals: 3.14159f is sent as "3.14".
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    addParameter(name, buf);
}

void WebServiceHelper::addParameterForBool(bool value, const std::string& name) { addParameter(name, value ? "true" : "false"); }

std::string WebServiceHelper::getWSDLURL() { return Settings::shared().string("service.test_base_url") + "AppService.asmx"; }

std::string WebServiceHelper::getUploadURL() { return getWSDLURL() + "/upload"; }

std::string WebServiceHelper::getSoapBody(const std::string& funName, const std::string& parameters) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" + funName + " xmlns=\"" + SoapEnvelope::serviceNamespace() + "\">" + parameters +
           "</" + funName + "></soap:Body></soap:Envelope>";
}

std::shared_ptr<HTTPExchange> WebServiceHelper::getRequest(const std::string& funName, const std::string& parameters) {
    std::string body = getSoapBody(funName, parameters);
    auto ex = HTTPExchange::requestWithURL(getWSDLURL());
    ex->setRequestMethod("POST");
    ex->setFollowsRedirects(false);  // as every request to the service
    ex->addRequestHeader("Content-Type", "text/xml; charset=utf-8");
    ex->addRequestHeader("SOAPAction", SoapEnvelope::soapAction(funName));
    ex->addRequestHeader("Content-Length", std::to_string(body.size()));  // bytes
    ex->appendPostData(body);
    return ex;
}

std::shared_ptr<HTTPExchange> WebServiceHelper::prepare() {
    // A second start while a call is running returns null and sends nothing; the flag clears only
    // in requestFinished or requestFailed.
    if (isRequesting_) return nullptr;
    isRequesting_ = true;
    error_.reset();
    responseData_.clear();
    exchange_ = getRequest(funName_, funpars_);
    // shared_from_this requires the helper to be owned by a shared_ptr, as initWebService makes
    // it.
    exchange_->setDelegate(std::static_pointer_cast<WebServiceHelper>(shared_from_this()));
    return exchange_;
}

void WebServiceHelper::startSynchronous() {
    if (auto ex = prepare()) ex->startSynchronous();
}

void WebServiceHelper::startASynchronous() {
    if (auto ex = prepare()) ex->startAsynchronous();
}

void WebServiceHelper::requestFinished(const std::shared_ptr<HTTPExchange>& exchange) {
    isRequesting_ = false;
    // The bytes are stored before the delegate is told, so the delegate can call getSimpleResult
    // from inside its callback.
    responseData_ = exchange->responseData();
    if (auto d = delegate_.lock()) d->requestFinished(*this);
}

void WebServiceHelper::requestFailed(const std::shared_ptr<HTTPExchange>& exchange) {
    isRequesting_ = false;
    error_ = exchange->error();
    if (auto d = delegate_.lock()) d->responseFail(*this);
}

namespace {

// Parses the bytes once, with network access, error output and blank text nodes turned off. It
// passes use the node three first-child steps below the document element, or null when parsing
// fails or the chain breaks. The document is freed after use returns, so use must not keep the
// node.
template <class F>
auto withResultElement(const std::string& bytes, F&& use) {
    NSLogValue("data result :", Json(bytes));
    // A document type declaration skips parsing entirely: doc stays null and use receives null.
    const bool declaresType = SoapXmlParseHelper::declaresDocumentType(bytes);
    xmlDoc* doc = declaresType ? nullptr
                               : xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                                   XML_PARSE_NOBLANKS);
    if (declaresType) {
        NSLog("parse error: the answer declares a document type");
    } else if (!doc) {
        // xmlGetLastError holds libxml2's most recent error; "not XML" is logged when it has no
        // message.
        const xmlError* e = xmlGetLastError();
        NSLog(std::string("parse error: ") + (e && e->message ? e->message : "not XML"));
    }
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    // For <Envelope><Body><fooResponse><fooResult> this steps Body, then fooResponse, then
    // fooResult, and hands over the fooResult element.
    auto result = use(firstElementChild(firstElementChild(firstElementChild(root))));
    if (doc) xmlFreeDoc(doc);
    return result;
}

std::string textOf(xmlNode* node) {
    // xmlNodeGetContent allocates the joined text of the node and all its descendants, so it must
    // be released with xmlFree.
    xmlChar* t = xmlNodeGetContent(node);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    if (t) xmlFree(t);
    return s;
}

}  // namespace

std::optional<std::string> WebServiceHelper::getSimpleResult() {
    return withResultElement(responseData_, [](xmlNode* node) -> std::optional<std::string> {
        // Null means there was nothing to read; an empty result element gives "" instead.
        if (!node) return std::nullopt;
        return textOf(node);
    });
}

std::vector<std::string> WebServiceHelper::getArrayResult() {
    return withResultElement(responseData_, [](xmlNode* node) {
        std::vector<std::string> out;
        // One string per child of the result element, each holding that child's full text; a
        // missing result gives an empty vector.
        for (xmlNode* c = node ? node->children : nullptr; c; c = c->next) out.push_back(textOf(c));
        return out;
    });
}

std::shared_ptr<HTTPExchange> WebServiceHelper::uploadWithPath(const std::string& path) {
    // An unreadable file becomes "", which uploading rejects with a log message and null.
    return UploadNSRequest::uploading(readFile(path).value_or(""), kUploadMessage);
}

std::shared_ptr<HTTPExchange> WebServiceHelper::uploadWithImage(const std::string& jpegBytes) {
    return UploadNSRequest::uploading(jpegBytes, kUploadMessage);
}

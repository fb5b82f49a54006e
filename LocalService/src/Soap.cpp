#include "Soap.h"
#include "Foundation/NSCrypto.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace plumet::service {
namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

bool named(const xmlNode* node, const char* name, const char* ns) {
    if (node->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(node->name), name) != 0)
        return false;
    if (ns == nullptr) return true;
    return node->ns != nullptr && node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

std::string content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

const xmlNode* firstElement(const xmlNode* node) {
    for (; node != nullptr; node = node->next)
        if (node->type == XML_ELEMENT_NODE) return node;
    return nullptr;
}

// Set when the message being read declares a document type.
thread_local bool tlDocumentType = false;

// Stops the parse where the document type is declared, before its internal subset (where entities
// are declared) is read.
void stopAtDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    tlDocumentType = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

struct ParserFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// A parser per thread, used again for each message: a new one makes and frees a dictionary of names
// each time, under a lock libxml2 holds for the whole process, where many workers parsing at once
// queue. The trees own their names (NODICT), so no document holds on to the parser's dictionary; it
// is made anew once it has taken in many names, or long ones (a name may be 50,000 bytes), so that
// names clients make up cannot grow it for ever.
//
// SOAP messages carry no document type, and a DTD's entities can blow a small message up to
// gigabytes: one is refused (`declared`) as the parse reaches it, in the text libxml2 has already
// decoded (UTF-16, a byte order mark, a declared encoding), before any entity is declared.
xmlDoc* readDocument(const std::string& text, int options, bool& declared) {
    constexpr int kMaxNames = 4096;
    constexpr size_t kMaxNameBytes = 1 << 20;
    thread_local std::unique_ptr<xmlParserCtxt, ParserFree> parser;
    if (parser && (xmlDictSize(parser->dict) > kMaxNames || xmlDictGetUsage(parser->dict) > kMaxNameBytes)) parser.reset();
    if (!parser) parser.reset(xmlNewParserCtxt());
    if (!parser) return nullptr;
    parser->sax->internalSubset = stopAtDocumentType;
    tlDocumentType = false;
    xmlDoc* doc = xmlCtxtReadMemory(parser.get(), text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    options | XML_PARSE_NODICT);
    // A parser used again keeps its last input, a copy of the whole message, until its next parse: each
    // worker would hold the largest message it read last, megabytes after a burst of large requests.
    xmlCtxtReset(parser.get());
    declared = tlDocumentType;
    if (declared && doc != nullptr) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    return doc;
}

}  // namespace

SoapRequest parseSoapRequest(const std::string& body) {
    SoapRequest req;
    if (body.empty()) {
        req.error = "empty body";
        return req;
    }
    // No network, no entity substitution: a request body is untrusted.
    bool declaresDocumentType = false;
    std::unique_ptr<xmlDoc, DocFree> doc(readDocument(
        body, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING, declaresDocumentType));
    if (declaresDocumentType) {
        req.error = "a SOAP message carries no document type declaration";
        return req;
    }
    if (!doc) {
        req.error = "body is not XML";
        return req;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !named(root, "Envelope", kSoapEnvelopeNs)) {
        req.error = "no SOAP envelope";
        return req;
    }
    const xmlNode* bodyNode = nullptr;
    for (const xmlNode* n = root->children; n != nullptr; n = n->next)
        if (named(n, "Body", kSoapEnvelopeNs)) {
            bodyNode = n;
            break;
        }
    if (bodyNode == nullptr) {
        req.error = "no SOAP body";
        return req;
    }
    const xmlNode* op = firstElement(bodyNode->children);
    if (op == nullptr) {
        req.error = "no operation element";
        return req;
    }
    req.operation = reinterpret_cast<const char*>(op->name);
    if (op->ns != nullptr && op->ns->href != nullptr) req.operationNs = reinterpret_cast<const char*>(op->ns->href);
    for (const xmlNode* child = op->children; child != nullptr; child = child->next) {
        if (named(child, "data", nullptr) && !req.hasData) {
            req.hasData = true;
            req.data = content(child);
        } else if (named(child, "Start", nullptr)) {
            req.hasStart = true;
            req.start = content(child);
        } else if (named(child, "imgstream", nullptr) && !req.hasImgstream) {
            req.hasImgstream = true;
            req.imgstream = content(child);
        } else if (named(child, "storeLogo", nullptr) && !req.hasStoreLogo) {
            req.hasStoreLogo = true;
            req.storeLogo = content(child);
        }
    }
    req.ok = true;
    return req;
}

std::string rawElementText(const std::string& body, const std::string& element) {
    const std::string open = "<" + element + ">", close = "</" + element + ">";
    auto b = body.find(open);
    if (b == std::string::npos) return {};
    b += open.size();
    auto e = body.find(close, b);
    if (e == std::string::npos) return {};
    return body.substr(b, e - b);
}

std::string xmlEscape(const std::string& text, bool quotes) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (quotes) out += "&quot;";
                else out += c;
                break;
            default: out += c;
        }
    }
    return out;
}

static const char* kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>";
static const char* kEnvelopeClose = "</soap:Body></soap:Envelope>";

std::string soapResultEnvelope(const std::string& ns, const std::string& operation,
                               const std::string& resultText) {
    std::string out = kEnvelopeOpen;
    out += "<" + operation + "Response xmlns=\"" + xmlEscape(ns) + "\"><" + operation + "Result>";
    out += xmlEscape(resultText);
    out += "</" + operation + "Result></" + operation + "Response>";
    out += kEnvelopeClose;
    return out;
}

std::string soapFaultEnvelope(const std::string& faultCode, const std::string& faultString) {
    std::string out = kEnvelopeOpen;
    out += "<soap:Fault><faultcode>" + xmlEscape(faultCode) + "</faultcode><faultstring>" +
           xmlEscape(faultString) + "</faultstring><detail /></soap:Fault>";
    out += kEnvelopeClose;
    return out;
}

std::string computeSign(const SignedHeaders& h, const std::string& data, const std::string& secret) {
    std::string text = "w_apikey=" + h.apiKey + "w_appver=" + h.appVersion + "w_clientid=" + h.clientId +
                       "w_devid=" + h.deviceId + "w_t=" + h.timestamp + "w_v=" + h.version + "data=" + data +
                       secret;
    return MD5Hex(text);
}

}  // namespace plumet::service

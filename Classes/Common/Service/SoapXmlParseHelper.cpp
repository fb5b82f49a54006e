#include "SoapXmlParseHelper.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <mutex>

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc parse(const std::string& bytes) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    if (bytes.empty()) return nullptr;
    // No network access and no error lines on the console: answers are data, not documents to fetch.
    int options = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options));
}

std::string contentOf(xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    if (!text) return "";
    std::string out(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return out;
}

}  // namespace

std::string SoapXmlParseHelper::SoapMessageResultXml(const std::string& response, const std::string& methodName) {
    Doc doc = parse(response);
    if (!doc) return "";
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return "";
    const std::string wanted = methodName + "Result";
    for (xmlNode* node = root->children; node; node = node->children) {
        if (node->name && wanted == reinterpret_cast<const char*>(node->name)) return contentOf(node);
    }
    return "";
}

std::string SoapXmlParseHelper::documentText(const std::string& response) {
    Doc doc = parse(response);
    if (!doc) return "";
    xmlNode* root = xmlDocGetRootElement(doc.get());
    return root ? contentOf(root) : "";
}

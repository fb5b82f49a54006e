#include "Common/Service/SoapXmlParseHelper.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <memory>
#include <mutex>

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

void stopAtDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void stopAtRoot(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                const xmlChar**) {
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

Doc parse(const std::string& bytes) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    if (bytes.empty() || SoapXmlParseHelper::declaresDocumentType(bytes)) return nullptr;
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

// The result element: found by following first children from the document element.
xmlNode* resultElement(xmlNode* root, const std::string& methodName) {
    if (!root) return nullptr;
    const std::string wanted = methodName + "Result";
    for (xmlNode* node = root->children; node; node = node->children) {
        if (node->name && wanted == reinterpret_cast<const char*>(node->name)) return node;
    }
    return nullptr;
}

bool holdsText(const xmlNode* node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_ENTITY_REF_NODE;
}

// Whether any text of the tree lies outside `inner`'s subtree (the envelope around a result is
// normally elements only).
bool textOutside(xmlNode* root, const xmlNode* inner) {
    for (xmlNode* node = root; node;) {
        if (node != inner) {
            if (holdsText(node)) return true;
            if (node->children && node->type == XML_ELEMENT_NODE) {
                node = node->children;
                continue;
            }
        }
        while (node && node != root && !node->next) node = node->parent;
        if (!node || node == root) return false;
        node = node->next;
    }
    return false;
}

}  // namespace

// libxml2 reads the prolog itself, so the text is decoded (UTF-16, a BOM, a declared encoding) when
// the declaration is looked for; reading stops there or at the root element, before any entity is
// declared or any content read. A prolog the parser cannot read gives false: the document's own
// parse then fails at the same place.
bool SoapXmlParseHelper::declaresDocumentType(const std::string& bytes) {
    xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (parser == nullptr) return !bytes.empty();
    bool declared = false;
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlSAXHandler prolog{};
    prolog.initialized = XML_SAX2_MAGIC;
    prolog.internalSubset = stopAtDocumentType;
    prolog.startElementNs = stopAtRoot;
    *parser->sax = prolog;
    parser->userData = parser;
    parser->_private = &declared;
    xmlParseDocument(parser);
    // An entity declared before the stop is kept in a document the parser makes for it, which
    // freeing the parser leaves behind.
    xmlFreeDoc(parser->myDoc);
    parser->myDoc = nullptr;
    xmlFreeParserCtxt(parser);
    return declared;
}

std::string SoapXmlParseHelper::SoapMessageResultXml(const std::string& response, const std::string& methodName) {
    Doc doc = parse(response);
    if (!doc) return "";
    xmlNode* result = resultElement(xmlDocGetRootElement(doc.get()), methodName);
    return result ? contentOf(result) : "";
}

SoapXmlParseHelper::Answer SoapXmlParseHelper::readAnswer(const std::string& response, const std::string& methodName) {
    Answer answer;
    Doc doc = parse(response);
    if (!doc) return answer;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return answer;
    xmlNode* result = resultElement(root, methodName);
    if (result && !textOutside(root, result)) {
        answer.text = contentOf(result);
        answer.resultIsText = true;
        return answer;
    }
    answer.text = contentOf(root);
    if (result) answer.result = contentOf(result);
    return answer;
}

std::string SoapXmlParseHelper::documentText(const std::string& response) {
    Doc doc = parse(response);
    if (!doc) return "";
    xmlNode* root = xmlDocGetRootElement(doc.get());
    return root ? contentOf(root) : "";
}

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

// True when the prolog (before the root element) declares a document type. SOAP messages carry
// none, and a DTD's entities can blow a small message up to gigabytes, so such a text is refused
// before the parser sees it.
bool declaresDocumentType(const std::string& text) {
    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (i < text.size()) {
        i = text.find_first_not_of(" \t\r\n", i);
        if (i == std::string::npos) return false;
        if (text.compare(i, 2, "<?") == 0) {
            i = text.find("?>", i + 2);
            if (i == std::string::npos) return false;
            i += 2;
        } else if (text.compare(i, 4, "<!--") == 0) {
            i = text.find("-->", i + 4);
            if (i == std::string::npos) return false;
            i += 3;
        } else {
            return text.compare(i, 9, "<!DOCTYPE") == 0;
        }
    }
    return false;
}

Doc parse(const std::string& bytes) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    if (bytes.empty() || declaresDocumentType(bytes)) return nullptr;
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

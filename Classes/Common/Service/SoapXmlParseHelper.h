#pragma once
#include <string>
#include <vector>

// Reading of the service's SOAP answers (libxml2; blank text dropped, CDATA read as text).
class SoapXmlParseHelper {
public:
    // The text of the element "<method>Result", found by following first children from the
    // document element; "" when the answer is no XML or the chain holds no such element.
    static std::string SoapMessageResultXml(const std::string& response, const std::string& methodName);
    // The text content of the whole document ("" when the bytes are no XML).
    static std::string documentText(const std::string& response);

    // Both readings above from one parse of the same bytes.
    struct Answer {
        std::string text;    // documentText
        std::string result;  // SoapMessageResultXml, unless resultIsText
        // The document holds no text outside the result element: the two are the same, kept once in `text`.
        bool resultIsText = false;
        const std::string& resultText() const { return resultIsText ? text : result; }
    };
    static Answer readAnswer(const std::string& response, const std::string& methodName);

    // Whether the document declares a document type (an internal or external subset). Answers
    // carry none, and a DTD's entities can turn a small answer into gigabytes of text: such an
    // answer is read as no XML.
    static bool declaresDocumentType(const std::string& bytes);
};

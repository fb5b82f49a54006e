/*
 * Builds SOAP 1.1 request bodies as plain strings. wrap places the operation element, in the
 * configured service namespace, inside the standard envelope and body, and each public form only
 * supplies the children. JSON parameters pass through escapeCharacterData inside data, while image
 * payloads are inserted as given. Service URL, namespace and SOAPAction are read from the shared
 * settings on each call.
 */
#include "Common/Service/SoapEnvelope.h"

#include "Foundation/NSBundle.h"

namespace SoapEnvelope {

namespace {

std::string wrap(const std::string& operation, const std::string& children) {
    std::string s;
    s += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    s += "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n";
    s += "<soap:Body>\n";
    s += "<" + operation + " xmlns=\"" + serviceNamespace() + "\">\n";
    s += children;
    s += "</" + operation + ">\n";
    s += "</soap:Body>\n";
    s += "</soap:Envelope>\n";
    return s;
}

std::string dataLine(const std::string& jsonText) { return "<data>" + escapeCharacterData(jsonText) + "</data>\n"; }

}  // namespace

std::string escapeCharacterData(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Only &, < and > are replaced, and quotes stay as they are, which element content allows;
        // {"a":"x<y"} becomes {"a":"x&lt;y"}.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string parameters(const std::string& operation, const std::string& jsonText) {
    return wrap(operation, dataLine(jsonText));
}

std::string none(const std::string& operation) { return wrap(operation, ""); }

std::string startAndEmptyData(const std::string& operation) {
    return wrap(operation, "<Start>2000-01-01 11:13:51</Start>\n<data>{}</data>\n");
}

std::string image(const std::string& operation, const std::string& base64Jpeg) {
    return wrap(operation, "<imgstream>" + base64Jpeg + "</imgstream>\n");
}

std::string logoAndParameters(const std::string& operation, const std::string& base64Jpeg, const std::string& jsonText) {
    return wrap(operation, "<storeLogo>" + base64Jpeg + "</storeLogo>\n" + dataLine(jsonText));
}

std::string serviceURL() { return Settings::shared().string("service.url"); }

std::string serviceNamespace() { return Settings::shared().string("service.namespace"); }

// No separator is inserted: namespace ns/ and operation login give ns/login.
std::string soapAction(const std::string& operation) { return serviceNamespace() + operation; }

}  // namespace SoapEnvelope

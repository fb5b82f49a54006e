#pragma once
#include <string>

// The SOAP 1.1 envelopes the screens send, one per form of the operation's children.
// JSON texts go into <data> escaped as XML character data; the signature covers them unescaped.
namespace SoapEnvelope {

std::string escapeCharacterData(const std::string& text);

std::string parameters(const std::string& operation, const std::string& jsonText);
std::string none(const std::string& operation);
std::string startAndEmptyData(const std::string& operation);
std::string image(const std::string& operation, const std::string& base64Jpeg);
std::string logoAndParameters(const std::string& operation, const std::string& base64Jpeg, const std::string& jsonText);

// Settings "service.url" and "service.namespace"; the SOAPAction is the namespace followed by the operation.
std::string serviceURL();
std::string serviceNamespace();
std::string soapAction(const std::string& operation);

}  // namespace SoapEnvelope

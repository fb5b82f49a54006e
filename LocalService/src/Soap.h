// Reading SOAP 1.1 requests and writing answers.
#pragma once

#include <string>
#include <vector>
#include <utility>

namespace plumet::service {

inline constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

struct SoapRequest {
    bool ok = false;
    std::string error;                 // why it is not a usable envelope
    std::string operation;             // the operation element's local name
    std::string operationNs;           // and its namespace
    bool hasData = false;
    std::string data;                  // unescaped text of <data>
    bool hasStart = false;             // the <Start> element of myProfit's bank-card form
    std::string start;
    bool hasImgstream = false;         // the <imgstream> element of UploadImage's picture form
    std::string imgstream;
    bool hasStoreLogo = false;         // the <storeLogo> element of createStore
    std::string storeLogo;
};

// Parses the body; never throws. Recognises the operation even when a later check fails.
SoapRequest parseSoapRequest(const std::string& body);

// The `<data>` text exactly as it stands in the body (still escaped).
std::string rawElementText(const std::string& body, const std::string& element);

// &, < and > escaped for element text; with `quotes`, " too, for quoted attribute values.
std::string xmlEscape(const std::string& text, bool quotes = false);

std::string soapResultEnvelope(const std::string& ns, const std::string& operation,
                               const std::string& resultText);
std::string soapFaultEnvelope(const std::string& faultCode, const std::string& faultString);

// The w_sign value for the given header values and signed data text.
struct SignedHeaders {
    std::string apiKey, appVersion, clientId, deviceId, timestamp, version;
};
std::string computeSign(const SignedHeaders& headers, const std::string& data, const std::string& secret);

}  // namespace plumet::service

/*
 * Parses URL strings with libxml2 into a scheme, host, port, path, raw query and fragment,
 * lowercasing the scheme and host. A relative reference is resolved against the base's absolute
 * string by libxml2 and then parsed again as a whole. Two URLs have the same origin when their
 * scheme, host and port match, with the port falling back to the scheme's default. Requests keep
 * their headers as ordered name and value pairs, and both lookup and replacement compare names
 * without regard to case.
 */
#include "Foundation/NSURL.h"

#include <libxml/uri.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Case folding is byte-wise through `tolower`, so only ASCII letters are folded.
bool sameField(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

std::string text(const char* s) { return s ? std::string(s) : std::string(); }

struct URIDeleter {
    void operator()(xmlURIPtr uri) const { xmlFreeURI(uri); }
};

}  // namespace

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& address) {
    // An embedded NUL would cut the `c_str()` text short, so such input is rejected.
    if (address.empty() || address.find('\0') != std::string::npos) return nullptr;
    std::unique_ptr<xmlURI, URIDeleter> uri(xmlParseURIRaw(address.c_str(), 1));
    if (!uri) return nullptr;
    auto url = std::make_shared<NSURL>();
    url->text_ = address;
    url->scheme_ = lower(text(uri->scheme));
    url->host_ = lower(text(uri->server));
    // A port of zero or less leaves `port_` empty, so `effectivePort` falls back to the scheme's
    // default.
    if (uri->port > 0) url->port_ = uri->port;
    url->path_ = text(uri->path);
    url->query_ = text(uri->query_raw);
    url->fragment_ = text(uri->fragment);
    return url;
}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& reference, const std::shared_ptr<NSURL>& base) {
    if (!base) return URLWithString(reference);
    xmlChar* built = xmlBuildURI(reinterpret_cast<const xmlChar*>(reference.c_str()),
                                 reinterpret_cast<const xmlChar*>(base->absoluteString().c_str()));
    if (!built) return nullptr;
    std::string resolved(reinterpret_cast<const char*>(built));
    xmlFree(built);
    return URLWithString(resolved);
}

std::string NSURL::resourceSpecifier() const {
    return scheme_.empty() ? text_ : text_.substr(scheme_.size() + 1);
}

int NSURL::effectivePort() const {
    if (port_) return *port_;
    if (scheme_ == "http") return 80;
    if (scheme_ == "https") return 443;
    // Schemes other than http and https without an explicit port give 0.
    return 0;
}

bool NSURL::hasSameOrigin(const NSURL& other) const {
    return !scheme_.empty() && scheme_ == other.scheme_ && host_ == other.host_ && effectivePort() == other.effectivePort();
}

NSURLRequest::NSURLRequest(std::shared_ptr<NSURL> url, double timeoutInterval)
    : url_(std::move(url)), timeoutInterval_(timeoutInterval) {}

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url) {
    return std::make_shared<NSURLRequest>(url);
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    for (const auto& [name, value] : headers_)
        if (sameField(name, field)) return value;
    return std::nullopt;
}

std::shared_ptr<NSMutableURLRequest> NSURLRequest::mutableCopy() const {
    auto copy = std::make_shared<NSMutableURLRequest>(url_, timeoutInterval_);
    copy->setMainDocumentURL(mainDocumentURL_);
    copy->setHTTPMethod(method_);
    copy->setHTTPBody(body_);
    for (const auto& [name, value] : headers_) copy->setValue(value, name);
    return copy;
}

std::shared_ptr<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url) {
    return std::make_shared<NSMutableURLRequest>(url);
}

void NSMutableURLRequest::setValue(const std::optional<std::string>& value, const std::string& field) {
    // A value for an existing name replaces the value only, so the header keeps its first spelling
    // and its place in the order. No value removes it.
    auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) { return sameField(h.first, field); });
    if (!value) {
        if (it != headers_.end()) headers_.erase(it);
    } else if (it != headers_.end()) {
        it->second = *value;
    } else {
        headers_.emplace_back(field, *value);
    }
}

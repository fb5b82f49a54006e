#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "Foundation/NSObject.h"

// An address, read by libxml2's URI parser (RFC 3986). Parts keep their percent escapes.
class NSURL : public NSObject {
public:
    // nullptr when the text is empty or does not form a URL.
    static std::shared_ptr<NSURL> URLWithString(const std::string& text);
    // A reference (absolute or relative) resolved against `base`.
    static std::shared_ptr<NSURL> URLWithString(const std::string& text, const std::shared_ptr<NSURL>& base);

    const std::string& absoluteString() const { return text_; }
    // Lower-case; "" for a relative reference.
    const std::string& scheme() const { return scheme_; }
    // Lower-case host name; "" when there is none ("tel:", "mailto:").
    const std::string& host() const { return host_; }
    // The port written in the address, else nullopt.
    std::optional<int> port() const { return port_; }
    // The written port, else the scheme's own (80 for http, 443 for https, 0 otherwise).
    int effectivePort() const;
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }
    // What follows "scheme:" ("tel:10086" gives "10086").
    std::string resourceSpecifier() const;

    // Scheme, host and port (the scheme's default port counting as written) are the same.
    bool hasSameOrigin(const NSURL& other) const;
    bool isEqual(const NSURL& other) const { return text_ == other.text_; }

private:
    std::string text_, scheme_, host_, path_, query_, fragment_;
    std::optional<int> port_;
};

using NSHTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

class NSMutableURLRequest;

// One load of an address: URL, the address of the page it loads for (a frame's request names the
// page around it), method, body and header fields in the order they were set.
class NSURLRequest : public NSObject {
public:
    static constexpr double kDefaultTimeoutInterval = 60;

    NSURLRequest() = default;
    explicit NSURLRequest(std::shared_ptr<NSURL> url, double timeoutInterval = kDefaultTimeoutInterval);
    static std::shared_ptr<NSURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url);

    const std::shared_ptr<NSURL>& URL() const { return url_; }
    const std::shared_ptr<NSURL>& mainDocumentURL() const { return mainDocumentURL_; }
    const std::string& HTTPMethod() const { return method_; }
    const std::string& HTTPBody() const { return body_; }
    const NSHTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    // Field names compare without case.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
    double timeoutInterval() const { return timeoutInterval_; }

    // The same request, mutable: address, main-document address, method, body and fields kept.
    std::shared_ptr<NSMutableURLRequest> mutableCopy() const;

protected:
    std::shared_ptr<NSURL> url_, mainDocumentURL_;
    std::string method_ = "GET";
    std::string body_;
    NSHTTPHeaderFields headers_;
    double timeoutInterval_ = kDefaultTimeoutInterval;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    using NSURLRequest::NSURLRequest;
    static std::shared_ptr<NSMutableURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url);

    void setURL(const std::shared_ptr<NSURL>& url) { url_ = url; }
    void setMainDocumentURL(const std::shared_ptr<NSURL>& url) { mainDocumentURL_ = url; }
    void setHTTPMethod(const std::string& method) { method_ = method; }
    void setHTTPBody(const std::string& body) { body_ = body; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    // A field already there (any case) takes the value in its place; nullopt removes the field.
    void setValue(const std::optional<std::string>& value, const std::string& field);
};

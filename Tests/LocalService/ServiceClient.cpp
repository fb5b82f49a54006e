/*
 * Implements the test client. It builds SOAP envelopes, signs them with an MD5 over the API key,
 * fixed client header values, the JSON data and the sign secret, and posts them with httplib or
 * over plain sockets. It then cuts the operation's Result text out of the answer and parses it as
 * JSON. The fixture constructor starts a LocalService on a port the system picks, in a fresh
 * temporary folder, reading the fixture's shared clock. The destructor stops the service before
 * deleting that folder. The raw-socket helpers give tests full control over the bytes, framing and
 * timing of requests.
 */
#include "ServiceClient.h"

#include "Foundation/NSCrypto.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace plumet::service::test {

// Only &, < and > are replaced. The text always lands in element content, where quotes need no
// escaping.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// The five standard entities are decoded, and any other entity is copied as it stands; i then
// jumps to its semicolon. For example, "a&lt;b" becomes "a<b".
std::string unescapeXml(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const auto semi = text.find(';', i);
            const std::string entity = text.substr(i, semi - i + 1);
            if (entity == "&amp;") out += '&';
            else if (entity == "&lt;") out += '<';
            else if (entity == "&gt;") out += '>';
            else if (entity == "&quot;") out += '"';
            else if (entity == "&apos;") out += '\'';
            else out += entity;
            i = semi;
        } else {
            out += text[i];
        }
    }
    return out;
}

ServiceFixtureBase::ServiceFixtureBase() {
    settings = ServiceSettings::load(ServiceSettings::defaultFile());
    std::string tmpl = (std::filesystem::temp_directory_path() / "plumet-service-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it gets the string's writable buffer.
    const char* made = mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("cannot make a folder for the service under " + tmpl);
    home = made;
    service = std::make_unique<LocalService>(settings, serviceOptions(home));
    // Port 0 lets the system choose a free port; every client later reads it back through
    // service->port().
    service->start(0);
}

ServiceFixtureBase::~ServiceFixtureBase() {
    // The service is stopped before its folder is removed. The error_code overload keeps
    // remove_all from throwing out of a destructor.
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

Options ServiceFixtureBase::serviceOptions(const std::filesystem::path& dir) const {
    Options options;
    options.home = dir;
    options.logToStderr = false;
    // The lambda holds its own copy of the shared_ptr, so the service sees every advance() the
    // test makes.
    options.clock = [c = clock] { return c->load(); };
    return options;
}

std::string ServiceFixtureBase::envelope(const Call& call) const {
    std::string children;
    // The start form always sends a fixed Start time and an empty data object in place of the
    // parameters. Without params, no <data> element is written.
    if (call.startForm) children += "<Start>2000-01-01 11:13:51</Start>\n<data>{}</data>\n";
    else if (call.params) children += "<data>" + escapeXml(call.params->dump()) + "</data>\n";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
           "<soap:Body>\n<" + call.operation + " xmlns=\"" + settings.namespaceUri + "\">\n" + children +
           "</" + call.operation + ">\n</soap:Body>\n</soap:Envelope>\n";
}

Headers ServiceFixtureBase::signedHeaders(const std::string& operation, const std::string& signedData,
                                          const std::string& token, const std::optional<std::string>& time) const {
    const std::string appver = "2.3.0", clientid = "1000", devid = "TESTDEVICE-0001", v = "1.0";
    // When no time is given, the clock's seconds are cut to a whole number: 100.9 signs as "100".
    const std::string t = time ? *time : std::to_string(static_cast<std::int64_t>(clock->load()));
    // The name=value pairs are joined in this fixed order with no separators, followed by the data
    // and the secret. The data must be exactly the unescaped JSON text that travels in <data>.
    const std::string sign = MD5Hex("w_apikey=" + settings.apiKey + "w_appver=" + appver + "w_clientid=" + clientid +
                                    "w_devid=" + devid + "w_t=" + t + "w_v=" + v + "data=" + signedData +
                                    settings.signSecret);
    return {{"SOAPAction", settings.namespaceUri + operation},
            {"w_apikey", settings.apiKey},
            {"w_appver", appver},
            {"w_atoken", token},
            {"w_clientid", clientid},
            {"w_devid", devid},
            {"w_devtype", "iOS"},
            {"w_nettype", "WIFI"},
            {"w_t", t},
            {"w_v", v},
            {"w_sign", sign}};
}

Reply ServiceFixtureBase::post(const std::string& body, const Headers& headers, time_t readTimeoutSeconds) const {
    httplib::Client client("127.0.0.1", service->port());
    client.set_read_timeout(readTimeoutSeconds, 0);
    httplib::Headers h;
    for (const auto& [k, v] : headers) h.emplace(k, v);
    Reply reply;
    auto res = client.Post("/tools/AppService.asmx", h, body, "text/xml; charset=utf-8");
    // When the connection fails, delivered stays false and only error is set.
    if (!res) {
        reply.error = res.error();
        return reply;
    }
    reply.delivered = true;
    reply.status = res->status;
    reply.body = res->body;
    // The result is the text from the first "Result>" (7 characters) up to the next "</". If
    // "Result>" is missing, the search for "</" starts at 0 and result stays empty.
    const auto open = reply.body.find("Result>");
    const auto close = reply.body.find("</", open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos)
        reply.result = unescapeXml(reply.body.substr(open + 7, close - open - 7));
    // Parsing without exceptions yields a discarded value for text that is not JSON, and code()
    // reads such a value as 0.
    reply.json = Json::parse(reply.result, nullptr, false);
    return reply;
}

int ServiceFixtureBase::connectRaw(int receiveBuffer, int maxSegment) const {
    return connectLoopback(service->port(), receiveBuffer, maxSegment);
}

int ServiceFixtureBase::connectLoopback(int port, int receiveBuffer, int maxSegment, const char* from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Both options are set before connect, so they already shape the handshake.
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (maxSegment > 0) ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &maxSegment, sizeof maxSegment);
    // Binding to a chosen loopback source address lets a test appear to come from a different
    // client address. Any failure closes the socket and returns -1.
    if (from != nullptr) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool ServiceFixtureBase::sendAll(int fd, std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE. EINTR is
        // retried, and any other failure or a zero-byte send returns false.
        const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::vector<RawAnswer> ServiceFixtureBase::readAnswers(int fd, size_t count, std::string& in, int quietMs) {
    std::vector<RawAnswer> answers;
    while (answers.size() < count) {
        // Bytes already buffered are parsed first, and the socket is read only when no whole
        // answer is in hand.
        const auto end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string head = in.substr(0, end + 2);
            size_t length = 0;
            // Without a Content-Length header the body is taken as empty, as with a 100 Continue.
            // The header is matched with exactly this capitalisation.
            if (const auto at = head.find("Content-Length: "); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
            // With the head ending at offset 50 and a length of 10, at least 64 bytes must be
            // buffered: 50, then 4 for the blank line, then 10.
            if (in.size() >= end + 4 + length) {
                answers.push_back(RawAnswer{head.substr(0, head.find("\r\n")), in.substr(end + 4, length)});
                in.erase(0, end + 4 + length);
                continue;
            }
        }
        pollfd p{fd, POLLIN, 0};
        // The read stops on a quiet period, a poll error, or the peer closing the connection.
        if (::poll(&p, 1, quietMs) != 1) break;
        char buf[16384];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    return answers;
}

std::string ServiceFixtureBase::signedPost(const Call& call, const std::string& framing) const {
    std::string request = "POST /tools/AppService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\n" + framing;
    // The signed data is the dumped params, or empty when there are none. The framing lines come
    // before the signed headers.
    for (const auto& [k, v] : signedHeaders(call.operation, call.params ? call.params->dump() : "", call.token))
        request += k + ": " + v + "\r\n";
    return request + "\r\n";
}

// The response is read until the service closes the connection, so the call returns only then. A
// failed connect returns an empty string.
std::string ServiceFixtureBase::rawPost(const std::string& body, const Headers& headers) const {
    const int fd = connectRaw();
    if (fd < 0) return {};
    std::string request = "POST /tools/AppService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                          "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n";
    for (const auto& [k, v] : headers) request += k + ": " + v + "\r\n";
    request += "\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) response.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return response;
}

Reply ServiceFixtureBase::call(const Call& c) const {
    // An empty params object is signed as "" even though the envelope still carries
    // <data>{}</data>. The start form is always signed as "".
    const std::string data = (c.params && !c.startForm && !c.params->empty()) ? c.params->dump() : std::string();
    return post(envelope(c), signedHeaders(c.operation, data, c.token));
}

Reply ServiceFixtureBase::call(const std::string& operation, std::optional<Json> params,
                               const std::string& token) const {
    return call(Call{operation, std::move(params), token, false});
}

std::string ServiceFixtureBase::login() const {
    Reply r = call("VerifyAccount", Json{{"username", settings.demoUser}, {"password", settings.demoPassword}});
    EXPECT_EQ(r.code(), 200) << r.body;
    // Returns "" when the reply holds no data object, after the EXPECT has already reported the
    // failed login.
    return r.json.is_object() && r.json.contains("data") ? r.json["data"].value("access_token", "") : "";
}

Reply ServiceFixtureBase::upload(const std::optional<std::string>& imgstream, const std::string& token) const {
    std::string body = envelope(Call{"UploadImage", std::nullopt, token, false});
    if (imgstream) {
        const std::string close = "</UploadImage>";
        // The picture text is inserted as given, right before the closing operation tag.
        body.insert(body.find(close), "<imgstream>" + *imgstream + "</imgstream>\n");
    }
    return post(body, signedHeaders("UploadImage", "", token));
}

httplib::Result ServiceFixtureBase::get(const std::string& path) const {
    httplib::Client client("127.0.0.1", service->port());
    return client.Get(path.c_str());
}

}  // namespace plumet::service::test

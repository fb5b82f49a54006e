// A plain SOAP client for the service tests: writes envelopes and signs them on its own.
#pragma once

#include "LocalService/LocalService.h"

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plumet::service::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string escapeXml(const std::string& text);
std::string unescapeXml(const std::string& text);

struct Reply {
    bool delivered = false;        // an HTTP answer came
    httplib::Error error = httplib::Error::Success;
    int status = 0;
    std::string body;
    std::string result;            // text of <OpResult>, unescaped
    Json json;                     // result parsed; discarded when it is no JSON
    int code() const { return json.is_object() ? json.value("code", 0) : 0; }
};

// An answer as a plain socket reads it: its status line and its body (Content-Length framed).
struct RawAnswer {
    std::string status;
    std::string body;
};

struct Call {
    std::string operation;
    std::optional<Json> params;    // nullopt: no <data>
    std::string token;
    bool startForm = false;        // myProfit's bank-card form
};

class ServiceFixtureBase {
public:
    ServiceFixtureBase();
    ~ServiceFixtureBase();

    ServiceSettings settings;
    std::filesystem::path home;
    std::unique_ptr<LocalService> service;
    // The service's clock, which tests move instead of waiting; requests are signed at its time.
    std::shared_ptr<std::atomic<double>> clock = std::make_shared<std::atomic<double>>(1765500000.0);
    void advance(double seconds) { clock->store(clock->load() + seconds); }
    // Options of a service in `dir` on this clock, quiet.
    Options serviceOptions(const std::filesystem::path& dir) const;

    std::string envelope(const Call& call) const;
    // Signed at the service clock's time, or at `time` when given.
    Headers signedHeaders(const std::string& operation, const std::string& signedData, const std::string& token,
                          const std::optional<std::string>& time = std::nullopt) const;
    Reply post(const std::string& body, const Headers& headers, time_t readTimeoutSeconds = 30) const;
    // Over a plain socket, with the headers in exactly this order (httplib's client sorts them).
    std::string rawPost(const std::string& body, const Headers& headers) const;

    // A plain socket to the service (-1 when it cannot connect). `receiveBuffer` > 0: a small window,
    // so that what the client does not read stays with the service; `maxSegment` > 0: segments of the
    // internet's size, in which the kernel's buffers hold less of it than in loopback's.
    int connectRaw(int receiveBuffer = 0, int maxSegment = 0) const;
    // The same to any loopback port.
    // `from`: the loopback address the client's socket is bound to (any of 127.0.0.0/8), or the kernel's choice.
    static int connectLoopback(int port, int receiveBuffer = 0, int maxSegment = 0, const char* from = nullptr);
    // Sends all of it; false once the connection takes no more (the service ended it).
    static bool sendAll(int fd, std::string_view text);
    // The next answers on a connection, interim ones included; fewer when the connection ends or
    // nothing comes for `quietMs`. `in` keeps what came beyond them.
    static std::vector<RawAnswer> readAnswers(int fd, size_t count, std::string& in, int quietMs = 5000);
    // The head of a signed SOAP POST for `call`, with `framing` (header lines) saying how its body comes.
    std::string signedPost(const Call& call, const std::string& framing) const;
    Reply call(const Call& call) const;
    Reply call(const std::string& operation, std::optional<Json> params = std::nullopt,
               const std::string& token = {}) const;
    std::string login() const;   // the demo account's fresh access token
    // UploadImage's picture form: <imgstream> (when given) and no <data>, signed as no data.
    Reply upload(const std::optional<std::string>& imgstream, const std::string& token) const;
    httplib::Result get(const std::string& path) const;
};

}  // namespace plumet::service::test

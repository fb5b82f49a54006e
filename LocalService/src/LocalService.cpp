#include "LocalService/LocalService.h"

#include "Operations.h"
#include "Pictures.h"
#include "Soap.h"
#include "Store.h"
#include "StoreStore.h"
#include "StoreAccount.h"
#include "WebPages.h"

#include <httplib.h>
#include <libxml/parser.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <random>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace plumet::service {

namespace {

constexpr const char* kServicePath = "/tools/AppService.asmx";
constexpr const char* kIllegal = "非法请求";
// Connections served at once; past this they wait for a worker.
constexpr size_t kMaxConnections = 256;

using HeaderList = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

// One accepted connection as httplib reads and writes it. The header block of each request is kept
// as httplib reads it, because httplib's own header map forgets the order they came in; and every
// request must have arrived by a deadline, so a client that trickles bytes cannot hold a worker.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int sock, const std::atomic<socket_t>& listening, time_t writeSeconds)
        : sock_(sock), listening_(listening), writeMs_(static_cast<int>(writeSeconds * 1000)) {
        addressOf(&::getpeername, remoteIp_, remotePort_);
        addressOf(&::getsockname, localIp_, localPort_);
    }

    // Waits until the next request starts to come or `until` passes (or the server stops).
    bool waitForRequest(Clock::time_point until) { return pos_ < len_ || waitFor(POLLIN, until); }

    void beginRequest(Clock::time_point deadline) {
        deadline_ = deadline;
        headerBlock_.clear();
        capturing_ = true;
    }
    bool headerComplete() const { return !capturing_ && !headerBlock_.empty(); }
    // The request's header lines as they came, past the request line.
    const std::string& headerBlock() const { return headerBlock_; }

    bool is_readable() const override { return pos_ < len_ || waitFor(POLLIN, deadline_); }
    bool is_writable() const override { return waitFor(POLLOUT, Clock::now() + std::chrono::milliseconds(writeMs_)); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == len_) {
            if (!waitFor(POLLIN, deadline_)) return -1;
            const ssize_t n = ::recv(sock_, buf_, sizeof buf_, 0);
            if (n <= 0) return n;
            pos_ = 0;
            len_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, len_ - pos_);
        std::memcpy(ptr, buf_ + pos_, n);
        pos_ += n;
        if (capturing_) capture(ptr, n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return sock_; }

private:
    // Polls in short slices so that stop() is noticed.
    bool waitFor(short events, Clock::time_point until) const {
        for (;;) {
            if (listening_.load() == INVALID_SOCKET) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{sock_, events, 0};
            const int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
            if (rc > 0) return true;
            if (rc < 0 && errno != EINTR) return false;
        }
    }

    void capture(const char* ptr, size_t n) {
        constexpr size_t kMaxHeaderBlock = 256 * 1024;
        const size_t from = headerBlock_.size() < 3 ? 0 : headerBlock_.size() - 3;
        headerBlock_.append(ptr, n);
        const auto end = headerBlock_.find("\r\n\r\n", from);
        if (end != std::string::npos) {
            headerBlock_.resize(end + 2);
            capturing_ = false;
        } else if (headerBlock_.size() > kMaxHeaderBlock) {
            headerBlock_.clear();
            capturing_ = false;
        }
    }

    template <typename F>
    void addressOf(F f, std::string& ip, int& port) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (f(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int sock_;
    std::string remoteIp_, localIp_;
    int remotePort_ = -1, localPort_ = -1;
    const std::atomic<socket_t>& listening_;
    int writeMs_;
    Clock::time_point deadline_ = Clock::now();
    bool capturing_ = false;
    std::string headerBlock_;
    char buf_[4096];
    size_t pos_ = 0, len_ = 0;
};

// The connection being served by this worker thread.
struct Connection {
    int sock = -1;
    const ConnectionStream* stream = nullptr;
};
thread_local Connection tlConnection;

HeaderList headerLines(std::string_view block) {
    HeaderList headers;
    size_t pos = block.find("\r\n");  // past the request line
    while (pos != std::string_view::npos && pos + 2 < block.size()) {
        const size_t next = block.find("\r\n", pos + 2);
        const std::string_view line = block.substr(pos + 2, next - pos - 2);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        pos = next;
    }
    return headers;
}

// Connections are served one thread each while they last; the pool grows to the connections there
// are, up to a bound, so that one slow client never waits behind another.
class WorkerPool : public httplib::TaskQueue {
public:
    explicit WorkerPool(size_t maxThreads) : max_(maxThreads) {}

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(fn));
            if (jobs_.size() > idle_ && threads_.size() < max_) threads_.emplace_back([this] { work(); });
        }
        cv_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                cv_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                --idle_;
                if (jobs_.empty()) return;
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            fn();
        }
    }

    const size_t max_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool shutdown_ = false;
};

std::string headerOf(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

// Handlers serialise parameters recursively: a <data> nested deeper than any client sends is refused
// before it is parsed.
constexpr size_t kMaxDataDepth = 512;
bool nestsTooDeep(const std::string& text) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && ++depth > kMaxDataDepth) {
            return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

bool isEmptyObjectText(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    return !j.is_discarded() && j.is_object() && j.empty();
}

std::string dumpResult(const Json& result, bool pretty) {
    return result.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

class ServiceServer : public httplib::Server {
public:
    explicit ServiceServer(LocalService& owner) : owner_(owner) {}

    bool waitFor(double seconds) {
        std::unique_lock lock(waitMutex_);
        waitCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_.load(); });
        return !stopping_.load();
    }

    void beginStop() {
        {
            std::lock_guard lock(waitMutex_);
            stopping_ = true;
        }
        waitCv_.notify_all();
    }

    void install();

    std::thread thread;
    int port = 0;
    std::string webHost;

    // How long a request may take to arrive, and a connection may stay idle between two.
    std::chrono::milliseconds requestTime{5000};
    std::chrono::milliseconds idleTime{5000};

    // httplib's listening socket, to give it a real backlog.
    socket_t listeningSocket() const { return svr_sock_.load(); }

private:
    void handleSoap(const httplib::Request& req, httplib::Response& res);
    void answer(const httplib::Request& req, const SoapRequest& soap, bool pretty, httplib::Response& res);
    void fault(httplib::Response& res, const std::string& why, const char* code = "soap:Client");
    void illegal(httplib::Response& res, const SoapRequest& soap, const std::string& why);
    void handleGet(const httplib::Request& req, httplib::Response& res);
    RecordedRequest recordOf(const httplib::Request& req) const;
    static void dropConnection();
    static void cutOffAnswer();
    bool process_and_close_socket(socket_t sock) override;

    LocalService& owner_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    std::mutex pictureMutex_;
};

// Keep-alive, with a deadline for each request: httplib reads and answers, this loop decides how long
// a connection may take.
bool ServiceServer::process_and_close_socket(socket_t sock) {
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ConnectionStream stream(sock, svr_sock_, write_timeout_sec_);
    tlConnection = Connection{sock, &stream};
    bool ok = false;
    // The first request counts from the connection's start, later ones from their first byte.
    Clock::time_point deadline = Clock::now() + requestTime;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        if (left != keep_alive_max_count_) {
            if (!stream.waitForRequest(Clock::now() + idleTime)) break;
            deadline = Clock::now() + requestTime;
        } else if (!stream.waitForRequest(deadline)) {
            break;
        }
        stream.beginRequest(deadline);
        bool closed = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        // A request answered before its header ended was refused; what follows it is no request.
        if (!ok || closed || !stream.headerComplete()) break;
    }
    tlConnection = Connection{};
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

void ServiceServer::dropConnection() {
    if (tlConnection.sock >= 0) ::shutdown(tlConnection.sock, SHUT_RDWR);
}

// A connection that ends with nothing read is sent again by HTTP clients when it was a reused one,
// possibly on another reused one, so a bare drop could reach the client as a success or not at all.
// An answer whose header promises a body that never comes fails the exchange once, on any connection.
void ServiceServer::cutOffAnswer() {
    if (tlConnection.sock < 0) return;
    static constexpr char kHead[] = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 1024\r\n\r\n";
    (void)::send(tlConnection.sock, kHead, sizeof kHead - 1, MSG_NOSIGNAL);
    dropConnection();
}

RecordedRequest ServiceServer::recordOf(const httplib::Request& req) const {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = req.body;
    if (tlConnection.stream) rec.headers = headerLines(tlConnection.stream->headerBlock());
    if (rec.headers.empty())
        for (const auto& [name, value] : req.headers) rec.headers.emplace_back(name, value);
    return rec;
}

void ServiceServer::install() {
    Post(kServicePath, [this](const httplib::Request& req, httplib::Response& res) { handleSoap(req, res); });
    Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handleGet(req, res); });
    set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown error";
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        fault(res, "internal error: " + what, "soap:Server");
    });
    set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Routed requests fill their own body; this covers paths and methods nobody serves.
        if (!res.body.empty()) return;
        owner_.record(recordOf(req));
        res.set_content("<html><body><h1>404</h1></body></html>", "text/html; charset=utf-8");
    });
}

void ServiceServer::fault(httplib::Response& res, const std::string& why, const char* code) {
    owner_.log("refused: " + why);
    res.status = 500;
    res.set_content(soapFaultEnvelope(code, why), "text/xml; charset=utf-8");
}

void ServiceServer::illegal(httplib::Response& res, const SoapRequest& soap, const std::string& why) {
    owner_.log(soap.operation + " refused: " + why);
    res.status = 200;
    res.set_content(soapResultEnvelope(owner_.settings().namespaceUri, soap.operation, kIllegal),
                    "text/xml; charset=utf-8");
}

void ServiceServer::handleSoap(const httplib::Request& req, httplib::Response& res) {
    SoapRequest soap = parseSoapRequest(req.body);
    RecordedRequest rec = recordOf(req);
    rec.operation = soap.operation;
    rec.hasData = soap.hasData;
    rec.data = soap.data;
    rec.rawData = rawElementText(req.body, "data");
    rec.hasImgstream = soap.hasImgstream;
    rec.imgstream = soap.imgstream;
    owner_.record(std::move(rec));

    bool pretty = false;
    if (std::optional<LocalService::Script> taken = owner_.takeScript(soap.operation)) {
        const ScriptedAnswer* script = &taken->answer;
        // Until this answer is out, releaseHeld() waits for it.
        struct Answered {
            LocalService& owner;
            std::uint64_t ticket;
            ~Answered() { if (ticket != 0) owner.heldAnswered(ticket); }
        } answered{owner_, taken->holdTicket};
        if (taken->holdTicket != 0 && !owner_.awaitRelease(taken->holdTicket)) {
            dropConnection();
            return;
        }
        if (script->delaySeconds > 0 && !waitFor(script->delaySeconds)) {
            dropConnection();
            return;
        }
        if (script->closeConnection) {
            owner_.log(soap.operation + ": connection closed as scripted");
            cutOffAnswer();
            return;
        }
        pretty = script->prettyJson;
        if (script->body) {
            res.status = script->status;
            res.set_content(*script->body, "text/xml; charset=utf-8");
            return;
        }
        if (script->code || script->resultText) {
            const std::string text = script->code
                                         ? dumpResult(serviceResult(*script->code, script->message), pretty)
                                         : *script->resultText;
            res.status = script->status;
            res.set_content(soapResultEnvelope(owner_.settings().namespaceUri, soap.operation, text),
                            "text/xml; charset=utf-8");
            return;
        }
        if (script->status != 200) {
            res.status = script->status;
            res.set_content(soapFaultEnvelope("soap:Server", "scripted status"), "text/xml; charset=utf-8");
            return;
        }
        answer(req, soap, pretty, res);
        return;
    }
    answer(req, soap, pretty, res);
}

void ServiceServer::answer(const httplib::Request& req, const SoapRequest& soap, bool pretty,
                           httplib::Response& res) {
    const ServiceSettings& settings = owner_.settings();
    if (!soap.ok) return fault(res, soap.error);
    const Operation* op = findOperation(soap.operation);
    if (op == nullptr) return fault(res, "unknown operation " + soap.operation);
    std::string action = headerOf(req, "SOAPAction");
    if (action.size() >= 2 && action.front() == '"' && action.back() == '"') action = action.substr(1, action.size() - 2);
    if (action != settings.namespaceUri + soap.operation)
        return fault(res, "SOAPAction does not name " + soap.operation);
    if (soap.operationNs != settings.namespaceUri)
        return fault(res, soap.operation + " is not in the service namespace");

    if (headerOf(req, "w_apikey") != settings.apiKey) return illegal(res, soap, "unknown API key");
    // The bank-card form's "{}" and an empty dictionary are signed as no data.
    const std::string signedData =
        (!soap.hasData || soap.hasStart || isEmptyObjectText(soap.data)) ? std::string() : soap.data;
    const SignedHeaders signedHeaders{headerOf(req, "w_apikey"), headerOf(req, "w_appver"),
                                      headerOf(req, "w_clientid"), headerOf(req, "w_devid"),
                                      headerOf(req, "w_t"),        headerOf(req, "w_v")};
    if (headerOf(req, "w_sign") != computeSign(signedHeaders, signedData, settings.signSecret))
        return illegal(res, soap, "signature does not match");
    if (!signedTimeFits(signedHeaders.timestamp, owner_.store_->nowSeconds()))
        return illegal(res, soap, "signed time too far from the service's clock");

    Json params = Json::object();
    if (soap.hasData && !soap.hasStart) {
        params = nestsTooDeep(soap.data) ? Json(Json::value_t::discarded) : Json::parse(soap.data, nullptr, false);
        if (params.is_discarded() || !params.is_object()) {
            owner_.log(soap.operation + " refused: <data> is not a JSON object");
            res.set_content(soapResultEnvelope(settings.namespaceUri, soap.operation,
                                               dumpResult(serviceResult(202, "参数错误"), pretty)),
                            "text/xml; charset=utf-8");
            return;
        }
    }

    Json result;
    owner_.store_->run(soap.operation, [&] {
        OpContext ctx{*owner_.store_, webHost, soap, params, 0, headerOf(req, "w_atoken")};
        TokenState state = TokenState::Live;
        if (op->needsLogin) state = owner_.store_->tokenState(ctx.token, &ctx.account);
        if (state == TokenState::Unknown || state == TokenState::Expired)
            result = serviceResult(40104, "access_token已过期");
        else if (state == TokenState::Revoked)
            result = serviceResult(40105, "登录已失效，请重新登录");
        else
            result = op->handler(ctx);
    });
    // A handler may answer with a plain text instead of a JSON result; it goes out as it is.
    const bool raw = result.is_string();
    owner_.log(soap.operation + " -> " + (raw ? std::string("text") : std::to_string(result.value("code", 0))));
    res.set_content(soapResultEnvelope(settings.namespaceUri, soap.operation,
                                       raw ? result.get<std::string>() : dumpResult(result, pretty)),
                    "text/xml; charset=utf-8");
}

void ServiceServer::handleGet(const httplib::Request& req, httplib::Response& res) {
    owner_.record(recordOf(req));
    const std::string& path = req.path;
    static const std::string images = "/images/";
    if (path.rfind("/images/upload/", 0) == 0) {
        std::optional<std::string> jpeg;
        owner_.store_->run("GET upload", [&] { jpeg = uploadedPicture(*owner_.store_, path); });
        if (jpeg) {
            res.set_content(*jpeg, "image/jpeg");
            return;
        }
    } else if (path.rfind(images, 0) == 0 && path.size() > images.size() + 4 && path.ends_with(".png")) {
        const std::string rest = path.substr(images.size(), path.size() - images.size() - 4);
        const auto slash = rest.find('/');
        const std::string kind = rest.substr(0, slash);
        const std::string id = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        std::optional<std::string> png;
        {
            std::lock_guard lock(pictureMutex_);
            png = demoPicture(owner_.options_.home / "pictures", kind, id);
        }
        if (png) {
            res.set_content(*png, "image/png");
            return;
        }
    } else {
        std::optional<std::string> page;
        owner_.store_->run("GET page", [&] { page = webPage(*owner_.store_, webHost, path); });
        if (page) {
            res.set_content(*page, "text/html; charset=utf-8");
            return;
        }
    }
    res.status = 404;
    res.set_content("<html><head><title>404</title></head><body><h1>404</h1></body></html>",
                    "text/html; charset=utf-8");
}

// ---- ScriptedAnswer ----

ScriptedAnswer ScriptedAnswer::withCode(int code, std::string message) {
    ScriptedAnswer a;
    a.code = code;
    a.message = std::move(message);
    return a;
}
ScriptedAnswer ScriptedAnswer::withResultText(std::string text) {
    ScriptedAnswer a;
    a.resultText = std::move(text);
    return a;
}
ScriptedAnswer ScriptedAnswer::withBody(std::string body, int status) {
    ScriptedAnswer a;
    a.body = std::move(body);
    a.status = status;
    return a;
}
ScriptedAnswer ScriptedAnswer::withStatus(int status) {
    ScriptedAnswer a;
    a.status = status;
    return a;
}
ScriptedAnswer ScriptedAnswer::delayed(double seconds) {
    ScriptedAnswer a;
    a.delaySeconds = seconds;
    return a;
}
ScriptedAnswer ScriptedAnswer::held() {
    ScriptedAnswer a;
    a.hold = true;
    return a;
}
ScriptedAnswer ScriptedAnswer::pretty() {
    ScriptedAnswer a;
    a.prettyJson = true;
    return a;
}
ScriptedAnswer ScriptedAnswer::closed() {
    ScriptedAnswer a;
    a.closeConnection = true;
    return a;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

// ---- LocalService ----

LocalService::LocalService(ServiceSettings settings, Options options)
    : settings_(std::move(settings)), options_(std::move(options)) {
    xmlInitParser();
    std::filesystem::create_directories(options_.home);
    store_ = std::make_unique<ServiceStore>(options_.home / "service.sqlite", settings_.demoUser,
                                            settings_.demoPassword);
    store_->smsFixedCode = settings_.smsCode;
    store_->smsCodeSeconds = settings_.smsCodeSeconds;
    store_->smsOutbox = outboxFile();
    store_->clock = options_.clock;
    store_->log = [this](const std::string& line) { log(line); };
}

LocalService::~LocalService() { stop(); }

int LocalService::start(int port) {
    if (server_) throw std::logic_error("the service is already running");
    auto server = std::make_unique<ServiceServer>(*this);
    server->install();
    server->new_task_queue = [] { return new WorkerPool(kMaxConnections); };
    server->set_keep_alive_max_count(100000);
    server->requestTime = std::chrono::milliseconds(static_cast<long long>(options_.requestSeconds * 1000));
    server->set_payload_max_length(16 * 1024 * 1024);
    // Never a port shared with another listener (httplib's default asks for SO_REUSEPORT): a second
    // service on the same port would answer some requests with its own data. SO_REUSEADDR only lets
    // a restart bind while the last run's connections linger.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
        if (bound < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    } else if (errno = 0; !server->bind_to_port("127.0.0.1", port)) {
        const int error = errno;
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                                 (error == EADDRINUSE ? "the port is taken (another service or program listens on it)"
                                  : error != 0        ? std::strerror(error)
                                                      : "it cannot be bound"));
    }
    server->port = bound;
    ::listen(server->listeningSocket(), SOMAXCONN);
    if (!options_.webHost.empty())
        server->webHost = options_.webHost;
    else if (bound == settings_.port)
        server->webHost = settings_.webHost;
    else
        server->webHost = "http://127.0.0.1:" + std::to_string(bound);
    ServiceServer* raw = server.get();
    server->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() before the loop runs would be lost; wait until it does.
    while (!raw->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_ = std::move(server);
    log("listening on " + serviceUrl());
    return bound;
}

void LocalService::stop() {
    if (!server_) return;
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
    }
    heldCv_.notify_all();
    server_->beginStop();
    server_->stop();
    if (server_->thread.joinable()) server_->thread.join();
    server_.reset();
    std::lock_guard lock(stateMutex_);
    stopping_ = false;
}

bool LocalService::running() const { return server_ != nullptr; }
int LocalService::port() const { return server_ ? server_->port : 0; }
std::string LocalService::serviceUrl() const {
    return "http://127.0.0.1:" + std::to_string(port()) + kServicePath;
}
std::string LocalService::webHost() const {
    if (server_) return server_->webHost;
    return options_.webHost.empty() ? settings_.webHost : options_.webHost;
}

void LocalService::scriptNext(const std::string& operation, ScriptedAnswer answer, int times) {
    std::lock_guard lock(stateMutex_);
    for (int i = 0; i < times; ++i) {
        std::uint64_t ticket = 0;
        if (answer.hold) holdsPending_.emplace(ticket = ++holdsScripted_, operation);
        scripts_.push_back(Script{operation, answer, ticket});
    }
}

void LocalService::clearScripts() {
    {
        std::lock_guard lock(stateMutex_);
        scripts_.clear();
        holdsPending_.clear();
    }
    heldCv_.notify_all();
}

void LocalService::releaseHeld(const std::string& operation) {
    std::unique_lock lock(stateMutex_);
    std::erase_if(holdsPending_, [&](const auto& hold) { return operation.empty() || hold.second == operation; });
    heldCv_.notify_all();
    heldCv_.wait(lock, [&] {
        return stopping_ || std::all_of(holdsTaken_.begin(), holdsTaken_.end(),
                                        [&](std::uint64_t t) { return holdsPending_.count(t) != 0; });
    });
}

size_t LocalService::heldAnswers() const {
    std::lock_guard lock(stateMutex_);
    return static_cast<size_t>(std::count_if(holdsTaken_.begin(), holdsTaken_.end(),
                                             [&](std::uint64_t t) { return holdsPending_.count(t) != 0; }));
}

std::optional<LocalService::Script> LocalService::takeScript(const std::string& operation) {
    if (operation.empty()) return std::nullopt;
    std::lock_guard lock(stateMutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it)
        if (it->operation == operation || it->operation == "*") {
            Script taken = std::move(*it);
            scripts_.erase(it);
            if (taken.holdTicket != 0) holdsTaken_.insert(taken.holdTicket);
            return taken;
        }
    return std::nullopt;
}

bool LocalService::awaitRelease(std::uint64_t ticket) {
    std::unique_lock lock(stateMutex_);
    heldCv_.wait(lock, [&] { return holdsPending_.count(ticket) == 0 || stopping_; });
    return !stopping_;
}

void LocalService::heldAnswered(std::uint64_t ticket) {
    {
        std::lock_guard lock(stateMutex_);
        holdsTaken_.erase(ticket);
    }
    heldCv_.notify_all();
}

namespace {
size_t sizeOf(const RecordedRequest& r) {
    size_t n = r.method.size() + r.path.size() + r.operation.size() + r.rawData.size() + r.data.size() +
               r.imgstream.size() + r.body.size();
    for (const auto& [name, value] : r.headers) n += name.size() + value.size();
    return n;
}
}  // namespace

void LocalService::record(RecordedRequest request) {
    if (options_.recordRequests == 0) return;
    std::lock_guard lock(stateMutex_);
    recordedBytes_ += sizeOf(request);
    recorded_.push_back(std::move(request));
    // The oldest go first; the newest request is kept whatever its size.
    while (recorded_.size() > 1 && (recorded_.size() > options_.recordRequests || recordedBytes_ > options_.recordBytes)) {
        recordedBytes_ -= sizeOf(recorded_.front());
        recorded_.pop_front();
    }
}

std::vector<RecordedRequest> LocalService::requests() const {
    std::lock_guard lock(stateMutex_);
    return {recorded_.begin(), recorded_.end()};
}

std::vector<RecordedRequest> LocalService::requests(const std::string& operation) const {
    std::lock_guard lock(stateMutex_);
    std::vector<RecordedRequest> out;
    for (const auto& r : recorded_)
        if (r.operation == operation) out.push_back(r);
    return out;
}

void LocalService::clearRequests() {
    std::lock_guard lock(stateMutex_);
    recorded_.clear();
    recordedBytes_ = 0;
}

void LocalService::log(const std::string& line) const {
    if (options_.logToStderr) std::cerr << "plumet-service: " << line << std::endl;
}

void LocalService::expireToken(const std::string& token) {
    std::lock_guard lock(store_->mutex());
    if (store_->tokenState(token) == TokenState::Live) store_->setTokenState(token, TokenState::Expired);
    expireRoadToken(*store_, token);
}

void LocalService::expireAllTokens() {
    std::lock_guard lock(store_->mutex());
    Stmt(store_->db(), "UPDATE sessions SET state = ? WHERE state = ?")
        .binds(static_cast<int>(TokenState::Expired), static_cast<int>(TokenState::Live))
        .run();
}

std::vector<std::string> LocalService::liveTokens() const {
    std::lock_guard lock(store_->mutex());
    std::vector<std::string> out;
    Stmt s(store_->db(), "SELECT token FROM sessions WHERE state = ? ORDER BY rowid");
    s.bind(1, static_cast<int>(TokenState::Live));
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::filesystem::path LocalService::outboxFile() const { return options_.home / "outbox.txt"; }

std::string LocalService::sendSmsCode(const std::string& mobile) {
    std::lock_guard lock(store_->mutex());
    std::string code;
    issueSmsCode(*store_, mobile, kRegisterRoad, 0, &code);
    return code;
}

void LocalService::expireSmsCodes(const std::string& mobile) {
    std::lock_guard lock(store_->mutex());
    plumet::service::expireSmsCodes(*store_, mobile);
}

std::optional<std::string> LocalService::lastSmsCode(const std::string& mobile) const {
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(), "SELECT code FROM sms_codes WHERE mobile = ? ORDER BY id DESC LIMIT 1");
    s.bind(1, mobile);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

std::int64_t LocalService::demoStoreId() const { return kDemoStoreId; }

std::vector<std::int64_t> LocalService::storeProductIds() const {
    std::lock_guard lock(store_->mutex());
    std::vector<std::int64_t> out;
    Stmt s(store_->db(), "SELECT product_id FROM store_products WHERE store_id = ? ORDER BY product_id");
    s.bind(1, kDemoStoreId);
    while (s.step()) out.push_back(s.i64(0));
    return out;
}

std::int64_t LocalService::addPushMessage(const std::string& kind, const std::string& orderId,
                                          const std::string& productId) {
    std::lock_guard lock(store_->mutex());
    Stmt(store_->db(), "INSERT INTO push_messages (account_id, kind, orderid, productid) "
                       "SELECT id, ?, ?, ? FROM accounts WHERE username = ?")
        .binds(kind, orderId, productId, settings_.demoUser)
        .run();
    return store_->lastInsertId();
}

bool LocalService::pushMessageRead(std::int64_t id) const {
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(), "SELECT read FROM push_messages WHERE id = ?");
    s.bind(1, id);
    return s.step() && s.i64(0) != 0;
}

}  // namespace plumet::service

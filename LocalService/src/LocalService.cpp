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
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The connection being served by this worker thread: one request per connection (see start()).
struct Connection {
    int sock = -1;
    HeaderList headers;
};
thread_local Connection tlConnection;

// httplib keeps headers sorted; the order a client sent them in is read from the socket before
// httplib consumes it.
HeaderList peekHeaders(int sock, const std::atomic<bool>& stopping) {
    std::string buf(64 * 1024, '\0');
    for (int round = 0; round < 5000 && !stopping.load(); ++round) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 1) <= 0) continue;
        const ssize_t n = ::recv(sock, buf.data(), buf.size(), MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0) return {};
        const std::string_view seen(buf.data(), static_cast<size_t>(n));
        const auto end = seen.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            if (static_cast<size_t>(n) == buf.size()) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        HeaderList headers;
        size_t pos = seen.find("\r\n");  // past the request line
        while (pos != std::string_view::npos && pos < end) {
            const size_t next = seen.find("\r\n", pos + 2);
            const std::string_view line = seen.substr(pos + 2, next - pos - 2);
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
    return {};
}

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

    // The accepted socket that no worker has claimed yet (called on the listening thread).
    std::pair<int, int> claimNewSocket();   // (fd, peer port); fd -1 when none
    void releaseSocket(std::pair<int, int> socket);
    const std::atomic<bool>& stopping() const { return stopping_; }

private:
    void handleSoap(const httplib::Request& req, httplib::Response& res);
    void answer(const httplib::Request& req, const SoapRequest& soap, bool pretty, httplib::Response& res);
    void fault(httplib::Response& res, const std::string& why, const char* code = "soap:Client");
    void illegal(httplib::Response& res, const SoapRequest& soap, const std::string& why);
    void handleGet(const httplib::Request& req, httplib::Response& res);
    RecordedRequest recordOf(const httplib::Request& req) const;
    static void dropConnection();

    LocalService& owner_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    std::mutex pictureMutex_;
    std::mutex socketsMutex_;
    std::set<std::pair<int, int>> claimed_;   // (fd, peer port) of connections being served
};

namespace {

int peerPort(int fd, int localPort) {
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != localPort)
        return -1;
    len = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return -1;
    return ntohs(peer.sin_port);
}

// httplib hands its workers an opaque task per accepted socket; this queue finds that socket so the
// worker can read the request's header order and, when scripted, drop the connection.
class TrackingQueue : public httplib::TaskQueue {
public:
    TrackingQueue(ServiceServer& server, size_t threads) : server_(server), pool_(threads) {}

    void enqueue(std::function<void()> fn) override {
        const std::pair<int, int> socket = server_.claimNewSocket();
        pool_.enqueue([this, fn = std::move(fn), socket] {
            tlConnection.sock = socket.first;
            tlConnection.headers = socket.first >= 0 ? peekHeaders(socket.first, server_.stopping()) : HeaderList{};
            fn();
            tlConnection = Connection{};
            server_.releaseSocket(socket);
        });
    }

    void shutdown() override { pool_.shutdown(); }

private:
    ServiceServer& server_;
    httplib::ThreadPool pool_;
};

}  // namespace

std::pair<int, int> ServiceServer::claimNewSocket() {
    std::error_code ec;
    std::lock_guard lock(socketsMutex_);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        const int peer = peerPort(fd, port);
        if (peer < 0 || claimed_.count({fd, peer})) continue;
        claimed_.insert({fd, peer});
        return {fd, peer};
    }
    return {-1, -1};
}

void ServiceServer::releaseSocket(std::pair<int, int> socket) {
    std::lock_guard lock(socketsMutex_);
    claimed_.erase(socket);
}

void ServiceServer::dropConnection() {
    if (tlConnection.sock >= 0) ::shutdown(tlConnection.sock, SHUT_RDWR);
}

RecordedRequest ServiceServer::recordOf(const httplib::Request& req) const {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = req.body;
    rec.headers = tlConnection.headers;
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
    if (std::optional<ScriptedAnswer> script = owner_.takeScript(soap.operation)) {
        if (script->delaySeconds > 0 && !waitFor(script->delaySeconds)) {
            dropConnection();
            return;
        }
        if (script->closeConnection) {
            owner_.log(soap.operation + ": connection closed as scripted");
            dropConnection();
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
    {
        std::lock_guard lock(owner_.store_->mutex());
        OpContext ctx{*owner_.store_, webHost, soap, params, 0, headerOf(req, "w_atoken")};
        TokenState state = TokenState::Live;
        if (op->needsLogin) state = owner_.store_->tokenState(ctx.token, &ctx.account);
        if (state == TokenState::Unknown || state == TokenState::Expired)
            result = serviceResult(40104, "access_token已过期");
        else if (state == TokenState::Revoked)
            result = serviceResult(40105, "登录已失效，请重新登录");
        else
            result = op->handler(ctx);
    }
    owner_.log(soap.operation + " -> " + std::to_string(result.value("code", 0)));
    res.set_content(soapResultEnvelope(settings.namespaceUri, soap.operation, dumpResult(result, pretty)),
                    "text/xml; charset=utf-8");
}

void ServiceServer::handleGet(const httplib::Request& req, httplib::Response& res) {
    owner_.record(recordOf(req));
    const std::string& path = req.path;
    static const std::string images = "/images/";
    if (path.rfind("/images/upload/", 0) == 0) {
        std::optional<std::string> jpeg;
        {
            std::lock_guard lock(owner_.store_->mutex());
            jpeg = uploadedPicture(*owner_.store_, path);
        }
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
        {
            std::lock_guard lock(owner_.store_->mutex());
            page = webPage(*owner_.store_, webHost, path);
        }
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
}

LocalService::~LocalService() { stop(); }

int LocalService::start(int port) {
    if (server_) throw std::logic_error("the service is already running");
    auto server = std::make_unique<ServiceServer>(*this);
    server->install();
    ServiceServer* self = server.get();
    server->new_task_queue = [self] { return new TrackingQueue(*self, 8); };
    // One request per connection keeps the recorded header order exact, and a short idle time
    // keeps stop() quick.
    server->set_keep_alive_max_count(1);
    server->set_keep_alive_timeout(1);
    server->set_payload_max_length(16 * 1024 * 1024);
    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
        if (bound < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    server->port = bound;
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
    server_->beginStop();
    server_->stop();
    if (server_->thread.joinable()) server_->thread.join();
    server_.reset();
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
    for (int i = 0; i < times; ++i) scripts_.emplace_back(operation, answer);
}

void LocalService::clearScripts() {
    std::lock_guard lock(stateMutex_);
    scripts_.clear();
}

std::optional<ScriptedAnswer> LocalService::takeScript(const std::string& operation) {
    if (operation.empty()) return std::nullopt;
    std::lock_guard lock(stateMutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it)
        if (it->first == operation || it->first == "*") {
            ScriptedAnswer a = it->second;
            scripts_.erase(it);
            return a;
        }
    return std::nullopt;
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

std::string LocalService::sendSmsCode(const std::string& mobile) {
    std::lock_guard lock(store_->mutex());
    std::string code = issueSmsCode(*store_, mobile);
    log("text message with a code sent to a mobile number");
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

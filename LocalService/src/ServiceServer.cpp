#include "ServiceServer.h"

#include "Pictures.h"
#include "Store.h"
#include "StoreStore.h"
#include "WebPages.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

namespace plumet::service {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kServicePath = "/tools/AppService.asmx";
// Pictures waiting to be drawn for the first time beyond these are refused for now (503).
constexpr size_t kPicturesWaiting = 16;
// Output a connection may have waiting before it takes no further request.
constexpr size_t kOutHighWater = 1024 * 1024;
// The least rate an answer goes out at once its first seconds are up.
constexpr size_t kMinSendRate = 64 * 1024;
constexpr size_t kMaxBody = 16 * 1024 * 1024;
// The engine reckons each answer being made as one mark, so that the output passes its budget by one
// answer at most: that holds while no answer is much larger. The largest are pictures stored from uploads.
static_assert(kMaxUploadBytes <= kOutHighWater, "a stored picture's answer must fit the mark the output budget reckons");

thread_local ServiceServer::Exchange* tlExchange = nullptr;

// Connections the descriptor limit leaves room for: three quarters of it, so that those without a place
// (a sixth of the bound more) and those ending leave the rest for the service's own files, its database,
// its pictures and a worker's short-lived files.
size_t connectionsTheDescriptorsAllow() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return std::max<size_t>(16, static_cast<size_t>(limit.rlim_cur) / 4 * 3);
}

// One whole request as httplib reads it, its answer going to the connection's output.
class RequestStream : public httplib::Stream {
public:
    RequestStream(const Connection& c, RequestBytes request, std::string& out, const bool& outOfMemory)
        : c_(c), request_(request), size_(request.text.size()), out_(out), outOfMemory_(outOfMemory) {}

    bool consumedAll() const { return pos_ == size_; }

    bool is_readable() const override { return pos_ < size_; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, size_ - pos_);
        std::memcpy(ptr, request_.text.data() + pos_, n);
        pos_ += n;
        // httplib has it all now: the request is held once, as httplib's, while it is answered.
        if (pos_ == size_ && request_.owned) {
            std::string().swap(*request_.owned);
            request_ = RequestBytes{};
        }
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (outOfMemory_) throw std::bad_alloc();
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.remoteIp;
        port = c_.remotePort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.localIp;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

private:
    const Connection& c_;
    RequestBytes request_;
    const size_t size_;
    size_t pos_ = 0;
    std::string& out_;
    const bool& outOfMemory_;
};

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

// A listening socket on 127.0.0.1, never inherited by a child. Never a port shared with another
// listener: a second service on the same port would answer some requests with its own data.
// SO_REUSEADDR only lets a restart bind while the last run's connections linger.
int listenOn(int port, int& bound) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0) throw std::runtime_error(std::string("cannot make a socket: ") + std::strerror(errno));
    const auto fail = [sock](const std::string& what) {
        const int error = errno;
        ::close(sock);
        throw std::runtime_error(what + ": " +
                                 (error == EADDRINUSE ? "the port is taken (another service or program listens on it)"
                                                      : std::strerror(error)));
    };
    const int yes = 1;
    if (::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) fail("cannot set up the socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string where = "127.0.0.1" + (port == 0 ? std::string() : ":" + std::to_string(port));
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fail("cannot listen on " + where);
    if (::listen(sock, SOMAXCONN) != 0) fail("cannot listen on " + where);
    socklen_t len = sizeof addr;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) fail("cannot listen on " + where);
    bound = ntohs(addr.sin_port);
    return sock;
}

// Before httplib routes a request.
void setUp(httplib::Request& req) {
    // The connections answer an expected continuation themselves, once, while the body is still to come.
    req.headers.erase("Expect");
    // httplib answers several ranges with the whole body once per range, built in memory: a few bytes
    // of header could ask for thousands of copies. One range is honoured; more get the whole body.
    // Both the header and the parsed ranges go, whichever httplib reads after this hook.
    if (req.ranges.size() > 1 || req.get_header_value("Range").find(',') != std::string::npos) {
        req.headers.erase("Range");
        req.ranges.clear();
    }
}

}  // namespace

ServiceServer::ServiceServer(LocalService& owner) : owner_(owner) { install(); }

ServiceServer::~ServiceServer() { stopServing(); }

ServiceServer::Exchange* ServiceServer::exchange() { return tlExchange; }

int ServiceServer::serve(int requestedPort) {
    set_keep_alive_max_count(100000);
    set_keep_alive_timeout(kKeepAliveSeconds - 1);
    set_payload_max_length(kMaxBody);
    const auto request = std::chrono::milliseconds(static_cast<long long>(owner_.options_.requestSeconds * 1000));
    const Connections::Limits limits{request,
                                     std::chrono::seconds(kKeepAliveSeconds),
                                     std::chrono::milliseconds(static_cast<long long>(owner_.options_.writeSeconds * 1000)),
                                     kMinSendRate,
                                     kMaxBody,
                                     kOutHighWater,
                                     owner_.settings_.requestBudgetBytes,
                                     owner_.settings_.outputBudgetBytes,
                                     owner_.settings_.maxConnectionsPerAddress,
                                     owner_.settings_.maxConnections > 0 ? owner_.settings_.maxConnections
                                                                         : connectionsTheDescriptorsAllow()};
    pictures_ = std::make_unique<PictureQueue>(owner_.options_.home / "pictures", kPicturesWaiting);
    connections_ = std::make_unique<Connections>(
        std::max(2u, std::thread::hardware_concurrency()), limits,
        [this](Connection& c, RequestBytes bytes) { return answerRequest(c, bytes); },
        [this](const std::string& line) { owner_.log(line); });
    const int sock = listenOn(requestedPort, port);
    // Handlers read the web host: it is written before the workers take the first connection.
    if (!owner_.options_.webHost.empty())
        webHost = owner_.options_.webHost;
    else if (port == owner_.settings_.port)
        webHost = owner_.settings_.webHost;
    else
        webHost = "http://127.0.0.1:" + std::to_string(port);
    try {
        connections_->listen(sock);
    } catch (...) {
        ::close(sock);
        throw;
    }
    return port;
}

void ServiceServer::stopServing() {
    {
        std::lock_guard lock(waitMutex_);
        stopping_ = true;
    }
    waitCv_.notify_all();
    if (pictures_) pictures_->stop();
    if (connections_) connections_->stop();
}

bool ServiceServer::waitFor(double seconds, bool standIn) {
    {
        const Connections::StandIn standingIn(standIn ? connections_.get() : nullptr);
        std::unique_lock lock(waitMutex_);
        waitCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_.load(); });
    }
    return !stopping_.load();
}

bool ServiceServer::awaitRelease(std::uint64_t ticket) {
    const Connections::StandIn standIn(connections_.get());
    return owner_.awaitRelease(ticket);
}

Outcome ServiceServer::answerRequest(Connection& c, RequestBytes request) {
    const size_t answerStart = c.out.size();
    const size_t headerEnd = request.text.find("\r\n\r\n");
    Exchange exchange{headerEnd == std::string_view::npos ? std::string_view() : request.text.substr(0, headerEnd + 2)};
    // httplib lets go of a handed-over request once it has read it; only a recording reads the header
    // block after that, from a copy of its own.
    std::string headerCopy;
    if (request.owned) {
        if (owner_.recording()) headerCopy = exchange.headerBlock;
        exchange.headerBlock = headerCopy;
    }
    RequestStream stream(c, request, c.out, exchange.outOfMemory);
    tlExchange = &exchange;
    struct Reset {
        ~Reset() { tlExchange = nullptr; }
    } reset;
    const bool last = ++c.served >= keep_alive_max_count_;
    bool closed = false;
    const bool ok = process_request(stream, last, closed, [](httplib::Request& req) { setUp(req); });
    if (exchange.drop) return Outcome::EndNow;
    if (exchange.cutOff) {
        static constexpr char kHead[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 1024\r\n\r\n";
        c.out.resize(answerStart);
        c.out += kHead;
        return Outcome::End;
    }
    // A request answered before all of it was read was refused; what follows it is no request.
    return ok && !closed && !last && stream.consumedAll() ? Outcome::KeepAlive : Outcome::End;
}

RecordedRequest ServiceServer::recordOf(const httplib::Request& req) const {
    RecordedRequest rec;
    if (!owner_.recording()) return rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = req.body;
    if (tlExchange) rec.headers = headerLines(tlExchange->headerBlock);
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

// ---- Web host ----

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
        bool exists = false;
        owner_.store_->run("GET picture", [&] { exists = pictureSubjectExists(*owner_.store_, kind, id); });
        if (exists) return servePicture(kind, id, res);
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

// A picture drawn before is read at once; one asked for the first time is drawn on the pictures' own
// queue while another worker stands in for this one, and refused for now when that queue is long.
void ServiceServer::servePicture(const std::string& kind, const std::string& id, httplib::Response& res) {
    const std::filesystem::path dir = owner_.options_.home / "pictures";
    std::optional<std::string> png = storedPicture(dir, kind, id);
    if (!png) {
        std::optional<std::future<PictureQueue::Picture>> drawn = pictures_->draw(kind, id);
        if (drawn) {
            const Connections::StandIn standIn(connections_.get());
            try {
                png = drawn->get();
            } catch (const std::future_error&) {   // the service stops
            }
        }
        if (!png) {
            res.status = 503;
            res.set_header("Retry-After", "1");
            res.set_content("<html><body><h1>503</h1></body></html>", "text/html; charset=utf-8");
            return;
        }
    }
    res.set_content(*png, "image/png");
}

}  // namespace plumet::service

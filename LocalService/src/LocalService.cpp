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
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <netinet/tcp.h>
#include <pthread.h>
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
#include <map>
#include <optional>
#include <unordered_map>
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
using Clock = std::chrono::steady_clock;

// How the first request in a connection's input stands: its length once it has all come, or that it
// never can (a header past its bound, a body past the payload limit, broken chunk sizes), in which case
// what there is goes to httplib to be refused and the connection ends after the answer.
struct Frame {
    enum Kind { Incomplete, Complete, Unframeable } kind = Incomplete;
    size_t length = 0;         // of the request with its body (Complete), or of what goes to httplib
    size_t headerLength = 0;   // up to and with the blank line; 0 until that came
    bool expectsContinue = false;
};

constexpr size_t kMaxHeaderBlock = 256 * 1024;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Goes by what httplib goes by: the first header of a name, a length read as strtoull reads it, a
// chunked body before any length.
Frame frameRequest(std::string_view in, size_t maxBody) {
    Frame f;
    const size_t end = in.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        if (in.size() > kMaxHeaderBlock) {
            f.kind = Frame::Unframeable;
            f.length = in.size();
        }
        return f;
    }
    f.headerLength = end + 4;
    const auto refuse = [&] {
        f.kind = Frame::Unframeable;
        f.length = f.headerLength;
        return f;
    };
    std::optional<std::string_view> length, transfer;
    for (size_t pos = in.find("\r\n"); pos < end;) {
        const size_t next = in.find("\r\n", pos + 2);
        const std::string_view line = in.substr(pos + 2, next - pos - 2);
        pos = next;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
        if (!length && sameName(name, "Content-Length")) length = value;
        else if (!transfer && sameName(name, "Transfer-Encoding")) transfer = value;
        else if (sameName(name, "Expect")) f.expectsContinue = value == "100-continue";
    }
    if (transfer && sameName(*transfer, "chunked")) {
        // Chunk sizes are read and chunk bytes skipped, up to the last chunk and the trailer's blank line.
        size_t pos = f.headerLength;
        unsigned long long body = 0;
        for (;;) {
            const size_t eol = in.find("\r\n", pos);
            if (eol == std::string_view::npos) return in.size() - pos > 1024 ? refuse() : f;
            const std::string size(in.substr(pos, eol - pos));
            char* stop = nullptr;
            const unsigned long long n = std::strtoull(size.c_str(), &stop, 16);
            if (stop == size.c_str() || n > maxBody || (body += n) > maxBody) return refuse();
            pos = eol + 2;
            if (n == 0) break;
            pos += static_cast<size_t>(n) + 2;
            if (pos > in.size()) return f;
        }
        for (;;) {
            const size_t eol = in.find("\r\n", pos);
            if (eol == std::string_view::npos) return in.size() - pos > kMaxHeaderBlock ? refuse() : f;
            const bool blank = eol == pos;
            pos = eol + 2;
            if (blank) break;
        }
        f.kind = Frame::Complete;
        f.length = pos;
        return f;
    }
    const unsigned long long body = length ? std::strtoull(std::string(*length).c_str(), nullptr, 10) : 0;
    if (body > maxBody) return refuse();
    if (in.size() - f.headerLength < body) return f;
    f.kind = Frame::Complete;
    f.length = f.headerLength + static_cast<size_t>(body);
    return f;
}

// One accepted connection. Only the worker that took its event touches it (the poller hands each
// event to one worker and no more until it is asked again); the sweep of deadlines only tries its lock.
struct Connection {
    int fd = -1;
    std::mutex mutex;
    std::string in;
    size_t inStart = 0;               // where unanswered input begins
    std::string out;
    size_t outSent = 0;
    Clock::time_point deadline;
    bool requestStarted = true;       // the first request's time counts from the connection's start
    bool continueSent = false;
    bool closeAfterWrite = false;
    bool cut = false;                 // past its deadline: shut down, to be closed by its worker
    size_t served = 0;
    std::string remoteIp, localIp;
    int remotePort = -1, localPort = -1;
};

template <typename F>
void addressOf(F f, int sock, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (f(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in->sin_port);
}

// One whole request as httplib reads it, its answer going to the connection's output.
class RequestStream : public httplib::Stream {
public:
    RequestStream(const Connection& c, std::string_view request, std::string& out)
        : c_(c), request_(request), out_(out) {}

    bool consumedAll() const { return pos_ == request_.size(); }

    bool is_readable() const override { return pos_ < request_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, request_.size() - pos_);
        std::memcpy(ptr, request_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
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
    std::string_view request_;
    size_t pos_ = 0;
    std::string& out_;
};

// What becomes of a connection once its request was answered.
enum class Outcome { KeepAlive, Close, Drop };

// Kept-alive connections served by a few workers, as many as there are cores, none of them tied to a
// connection: a connection waits in the poller until a whole request has come, so a client that
// trickles its bytes, or reads its answer slowly, holds no worker. Each worker waits on the poller
// itself and serves what it is handed from the bytes to the answer, without a hand-over between threads.
class Connections {
public:
    struct Timing {
        std::chrono::milliseconds request, idle, write;
        size_t maxBody;
    };
    using Serve = std::function<Outcome(Connection&, std::string_view request, bool whole)>;

    Connections(size_t workers, Timing timing, Serve serve)
        : base_(workers), timing_(timing), serve_(std::move(serve)) {
        poller_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (poller_ < 0 || wake_ < 0) throw std::runtime_error("cannot make a poller");
        epoll_event ev{};
        ev.events = EPOLLIN;   // level-triggered: once stopping, every worker sees it
        ev.data.ptr = nullptr;
        ::epoll_ctl(poller_, EPOLL_CTL_ADD, wake_, &ev);
        std::lock_guard lock(threadsMutex_);
        for (size_t i = 0; i < base_; ++i) spawn();
    }

    ~Connections() {
        stop();
        ::close(wake_);
        ::close(poller_);
    }

    void add(int sock) {
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        auto c = std::make_unique<Connection>();
        c->fd = sock;
        c->deadline = Clock::now() + timing_.request;
        addressOf(&::getpeername, sock, c->remoteIp, c->remotePort);
        addressOf(&::getsockname, sock, c->localIp, c->localPort);
        Connection* raw = c.get();
        {
            std::lock_guard lock(registryMutex_);
            if (stopping_) {
                ::close(sock);
                return;
            }
            registry_.emplace(raw, std::move(c));
        }
        std::lock_guard lock(raw->mutex);
        arm(*raw, EPOLLIN, EPOLL_CTL_ADD);
    }

    // Around work that waits long (a scripted delay, a lock held while a picture is drawn): another
    // worker stands in meanwhile, up to a bound, so that many waits at once cannot make threads without end.
    void beginBlocking() {
        std::lock_guard lock(threadsMutex_);
        ++blocked_;
        if (running_ < base_ + blocked_ && running_ < kMaxWorkers) spawn();
    }
    void endBlocking() {
        std::lock_guard lock(threadsMutex_);
        --blocked_;
    }

    void stop() {
        {
            std::lock_guard lock(registryMutex_);
            if (stopping_) return;
            stopping_ = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(threadsMutex_);
            for (auto& [id, t] : threads_) threads.push_back(std::move(t));
            threads_.clear();
        }
        for (auto& t : threads) t.join();
        std::lock_guard lock(registryMutex_);
        for (auto& [raw, c] : registry_) ::close(c->fd);
        registry_.clear();
    }

private:
    // Called with threadsMutex_ held.
    void spawn() {
        if (stopping_) return;
        ++running_;
        std::thread t([this] { work(); });
        const auto id = t.get_id();
        threads_.emplace(id, std::move(t));
        for (const auto& done : finished_) {
            auto it = threads_.find(done);
            if (it == threads_.end()) continue;
            it->second.join();
            threads_.erase(it);
        }
        finished_.clear();
    }

    // A worker that stood in for a blocked one leaves once that one is back.
    bool surplus() {
        if (running_.load() <= base_ + blocked_.load()) return false;
        std::lock_guard lock(threadsMutex_);
        if (running_ <= base_ + blocked_ || stopping_) return false;
        --running_;
        finished_.push_back(std::this_thread::get_id());
        return true;
    }

    void work() {
        pthread_setname_np(pthread_self(), "service-worker");
        for (;;) {
            epoll_event ev{};
            const int n = ::epoll_wait(poller_, &ev, 1, 100);
            if (stopping_) return;
            sweepIfDue();
            if (n == 1 && ev.data.ptr != nullptr) handle(*static_cast<Connection*>(ev.data.ptr));
            if (surplus()) return;
        }
    }

    void arm(Connection& c, std::uint32_t events, int op = EPOLL_CTL_MOD) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.ptr = &c;
        ::epoll_ctl(poller_, op, c.fd, &ev);
    }

    // Cuts off connections past their deadline; shutting the socket down wakes its worker, which closes it.
    void sweepIfDue() {
        const auto now = Clock::now();
        if (now < nextSweep_.load() || !sweepMutex_.try_lock()) return;
        std::lock_guard sweeping(sweepMutex_, std::adopt_lock);
        nextSweep_ = now + std::chrono::milliseconds(50);
        std::lock_guard lock(registryMutex_);
        for (auto& [raw, c] : registry_) {
            std::unique_lock held(c->mutex, std::try_to_lock);
            if (!held || c->cut || now < c->deadline) continue;
            // An idle connection whose next request has come, its worker not there yet, is not idle.
            char byte;
            if (!c->requestStarted && ::recv(c->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
            c->cut = true;
            ::shutdown(c->fd, SHUT_RDWR);
        }
    }

    void close(Connection& c, std::unique_lock<std::mutex>& held) {
        std::unique_ptr<Connection> owned;
        {
            std::lock_guard lock(registryMutex_);
            auto it = registry_.find(&c);
            if (it == registry_.end()) return;   // stop() has it
            owned = std::move(it->second);
            registry_.erase(it);
        }
        ::close(c.fd);
        held.unlock();
    }

    // Sends what the socket takes now; false when the connection failed.
    static bool flush(Connection& c) {
        while (c.outSent < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
            if (n > 0) {
                c.outSent += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
        }
        c.outSent = 0;
        if (c.out.capacity() > kKeptBuffer) std::string().swap(c.out);
        else c.out.clear();
        return true;
    }

    void handle(Connection& c) {
        std::unique_lock held(c.mutex);
        if (c.cut || stopping_) return close(c, held);
        if (!flush(c)) return close(c, held);
        if (!c.out.empty()) return waitToWrite(c);
        if (c.closeAfterWrite) return close(c, held);

        // Takes what has come, a bounded amount at a time so that one fast sender does not keep a worker.
        thread_local char buf[64 * 1024];
        bool ended = false;
        for (size_t taken = 0; taken < kReadPerTurn;) {
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                if (!c.requestStarted) {
                    c.requestStarted = true;
                    c.deadline = Clock::now() + timing_.request;
                }
                c.in.append(buf, static_cast<size_t>(n));
                taken += static_cast<size_t>(n);
                if (static_cast<size_t>(n) < sizeof buf) break;   // drained, most likely; else the poller says so
            } else if (n == 0) {
                ended = true;
                break;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else {
                return close(c, held);
            }
        }

        for (;;) {
            const std::string_view pending = std::string_view(c.in).substr(c.inStart);
            const Frame frame = frameRequest(pending, timing_.maxBody);
            if (frame.kind == Frame::Incomplete) {
                if (frame.expectsContinue && !c.continueSent && !ended) {
                    c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                    c.continueSent = true;
                }
                break;
            }
            const bool whole = frame.kind == Frame::Complete;
            const Outcome outcome = serve_(c, pending.substr(0, frame.length), whole);
            c.inStart += frame.length;
            c.continueSent = false;
            if (outcome == Outcome::Drop) return close(c, held);
            if (outcome == Outcome::Close || !whole) {
                c.closeAfterWrite = true;
                break;
            }
            // A request that follows at once (pipelined) gets its own time from now.
            c.deadline = Clock::now() + timing_.request;
        }
        if (c.inStart == c.in.size()) {
            c.inStart = 0;
            if (c.in.capacity() > kKeptBuffer) std::string().swap(c.in);
            else c.in.clear();
            if (c.requestStarted) {
                c.requestStarted = false;
                c.deadline = Clock::now() + timing_.idle;
            }
        } else if (c.inStart > 0) {
            c.in.erase(0, c.inStart);
            c.inStart = 0;
        }
        if (ended) c.closeAfterWrite = true;   // what was sent whole has its answer

        if (!flush(c)) return close(c, held);
        if (!c.out.empty()) return waitToWrite(c);
        if (c.closeAfterWrite) return close(c, held);
        arm(c, EPOLLIN);
    }

    void waitToWrite(Connection& c) {
        c.deadline = Clock::now() + timing_.write;
        arm(c, EPOLLOUT);
    }

    static constexpr size_t kKeptBuffer = 64 * 1024;
    static constexpr size_t kMaxWorkers = 256;
    static constexpr size_t kReadPerTurn = 1024 * 1024;

    const size_t base_;
    const Timing timing_;
    const Serve serve_;
    int poller_ = -1, wake_ = -1;
    std::atomic<bool> stopping_{false};

    std::mutex registryMutex_;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> registry_;

    std::mutex threadsMutex_;
    std::map<std::thread::id, std::thread> threads_;
    std::vector<std::thread::id> finished_;
    std::atomic<size_t> running_{0}, blocked_{0};

    std::mutex sweepMutex_;
    std::atomic<Clock::time_point> nextSweep_{Clock::time_point{}};
};

// The request being answered on this thread.
struct Exchange {
    std::string_view headerBlock;   // as it came, request line and header lines
    bool drop = false;              // end the connection with no answer
    bool cutOff = false;            // answer with a header whose body never comes
};
thread_local Exchange* tlExchange = nullptr;

// Accepted sockets go straight to the connections' poller; httplib's accepting thread does no more.
class HandOver : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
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

    ~ServiceServer() override { stopServing(); }

    // For as long as it lives, its worker is counted as waiting and another stands in for it.
    struct StandIn {
        explicit StandIn(Connections* c) : connections(c) {
            if (connections) connections->beginBlocking();
        }
        ~StandIn() {
            if (connections) connections->endBlocking();
        }
        StandIn(const StandIn&) = delete;
        StandIn& operator=(const StandIn&) = delete;
        Connections* connections;
    };

    // A wait that holds its worker: another one serves the other connections meanwhile.
    bool waitFor(double seconds) {
        {
            const StandIn standIn(connections_.get());
            std::unique_lock lock(waitMutex_);
            waitCv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return stopping_.load(); });
        }
        return !stopping_.load();
    }

    // A held answer waits as long as its test wants: another worker stands in meanwhile.
    bool awaitRelease(std::uint64_t ticket) {
        const StandIn standIn(connections_.get());
        return owner_.awaitRelease(ticket);
    }

    // Takes a lock that others may hold long (a picture drawn for its first request takes a while):
    // another worker stands in meanwhile, so that requests queued behind a burst of pictures, a SOAP
    // call among them, are not kept waiting for workers that all wait on this lock.
    std::unique_lock<std::mutex> lockStandingIn(std::mutex& m) {
        std::unique_lock lock(m, std::try_to_lock);
        if (lock) return lock;
        const StandIn standIn(connections_.get());
        lock.lock();
        return lock;
    }

    void beginStop() {
        {
            std::lock_guard lock(waitMutex_);
            stopping_ = true;
        }
        waitCv_.notify_all();
    }

    void install();
    // The connections' workers: started before httplib accepts, stopped once it no longer does.
    void startServing();
    void stopServing() {
        if (connections_) connections_->stop();
    }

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
    Outcome serve(Connection& c, std::string_view request, bool whole);

    LocalService& owner_;
    std::unique_ptr<Connections> connections_;
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    std::mutex pictureMutex_;
};

void ServiceServer::startServing() {
    const Connections::Timing timing{requestTime, idleTime, std::chrono::milliseconds(write_timeout_sec_ * 1000),
                                      payload_max_length_};
    connections_ = std::make_unique<Connections>(
        std::max(2u, std::thread::hardware_concurrency()), timing,
        [this](Connection& c, std::string_view request, bool whole) { return serve(c, request, whole); });
}

bool ServiceServer::process_and_close_socket(socket_t sock) {
    connections_->add(sock);
    return true;
}

Outcome ServiceServer::serve(Connection& c, std::string_view request, bool whole) {
    const size_t answerStart = c.out.size();
    RequestStream stream(c, request, c.out);
    const size_t headerEnd = request.find("\r\n\r\n");
    Exchange exchange{headerEnd == std::string_view::npos ? std::string_view() : request.substr(0, headerEnd + 2)};
    tlExchange = &exchange;
    const bool last = ++c.served >= keep_alive_max_count_;
    bool closed = false;
    // The connections answer an expected continuation themselves, once, while the body is still to come.
    const bool ok = process_request(stream, last, closed, [](httplib::Request& req) { req.headers.erase("Expect"); });
    tlExchange = nullptr;
    if (exchange.drop) return Outcome::Drop;
    if (exchange.cutOff) {
        static constexpr char kHead[] =
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: 1024\r\n\r\n";
        c.out.resize(answerStart);
        c.out += kHead;
        return Outcome::Close;
    }
    // A request answered before all of it was read was refused; what follows it is no request.
    return ok && !closed && !last && whole && stream.consumedAll() ? Outcome::KeepAlive : Outcome::Close;
}

void ServiceServer::dropConnection() {
    if (tlExchange) tlExchange->drop = true;
}

// A connection that ends with nothing read is sent again by HTTP clients when it was a reused one,
// possibly on another reused one, so a bare drop could reach the client as a success or not at all.
// An answer whose header promises a body that never comes fails the exchange once, on any connection.
void ServiceServer::cutOffAnswer() {
    if (tlExchange) tlExchange->cutOff = true;
}

RecordedRequest ServiceServer::recordOf(const httplib::Request& req) const {
    RecordedRequest rec;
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
        if (taken->holdTicket != 0 && !awaitRelease(taken->holdTicket)) {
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
            const auto lock = lockStandingIn(pictureMutex_);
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
    store_->tokenRenewalSeconds = std::int64_t{settings_.tokenRenewalDays} * 24 * 3600;
    store_->smsOutbox = outboxFile();
    store_->clock = options_.clock;
    store_->log = [this](const std::string& line) { log(line); };
}

LocalService::~LocalService() { stop(); }

int LocalService::start(int port) {
    if (server_) throw std::logic_error("the service is already running");
    auto server = std::make_unique<ServiceServer>(*this);
    server->install();
    server->new_task_queue = [] { return new HandOver; };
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
    server->startServing();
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
    server_->stopServing();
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

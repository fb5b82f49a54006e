// The stand-in of the company's application service and web host, runnable in-process.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plumet::service {

using Json = nlohmann::json;

// What the service reads from the shared settings file.
struct ServiceSettings {
    std::string namespaceUri;   // service.namespace
    int port = 8080;            // service.port
    std::string webHost;        // service.web_host
    std::string apiKey;         // service.api_key
    std::string signSecret;     // service.sign_secret
    std::string demoUser;       // demo.user
    std::string demoPassword;   // demo.password
    std::string smsCode;        // demo.sms_code: when set, the code of every text message (tests only)
    int smsCodeSeconds = 600;   // service.sms_code_seconds: how long a text-message code holds
    int tokenRenewalDays = 30;  // service.token_renewal_days: how old an access token may be and still renew
    int sessionMinutes = 1440;  // service.session_minutes: how long an access token serves after it was issued
    // service.request_budget_bytes: bytes of requests the service holds at once, read or being answered,
    // across every connection; what would go past it waits in its socket, unread. One connection holds
    // at most an eighth of it, and a quarter is kept for connections that hold only a small call.
    size_t requestBudgetBytes = 64 * 1024 * 1024;
    // service.output_budget_bytes: bytes of answers waiting to be sent, across every connection; over
    // it, connections with answers still out take no new request and the slowest readers are cut.
    size_t outputBudgetBytes = 64 * 1024 * 1024;
    // service.max_connections_per_address: connections one client address may hold at once; past it a
    // new one's request takes the place of one of that address's that misbehaves (a request trickled
    // in, waiting for the request budget or not, answers untaken, a connection that never asked), and
    // is answered 503 when none does: one answered and idle keeps its place. Far above what a shop's
    // phones open, even behind one address.
    size_t maxConnectionsPerAddress = 1024;
    // service.max_connections: connections the service holds at once, from every address; 0: three
    // quarters of the descriptor limit it finds at start. Its last sixteenth is kept for addresses
    // holding fewer than sixteen (a shop's phones behind one router). Past it a new one's request takes
    // the place of one that misbehaves, of the address holding the most first, and is answered 503 when
    // none does. Past either bound, a sixth of the smaller bound more are read while they wait for
    // their requests; beyond that, of the sixteen waiting longest, the one whose request comes slowest,
    // else the one there longest that has sent nothing, ends for a new one, which is answered 503 only
    // when none of them may.
    size_t maxConnections = 0;
    // service.max_data_bytes: the longest `<data>` text of a call, refused unread past it. The app's
    // largest is a few kilobytes (pictures go in elements of their own).
    size_t maxDataBytes = 64 * 1024;

    static ServiceSettings load(const std::filesystem::path& file);  // throws std::runtime_error
    static std::filesystem::path defaultFile();
};

// A replacement for the next answer(s) of an operation. Anything but `delaySeconds`, `hold` and
// `prettyJson` stands in for the real answer, and the operation's handler does not run.
struct ScriptedAnswer {
    std::optional<int> code;                 // result {"code":code,"message":message}
    std::string message;
    std::optional<std::string> resultText;   // this text as the result element's content
    std::optional<std::string> body;         // this whole HTTP body instead of an envelope
    int status = 200;                        // HTTP status of the answer
    double delaySeconds = 0;                 // wait before answering (cut short by stop())
    // Keep the worker this long, none standing in for it, as slow work would (cut short by stop()).
    double occupySeconds = 0;
    bool hold = false;                       // wait for LocalService::releaseHeld() (cut short by stop())
    bool prettyJson = false;                 // the real result, indented over several lines
    bool closeConnection = false;            // the answer breaks off after its header: a failed exchange
    bool allocationFails = false;            // writing the real answer runs out of memory

    static ScriptedAnswer withCode(int code, std::string message);
    static ScriptedAnswer withResultText(std::string text);
    static ScriptedAnswer withBody(std::string body, int status = 200);
    static ScriptedAnswer withStatus(int status);
    static ScriptedAnswer delayed(double seconds);
    static ScriptedAnswer occupying(double seconds);
    // The real answer, once the test releases it: "still out" is then a fact, not a race with a clock.
    static ScriptedAnswer held();
    static ScriptedAnswer pretty();
    static ScriptedAnswer closed();
    static ScriptedAnswer allocationFailure();
};

// One request as it reached the server.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string operation;                                    // body element's name; "" when none
    std::vector<std::pair<std::string, std::string>> headers; // in the order sent
    bool hasData = false;
    std::string rawData;                                      // `<data>` text as in the body
    std::string data;                                         // the same, XML-unescaped
    bool hasImgstream = false;                                // `<imgstream>` of a picture upload
    std::string imgstream;
    std::string body;

    // First header of that name (case-insensitive), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
};

struct Options {
    std::filesystem::path home;   // SQLite store and generated pictures
    // Base of the picture and page addresses in the records. Empty: settings web_host while serving
    // on the configured port, else this server's own loopback address.
    std::string webHost;
    bool logToStderr = true;
    // Tests read the requests the service received; the newest are kept within these bounds
    // (0 requests: nothing is kept, as `plumet-service` runs unless asked).
    size_t recordRequests = 5000;
    size_t recordBytes = 64 * 1024 * 1024;
    // A request must have arrived whole this long after its connection opened or, on a kept-alive
    // connection, after its first byte; slower clients are cut off.
    double requestSeconds = 5;
    // A client that takes none of the answers waiting for it this long is cut off, however large they are.
    double writeSeconds = 5;
    // The service's clock in seconds since 1970 (its time rules and the signed time's window);
    // empty: the system clock. Tests give one they can move.
    std::function<double()> clock = nullptr;
};

class ServiceStore;
class ServiceServer;

class LocalService {
public:
    LocalService(ServiceSettings settings, Options options);
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the bound port; throws when it cannot.
    int start(int port = 0);
    void stop();
    bool running() const;
    int port() const;
    std::string serviceUrl() const;   // http://127.0.0.1:PORT/tools/AppService.asmx
    std::string webHost() const;
    const ServiceSettings& settings() const { return settings_; }

    // Scripting: `operation` "*" matches any operation.
    void scriptNext(const std::string& operation, ScriptedAnswer answer, int times = 1);
    // Forgets the scripts not yet taken and lets every held answer go.
    void clearScripts();
    // Lets the held answers scripted so far for `operation` (every one: "") go, whether their request
    // is held now or comes later, and returns once those held now have been answered (their handlers
    // have run).
    void releaseHeld(const std::string& operation = "");
    // Requests whose held answer is waiting now.
    size_t heldAnswers() const;
    // The operations of those requests, one entry each.
    std::vector<std::string> heldOperations() const;
    // Waits until at least `count` answers are held, at most `realLimit` of real time; false when the
    // limit ran out first.
    bool waitForHeld(size_t count, std::chrono::milliseconds realLimit);
    // Waits until at least `count` connections take no further request because too much of their
    // answers waits to be sent to a client that does not read, at most `realLimit` of real time; false
    // when the limit ran out first (or the service is not running).
    bool waitForConnectionsAtMark(size_t count, std::chrono::milliseconds realLimit);
    // Bytes of requests held across connections, and of answers still to be sent (0 when not running).
    size_t requestBytesHeld() const;
    size_t outputBytesWaiting() const;
    // Connections cut off for answers their clients took none of, since the service started.
    size_t connectionsCutForOutput() const;
    // Waits until `done` holds, asked again whenever the request bytes held, the output waiting or the
    // connections cut change, at most `realLimit` of real time; false when the limit ran out first.
    bool waitForConnections(const std::function<bool()>& done, std::chrono::milliseconds realLimit);

    // Calls whose `<data>` was read as JSON, since the service was made.
    std::uint64_t dataParses() const { return dataParses_.load(std::memory_order_relaxed); }

    // Recording.
    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests for `operation` have been recorded, at most `realLimit` of
    // real time; false when the limit ran out first.
    bool waitForRequests(const std::string& operation, size_t count, std::chrono::milliseconds realLimit);
    std::vector<RecordedRequest> requests(const std::string& operation) const;
    void clearRequests();

    // Access tokens.
    void expireToken(const std::string& token);
    void expireAllTokens();
    std::vector<std::string> liveTokens() const;

    // Text-message codes the service sends; readable by tests. Every message is also written, one
    // line "time mobile road code", to the outbox file in the service's home.
    std::filesystem::path outboxFile() const;
    // A code on the registration road, under the same rules as a requested one ("" when refused).
    std::string sendSmsCode(const std::string& mobile);
    std::optional<std::string> lastSmsCode(const std::string& mobile) const;
    // The last text message SendMsg sent to a mobile number.
    std::optional<std::string> lastSentMessage(const std::string& mobile) const;
    // The codes sent to that number so far no longer hold.
    void expireSmsCodes(const std::string& mobile);

    // Demo data, for assertions.
    std::int64_t demoStoreId() const;
    std::vector<std::int64_t> storeProductIds() const;
    std::int64_t addPushMessage(const std::string& kind, const std::string& orderId,
                                const std::string& productId);
    bool pushMessageRead(std::int64_t id) const;
    // The titles of the demo store's product groups, in the order they were made.
    std::vector<std::string> productGroupTitles() const;
    // The WeChat prepay id last handed out for the order, if any.
    std::optional<std::string> prepayIdOf(const std::string& orderCode) const;

private:
    friend class ServiceServer;
    struct Script {
        std::string operation;
        ScriptedAnswer answer;
        std::uint64_t holdTicket = 0;   // a held answer goes once releaseHeld() has passed its ticket
    };
    std::optional<Script> takeScript(const std::string& operation);
    // Waits until the ticket is released or the service stops; false when it stopped.
    bool awaitRelease(std::uint64_t ticket);
    void heldAnswered(std::uint64_t ticket);
    size_t heldNow() const;   // with stateMutex_ held
    bool recording() const { return options_.recordRequests > 0; }
    void record(RecordedRequest request);
    void log(const std::string& line) const noexcept;
    // Whether log() writes anywhere: a line built per request costs its allocations for nothing otherwise.
    bool logging() const { return options_.logToStderr; }

    ServiceSettings settings_;
    Options options_;
    std::unique_ptr<ServiceStore> store_;
    std::unique_ptr<ServiceServer> server_;

    mutable std::mutex stateMutex_;
    std::vector<Script> scripts_;
    // Mirrors scripts_.size(): every request asks for a script, and most services have none, so the
    // workers need not queue for stateMutex_ to learn that.
    std::atomic<size_t> scriptCount_{0};
    std::condition_variable heldCv_;
    std::uint64_t holdsScripted_ = 0;
    std::map<std::uint64_t, std::string> holdsPending_;   // held answers not released, by ticket
    // Taken held answers whose handler has not finished, with the operation each request asked for.
    std::map<std::uint64_t, std::string> holdsTaken_;
    bool stopping_ = false;
    std::deque<RecordedRequest> recorded_;
    std::condition_variable recordedCv_;   // a request was recorded
    size_t recordedBytes_ = 0;
    std::atomic<std::uint64_t> dataParses_{0};
};

}  // namespace plumet::service

// What tests use of the service: scripted answers, the requests it received, and the state they set
// up or check (tokens, text-message codes, demo data).
#include "LocalService/LocalService.h"

#include "Store.h"
#include "StoreAccount.h"
#include "StoreStore.h"

#include <strings.h>

#include <algorithm>

namespace plumet::service {

// ---- ScriptedAnswer ----

ScriptedAnswer ScriptedAnswer::withCode(int code, std::string message) {
    // Each factory starts from a default answer and sets only its own field, so an answer that
    // needs two of them (a body that is also delayed, say) sets the second field on the value
    // returned.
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
ScriptedAnswer ScriptedAnswer::occupying(double seconds) {
    ScriptedAnswer a;
    a.occupySeconds = seconds;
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
ScriptedAnswer ScriptedAnswer::allocationFailure() {
    ScriptedAnswer a;
    a.allocationFails = true;
    return a;
}

// strcasecmp ignores ASCII case, so asking for "content-type" finds a "Content-Type" header; when
// a name appears twice, the first one met in iteration order is returned.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
}

// Appends `times` copies after any scripts already queued, so earlier scripts are answered first;
// a `times` of zero or less adds nothing. Each held copy gets its own ticket from the counter,
// starting at 1, so ticket 0 means "not held". Example: with holdsScripted_ at 3, scriptNext("X",
// held(), 2) queues tickets 4 and 5 as pending. scriptCount_ mirrors the queue so that takeScript
// can skip the lock when nothing is scripted.
void LocalService::scriptNext(const std::string& operation, ScriptedAnswer answer, int times) {
    std::lock_guard lock(stateMutex_);
    for (int i = 0; i < times; ++i) {
        std::uint64_t ticket = 0;
        if (answer.hold) holdsPending_.emplace(ticket = ++holdsScripted_, operation);
        scripts_.push_back(Script{operation, answer, ticket});
    }
    scriptCount_ = scripts_.size();
}

// Dropping the pending holds lets every answer parked in awaitRelease go on, because its ticket is
// gone. holdsTaken_ is left alone: each parked answer removes its own entry through heldAnswered
// once it has been sent.
void LocalService::clearScripts() {
    {
        std::lock_guard lock(stateMutex_);
        scripts_.clear();
        scriptCount_ = 0;
        holdsPending_.clear();
    }
    heldCv_.notify_all();
}

// An empty operation releases every hold, whether already taken or still queued. The wait lasts
// until every taken hold left in holdsTaken_ is one still pending, so it returns only after each
// answer just released has called heldAnswered, or once the service stops. A queued hold released
// here is not waited for; when it is taken later, awaitRelease passes at once.
void LocalService::releaseHeld(const std::string& operation) {
    std::unique_lock lock(stateMutex_);
    std::erase_if(holdsPending_, [&](const auto& hold) { return operation.empty() || hold.second == operation; });
    heldCv_.notify_all();
    heldCv_.wait(lock, [&] {
        return stopping_ || std::all_of(holdsTaken_.begin(), holdsTaken_.end(),
                                        [&](const auto& taken) { return holdsPending_.count(taken.first) != 0; });
    });
}

// The caller must hold stateMutex_. The count covers the requests that took a held answer and are
// still parked on it.
size_t LocalService::heldNow() const {
    return static_cast<size_t>(std::count_if(holdsTaken_.begin(), holdsTaken_.end(),
                                             [&](const auto& taken) { return holdsPending_.count(taken.first) != 0; }));
}

// The names are the requests' operations as recorded by takeScript, never "*".
std::vector<std::string> LocalService::heldOperations() const {
    std::lock_guard lock(stateMutex_);
    std::vector<std::string> operations;
    for (const auto& [ticket, operation] : holdsTaken_)
        if (holdsPending_.count(ticket) != 0) operations.push_back(operation);
    return operations;
}

size_t LocalService::heldAnswers() const {
    std::lock_guard lock(stateMutex_);
    return heldNow();
}

// Returns false when realLimit passes first; a count of 0 is met at once.
bool LocalService::waitForHeld(size_t count, std::chrono::milliseconds realLimit) {
    std::unique_lock lock(stateMutex_);
    return heldCv_.wait_for(lock, realLimit, [&] { return heldNow() >= count; });
}

// The unlocked scriptCount_ check keeps unscripted traffic off the mutex. The first matching
// script in queue order wins, whether it names the operation exactly or is the "*" wildcard. An
// empty operation never matches.
std::optional<LocalService::Script> LocalService::takeScript(const std::string& operation) {
    if (operation.empty() || scriptCount_.load() == 0) return std::nullopt;
    std::optional<Script> taken;
    {
        std::lock_guard lock(stateMutex_);
        const auto it = std::find_if(scripts_.begin(), scripts_.end(),
                                     [&](const Script& s) { return s.operation == operation || s.operation == "*"; });
        if (it == scripts_.end()) return std::nullopt;
        taken = std::move(*it);
        scripts_.erase(it);
        scriptCount_ = scripts_.size();
        if (taken->holdTicket != 0) holdsTaken_.emplace(taken->holdTicket, operation);
    }
    // Whoever waits for an answer to be held (waitForHeld) learns of it now.
    if (taken->holdTicket != 0) heldCv_.notify_all();
    return taken;
}

// Parks until releaseHeld or clearScripts removes the ticket, or the service stops. Returns false
// on stopping, so the caller knows the answer was not released.
bool LocalService::awaitRelease(std::uint64_t ticket) {
    std::unique_lock lock(stateMutex_);
    heldCv_.wait(lock, [&] { return holdsPending_.count(ticket) == 0 || stopping_; });
    return !stopping_;
}

// Wakes releaseHeld, which waits for this ticket to leave holdsTaken_.
void LocalService::heldAnswered(std::uint64_t ticket) {
    {
        std::lock_guard lock(stateMutex_);
        holdsTaken_.erase(ticket);
    }
    heldCv_.notify_all();
}

namespace {
// Counts only the characters of the strings, not the containers' own overhead.
size_t sizeOf(const RecordedRequest& r) {
    size_t n = r.method.size() + r.path.size() + r.operation.size() + r.rawData.size() + r.data.size() +
               r.imgstream.size() + r.body.size();
    for (const auto& [name, value] : r.headers) n += name.size() + value.size();
    return n;
}
}  // namespace

// A recordRequests of 0 turns recording off. Example: recordRequests 3 and recordBytes 1000, with
// kept sizes 400 and 400; a 300-byte request brings the total to 1100, so the first 400 is
// dropped, leaving 700. A single 5000-byte request stays, alone.
void LocalService::record(RecordedRequest request) {
    if (options_.recordRequests == 0) return;
    {
        std::lock_guard lock(stateMutex_);
        recordedBytes_ += sizeOf(request);
        recorded_.push_back(std::move(request));
        // The oldest go first; the newest request is kept whatever its size.
        while (recorded_.size() > 1 && (recorded_.size() > options_.recordRequests || recordedBytes_ > options_.recordBytes)) {
            recordedBytes_ -= sizeOf(recorded_.front());
            recorded_.pop_front();
        }
    }
    recordedCv_.notify_all();
}

// Only the requests still kept are counted, so trimming can keep a count from ever being reached.
// Returns false on timeout.
bool LocalService::waitForRequests(const std::string& operation, size_t count, std::chrono::milliseconds realLimit) {
    std::unique_lock lock(stateMutex_);
    return recordedCv_.wait_for(lock, realLimit, [&] {
        return static_cast<size_t>(std::count_if(recorded_.begin(), recorded_.end(),
                                                 [&](const RecordedRequest& r) { return r.operation == operation; })) >= count;
    });
}

// Oldest first, copied under the lock.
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

// Sends no notification: anyone in waitForRequests keeps waiting for new requests.
void LocalService::clearRequests() {
    std::lock_guard lock(stateMutex_);
    recorded_.clear();
    recordedBytes_ = 0;
}

// Only a live session token becomes expired; a revoked one stays revoked. The same token is also
// passed to expireRoadToken, for the road tokens.
void LocalService::expireToken(const std::string& token) {
    std::lock_guard lock(store_->mutex());
    if (store_->tokenState(token) == TokenState::Live) store_->setTokenState(token, TokenState::Expired);
    expireRoadToken(*store_, token);
}

// Touches only the sessions table, and only live rows.
void LocalService::expireAllTokens() {
    std::lock_guard lock(store_->mutex());
    Stmt(store_->db(), "UPDATE sessions SET state = ? WHERE state = ?")
        .binds(static_cast<int>(TokenState::Expired), static_cast<int>(TokenState::Live))
        .run();
}

// In rowid order, which is insertion order unless rows were replaced.
std::vector<std::string> LocalService::liveTokens() const {
    std::lock_guard lock(store_->mutex());
    std::vector<std::string> out;
    Stmt s(store_->db(), "SELECT token FROM sessions WHERE state = ? ORDER BY rowid");
    s.bind(1, static_cast<int>(TokenState::Live));
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::filesystem::path LocalService::outboxFile() const { return options_.home / "outbox.txt"; }

// Issues a registration-road code for no account and returns the code written through the out
// pointer; any refusal issueSmsCode returns is ignored.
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

// Returns the code with the highest id for the number, whatever its road or state.
std::optional<std::string> LocalService::lastSmsCode(const std::string& mobile) const {
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(), "SELECT code FROM sms_codes WHERE mobile = ? ORDER BY id DESC LIMIT 1");
    s.bind(1, mobile);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

std::int64_t LocalService::demoStoreId() const { return kDemoStoreId; }

// The demo store's products, in ascending id order.
std::vector<std::int64_t> LocalService::storeProductIds() const {
    std::lock_guard lock(store_->mutex());
    std::vector<std::int64_t> out;
    Stmt s(store_->db(), "SELECT product_id FROM store_products WHERE store_id = ? ORDER BY product_id");
    s.bind(1, kDemoStoreId);
    while (s.step()) out.push_back(s.i64(0));
    return out;
}

// INSERT ... SELECT adds a row only for an account whose username is the demo user, and none if
// there is no such account.
std::int64_t LocalService::addPushMessage(const std::string& kind, const std::string& orderId,
                                          const std::string& productId) {
    std::lock_guard lock(store_->mutex());
    Stmt(store_->db(), "INSERT INTO push_messages (account_id, kind, orderid, productid) "
                       "SELECT id, ?, ?, ? FROM accounts WHERE username = ?")
        .binds(kind, orderId, productId, settings_.demoUser)
        .run();
    return store_->lastInsertId();
}

// False when no message has this id.
bool LocalService::pushMessageRead(std::int64_t id) const {
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(), "SELECT read FROM push_messages WHERE id = ?");
    s.bind(1, id);
    return s.step() && s.i64(0) != 0;
}

}  // namespace plumet::service

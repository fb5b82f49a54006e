#include "ServiceServer.h"

#include "Foundation/NSValues.h"
#include "Operations.h"
#include "Store.h"
#include "StoreAccount.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace plumet::service {
namespace {

constexpr const char* kIllegal = "非法请求";

std::string headerOf(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A request's <data>, and the dispatch's only way to read it as JSON: every reading is counted, so a test
// sees one of data nobody signed, wherever it would be put.
class DataText {
public:
    DataText(const std::string& text, std::atomic<std::uint64_t>& parses) : text_(text), parses_(parses) {}

    // "{}" told by its text: the signature is not checked yet, and a parse would be work done for anyone.
    bool isEmptyObjectText() const {
        std::size_t i = 0;
        while (i < text_.size() && isJsonSpace(text_[i])) ++i;
        if (i == text_.size() || text_[i++] != '{') return false;
        while (i < text_.size() && isJsonSpace(text_[i])) ++i;
        if (i == text_.size() || text_[i++] != '}') return false;
        while (i < text_.size() && isJsonSpace(text_[i])) ++i;
        return i == text_.size();
    }

    // Discarded when it is not JSON or nests too deep to read safely.
    Json parse() const {
        parses_.fetch_add(1, std::memory_order_relaxed);
        if (jsonNestingDepth(text_) > kMaxJSONDepth) return Json(Json::value_t::discarded);
        return Json::parse(text_, nullptr, false);
    }

private:
    const std::string& text_;
    std::atomic<std::uint64_t>& parses_;
};

std::string dumpResult(const Json& result, bool pretty) {
    return result.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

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
    if (owner_.recording()) {
        RecordedRequest rec = recordOf(req);
        rec.operation = soap.operation;
        rec.hasData = soap.hasData;
        rec.data = soap.data;
        rec.rawData = rawElementText(req.body, "data");
        rec.hasImgstream = soap.hasImgstream;
        rec.imgstream = soap.imgstream;
        owner_.record(std::move(rec));
    }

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
            if (Exchange* e = exchange()) e->drop = true;
            return;
        }
        if (script->delaySeconds > 0 && !waitFor(script->delaySeconds)) {
            if (Exchange* e = exchange()) e->drop = true;
            return;
        }
        if (script->occupySeconds > 0 && !waitFor(script->occupySeconds, false)) {
            if (Exchange* e = exchange()) e->drop = true;
            return;
        }
        if (script->closeConnection) {
            owner_.log(soap.operation + ": connection closed as scripted");
            // A connection that ends with nothing read is sent again by HTTP clients when it was a reused
            // one, so a bare drop could reach the client as a success or not at all: an answer whose
            // header promises a body that never comes fails the exchange once, on any connection.
            if (Exchange* e = exchange()) e->cutOff = true;
            return;
        }
        if (script->allocationFails) {
            if (Exchange* e = exchange()) e->outOfMemory = true;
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
    const auto refuseData = [&](const std::string& why) {
        owner_.log(soap.operation + " refused: " + why);
        res.set_content(soapResultEnvelope(settings.namespaceUri, soap.operation,
                                           dumpResult(serviceResult(202, "参数错误"), pretty)),
                        "text/xml; charset=utf-8");
    };
    const bool withData = soap.hasData && !soap.hasStart;
    // Parsed JSON takes many times its text's bytes: a <data> past what the app ever sends is refused
    // unread.
    if (withData && soap.data.size() > settings.maxDataBytes)
        return refuseData("<data> of " + std::to_string(soap.data.size()) + " bytes");
    // The bank-card form's "{}" and an empty dictionary are signed as no data.
    const std::string noData;
    const DataText data(soap.data, owner_.dataParses_);
    const std::string& signedData = (!withData || data.isEmptyObjectText()) ? noData : soap.data;
    const SignedHeaders signedHeaders{headerOf(req, "w_apikey"), headerOf(req, "w_appver"),
                                      headerOf(req, "w_clientid"), headerOf(req, "w_devid"),
                                      headerOf(req, "w_t"),        headerOf(req, "w_v")};
    if (headerOf(req, "w_sign") != computeSign(signedHeaders, signedData, settings.signSecret))
        return illegal(res, soap, "signature does not match");
    if (!signedTimeFits(signedHeaders.timestamp, owner_.store_->nowSeconds()))
        return illegal(res, soap, "signed time too far from the service's clock");

    Json params = Json::object();
    if (withData) {
        params = data.parse();
        if (params.is_discarded() || !params.is_object()) return refuseData("<data> is not a JSON object");
    }

    Json result;
    owner_.store_->run(soap.operation, [&] {
        OpContext ctx{*owner_.store_, webHost, soap, params, 0, headerOf(req, "w_atoken"), signedHeaders.deviceId};
        TokenState state = TokenState::Live;
        // A session ends with its age, however it is used; its renewal brings a new one.
        if (op->needsLogin)
            state = sessionState(*owner_.store_, ctx.token, std::int64_t{settings.sessionMinutes} * 60, &ctx.account);
        if (state == TokenState::Unknown || state == TokenState::Expired)
            result = serviceResult(40104, "access_token已过期");
        else if (state == TokenState::Revoked)
            result = serviceResult(40105, "登录已失效，请重新登录");
        else
            result = op->handler(ctx);
    });
    // A handler may answer with a plain text instead of a JSON result; it goes out as it is.
    const bool raw = result.is_string();
    if (owner_.logging())
        owner_.log(soap.operation + " -> " + (raw ? std::string("text") : std::to_string(result.value("code", 0))));
    res.set_content(soapResultEnvelope(settings.namespaceUri, soap.operation,
                                       raw ? result.get<std::string>() : dumpResult(result, pretty)),
                    "text/xml; charset=utf-8");
}

}  // namespace plumet::service

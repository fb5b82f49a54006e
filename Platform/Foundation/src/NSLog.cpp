/*
 * Writes log lines to standard error with a local timestamp, milliseconds and the process id, or
 * hands each line unchanged to an installed sink instead. Debug lines and logged values pass only
 * when the setting `log.level` is "debug". Values are logged through `redacted`, which walks a
 * JSON tree and puts "***" in place of anything under a key that looks sensitive. It also masks
 * containers nested too deep, and it parses strings that hold JSON text so that they are masked as
 * well.
 */
#include "Foundation/NSLog.h"
#include "Foundation/NSBundle.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace {
std::mutex logMutex;
std::atomic<void (*)(const std::string&)> logSink{nullptr};

// Lowercases the key and drops underscores, hyphens and spaces, so "Card_No", "card-no" and "CARD
// NO" all become "cardno".
std::string normalisedKey(const std::string& key) {
    std::string out;
    for (unsigned char c : key)
        if (c != '_' && c != '-' && c != ' ') out += static_cast<char>(std::tolower(c));
    return out;
}

// Keys whose values are secrets or a person's data.
bool isSensitiveKey(const std::string& key) {
    const std::string k = normalisedKey(key);
    static const std::array<const char*, 20> parts = {
        "password", "passwd", "pwd", "token", "secret", "signcode", "bankcard", "bankaccount", "cardno",
        "cardnum", "cardholder", "holder", "phone", "mobile", "address", "consignee", "customername",
        "contactname", "payername", "realname"};
    // A fragment anywhere in the key is enough: "userPhoneNumber" becomes "userphonenumber", which
    // contains "phone".
    for (const char* p : parts)
        if (k.find(p) != std::string::npos) return true;
    // These short names match only the whole key, so "designer" is not masked even though it
    // contains "sign", and "cardType" is not masked for "card".
    static const std::array<const char*, 12> exact = {"wsign",    "sign",       "signature", "tel",
                                                      "card",     "username",   "mastername", "idcard",
                                                      "passport", "rndcode",    "verifycode", "email"};
    for (const char* e : exact)
        if (k == e) return true;
    return false;
}
}  // namespace

namespace {
// `depth` counts the containers above `value`, and each object, array or nested JSON text adds
// one.
Json redactedAt(const Json& value, size_t depth) {
    // Deeper than any value the readers accept: nothing of it is logged.
    if (depth > kMaxJSONDepth && (value.is_object() || value.is_array())) return Json("***");
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = isSensitiveKey(it.key()) ? Json("***") : redactedAt(it.value(), depth + 1);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& e : value) out.push_back(redactedAt(e, depth + 1));
        return out;
    }
    // A JSON text inside a text (a request's <data>) is masked too.
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        size_t first = s.find_first_not_of(" \t\r\n");
        // A string is parsed only if its first non-blank character opens an object or array; one
        // that fails to parse, or parses to a scalar, is returned as it was.
        if (first != std::string::npos && (s[first] == '{' || s[first] == '[')) {
            // The masked tree goes back out as compact JSON text at one level deeper, so text
            // nested inside text still counts toward the depth limit.
            if (auto parsed = parseJSON(s); parsed && (parsed->is_object() || parsed->is_array()))
                return compactJSONText(redactedAt(*parsed, depth + 1));
        }
    }
    return value;
}
}  // namespace

Json redacted(const Json& value) { return redactedAt(value, 0); }

void setLogSink(void (*sink)(const std::string&)) { logSink.store(sink); }

void NSLog(const std::string& line) {
    // With a sink set, the line gets no timestamp or pid and `logMutex` is not taken.
    if (auto sink = logSink.load()) {
        sink(line);
        return;
    }
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // Only the millisecond part of the clock is kept: 1700000000123 ms gives 123, and 5 ms prints
    // as "005" through %03d.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // The lock covers only the write and the flush, so lines from different threads do not
    // interleave.
    std::lock_guard<std::mutex> lock(logMutex);
    std::fprintf(stderr, "%s.%03d plumet[%d] %s\n", stamp, ms, static_cast<int>(getpid()), line.c_str());
    std::fflush(stderr);
}

// The setting is read on each call, so a change to the level takes effect for the next line.
bool NSLogWritesDebug() { return Settings::shared().string("log.level") == "debug"; }

void NSLogDebug(const std::string& line) {
    if (NSLogWritesDebug()) NSLog(line);
}

void NSLogValue(const std::string& prefix, const Json& value) {
    if (!NSLogWritesDebug()) return;
    const std::string text = describe(redacted(value));
    // Only the first "%@" is replaced: "sent %@ ok" becomes "sent {…} ok". A prefix without one
    // has the text appended.
    size_t at = prefix.find("%@");
    if (at != std::string::npos) NSLog(prefix.substr(0, at) + text + prefix.substr(at + 2));
    else NSLog(prefix + text);
}

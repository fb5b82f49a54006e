/*
 * Finds where the first HTTP/1.1 request in a connection's input ends, picking up each call where
 * the last one stopped. frameRequest first looks for the blank line that ends the head, keeping
 * the search position in FrameScan so bytes already searched are not searched again. readHead then
 * reads Content-Length, Transfer-Encoding and Expect once. A length-framed body is whole once its
 * bytes are present; a chunked body is walked chunk by chunk, with chunkAt moving past each whole
 * chunk, and then through trailer lines until a blank one. Broken framing, or input past the
 * limits, gives Unframeable with 400, 413 or 431.
 */
#include "HttpFraming.h"

#include <strings.h>

#include <algorithm>
#include <optional>

namespace plumet::service {
namespace {

constexpr size_t kMaxChunkSizeLine = 1024;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Decimal digits only: strtoull would take a sign, blanks or a prefix that httplib then reads otherwise.
std::optional<size_t> decimal(std::string_view text) {
    // Nineteen decimal digits are at most 9,999,999,999,999,999,999, which fits a 64-bit size_t,
    // so the loop below cannot overflow.
    if (text.empty() || text.size() > 19) return std::nullopt;
    size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n;
}

// A chunk size: hex digits, then nothing, blanks or extensions after ';'.
std::optional<size_t> chunkSize(std::string_view line) {
    size_t n = 0, digits = 0;
    for (; digits < line.size(); ++digits) {
        const char c = line[digits];
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else break;
        // A sixteenth digit is refused even when the leading ones are zeros ("0000000000000001"),
        // which keeps n below 2^60.
        if (digits >= 15) return std::nullopt;
        n = n * 16 + static_cast<size_t>(v);
    }
    if (digits == 0) return std::nullopt;
    const std::string_view rest = trimmed(line.substr(digits));
    if (!rest.empty() && rest.front() != ';') return std::nullopt;
    return n;
}

Frame refused(int status) {
    Frame f;
    f.kind = Frame::Unframeable;
    f.refusal = status;
    return f;
}

// The end of the line that starts at `from`, searching only bytes not searched before.
size_t lineEnd(std::string_view in, size_t from, size_t& searched) {
    // Starting one byte back finds a "\r\n" whose '\r' was the last byte seen on an earlier call.
    const size_t start = std::max(from, searched > 0 ? searched - 1 : 0);
    const size_t eol = in.find("\r\n", start);
    searched = eol == std::string_view::npos ? in.size() : eol;
    return eol;
}

// Reads the head's lines once it is whole; a refusal status, or 0.
int readHead(std::string_view head, FrameScan& scan) {
    std::optional<size_t> length;
    std::optional<std::string_view> transfer;
    // The walk starts after the request line, so that line is never read as a header. The head's
    // closing blank line gives an empty line, and the loop stops when pos + 2 reaches the head's
    // size.
    for (size_t pos = head.find("\r\n"); pos + 2 < head.size();) {
        const size_t next = head.find("\r\n", pos + 2);
        const std::string_view line = head.substr(pos + 2, next - pos - 2);
        pos = next;
        const size_t colon = line.find(':');
        // A line without a colon is passed over, not refused.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
        if (sameName(name, "Content-Length")) {
            const std::optional<size_t> n = decimal(value);
            // Two lengths that differ leave the body's end to whichever reader one asks.
            if (!n || (length && *length != *n)) return 400;
            length = n;
        } else if (sameName(name, "Transfer-Encoding")) {
            if (transfer) return 400;
            transfer = value;
        } else if (sameName(name, "Expect")) {
            // When Expect appears more than once, the last one decides.
            scan.expectsContinue = sameName(value, "100-continue");
        }
    }
    if (transfer) {
        // A body framed two ways, or by a coding httplib does not read, is no request to guess at.
        if (!sameName(*transfer, "chunked") || length) return 400;
        scan.chunked = true;
        // The first chunk-size line starts right after the head.
        scan.chunkAt = scan.headLength;
    } else {
        scan.bodyLength = length.value_or(0);
    }
    return 0;
}

}  // namespace

Frame frameRequest(std::string_view in, const FrameLimits& limits, FrameScan& scan) {
    if (scan.headLength == 0) {
        // Starting three bytes back finds a "\r\n\r\n" split across calls.
        const size_t start = scan.searched >= 3 ? scan.searched - 3 : 0;
        const size_t end = in.find("\r\n\r\n", start);
        if (end == std::string_view::npos) {
            scan.searched = in.size();
            if (in.size() > limits.maxHead) return refused(431);
            return Frame{};
        }
        // A head found whole in a single call can still be over the bound.
        if (end + 4 > limits.maxHead) return refused(431);
        scan.headLength = end + 4;
        scan.searched = scan.headLength;
        if (const int status = readHead(in.substr(0, scan.headLength), scan); status != 0) return refused(status);
    }

    Frame f;
    f.expectsContinue = scan.expectsContinue;
    if (!scan.chunked) {
        if (scan.bodyLength > limits.maxBody) return refused(413);
        // The body has not all come yet, so this is Incomplete, carrying expectsContinue.
        if (in.size() - scan.headLength < scan.bodyLength) return f;
        f.kind = Frame::Complete;
        f.length = scan.headLength + scan.bodyLength;
        return f;
    }

    // Counted as it comes on the wire, so that the chunks' own framing cannot multiply the bound.
    const auto overBody = [&](size_t end) { return end - scan.headLength > limits.maxBody; };
    for (;;) {
        const size_t eol = lineEnd(in, scan.chunkAt, scan.searched);
        if (scan.inTrailer) {
            if (eol == std::string_view::npos) {
                // Trailer lines are bounded like a head.
                if (in.size() - scan.chunkAt > limits.maxHead) return refused(431);
                return f;
            }
            // A blank line ends the trailer, and the request's length includes it.
            const bool blank = eol == scan.chunkAt;
            scan.chunkAt = eol + 2;
            scan.searched = scan.chunkAt;
            if (blank) {
                f.kind = Frame::Complete;
                f.length = scan.chunkAt;
                return f;
            }
            continue;
        }
        if (eol == std::string_view::npos) {
            // A chunk-size line with no end after 1024 bytes cannot be framed.
            if (in.size() - scan.chunkAt > kMaxChunkSizeLine) return refused(400);
            if (overBody(in.size())) return refused(413);
            return f;
        }
        const std::optional<size_t> n = chunkSize(in.substr(scan.chunkAt, eol - scan.chunkAt));
        if (!n) return refused(400);
        const size_t data = eol + 2;
        if (*n == 0) {
            scan.inTrailer = true;
            scan.chunkAt = data;
            scan.searched = data;
            continue;
        }
        // Testing *n against maxBody first keeps data + *n + 2 from wrapping. For example, with a
        // 100-byte head and maxBody 1000, a chunk whose data ends at 1103 is refused.
        if (*n > limits.maxBody || overBody(data + *n + 2)) return refused(413);
        if (in.size() < data + *n + 2) return f;
        // The chunk's data must be followed by "\r\n", or its stated size was wrong.
        if (in.substr(data + *n, 2) != "\r\n") return refused(400);
        scan.chunkAt = data + *n + 2;
        scan.searched = scan.chunkAt;
    }
}

}  // namespace plumet::service

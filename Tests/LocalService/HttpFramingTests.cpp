/*
 * Checks frameRequest, which decides from a byte buffer and a FrameScan whether a whole HTTP
 * request has arrived, how long it is, or which status refuses it. Each table case is framed
 * twice. It is framed whole in one look with a fresh scan, and trickled through growing prefixes
 * with one scan kept across looks; both runs must give the same answer. Further tests cover chunk
 * framing counted on the wire, the Expect: 100-continue flag reported before the body, and a large
 * head trickled a byte at a time.
 */
#include "HttpFraming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plumet::service {
namespace {

// The head is bounded at 1024 bytes and the body at 4096, as the 431 and 413 cases show.
const FrameLimits kLimits{1024, 4096};

// Builds the request line and Host header, then the given extra header lines, then the blank line
// that ends the head.
std::string head(const std::string& lines) { return "POST /x HTTP/1.1\r\nHost: a\r\n" + lines + "\r\n"; }

// A fresh scan per call, so nothing carries over between inputs.
Frame frameWhole(const std::string& in) {
    FrameScan scan;
    return frameRequest(in, kLimits, scan);
}

// The same input given a byte more at a time, the scan kept between the looks as the engine keeps it;
// the first look that is not Incomplete, or the last one.
Frame frameTrickled(const std::string& in) {
    FrameScan scan;
    Frame f;
    for (size_t n = 1; n <= in.size(); ++n) {
        f = frameRequest(std::string_view(in).substr(0, n), kLimits, scan);
        if (f.kind != Frame::Incomplete) return f;
    }
    return f;
}

// Only the field that matches the expected kind is compared; the other is left at 0.
struct Case {
    const char* name;
    std::string input;
    Frame::Kind kind;
    size_t length;   // Complete: the request's length
    int refusal;     // Unframeable: the status
};

std::vector<Case> cases() {
    const std::string body = "hello";
    const std::string lengthHead = head("Content-Length: 5\r\n");
    const std::string chunkedHead = head("Transfer-Encoding: chunked\r\n");
    const std::string chunked = chunkedHead + "5\r\nhello\r\n0\r\n\r\n";
    // Content-Length must be plain digits and must agree when repeated. Chunk sizes are hex, so
    // 1001 is 4097 and exceeds the 4096 body bound. A head over its bound is refused with 431
    // whether or not it has ended, while a chunk size line that never ends gets 400. When a second
    // request follows, the length stops at the end of the first one's body.
    return {
        {"no body", head(""), Frame::Complete, head("").size(), 0},
        {"a body by its length", lengthHead + body, Frame::Complete, lengthHead.size() + 5, 0},
        {"the next request after it is not this one's", lengthHead + body + head(""), Frame::Complete,
         lengthHead.size() + 5, 0},
        {"a body not all come", lengthHead + "hel", Frame::Incomplete, 0, 0},
        {"a head not all come", "POST /x HTTP/1.1\r\nHost: a\r\n", Frame::Incomplete, 0, 0},
        {"the same length twice", head("Content-Length: 5\r\nContent-Length: 5\r\n") + body, Frame::Complete,
         head("Content-Length: 5\r\nContent-Length: 5\r\n").size() + 5, 0},
        {"two lengths that differ", head("Content-Length: 5\r\nContent-Length: 50\r\n") + body, Frame::Unframeable, 0,
         400},
        {"a length with a sign", head("Content-Length: +5\r\n") + body, Frame::Unframeable, 0, 400},
        {"a length that is no number", head("Content-Length: 5x\r\n") + body, Frame::Unframeable, 0, 400},
        {"a body past the bound", head("Content-Length: 4097\r\n"), Frame::Unframeable, 0, 413},
        {"a body just within the bound", head("Content-Length: 4096\r\n") + std::string(4096, 'b'), Frame::Complete,
         head("Content-Length: 4096\r\n").size() + 4096, 0},
        {"a head past the bound", "GET /" + std::string(2000, 'a'), Frame::Unframeable, 0, 431},
        {"a whole head past the bound", "GET /" + std::string(1100, 'a') + " HTTP/1.1\r\n\r\n", Frame::Unframeable, 0,
         431},
        {"chunks", chunked, Frame::Complete, chunked.size(), 0},
        {"chunks with extensions", chunkedHead + "5;name=value\r\nhello\r\n0;last\r\n\r\n", Frame::Complete,
         (chunkedHead + "5;name=value\r\nhello\r\n0;last\r\n\r\n").size(), 0},
        {"chunks with a trailer", chunkedHead + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n", Frame::Complete,
         (chunkedHead + "5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n").size(), 0},
        {"chunks not all come", chunkedHead + "5\r\nhel", Frame::Incomplete, 0, 0},
        {"a chunk without its CRLF", chunkedHead + "5\r\nhelloXY0\r\n\r\n", Frame::Unframeable, 0, 400},
        {"a chunk size that is no number", chunkedHead + "zz\r\nhello\r\n0\r\n\r\n", Frame::Unframeable, 0, 400},
        {"a chunk past the bound", chunkedHead + "1001\r\n", Frame::Unframeable, 0, 413},
        {"a chunk size line without end", chunkedHead + std::string(2000, '0'), Frame::Unframeable, 0, 400},
        {"a transfer coding other than chunked", head("Transfer-Encoding: gzip\r\n"), Frame::Unframeable, 0, 400},
        {"chunked and a length", head("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + "5\r\nhello\r\n0\r\n\r\n",
         Frame::Unframeable, 0, 400},
    };
}

TEST(HttpFramingTest, FramesRequestsWholeAndTrickled) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const bool trickled : {false, true}) {
            SCOPED_TRACE(trickled ? "a byte at a time" : "all at once");
            // Whole and trickled framing must give the same kind and the same length or status.
            const Frame f = trickled ? frameTrickled(c.input) : frameWhole(c.input);
            EXPECT_EQ(f.kind, c.kind);
            if (c.kind == Frame::Complete) {
                EXPECT_EQ(f.length, c.length);
            } else if (c.kind == Frame::Unframeable) {
                EXPECT_EQ(f.refusal, c.refusal);
            }
        }
    }
}

// Chunk framing is counted as it comes: one-byte chunks, six bytes each on the wire, reach the bound
// at a sixth of its data.
TEST(HttpFramingTest, ChunkedInputIsCountedOnTheWire) {
    const std::string chunkedHead = head("Transfer-Encoding: chunked\r\n");
    std::string in = chunkedHead;
    while (in.size() - chunkedHead.size() <= kLimits.maxBody) in += "1\r\nx\r\n";
    const Frame f = frameWhole(in + "0\r\n\r\n");
    EXPECT_EQ(f.kind, Frame::Unframeable);
    EXPECT_EQ(f.refusal, 413);
}

TEST(HttpFramingTest, AskingToBeToldToGoOnIsSeenBeforeTheBody) {
    // Only the head is given, so the frame is Incomplete while the body is missing, yet the flag
    // is already set.
    const Frame f = frameWhole(head("Content-Length: 5\r\nExpect: 100-continue\r\n"));
    EXPECT_EQ(f.kind, Frame::Incomplete);
    EXPECT_TRUE(f.expectsContinue);
    // Without the Expect header the flag stays clear.
    EXPECT_FALSE(frameWhole(head("Content-Length: 5\r\n")).expectsContinue);
}

// A head of the largest size the service takes, trickled a byte at a time, is read on: each look
// searches only the bytes that came since the last (searched from its start each time, this head
// alone would cost some 30 billion comparisons).
TEST(HttpFramingTest, TrickledLargeHeadIsFramedAsItComes) {
    const FrameLimits limits{256 * 1024, 4096};
    std::string in = "GET /x HTTP/1.1\r\n";
    while (in.size() < limits.maxHead - 100) in += "X-Filler: " + std::string(50, 'f') + "\r\n";
    in += "\r\n";
    FrameScan scan;
    Frame f;
    // The loop ends at the first look that is not Incomplete, so a default Frame must read as
    // Incomplete for the loop to start.
    for (size_t n = 1; n <= in.size() && f.kind == Frame::Incomplete; ++n)
        f = frameRequest(std::string_view(in).substr(0, n), limits, scan);
    EXPECT_EQ(f.kind, Frame::Complete);
    // The input is one head with no body, so the request's length is the whole input.
    EXPECT_EQ(f.length, in.size());
}

}  // namespace
}  // namespace plumet::service

// Where one HTTP/1.1 request ends in a connection's input, read the way httplib reads it, without
// parsing more than that: the connection engine asks it before it hands a whole request to httplib.
#pragma once

#include <cstddef>
#include <string_view>

namespace plumet::service {

struct FrameLimits {
    size_t maxHead = 256 * 1024;   // request line and header lines, with the blank line
    size_t maxBody = 0;            // bytes after the head as they come on the wire, chunk framing included
};

// What earlier looks at the same pending input learned, so a request that comes a byte at a time is
// read once, not from its start on every turn. Starts empty for each request.
struct FrameScan {
    size_t searched = 0;        // bytes of the head already searched for its end
    size_t headLength = 0;      // up to and with the blank line; 0 until that came
    bool chunked = false;
    size_t bodyLength = 0;      // Content-Length
    size_t chunkAt = 0;         // where the next chunk-size line begins (chunked)
    bool inTrailer = false;     // past the last chunk, reading trailer lines
    bool expectsContinue = false;
};

// How the first request in the input stands: its length once it has all come, or that it never can.
struct Frame {
    enum Kind { Incomplete, Complete, Unframeable } kind = Incomplete;
    size_t length = 0;            // of the request with its body (Complete)
    int refusal = 0;              // Unframeable: the status to answer with (400, 413, 431)
    bool expectsContinue = false; // Incomplete: the head asks to be told to go on
};

// `in` starts at the request; `scan` is kept between calls while the request's bytes come.
Frame frameRequest(std::string_view in, const FrameLimits& limits, FrameScan& scan);

}  // namespace plumet::service

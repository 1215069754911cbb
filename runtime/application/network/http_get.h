#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A response stops growing here: what the server sends beyond it is not read.
enum : u32 { HTTP_GET_MAX_RESPONSE = 0x40000000 };

// How long the calling thread may wait: for the connect, for each piece of the response, and for
// the whole exchange from the connect on. Name look-ups keep the resolver's own limits.
struct HttpGetLimits {
    u32 connect_ms, receive_ms, exchange_ms;
};
enum : u32 {
    HTTP_GET_CONNECT_TIMEOUT_MS = 10000,
    HTTP_GET_RECEIVE_TIMEOUT_MS = 10000,
    HTTP_GET_EXCHANGE_TIMEOUT_MS = 30000,
};

// An HTTP/1.0 GET of "/path" from host:port over a TCP connection. The raw response (status line,
// headers and body, unparsed) and then a zero byte are appended to out. True when the connection
// was made and the request sent, also when the receive ended with an error or a time-out; false,
// with out unchanged, otherwise. Logs on channel "HTTP".
// With `timed_out`, it says whether a limit ran out (the connect's, a piece's or the exchange's), so
// that a time-out is told apart from an empty or short answer.
bool http_get(const char *host, u32 port, const char *path, Array<char> &out, bool *timed_out = nullptr);

// For tests: limits used instead of the constants above; null restores them.
void set_http_get_limits(const HttpGetLimits *limits);

} // namespace tarrowen

#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// A response stops growing here: what the server sends beyond it is not read.
enum : u32 { HTTP_GET_MAX_RESPONSE = 0x40000000 };

// An HTTP/1.0 GET of "/path" from host:port over a blocking TCP connection, with no time-out. The
// raw response (status line, headers and body, unparsed) and then a zero byte are appended to out.
// True when the connection was made and the request sent, also when the receive ended with an
// error; false, with out unchanged, otherwise. Logs on channel "HTTP".
bool http_get(const char *host, u32 port, const char *path, Array<char> &out);

} // namespace tarrowen

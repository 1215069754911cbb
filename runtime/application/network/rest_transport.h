#pragma once

#include "foundation/types.h"

namespace tarrowen {

// The HTTP transport behind the `REST` script module. This engine has none: every operation logs
// "RestTransport is not implemented" on "REST", naming the operation, and the requests it would
// make get no id of their own.
class RestTransport {
public:
    enum : u32 { NO_REQUEST = 0xFFFFFFFF };

    RestTransport();
    ~RestTransport();
    RestTransport(const RestTransport &) = delete;
    RestTransport &operator=(const RestTransport &) = delete;

    void init();
    void update();
    void set_header(const char *name, const char *value);
    // The id of the new request: always NO_REQUEST.
    u32 post(const char *url, const char *first, const char *second);
    u32 get(const char *url);
};

} // namespace tarrowen

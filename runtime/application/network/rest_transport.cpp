/*
 * Each member function here reports itself through `not_implemented` and does nothing else, except
 * that `post` and `get` also return NO_REQUEST. No state is kept, so the calls need no order.
 */
#include "application/network/rest_transport.h"

#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/application/network/rest_transport";

// An error line, not a script error: scripts that probe the transport keep running.
void not_implemented(int line, const char *function) {
    // The line comes in as an argument because `__LINE__` expands where it is written: taken here,
    // it would name this helper for every operation. Moving a member function therefore changes
    // its log text.
    logging::log(LOG_ERROR, "REST",
                 temp_printf("%s:%d %s: RestTransport is not implemented", SOURCE, line, function));
}

} // namespace

RestTransport::RestTransport() {
    not_implemented(__LINE__, "tarrowen::RestTransport::RestTransport");
}

RestTransport::~RestTransport() {
    not_implemented(__LINE__, "tarrowen::RestTransport::~RestTransport");
}

void RestTransport::init() {
    not_implemented(__LINE__, "tarrowen::RestTransport::init");
}

void RestTransport::update() {
    not_implemented(__LINE__, "tarrowen::RestTransport::update");
}

void RestTransport::set_header(const char *, const char *) {
    not_implemented(__LINE__, "tarrowen::RestTransport::set_header");
}

u32 RestTransport::post(const char *, const char *, const char *) {
    not_implemented(__LINE__, "tarrowen::RestTransport::post");
    return NO_REQUEST;
}

u32 RestTransport::get(const char *) {
    not_implemented(__LINE__, "tarrowen::RestTransport::get");
    return NO_REQUEST;
}

} // namespace tarrowen

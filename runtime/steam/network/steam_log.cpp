/*
 * Formats a printf-style line into a stack buffer and passes it to the logger, with errors going
 * through the logger's separate error call.
 */
#include "steam/network/steam_log.h"

#include "foundation/utility/log.h"

#include <cstdarg>
#include <cstdio>

namespace tarrowen {

void steam_logf(u32 level, const char *channel, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (level == LOG_ERROR)
        logging::log_error(channel, text);
    else
        logging::log(level, channel, text);
}

} // namespace tarrowen

#include "foundation/utility/temp_printf.h"

#include "foundation/types.h"

#include <cstdarg>
#include <cstdio>

namespace tarrowen {

// Per thread rather than process-wide: texts formatted on several threads at once must not
// overwrite each other.
struct TempPrintfRing {
    char buffers[TEMP_PRINTF_BUFFERS][TEMP_PRINTF_BUFFER_SIZE];
    u32 counter;
};
static thread_local TempPrintfRing temp_printf_ring;

char *temp_printf(const char *format, ...) {
    TempPrintfRing &ring = temp_printf_ring;
    char *buffer = ring.buffers[ring.counter++ & (TEMP_PRINTF_BUFFERS - 1)];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, TEMP_PRINTF_BUFFER_SIZE, format, args);
    va_end(args);
    return buffer;
}

} // namespace tarrowen

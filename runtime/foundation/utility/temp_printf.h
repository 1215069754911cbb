#pragma once

namespace tarrowen {

// Formats into one of 16 rotating 2048-byte buffers of the calling thread, so that error paths
// need no allocation. A text stays valid until this thread has made 16 further calls; longer
// output is cut and terminated.
char *temp_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

enum { TEMP_PRINTF_BUFFERS = 16, TEMP_PRINTF_BUFFER_SIZE = 2048 };

} // namespace tarrowen

/*
 * Passes kit text to DefaultLog unchanged, then a trimmed copy to the engine log if a table is
 * set.
 */
#include "plugin_log.h"

#include <cstring>

namespace wendral_plugin {

#ifdef WENDRAL_DEV
PluginLog plugin_log;
#endif

void PluginLog::Output(const Ostra::LogMessageId &id, const char *text) {
    if (!text || strnlen(text, 3) <= 2) return;
    DefaultLog::Output(id, text);
    const LoggingApi *logging = m_logging.load(std::memory_order_acquire);
    if (!logging) return;

    char line[LineCapacity];
    // One byte is kept for the terminator, so at most 2047 characters are copied.
    size_t length = strnlen(text, LineCapacity - 1);
    memcpy(line, text, length);
    if (length && line[length - 1] == '\n') --length;
    line[length] = 0;

    void (*write)(const char *, const char *) = logging->info;
    // Bits 16 to 19 choose the level: 0x30000 gives 3, an error; values other than 2 and 3 go out
    // as info.
    switch ((id >> 16) & 0xF) {
    case 3:
        write = logging->error;
        break;
    case 2:
        write = logging->warning;
        break;
    default:
        break;
    }
    if (write) write("Wendral", line);
}

} // namespace wendral_plugin

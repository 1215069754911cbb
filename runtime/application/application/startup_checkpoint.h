#pragma once

namespace tarrowen {

// Logs "STARTUP: <name>, File: <file>, Line: <line>" at information level on the channel, and
// the same with the channel in front to the debugger's output. A crash during start-up then
// shows in the log how far start-up came.
void log_startup_checkpoint(const char *channel, const char *name, const char *file, int line);

} // namespace tarrowen

#define TW_STARTUP_CHECKPOINT(channel, name)                                                                 \
    ::tarrowen::log_startup_checkpoint(channel, name, __FILE__, __LINE__)

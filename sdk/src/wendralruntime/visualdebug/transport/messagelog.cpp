/*
 * Carries a log line over the stream as text, kind and time of day, read in the order they are
 * written.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messagelog.h"

#include <cstdio>

namespace Ostra {

bool MessageLog::Read(File *stream) {
    return Message::Read(stream) && ReadString(stream, m_text) && ReadU32(stream, m_kind) &&
           ReadString(stream, m_timeOfDay);
}

void MessageLog::Write(File *stream) {
    Message::Write(stream);
    WriteString(stream, m_text);
    WriteU32(stream, m_kind);
    WriteString(stream, m_timeOfDay);
}

void MessageLog::SetLog(const char *text, u32 kind, u64 secondsSinceEpoch) {
    m_text = text ? text : "";
    m_kind = kind;
    char clock[16];
    // Whole days are dropped: 90061 seconds is 25 hours, 1 minute and 1 second, giving "01:01:01".
    std::snprintf(clock, sizeof(clock), "%02u:%02u:%02u", unsigned(secondsSinceEpoch / 3600 % 24),
                  unsigned(secondsSinceEpoch / 60 % 60), unsigned(secondsSinceEpoch % 60));
    m_timeOfDay = clock;
}

} // namespace Ostra
#endif

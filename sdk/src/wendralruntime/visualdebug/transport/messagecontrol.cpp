/*
 * Stores and loads the fields of the setup and compressed messages behind the common message
 * header; Read takes them in the order Write puts them.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messagecontrol.h"

#include <cstdio>

namespace Ostra {

bool MessageSetup::Read(File *stream) {
    return Message::Read(stream) && ReadU32(stream, m_heartbeatInterval);
}

void MessageSetup::Write(File *stream) {
    Message::Write(stream);
    WriteU32(stream, m_heartbeatInterval);
}

String MessageSetup::Describe() const {
    char extra[32];
    // The longest result, with a ten-digit interval, is 30 characters and its terminator, which
    // fits.
    std::snprintf(extra, sizeof(extra), "(heartbeatInterval:%u)", m_heartbeatInterval);
    return Message::Describe() + extra;
}

bool MessageCompressed::Read(File *stream) {
    return Message::Read(stream) && ReadBytes(stream, m_bytes);
}

void MessageCompressed::Write(File *stream) {
    Message::Write(stream);
    WriteBytes(stream, m_bytes.GetData(), u32(m_bytes.GetSize()));
}

} // namespace Ostra
#endif

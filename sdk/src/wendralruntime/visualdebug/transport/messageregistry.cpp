/*
 * Transfers the type list as a count followed by name and version pairs, whose order carries the
 * type ids.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messageregistry.h"

#include "wendralruntime/files/file.h"

namespace Ostra {

bool MessageRegistry::Read(File *stream) {
    u32 count = 0;
    if (!Message::Read(stream) || !ReadU32(stream, count)) return false;
    // An entry takes at least its name's count and its version.
    const int left = stream->BytesAvailable();
    // Bounds the count before allocating: with 80 bytes left, at most 10 entries of 8 bytes are
    // possible, so a false count cannot demand a huge array.
    if (left < 0 || count > u32(left) / 8 || !m_entries.Resize(count)) return false;
    for (Entry &e : m_entries)
        if (!ReadString(stream, e.name) || !ReadU32(stream, e.version)) return false;
    return true;
}

void MessageRegistry::Write(File *stream) {
    Message::Write(stream);
    WriteU32(stream, u32(m_entries.GetSize()));
    for (const Entry &e : m_entries) {
        WriteString(stream, e.name);
        WriteU32(stream, e.version);
    }
}

} // namespace Ostra
#endif

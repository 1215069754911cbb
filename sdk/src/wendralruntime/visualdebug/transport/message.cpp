#include "wendralruntime/visualdebug/transport/message.h"

#include "wendralruntime/files/file.h"

#include <cstdio>

namespace Ostra {

void Message::WriteU32(File *stream, u32 value) {
    stream->Write(&value, 4);
}

void Message::Write(File *stream) {
    WriteU32(stream, m_typeId);
    WriteU32(stream, m_version);
}

String Message::Describe() const {
    char name[32];
    std::snprintf(name, sizeof(name), "%s-%u", GetTypeName(), m_typeId);
    return String(name);
}

} // namespace Ostra

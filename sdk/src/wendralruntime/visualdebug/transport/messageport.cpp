/*
 * Sends and receives a server's announcement; the peer's address and name stay out of both Read
 * and Write, which must keep the same field order.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/messageport.h"

namespace Ostra {

bool MessagePort::Read(File *stream) {
    return Message::Read(stream) && ReadU32(stream, m_port) && ReadString(stream, m_applicationName) &&
           ReadU32(stream, m_platform) && ReadString(stream, m_secondText);
}

void MessagePort::Write(File *stream) {
    Message::Write(stream);
    WriteU32(stream, m_port);
    WriteString(stream, m_applicationName);
    WriteU32(stream, m_platform);
    WriteString(stream, m_secondText);
}

const char *MessagePort::PlatformName(u32 platform) {
    static const char *const Names[] = {"Windows", "Mac",     "Linux",  "Xbox360", "Ps3", "Wii",
                                        "3DS",     "Android", "Iphone", "Ngp",     "WiiU"};
    // The number may come from the peer, so it is checked before indexing; 11 picks Names[10].
    return platform >= 1 && platform <= 11 ? Names[platform - 1] : "Unkown";
}

} // namespace Ostra
#endif

#pragma once

#include "wendralruntime/visualdebug/transport/message.h"

namespace Ostra {

// A server's announcement: the port it listens on, its application name, platform and a second
// text. Where it came from (address and host name) is filled in by the receiver and never sent.
class MessagePort final : public Message {
public:
    static constexpr const char *TypeName = "MessagePort";

    bool Read(File *stream) override;
    void Write(File *stream) override;
    const char *GetTypeName() const override { return TypeName; }
    void SetPeerName(const char *name) override { m_peerName = name ? name : ""; }
    void SetPeerAddress(u32 address) override { m_peerAddress = address; }

    void SetPort(u32 port) { m_port = port; }
    void SetApplicationName(const String &name) { m_applicationName = name; }
    void SetSecondText(const String &text) { m_secondText = text; }
    void SetPlatform(u32 platform) { m_platform = platform; }

    u32 GetPort() const { return m_port; }
    const String &GetApplicationName() const { return m_applicationName; }
    const String &GetSecondText() const { return m_secondText; }
    u32 GetPlatform() const { return m_platform; }
    u32 GetPeerAddress() const { return m_peerAddress; } // IPv4, host order
    const String &GetPeerName() const { return m_peerName; }

    // 1 "Windows" .. 11 "WiiU"; anything else keeps the viewer's historic spelling "Unkown".
    static const char *PlatformName(u32 platform);

private:
    u32 m_port = 0;
    String m_applicationName;
    u32 m_platform = 1;
    String m_secondText;
    u32 m_peerAddress = 0;
    String m_peerName;
};

} // namespace Ostra

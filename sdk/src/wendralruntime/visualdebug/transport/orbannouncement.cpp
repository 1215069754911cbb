#ifdef WENDRAL_DEV
#include "wendralruntime/threads/event.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/messageport.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/transport/orbconnectionrecords.h"

#include <cstring>

namespace Ostra {

namespace {
constexpr u32 LoopbackAddress = 0x7F000001u;
constexpr u32 DiscoveredPlatform = 11;

bool NameIs(const char *text, u32 length, const char *name) {
    return std::strlen(name) == length && std::memcmp(text, name, length) == 0;
}
} // namespace

int OrbConnection::AnnounceThreadMain(Thread *, void *self) {
    static_cast<OrbConnection *>(self)->RunAnnounceLoop();
    return 0;
}

int OrbConnection::DiscoveryThreadMain(Thread *, void *self) {
    static_cast<OrbConnection *>(self)->RunDiscoveryLoop();
    return 0;
}

void OrbConnection::RunAnnounceLoop() {
    const u16 port = m_announcePort.load();
    if (!m_broadcast->InitBroadcast(port, true)) return;
    while (m_exitState.load() == Exit_Running) {
        if (!IsConnected() && SendAnnouncement() < 0) {
            m_broadcast->CloseBroadcast();
            if (!m_broadcast->InitBroadcast(port, true)) return;
        }
        Nap(1000);
    }
    m_broadcast->CloseBroadcast();
}

i32 OrbConnection::SendAnnouncement() {
    MessagePort *announcement = m_registry.Create<MessagePort>(this, !m_server);
    if (!announcement) return -1;
    announcement->SetPort(m_port.load());
    {
        ScopedLock hold(m_infoLock);
        announcement->SetApplicationName(m_applicationName);
        announcement->SetSecondText(m_secondText);
    }
    MessageBuffer packet;
    announcement->Write(&packet);
    announcement->Release();
    return m_broadcast->SendBroadcast(packet.GetData(), i32(packet.GetByteCount()));
}

void OrbConnection::StartDiscovery(u16 port) {
    m_discoveryPort.store(port);
    ScopedLock hold(m_threadLock);
    if (port == 0 || m_discoveryThread) return;
    m_exitState.store(Exit_Running);
    m_stopNap->ResetEvent();
    m_discoveryThread = LaunchThread(
        DiscoveryThreadMain, -1, m_server ? "Orb Broadcast/Receive Server" : "Orb Broadcast/Receive Client");
}

void OrbConnection::RunDiscoveryLoop() {
    {
        ScopedLock hold(m_threadLock);
        if (!m_discovery) m_discovery = new DiscoveryRecord(m_initLibrary, m_factory);
        if (!m_discovery) return;
    }
    if (!m_broadcast->InitBroadcast(m_discoveryPort.load(), false)) return;
    while (m_exitState.load() == Exit_Running)
        if (!ReceiveAnnouncement()) Nap(100);
}

void OrbConnection::OfferPortMessage(Message *message) {
    // By name: a client's message carries the server's id.
    const MessageTypeDescriptor *d = m_registry.FindDescriptor(MessagePort::TypeName);
    IMessageHandler *handler = d ? d->GetHandler() : nullptr;
    if (handler && handler->GetHandlingMode() == IMessageHandler::Handling_AtOnce) handler->Handle(message);
}

bool OrbConnection::ReceiveAnnouncement() {
    const u16 port = m_discoveryPort.load();
    if (port == 0 || !m_discovery) return false;
    DiscoveryRecord &record = *m_discovery;
    bool received = false;

    const i32 n = m_broadcast->ReceiveBroadcast(record.datagram, i32(PieceSize));
    if (n < 0) {
        m_broadcast->CloseBroadcast();
        m_broadcast->InitBroadcast(port, false);
    } else if (n > 0) {
        received = true;
        MessageBuffer datagram(record.datagram, u32(n));
        // Only a datagram that is exactly one packet is read.
        if (datagram.DeclaredLength() == u32(n)) {
            Ptr<Message> message;
            if (m_registry.ParsePacket(datagram, !m_server, message) == MessageTypeRegistry::Parse_Message) {
                if (Message *unpacked = message->Uncompress()) {
                    message.Adopt(unpacked);
                    if (const MessageTypeDescriptor *d = m_registry.FindDescriptor(unpacked->GetTypeName()))
                        unpacked->SetTypeId(d->GetLocalId());
                }
                const MessageTypeDescriptor *d = m_registry.GetDescriptor(message->GetTypeId());
                IMessageHandler *handler = d ? d->GetHandler() : nullptr;
                if (handler && handler->GetHandlingMode() == IMessageHandler::Handling_AtOnce) {
                    u16 fromPort = 0;
                    u32 fromAddress = 0;
                    char name[256] = {};
                    m_broadcast->GetName(&fromPort, &fromAddress, name, sizeof(name));
                    message->SetPeerName(name);
                    message->SetPeerAddress(fromAddress);
                    handler->Handle(message.Get());
                }
            }
        }
    }

    // The local discovery service.
    if (!record.probe.IsValid()) {
        const u64 now = NowMicroseconds();
        if (record.lastAttemptUs == 0 || now - record.lastAttemptUs >= 1000000) {
            record.probe.Close(0);
            if (record.probe.CreateClient("127.0.0.1", DiscoveryServicePort, nullptr))
                record.probe.SetBlocking(false);
            else
                record.lastAttemptUs = now;
        }
        return received;
    }
    const i32 got = record.probe.Receive(record.text, i32(DiscoveryRecord::TextSize));
    if (got < 0) {
        record.probe.Close(0);
        record.lastAttemptUs = 0;
        return received;
    }
    if (got > 0) {
        record.textLength = u32(got);
        record.text[got] = 0;
        received = true;
    }
    ParseDiscoveryText();
    return received;
}

void OrbConnection::ParseDiscoveryText() {
    DiscoveryRecord &record = *m_discovery;
    const char *text = record.text;
    const u32 length = record.textLength;
    for (u32 at = 0; at < length;) {
        const void *colonAt = std::memchr(text + at, ':', length - at);
        if (!colonAt) return;
        const u32 colon = u32(static_cast<const char *>(colonAt) - text);
        u32 end = colon + 1;
        u64 port = 0;
        for (; end < length && text[end] >= '0' && text[end] <= '9'; ++end)
            if (port <= 0xFFFFFFFFull) port = port * 10 + u64(text[end] - '0');
        if (NameIs(text + at, colon - at, "-WendralOrb")) {
            record.textLength = 0;
            record.text[0] = 0;
            return;
        }
        if (port > 6000 && port <= 0xFFFFFFFFull && NameIs(text + at, colon - at, "+WendralOrb")) {
            if (MessagePort *found = m_registry.Create<MessagePort>(this, !m_server)) {
                found->SetPort(u32(port));
                found->SetPeerAddress(LoopbackAddress);
                found->SetPeerName("localhost");
                found->SetPlatform(DiscoveredPlatform);
                OfferPortMessage(found);
                found->Release();
            }
        }
        at = end;
    }
}

} // namespace Ostra
#endif

#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/orbconnection.h"

#include "wendralruntime/kernel/osclock.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/threads/event.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/messagecontrol.h"
#include "wendralruntime/visualdebug/transport/messagelog.h"
#include "wendralruntime/visualdebug/transport/messageport.h"
#include "wendralruntime/visualdebug/transport/messageregistry.h"
#include "wendralruntime/visualdebug/transport/orbconnectionrecords.h"
#include "wendralruntime/visualdebug/transport/orbsocket.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace Ostra {

namespace {
i64 HighResMicroseconds() {
    return Os::PerformanceCounter() / (Os::PerformanceFrequency() / 1000000);
}

u32 ReadWord(const u8 *at) {
    u32 v;
    std::memcpy(&v, at, 4);
    return v;
}
} // namespace

class OrbConnection::SetupHandler final : public IMessageHandler {
public:
    explicit SetupHandler(OrbConnection *c) : m_connection(c) {}
    void Handle(Message *message) override {
        if (m_connection && message) m_connection->HandleSetup(*message);
    }
    i32 GetHandlingMode() const override { return Handling_AtOnce; }
    OrbConnection *m_connection;
};

class OrbConnection::DisconnectionHandler final : public IMessageHandler {
public:
    explicit DisconnectionHandler(OrbConnection *c) : m_connection(c) {}
    void Handle(Message *) override {
        if (m_connection) m_connection->HandleDisconnection();
    }
    i32 GetHandlingMode() const override { return Handling_AtOnce; }
    OrbConnection *m_connection;
};

OrbConnection::OrbConnection(bool initLibrary, IOrbWake *wake, IOrbStatusListener *listener,
                             Event *flowControl, SocketImplFactory *factory,
                             const MessageTypeRegistry *extraTypes, i32 processor, i32 reserved)
    : m_initLibrary(initLibrary), m_processor(processor), m_reserved(reserved), m_factory(factory),
      m_wake(wake), m_listener(listener), m_flowControl(flowControl), m_stopNap(new Event(false, false)),
      m_workReady(new Event(false, false)), m_socket(new OrbSocket(initLibrary, factory)),
      m_broadcast(new OrbBroadcastSocket(initLibrary, factory)) {
    m_setupHandler = new SetupHandler(this);
    m_disconnectionHandler = new DisconnectionHandler(this);
    m_registry.AddType<MessageSetup>(m_setupHandler);
    m_registry.AddType<MessageDisconnection>(m_disconnectionHandler);
    m_registry.AddType<MessageHeartbeat>(nullptr);
    m_registry.AddType<MessageCompressed>(nullptr);
    m_registry.AddType<MessagePort>(nullptr);
    m_registry.AddType<MessageLog>(nullptr);
    if (extraTypes) m_registry.Merge(*extraTypes);
}

OrbConnection::~OrbConnection() {
    Stop();
    // A message being handled elsewhere may still hold a handler.
    if (m_setupHandler) {
        m_setupHandler->m_connection = nullptr;
        m_setupHandler->Release();
    }
    if (m_disconnectionHandler) {
        m_disconnectionHandler->m_connection = nullptr;
        m_disconnectionHandler->Release();
    }
    for (OrbMessageQueue &q : m_queues)
        q.Clear();
    FreeLink();
    delete m_discovery;
    delete m_socket;
    delete m_broadcast;
    if (m_stopNap) m_stopNap->Release();
    if (m_workReady) m_workReady->Release();
}

u64 OrbConnection::NowMicroseconds() {
    return u64(Os::PerformanceCounter() / (Os::PerformanceFrequency() / 1000)) * 1000;
}

void OrbConnection::Nap(u32 ms) {
    if (m_stopNap)
        m_stopNap->Wait(ms);
    else
        Thread::MSleep(ms);
}

// ---- Threads -------------------------------------------------------------------------------------

Thread *OrbConnection::LaunchThread(int (*fn)(Thread *, void *), i32 processor, const char *name) {
    const i32 mask = processor >= 0 && processor < 31 ? i32(1u << processor) : -1;
    Thread *t = new Thread(fn, this, StackSize, mask, Thread::NotRunning);
    if (!t) return nullptr;
    t->SetThreadName(name);
    if (!t->Start(Thread::Running)) {
        t->Release();
        return nullptr;
    }
    t->SetThreadName(name);
    return t;
}

void OrbConnection::JoinThread(Thread *&slot, u32 firstWaitMs) {
    Thread *thread;
    {
        // Not held while waiting: the socket thread takes it to start the announce thread.
        ScopedLock hold(m_threadLock);
        thread = slot;
        slot = nullptr;
    }
    if (!thread) return;
    if (!thread->Wait(firstWaitMs)) {
        m_exitState.store(Exit_Stop);
        m_stopNap->SetEvent();
        thread->Wait(WaitInfinite);
    }
    thread->Release();
}

bool OrbConnection::IsSocketThreadRunning() const {
    return m_socketThread && !m_socketThread->IsFinished();
}

int OrbConnection::SocketThreadMain(Thread *, void *self) {
    OrbConnection &c = *static_cast<OrbConnection *>(self);
    for (;;) {
        if (c.m_flowControl) c.m_flowControl->SetEvent();
        while (c.CreateSocket()) {
            if (!c.m_socket->Accept(1000)) continue;
            c.PrepareConnection();
            for (bool go = true; go;) {
                c.m_stepActivity = false;
                c.SendNext();
                go = c.ProcessSocket();
                const bool took = c.ProcessReceived();
                // An idle link waits a little instead of spinning a processor: until bytes
                // arrive, the socket takes a refused write again or a message is queued. Without
                // the socket's own wait, until a message is queued; the reset comes before the
                // next send, so no message waits for it.
                if (go && !took && !c.m_stepActivity &&
                    !c.m_socket->WaitForActivity(c.m_partlyWritten.load() != 0, 1)) {
                    if (c.m_workReady) {
                        c.m_workReady->Wait(1);
                        c.m_workReady->ResetEvent();
                    } else {
                        Thread::MSleep(1);
                    }
                }
            }
        }
        if (c.m_exitState.load() != Exit_Running) return 0;
        c.Nap(1000);
    }
}

// ---- Configuration -------------------------------------------------------------------------------

bool OrbConnection::Start(const char *address, u16 port, u16 announcePort) {
    ScopedLock hold(m_startStopLock);
    const bool server = address == nullptr;
    if (IsSocketThreadRunning()) {
        if (server == m_server && (server || m_address == address) && port == m_port.load()) return true;
        Stop();
    } else if (m_socketThread || m_announceThread || m_discoveryThread) {
        Stop(); // a thread that ended on its own still has to be joined
    }
    m_threaded = true;
    for (OrbMessageQueue &q : m_queues)
        q.Clear();
    m_socket->SetLock(&m_socketLock);
    m_stopNap->ResetEvent();
    m_exitState.store(Exit_Running);
    m_port.store(port);
    m_server = server;
    m_address = server ? "" : address;
    m_announcePort.store(server ? announcePort : 0);
    if (port == 0) return true;
    m_socketThread = LaunchThread(SocketThreadMain, m_processor,
                                  server ? "Fennick Orb Socket Server" : "Fennick Orb Socket Client");
    return m_socketThread != nullptr;
}

void OrbConnection::Configure(const char *address, u16 port, u16 announcePort) {
    ScopedLock hold(m_startStopLock);
    const bool server = address == nullptr;
    const bool differs = server != m_server || (!server && !(m_address == address)) || port != m_port.load();
    if (m_socketThread || m_announceThread || m_discoveryThread || (m_link && differs)) Stop();
    m_threaded = false;
    m_socket->SetLock(nullptr);
    for (OrbMessageQueue &q : m_queues)
        q.Clear();
    m_stopNap->ResetEvent();
    m_exitState.store(Exit_Running);
    m_port.store(port);
    m_server = server;
    m_address = server ? "" : address;
    m_announcePort.store(server ? announcePort : 0);
}

void OrbConnection::SetBindAddress(u32 address) {
    if (m_socket->GetImpl()) m_socket->GetImpl()->SetBindAddress(address);
    if (m_broadcast->GetImpl()) m_broadcast->GetImpl()->SetBindAddress(address);
}

void OrbConnection::SetApplicationInfo(const char *name, const char *secondText) {
    ScopedLock hold(m_infoLock);
    m_applicationName = name ? name : "";
    m_secondText = secondText ? secondText : "";
}

// ---- State ---------------------------------------------------------------------------------------

void OrbConnection::SetStatus(OrbConnectionStatus status, const char *text) {
    ScopedLock hold(m_stateLock);
    if (status == m_status) return;
    const OrbConnectionStatus old = m_status;
    m_status = status;
    if (m_listener) m_listener->OnStatusChanged(status, old, text ? text : "");
}

OrbConnectionStatus OrbConnection::GetStatus() {
    ScopedLock hold(m_stateLock);
    return m_status;
}

void OrbConnection::SetLastReceived(u64 us) {
    ScopedLock hold(m_stateLock);
    m_lastReceived = us;
}

void OrbConnection::ResetLastReceived() {
    SetLastReceived(0);
}

void OrbConnection::SetConnected() {
    ScopedLock hold(m_stateLock);
    SetStatus(OrbStatus_Connected, "");
    m_lastReceived = NowMicroseconds();
}

bool OrbConnection::IsSocketOpen() {
    ScopedLock hold(m_stateLock);
    return m_socket->IsValid();
}

bool OrbConnection::IsConnected() {
    ScopedLock hold(m_stateLock);
    if (!m_link) {
        m_connected = false;
        return false;
    }
    const u64 interval = m_heartbeatInterval.load();
    bool connected = interval != 0
                         ? m_lastReceived != 0 && NowMicroseconds() - m_lastReceived < 2 * interval * 1000
                         : m_lastReceived != 0;
    // Messages still to hand on keep a connection only once its handshake is done: a peer that
    // never sends its setup must not hold ConnectNow for ever.
    if (!connected && m_status == OrbStatus_Connected)
        connected = !m_queues[Queue_Received].IsEmpty() || !m_queues[Queue_Delivered].IsEmpty() ||
                    m_receiveInProgress.load() != 0 || m_dispatching.load() != 0;
    if (connected && !m_connected && m_server) {
        char text[64];
        std::snprintf(text, sizeof(text), "Established Orb connection on port %d\n", int(m_port.load()));
        SendLog(text, EstablishedLogKind);
    }
    m_connected = connected;
    return connected;
}

u32 OrbConnection::GetPendingSendCount() const {
    return m_queues[Queue_Send].GetCount() + m_queues[Queue_Outgoing].GetCount() +
           u32(m_inPreparation.load()) + u32(m_partlyWritten.load());
}

void OrbConnection::ClearSendQueues() {
    m_queues[Queue_Send].Clear();
    m_queues[Queue_Outgoing].Clear();
}

void OrbConnection::RemoveReceivedMessages(const Message *ofType) {
    m_queues[Queue_Received].Remove(ofType ? ofType->GetTypeId() : Message::NoTypeId);
}

void OrbConnection::ResetCounters() {
    m_inPreparation.store(0);
    m_partlyWritten.store(0);
    m_receiveInProgress.store(0);
    m_dispatching.store(0);
}

void OrbConnection::FreeLink() {
    ScopedLock hold(m_stateLock);
    delete m_link;
    m_link = nullptr;
}

// ---- Sending -------------------------------------------------------------------------------------

bool OrbConnection::SendMessage(Message *message) {
    if (!message || message->GetTypeId() == Message::NoTypeId) return true;
    m_queues[Queue_Send].PushBack(message);
    ApplyFlowControl();
    if (m_workReady) m_workReady->SetEvent();
    if (m_threaded) m_socket->Wake();
    return false;
}

void OrbConnection::SendLog(const char *text, u32 kind) {
    MessageLog *log = m_registry.Create<MessageLog>(this, !m_server);
    if (!log) return;
    log->SetLog(text, kind, u64(std::time(nullptr)));
    if (SendMessage(log)) log->Release();
}

void OrbConnection::SetHeartbeatInterval(u32 ms) {
    m_heartbeatInterval.store(ms);
    MessageSetup *setup = m_registry.Create<MessageSetup>(this, !m_server);
    if (!setup) return;
    setup->SetHeartbeatInterval(ms);
    if (SendMessage(setup)) setup->Release();
}

void OrbConnection::ApplyFlowControl() {
    // The heap gives no limit to compare with, so producers are never held back here.
    if (m_flowControl) m_flowControl->SetEvent();
}

bool OrbConnection::SendNext() {
    if (m_queues[Queue_Send].IsEmpty()) return false;
    m_inPreparation.fetch_add(1);
    Message *message = m_queues[Queue_Send].PopFront();
    if (!message) {
        m_inPreparation.fetch_sub(1);
        return false;
    }
    if (Message *packed = message->Compress()) {
        message->Release();
        const MessageTypeDescriptor *d = m_registry.FindDescriptor(packed->GetTypeName());
        if (d) {
            packed->SetTypeId(!m_server && m_registry.IsMappingActive() ? d->GetRemoteId() : d->GetLocalId());
            m_queues[Queue_Outgoing].PushBack(packed);
        } else {
            packed->Release();
        }
    } else {
        m_queues[Queue_Outgoing].PushBack(message);
    }
    m_inPreparation.fetch_sub(1);
    return true;
}

Message *OrbConnection::NextOutgoing() {
    Message *message = m_queues[Queue_Outgoing].PopFront();
    const u64 now = NowMicroseconds();
    if (!message) {
        const u64 interval = m_heartbeatInterval.load() ? m_heartbeatInterval.load() : 5000;
        if (now - m_lastSent.load() > interval * 1000)
            message = m_registry.Create<MessageHeartbeat>(this, !m_server);
    }
    if (message) m_lastSent.store(now);
    return message;
}

bool OrbConnection::SendBytes() {
    LinkRecord &link = *m_link;
    ++link.attempts;
    if (!m_partlyWritten.load()) {
        m_inPreparation.fetch_add(1);
        if (Message *message = NextOutgoing()) {
            link.writing.Reset();
            if (message->GetTypeId() != Message::NoTypeId) message->Write(&link.writing);
            if (message->GetTypeId() == Message::NoTypeId || link.writing.GetErrorCode() != 0) {
                OSTRA_LOG_ERROR(
                    "Orb connection: a %s message cannot be sent (unknown to the peer or longer than "
                    "%u bytes), dropped",
                    message->GetTypeName(), MessageBuffer::MaxPacketLength);
            } else {
                link.bytesLeft = link.writing.GetByteCount();
                link.writePosition = 0;
                link.packetStartUs = HighResMicroseconds();
                link.attempts = 0;
                m_partlyWritten.store(1);
            }
            message->Release();
        }
        m_inPreparation.fetch_sub(1);
    }
    if (!m_partlyWritten.load()) return false;
    const u32 piece = link.bytesLeft < PieceSize ? link.bytesLeft : PieceSize;
    const i32 sent =
        m_socket->Send(link.writing.GetData() + link.writePosition, i32(piece), piece < link.bytesLeft);
    if (sent < 0) {
        link.sendError = true;
        i32 disconnecting = Exit_Disconnecting;
        m_exitState.compare_exchange_strong(disconnecting, Exit_Stop);
        return false;
    }
    if (sent == 0) return false;
    link.sentInWindow += u32(sent);
    link.writePosition += u32(sent);
    link.bytesLeft -= u32(sent);
    if (link.bytesLeft == 0) {
        m_partlyWritten.store(0);
        m_lastWriteUs = HighResMicroseconds() - link.packetStartUs;
        if (m_lastWriteUs > m_maxWriteUs) m_maxWriteUs = m_lastWriteUs;
        m_lastWriteAttempts = link.attempts;
        ApplyFlowControl();
    }
    return true;
}

// ---- Receiving -----------------------------------------------------------------------------------

bool OrbConnection::ParseOne() {
    LinkRecord &link = *m_link;
    MessageBuffer &collected = link.collected;
    const MessageBuffer::PacketState state = collected.GetFirstPacketState();
    if (state == MessageBuffer::Packet_Incomplete) return true;
    const bool client = !m_server;
    Ptr<Message> message;
    const MessageTypeRegistry::ParseResult result = state == MessageBuffer::Packet_BadLength
                                                        ? MessageTypeRegistry::Parse_BadLength
                                                        : m_registry.ParsePacket(collected, client, message);
    bool damaged = result == MessageTypeRegistry::Parse_BadLength;
    if (result == MessageTypeRegistry::Parse_NoMessage) {
        // An unknown or newer type is skipped; a known one whose payload does not fit is damage.
        u32 id = ReadWord(collected.GetData() + 4);
        const u32 version = ReadWord(collected.GetData() + 8);
        if (client && m_registry.IsMappingActive()) id = m_registry.RemoteToLocal(id);
        const MessageTypeDescriptor *d = m_registry.GetDescriptor(id);
        damaged = d && d->GetVersion() >= version;
    }
    if (damaged) {
        m_refusedPackets.fetch_add(1);
        OSTRA_LOG_ERROR(
            "Orb connection on port %u: a received packet declaring %u bytes (type id %u) cannot be "
            "read; the connection closes",
            unsigned(m_port.load()), collected.DeclaredLength(),
            collected.GetByteCount() >= 8 ? ReadWord(collected.GetData() + 4) : 0u);
        link.refused = true;
        collected.Clear();
        m_receiveInProgress.store(0);
        return false;
    }
    if (message) {
        if (client && message->GetTypeId() == 0) {
            // The server's numbering comes first: everything behind it is read with it.
            m_registry.ApplyRemoteRegistry(static_cast<MessageRegistry &>(*message));
            SetHeartbeatInterval(m_heartbeatInterval.load());
        } else {
            message->AddRef();
            m_queues[Queue_Received].PushBack(message.Get());
        }
    }
    collected.RemoveFirstPacket();
    if (collected.GetByteCount() == 0) m_receiveInProgress.store(0);
    SetLastReceived(NowMicroseconds());
    return true;
}

bool OrbConnection::ReceiveBytes() {
    LinkRecord &link = *m_link;
    bool moved = false;
    // Bytes are taken only once the packets held are used up, so the buffer stays within one
    // packet and one piece.
    if (link.collected.GetFirstPacketState() == MessageBuffer::Packet_Incomplete) {
        const i32 received = m_socket->Receive(link.receiveBuffer, i32(PieceSize));
        if (received <= 0) {
            if (received < 0) link.receiveError = true;
            if (link.collected.GetByteCount() == 0) m_receiveInProgress.store(0);
        } else {
            moved = true;
            m_receiveInProgress.store(1);
            link.receivedInWindow += u32(received);
            if (!link.collected.Append(link.receiveBuffer, u32(received))) {
                link.refused = true;
                return moved;
            }
            SetLastReceived(NowMicroseconds());
        }
    }
    ParseOne();
    return moved;
}

bool OrbConnection::ProcessReceived() {
    if (m_queues[Queue_Received].IsEmpty()) return false;
    m_dispatching.fetch_add(1);
    Message *message = m_queues[Queue_Received].PopFront();
    if (!message) {
        m_dispatching.fetch_sub(1);
        return false;
    }
    if (Message *unpacked = message->Uncompress()) {
        message->Release();
        message = unpacked;
        if (const MessageTypeDescriptor *d = m_registry.FindDescriptor(message->GetTypeName()))
            message->SetTypeId(d->GetLocalId());
    }
    const MessageTypeDescriptor *d = m_registry.GetDescriptor(message->GetTypeId());
    if (d && d->GetVersion() >= message->GetVersion()) {
        if (message->GetVersion() < d->GetVersion() && m_listener)
            m_listener->OnVersionMismatch(message->GetVersion(), d->GetVersion(), d->GetName().CStr());
        IMessageHandler *handler = d->GetHandler();
        if (handler && handler->GetHandlingMode() == IMessageHandler::Handling_AtOnce) {
            handler->Handle(message);
            message->Release();
        } else {
            m_queues[Queue_Delivered].PushBack(message);
        }
    } else {
        message->Release();
    }
    m_dispatching.fetch_sub(1);
    return true;
}

// ---- The connection ------------------------------------------------------------------------------

bool OrbConnection::CreateSocket() {
    ScopedLock hold(m_stateLock);
    if (m_exitState.load() != Exit_Running) {
        SetStatus(OrbStatus_Stopped, "");
        m_exitState.store(Exit_Stop);
        m_socket->Close(0);
        return false;
    }
    SetStatus(OrbStatus_Waiting, "");
    if (!m_server) {
        m_socket->Close(0);
        if (!m_socket->CreateClient(m_address.CStr(), m_port.load(), nullptr)) {
            SetStatus(OrbStatus_Failed, "Client can't create socket");
            return false;
        }
        m_lastReceived = NowMicroseconds();
    } else if (!m_socket->IsListening() && !m_socket->CreateServer(m_port.load(), nullptr)) {
        SetStatus(OrbStatus_Failed, "Server can't create socket");
        return false;
    }
    if (m_announcePort.load() != 0 && m_threaded) {
        ScopedLock threads(m_threadLock);
        if (!m_announceThread)
            m_announceThread = LaunchThread(AnnounceThreadMain, -1,
                                            m_server ? "Orb Broadcast Server" : "Orb Broadcast Client");
    }
    return true;
}

void OrbConnection::EmptyQueues() {
    for (OrbMessageQueue &q : m_queues)
        q.Clear();
}

void OrbConnection::PrepareConnection() {
    EmptyQueues();
    ResetCounters();
    m_registry.ResetMapping();
    m_socket->SetBlocking(false);
    if (m_server) {
        if (MessageRegistry *list = m_registry.CreateRegistryMessage(this, false))
            if (SendMessage(list)) list->Release();
        SetHeartbeatInterval(m_heartbeatInterval.load());
    }
    if (m_fileMode) SetStatus(OrbStatus_Connected, "");
    LinkRecord *link = new LinkRecord();
    ScopedLock hold(m_stateLock);
    m_lastReceived = NowMicroseconds();
    m_connected = false;
    delete m_link;
    m_link = link;
    if (m_link) m_link->windowStartUs = HighResMicroseconds();
}

bool OrbConnection::ProcessSocket() {
    if (!m_link) return false;
    LinkRecord &link = *m_link;
    link.sendError = link.receiveError = false;
    bool activity = false;
    if (m_exitState.load() != Exit_Stop && IsConnected()) {
        if (link.failures >= FailureLimit) link.failures = 0;
        i32 running = Exit_Running;
        if (m_socket->CheckAbort()) m_exitState.compare_exchange_strong(running, Exit_Aborting);
        if (m_wake && m_wake->Poll()) activity = true;
        if (SendBytes()) activity = true;
        if (!link.refused && ReceiveBytes()) activity = true;
        if (!activity) {
            const bool nothingPending = GetPendingSendCount() == 0;
            if (nothingPending && m_flowControl) m_flowControl->SetEvent();
            const i32 exit = m_exitState.load();
            if (exit == Exit_Disconnecting && nothingPending) m_exitState.store(Exit_Stop);
            if (exit == Exit_Aborting && m_queues[Queue_Received].IsEmpty() &&
                m_queues[Queue_Delivered].IsEmpty() && m_receiveInProgress.load() == 0)
                m_exitState.store(Exit_Stop);
        }
    }
    if (activity) m_stepActivity = true;

    const i64 nowHr = HighResMicroseconds();
    const i64 elapsed = nowHr - link.windowStartUs;
    if (elapsed > 1000000) {
        const float sendRate = float(double(link.sentInWindow) * 1000000.0 / double(elapsed));
        m_sendRate.store(sendRate);
        m_receiveRate.store(float(double(link.receivedInWindow) * 1000000.0 / double(elapsed)));
        if (sendRate > m_peakSendRate.load()) m_peakSendRate.store(sendRate);
        link.windowStartUs = nowHr;
        link.sentInWindow = link.receivedInWindow = 0;
    }

    bool givenUp = link.refused;
    if (link.sendError || link.receiveError) {
        ++link.failures;
        if (m_heartbeatInterval.load() == 0 && link.failures == FailureLimit) {
            if (!m_server || m_exitState.load() != Exit_Running) m_exitState.store(Exit_Stop);
            givenUp = true;
        }
    } else {
        link.failures = 0;
    }

    const bool connected = !givenUp && IsConnected();
    if (m_exitState.load() != Exit_Stop && connected) return true;
    SetStatus(OrbStatus_Waiting, "");
    if (m_flowControl) m_flowControl->SetEvent();
    m_socket->Close(connected && m_exitState.load() == Exit_Stop ? 2000 : 0);
    FreeLink();
    return false;
}

void OrbConnection::HandleSetup(const Message &message) {
    const u32 theirs = static_cast<const MessageSetup &>(message).GetHeartbeatInterval();
    const u32 mine = m_heartbeatInterval.load();
    if (mine != 0 && (theirs == 0 || theirs > mine)) m_heartbeatInterval.store(theirs);
    SetConnected();
}

void OrbConnection::HandleDisconnection() {
    if (m_server) {
        SetLastReceived(0);
        IsConnected();
        ClearSendQueues();
    } else {
        m_exitState.store(Exit_Stop);
    }
}

bool OrbConnection::Pump() {
    m_stepActivity = false;
    SendNext();
    const bool go = ProcessSocket();
    ProcessReceived();
    return go;
}

bool OrbConnection::Step(bool *activity) {
    m_stepActivity = false;
    SendNext();
    ProcessSocket();
    const bool took = ProcessReceived();
    if (activity) *activity = m_stepActivity;
    return took;
}

bool OrbConnection::ConnectNow(u32 timeoutMs) {
    if (m_port.load() == 0) return false;
    if (!m_socket->IsValid() && !m_socket->IsListening() && !CreateSocket()) return false;
    if (const u16 announce = m_announcePort.load()) {
        if (!m_broadcast->IsValid()) m_broadcast->InitBroadcast(announce, true);
        if (SendAnnouncement() < 0) {
            m_broadcast->CloseBroadcast();
            m_broadcast->InitBroadcast(announce, true);
        }
    }
    if (!m_socket->Accept(i32(timeoutMs))) return false;
    m_broadcast->CloseBroadcast();
    PrepareConnection();
    m_sendRate.store(0);
    m_receiveRate.store(0);
    m_peakSendRate.store(0);
    if (m_fileMode) {
        SetStatus(OrbStatus_Connected, "");
        return true;
    }
    SetLastReceived(NowMicroseconds());
    while (GetStatus() == OrbStatus_Waiting)
        if (!Pump()) return false;
    return true;
}

void OrbConnection::Stop() {
    ScopedLock hold(m_startStopLock);
    if (m_exitState.load() == Exit_Running) {
        Message *bye = IsConnected() ? m_registry.Create<MessageDisconnection>(this, !m_server) : nullptr;
        if (bye) {
            if (SendMessage(bye)) bye->Release();
            m_exitState.store(Exit_Disconnecting);
            if (!m_threaded)
                while (m_link && m_exitState.load() != Exit_Stop && Pump()) {
                }
        } else {
            m_exitState.store(Exit_Stop);
        }
    }
    JoinThread(m_socketThread, 30000);
    m_exitState.store(Exit_Stop);
    m_stopNap->SetEvent();
    JoinThread(m_announceThread, WaitInfinite);
    JoinThread(m_discoveryThread, WaitInfinite);
    m_socket->Close(0);
    m_broadcast->CloseBroadcast();
    m_queues[Queue_Send].Clear();
    m_queues[Queue_Received].Clear();
    m_queues[Queue_Outgoing].Clear();
    ResetCounters();
    FreeLink();
    delete m_discovery;
    m_discovery = nullptr;
    m_port.store(0);
    m_announcePort.store(0);
    m_discoveryPort.store(0);
    m_fileMode = false;
    if (m_status != OrbStatus_Stopped) SetStatus(OrbStatus_Stopped, "");
}

} // namespace Ostra
#endif

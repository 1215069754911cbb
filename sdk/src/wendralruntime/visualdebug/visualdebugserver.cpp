/*
 * Collects statistics, log lines and other typed blobs from the application, packs them into
 * aggregated messages and sends these to a viewer over the network or into a capture file. Start
 * opens the transport; each NewFrame then drains the queues, sends the statistics and the
 * end-of-frame record, flushes the open message and handles what was received. SendBlob fills the
 * open message, and FlushAggregated hands it to the connection. Frames start once the client has
 * synchronised, or at once with a capture file. Status reports leave marks in flags and an event,
 * which the frame calls act on later. Without WENDRAL_DEV the transport half is a set of stubs
 * that send nothing.
 */
#include "wendralruntime/visualdebug/visualdebugserver.h"

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/querysystem/floatstat.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/message.h"
#include "wendralruntime/visualsystem/displaylistblob.h"
#include "wendralruntime/world/attributesmanager.h"

#include <cstring>

#ifdef WENDRAL_DEV
#include "wendralruntime/base/timer.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/sdkversionblob.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/blobmessagehandler.h"
#include "wendralruntime/visualdebug/transport/filesocketimpl.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"
#include "wendralruntime/visualdebug/transport/messagecontrol.h"
#include "wendralruntime/visualdebug/transport/messagelog.h"
#include "wendralruntime/visualdebug/transport/messageport.h"
#include "wendralruntime/visualdebug/transport/messagetyperegistry.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/transport/posixsocketimpl.h"

#include <arpa/inet.h>
#include <cstdio>
#endif

namespace Ostra {

namespace {

#ifdef WENDRAL_DEV
// Kinds the server only needs to know; nothing is done with them on receipt.
class PlainMessageHandler final : public IMessageHandler {
public:
    void Handle(Message *) override {}
    // As this is not Handling_Queued, HandleOne passes such a message by and just releases it.
    i32 GetHandlingMode() const override { return Handling_AtOnce; }
};

// Just below 2 GiB. OpenConnection uses it when the configured size is 0 or at least 2037 MB.
constexpr u32 WholeFileLimit = 0x7F500000u; // 2037 MiB

constexpr const char *ServerGroupName = " SDK: 5. VisualDebugServer";
constexpr const char *BlobsArrayName = " SDK: 5. VisualDebugServer (Blobs)";
// These ids tie the attributes registered in Start to the values SendStatistics writes, so an id
// must keep the same kind, integer or float, in both places.
enum ServerAttribute : u32 {
    Attribute_MemoryLimitReached,
    Attribute_MessagesNotSentOnWait,
    Attribute_FlushTime,
    Attribute_SentBlobsSize,
    Attribute_SendRate,
    Attribute_SentBlobsCount,
    Attribute_SentMessagesCount,
};

// The tick difference is scaled in double before the division, so fractions survive: 2500 ticks at
// 1000000 per second give 2.5 ms.
float MillisecondsSince(i64 start) {
    return float(double(Timer::GetRawTicks() - start) * 1000.0 / double(Timer::GetRawFrequency()));
}

// The frame's index, the game time step and the frame's duration in seconds.
struct EndOfFrameRecord {
    // The record is written straight into the blob's memory, so the order and width of these three
    // fields are the layout that travels.
    u32 frameIndex;
    float gameTimeStep;
    float duration;
};
#endif

} // namespace

#ifdef WENDRAL_DEV
class VisualDebugServer::Listener final : public IOrbStatusListener {
public:
    explicit Listener(VisualDebugServer *server) : m_server(server) {}
    void OnStatusChanged(OrbConnectionStatus status, OrbConnectionStatus old, const char *) override {
        // A repeated status is dropped, since a second report of a connection would send the
        // version blob again. A change to any status other than connected is passed on as a loss.
        if (status != old) m_server->OnConnectionStatus(status == OrbStatus_Connected);
    }
    void OnVersionMismatch(u32, u32, const char *) override {}

private:
    VisualDebugServer *m_server;
};

// The client's end of synchronisation: frames may start.
class VisualDebugServer::SyncReceiver final : public IBlobReceiver {
public:
    explicit SyncReceiver(VisualDebugServer *server) : m_server(server) {}
    // The content does not matter, its arrival is the signal. CheckClientSynchronisation reads the
    // flag in a later frame. The dispatch gave this receiver its own reference, so it is released
    // here.
    void Receive(Message *message, const void *, u32) override {
        m_server->m_clientSynchronised.store(true);
        message->Release();
    }

private:
    VisualDebugServer *m_server;
};
#else
// Empty definitions complete the nested types the class declares; these builds open no connection
// that could report to them.
class VisualDebugServer::Listener {};
class VisualDebugServer::SyncReceiver {};
#endif

VisualDebugServer::VisualDebugServer() {
#ifdef WENDRAL_DEV
    // These three live as long as the server, not the connection: each Start that builds a
    // connection hands the same objects to it and its type registry.
    m_plainHandler = new PlainMessageHandler();
    m_blobHandler = new BlobMessageHandler();
    m_listener = new Listener(this);
#endif
}

VisualDebugServer::~VisualDebugServer() {
    // Must come first: the connection still points at the listener, and its type registry at the
    // two handlers, all released below.
    Stop();
#ifdef WENDRAL_DEV
    m_blobHandler->Release();
    m_plainHandler->Release();
    m_listener->Release();
#endif
    m_handlerMap.ClearValues();
    m_handlers.ClearAndRelease();
    m_refusedTypes.ClearAndRelease();
    m_blobStatMap.ClearValues();
    // The array owns the statistics; the map and the cache of sent types merely point at them, so
    // they are deleted here and nowhere else once registered.
    for (BlobTypeStat *stat : m_blobStats)
        delete stat;
    m_blobStats.ClearAndRelease();
    m_statGroups.ClearAndRelease();
}

// Finds a group by name without regard to case, so "GPU" and "gpu" share one group under the
// spelling that came first. Null means the value is dropped. The pointer leads into the array,
// which may move when another group is added: use it at once and do not keep it.
StatGroup *VisualDebugServer::FindOrAddStatGroup(const char *name) {
    // Nothing empties the groups of a server that is not started.
    if (!m_started || !name) return nullptr;
    for (StatGroup &group : m_statGroups)
        if (String::CompareNoCase(group.name.CStr(), name) == 0) return &group;
    if (!m_statGroups.Resize(m_statGroups.GetSize() + 1)) return nullptr;
    StatGroup &group = m_statGroups[m_statGroups.GetSize() - 1];
    group.name = name;
    return &group;
}

// Values are appended, not replaced: setting "fps" to 30 and then to 60 within one frame leaves
// two entries, until ResetFrameStatistics clears the groups.
void VisualDebugServer::SetStatValue(const char *name, float value, const char *statGroup) {
    if (StatGroup *group = FindOrAddStatGroup(statGroup)) group->floatEntries.PushBack({String(name), value});
}

void VisualDebugServer::SetStatValue(const char *name, i32 value, const char *statGroup) {
    if (StatGroup *group = FindOrAddStatGroup(statGroup)) group->intEntries.PushBack({String(name), value});
}

void VisualDebugServer::SetStatValue(const char *name, u32 value, const char *statGroup) {
    if (StatGroup *group = FindOrAddStatGroup(statGroup)) group->uintEntries.PushBack({String(name), value});
}

void VisualDebugServer::SetStatValue(const char *name, const char *text, const char *statGroup) {
    // A null text is stored as an empty one.
    if (StatGroup *group = FindOrAddStatGroup(statGroup))
        group->textEntries.PushBack({String(name), String(text ? text : "")});
}

// The maximum comes before the minimum here and in the entry. All four are floats, so a swapped
// pair would compile unnoticed.
void VisualDebugServer::SetStatValue(const char *name, float current, float average, float maximum,
                                     float minimum, const char *statGroup) {
    if (StatGroup *group = FindOrAddStatGroup(statGroup))
        group->multiEntries.PushBack({String(name), current, average, maximum, minimum});
}

void VisualDebugServer::SetStatValue(const FloatStat &stat, const char *statGroup) {
    SetStatValue(stat.GetName().CStr(), stat, statGroup);
}

void VisualDebugServer::SetStatValue(const char *name, const FloatStat &stat, const char *statGroup) {
    SetStatValue(name, stat.m_current, stat.m_average, stat.m_max, stat.m_min, statGroup);
}

// Ends the frame's counting. The per-type statistics are zeroed but not deleted, because the type
// map and the cache of sent types keep pointers to them; the groups are dropped whole.
void VisualDebugServer::ResetFrameStatistics() {
    m_messagesNotSentOnWait = 0;
    m_memoryLimitReached = 0;
    m_flushTimeMs = 0.0f;
    m_sentBlobsCount = 0;
    m_sentBlobsSize = 0;
    // Starts at 1 because SendStatistics reads the count before the frame's last message is
    // flushed: with two messages already sent it reports 3, the open one included.
    m_sentMessages = 1;
    for (BlobTypeStat *stat : m_blobStats)
        stat->stat.Reset();
    m_statGroups.Clear();
}

// Keeps array and map in step: a new entry is in both or in neither. When the map refuses it, it
// leaves the array before it is deleted, or the destructor would delete it a second time.
VisualDebugServer::BlobTypeStat *VisualDebugServer::FindOrAddBlobStat(BlobTypeId id, const char *typeName) {
    if (BlobTypeStat *stat = m_blobStatMap.Find(id)) return stat;
    BlobTypeStat *stat = new BlobTypeStat(typeName);
    if (!stat) return nullptr;
    if (!m_blobStats.PushBack(stat)) {
        delete stat;
        return nullptr;
    }
    if (!m_blobStatMap.Insert(id, stat)) {
        m_blobStats.PopBack();
        delete stat;
        return nullptr;
    }
    return stat;
}

// The map finds a handler by its type, while the array holds the reference that keeps it alive;
// true therefore needs both to have taken it.
bool VisualDebugServer::InsertAndKeep(BlobTypeId id, BlobHandler *handler) {
    if (!m_handlerMap.Insert(id, handler)) return false;
    if (!m_handlers.PushBack(Ptr<BlobHandler>(handler))) {
        m_handlerMap.Insert(id, nullptr);
        return false;
    }
    return true;
}

namespace {
// Position, look-at point, up and the field of view in degrees.
struct GameCameraRecord {
    // Three vectors of three floats and the angle make ten: position in 0 to 2, look-at point in 3
    // to 5, up in 6 to 8, field of view in 9.
    float words[10];
};
} // namespace

// Answers 0 only when a line that should go could not be built or queued. A line left out on
// purpose counts as done and answers 1.
int VisualDebugServer::SendLog(u32 messageId, const char *text) {
    // The open message and the blob handlers are used without a lock, so lines from threads other
    // than the one that called Start are left out. So are lines before the client has
    // synchronised.
    if (!text || GetCurrentThreadId() != m_ownerThreadId || !m_framesStarted || !IsConnected() ||
        (messageId & 0xF000u) == 0x9000u)
        return 1;
    BlobHandler *handler = GetBlobHandler<LogBlob>();
    if (!handler) return 0;
    // The text array's header, the id, then the characters with their NUL.
    const uptr length = std::strlen(text) + 1;
    // The limit includes the NUL. A longer text is refused, not cut.
    if (length > MaxLogTextSize) return 0;
    // Twelve bytes precede the characters. For "abc" the length is 4 and the blob 16 bytes: count
    // 4 at byte 0, offset 8 at byte 4, the id at byte 8, the text from byte 12, which is 4 + 8.
    const u32 deep = u32(12 + length);
    u8 *blob = static_cast<u8 *>(handler->AllocateBlob(deep, 12));
    if (!blob) return 0;
    const u32 count = u32(length);
    const i32 offset = 8; // from the offset field to the characters
    std::memcpy(blob, &count, 4);
    std::memcpy(blob + 4, &offset, 4);
    std::memcpy(blob + 8, &messageId, 4);
    std::memcpy(blob + 12, text, length);
    return SendBlob(*handler) ? 1 : 0;
}

void VisualDebugServer::InstallLogForwarder() {
    // The lambda captures nothing: the server to use arrives with each call. SendLog's answer is
    // dropped, so a line that cannot be sent does not disturb the logging code.
    DefaultLog::SetVisualDebugForwarder([](VisualDebugServer *server, const LogMessageId &id,
                                           const char *text) { server->SendLog(id, text); });
}

// Unlike SendLog it answers 0 without a connection. A 1 means the blob is in the open message, not
// that the viewer has it.
int VisualDebugServer::SendGameCamera(const Vec3f &position, const Vec3f &lookAt, const Vec3f &up,
                                      float fieldOfView) {
    if (!IsConnected()) return 0;
    BlobHandler *handler = GetBlobHandler<GameCameraBlob>();
    if (!handler) return 0;
    auto *record = static_cast<GameCameraRecord *>(
        handler->AllocateBlob(sizeof(GameCameraRecord), sizeof(GameCameraRecord)));
    if (!record) return 0;
    *record = {
        {position.x, position.y, position.z, lookAt.x, lookAt.y, lookAt.z, up.x, up.y, up.z, fieldOfView}};
    return SendBlob(*handler) ? 1 : 0;
}

#ifndef WENDRAL_DEV

// Answers as a failed start does and leaves m_started alone, the flag FindOrAddStatGroup needs
// before it stores anything.
int VisualDebugServer::Start(const VisualDebugServerConfig &) {
    return 0;
}
void VisualDebugServer::Stop() {}
void VisualDebugServer::NewFrame(i32) {}
int VisualDebugServer::Flush() {
    return 0;
}
bool VisualDebugServer::WaitForConnection(u32) {
    return false;
}
int VisualDebugServer::HandleReceivedMessages() {
    return 0;
}
int VisualDebugServer::HandleNextReceivedMessage() {
    return 0;
}
int VisualDebugServer::HandleMessage(Message *message) {
    // Takes over the caller's reference, as the full implementation does, so callers need not tell
    // the builds apart.
    if (message) message->Release();
    return 0;
}
bool VisualDebugServer::SendBlob(BlobHandler &) {
    return false;
}
bool VisualDebugServer::IsTransportConnected() const {
    return false;
}

#else

// Needs a connection that still runs, a reported connect not yet followed by a loss, and a target:
// the network or an open capture file.
bool VisualDebugServer::IsTransportConnected() const {
    return m_connection && m_connection->GetExitState() == OrbConnection::Exit_Running &&
           m_established.load() && (m_networkMode || m_captureFile);
}

// Answers 1 once the server is started, which does not promise a client: without blocking, one may
// connect during any later NewFrame. A mode that is neither network nor file opens no transport
// and still answers 1. A failed transport answers 0.
int VisualDebugServer::Start(const VisualDebugServerConfig &config) {
    if (m_connection) Stop();
    m_sentTypes.Clear();
    m_config = config;
    if (m_config.serverName.IsEmpty()) {
        char name[40];
        // Port 8000 gives "VisualDebugServer:8000". The prefix, ten digits and the NUL take 29 of
        // the 40 bytes.
        std::snprintf(name, sizeof(name), "VisualDebugServer:%u", m_config.serverPort);
        m_config.serverName = name;
    }
    bool blocking = false;
    if (m_config.mode == VisualDebugServerConfig::Mode_Network) {
        if (!MergeReceivers()) return 0;
        m_networkMode = true;
        if (!OpenConnection(false, u16(m_config.serverPort), u16(m_config.broadcastPort))) return 0;
        blocking = m_config.waitForConnection == 1;
    } else if (m_config.mode == VisualDebugServerConfig::Mode_File) {
        if (!OpenCaptureFile()) return 0;
        // A file has no client to wait for, so blocking merely carries Start on until frames have
        // started, and the application's first frame is recorded.
        blocking = true;
    }
    if (!m_attributes) {
        // Built by placement new in the global heap, so Stop must call the destructor and free the
        // memory by hand. When the allocation fails the server runs on without attributes.
        void *memory = MemoryHeap::GetGlobalHeap()->Alloc(sizeof(AttributesManager));
        if (memory) m_attributes = new (memory) AttributesManager();
    }
    if (m_attributes && !m_attributes->Find(ServerGroupName)) {
        if (AttributeGroup *group = m_attributes->Create(ServerGroupName)) {
            group->AddIntAttribute("MemoryLimitReached", Attribute_MemoryLimitReached);
            group->AddIntAttribute("MessagesNotSentOnWait", Attribute_MessagesNotSentOnWait);
            group->AddFloatAttribute("Flush Time (ms)", Attribute_FlushTime);
            group->AddFloatAttribute("Sent blobs size (kB)", Attribute_SentBlobsSize);
            group->AddFloatAttribute("Send rate (kB/s)", Attribute_SendRate);
            group->AddIntAttribute("Sent blobs count", Attribute_SentBlobsCount);
            group->AddIntAttribute("Sent messages count", Attribute_SentMessagesCount);
        }
    }
    // Must precede the NewFrame calls below, which return at once on a server that is not started.
    m_started = true;
    if (m_connection) {
        const u32 timeout = blocking ? 0xFFFFFFFFu : 0u;
        if (m_config.threadedConnection)
            m_connectionEvent.Wait(timeout);
        else if (!m_established.load())
            m_connection->ConnectNow(timeout);
    }
    NewFrame(-1);
    // A blocking start runs frames until the client has synchronised. It takes several: the signal
    // handled in one NewFrame is noticed by the next. A lost connection ends the loop too.
    while (blocking && !m_framesStarted && IsConnected())
        NewFrame(-1);
    return 1;
}

bool VisualDebugServer::MergeReceivers() {
    // Without the caller's receivers a peer's blobs other than its end of synchronisation reach
    // nobody.
    m_blobHandler->ClearReceivers();
    Ptr<SyncReceiver> sync;
    sync.Adopt(new SyncReceiver(this));
    if (!sync || !m_blobHandler->SetReceiver(BlobTypeTraits<EndOfSynchronizationBlob>::typeId, sync.Get()))
        return false;
    // Unclaimed blobs are worth a warning only when the caller gave receivers; without them they
    // are expected.
    m_blobHandler->SetWarnOnMissingReceiver(m_config.blobReceivers != nullptr);
    return !m_config.blobReceivers || m_blobHandler->MergeReceivers(*m_config.blobReceivers);
}

// Resets the frame state, builds the socket factory, the type registry and the connection if there
// is none, then starts it. In file mode m_captureFile must be set before the call, as the factory
// receives it here. A failure after that point goes through Stop, which takes down whatever was
// built.
bool VisualDebugServer::OpenConnection(bool fileMode, u16 port, u16 broadcastPort) {
    m_clientSynchronised.store(false);
    m_framesStarted = false;
    m_resetPending.store(false);
    m_frameCounter = 0;
    ResetFrameStatistics();
    if (!m_connection) {
        // Computed in 64 bits, since 4096 MB and more would overflow 32. A setting of 100 gives
        // 104857600 bytes, while 0 and 3000 both give WholeFileLimit.
        u64 limit = u64(m_config.maxFileSizeMB) * 1024 * 1024;
        if (m_config.maxFileSizeMB == 0 || m_config.maxFileSizeMB >= 2037) limit = WholeFileLimit;
        m_socketFactory = new FileSocketFactory(
            fileMode ? FileSocketFactory::Kind_Write : FileSocketFactory::Kind_Network, m_captureFile, limit);
        in_addr parsed{};
        // Loopback in host order, kept when the configured text cannot be parsed, so a typing
        // error does not open the server to the network.
        u32 bind = 0x7F000001u;
        if (inet_pton(AF_INET, m_config.bindAddress.CStr(), &parsed) == 1)
            bind = ntohl(parsed.s_addr);
        else
            OSTRA_LOG_WARNING("Visual debug bind address [%s] is not an IPv4 address; 127.0.0.1 is used.",
                              m_config.bindAddress.CStr());
        m_socketFactory->SetBindAddress(bind);
        m_extraTypes = new MessageTypeRegistry();
        // Of these kinds only MessageBlob goes to the blob handler and on to receivers. The others
        // are registered so that they are known, and their arrival has no effect.
        m_extraTypes->AddType<MessageHeartbeat>(m_plainHandler);
        m_extraTypes->AddType<MessageCompressed>(m_plainHandler);
        m_extraTypes->AddType<MessagePort>(m_plainHandler);
        m_extraTypes->AddType<MessageLog>(m_plainHandler);
        m_extraTypes->AddType<MessageAggregatedBlob>(m_plainHandler);
        m_extraTypes->AddType<MessageBlob>(m_blobHandler);
        // The connection lives in a heap of its own, which goes with the connection's memory.
        MemoryHeap::HeapDesc desc;
        desc.minAlignment = 16;
        desc.granularity = 0x4000;
        desc.reserve = 0x4000;
        MemoryHeap *heap = MemoryHeap::GetGlobalHeap()->CreateHeap("VisualDebugServer", desc);
        void *memory = heap ? heap->Alloc(sizeof(OrbConnection), alignof(OrbConnection), nullptr) : nullptr;
        if (!memory) {
            // Without the connection's memory nothing else would let go of the new heap.
            if (heap) heap->Release();
            Stop();
            return false;
        }
        m_connection = new (memory) OrbConnection(!fileMode, nullptr, m_listener, &m_sentEvent,
                                                  m_socketFactory, m_extraTypes, -1, -1);
        heap->SetAutoRelease(memory);
        m_connection->SetBindAddress(bind);
        if (!m_config.enableHeartbeat) m_connection->SetHeartbeatInterval(0);
        m_connection->SetApplicationInfo(m_config.serverName.CStr(), "");
    }
    // A loopback server announces nothing: nobody else could reach it.
    const u32 bind = ntohl(inet_addr(m_config.bindAddress.CStr()));
    if ((bind >> 24) == 127) broadcastPort = 0;
    if (fileMode) m_connection->SetFileMode(true);
    if (m_config.threadedConnection) {
        if (!m_connection->Start(nullptr, port, broadcastPort)) {
            Stop();
            return false;
        }
    } else {
        // Without a thread the connection advances only inside calls made by the server, beginning
        // with this short attempt. A client that is not there yet is no failure.
        m_connection->Configure(nullptr, port, broadcastPort);
        m_connection->ConnectNow(1);
    }
    // The thread that starts the server becomes its owner, and SendLog accepts lines from it
    // alone.
    m_ownerThreadId = GetCurrentThreadId();
    return true;
}

bool VisualDebugServer::OpenCaptureFile() {
    if (!m_config.fileName) {
        OSTRA_LOG_ERROR("File Connection requires a filename.");
        return false;
    }
    // Kept open until Stop: a file handler would close it when it goes.
    Ptr<File> file;
    DefaultFileOpener(m_config.fileOpener).OpenFile(file, m_config.fileName, OpenMode_Write);
    if (!file) {
        OSTRA_LOG_ERROR("[%s] can't be opened for write.", m_config.fileName);
        return false;
    }
    m_captureFile = file.Get();
    // The local pointer drops its reference on return; this one keeps the file alive until Stop
    // closes and releases it.
    m_captureFile->AddRef();
    // CheckClientSynchronisation takes a server that is not in network mode as synchronised, so
    // frames start without a client.
    m_networkMode = false;
    if (!OpenConnection(true, 1, 0)) return false;
    m_connection->SetHeartbeatInterval(0);
    return true;
}

// Reacts to the connection's reports. On a connect it sends the SDK version as a message of its
// own, ahead of any frame. On a loss it does not touch the open message or the statistics, which
// the owner's thread may be using: it sets m_resetPending, and NewFrame or FlushAggregated does
// the reset.
void VisualDebugServer::OnConnectionStatus(bool connected) {
    if (connected) {
        m_connectionEvent.SetEvent();
        m_established.store(true);
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<SdkVersionBlob>());
        SdkVersionBlobBuilder builder;
        MessageBlob *message = m_connection->GetRegistry().Create<MessageBlob>(nullptr, false);
        if (!message) return;
        // SendMessage answers non-zero when it did not take the message, whose reference must then
        // be dropped here. After a success the message belongs to the connection.
        if (!builder.Build(*handler) || !message->SetBlob(handler.Get()) ||
            m_connection->SendMessage(message))
            message->Release();
        return;
    }
    // The exchange asks for a reset only when an established connection falls; an attempt that
    // never succeeded has left nothing to reset.
    if (m_established.exchange(false)) m_resetPending.store(true);
    if (m_connection) m_connection->ClearSendQueues();
    m_connectionEvent.ResetEvent();
}

// Sends a last frame while still connected, then takes everything down. The order matters: the
// connection goes before the type registry and the socket factory it was given, and the capture
// file goes last, after the factory that refers to it. Calling it on a stopped or half-started
// server is fine, as each pointer is checked or may be null.
void VisualDebugServer::Stop() {
    if (IsConnected()) NewFrame(-1);
    m_sentTypes.Clear();
    if (m_connection) m_connection->Stop();
    m_started = false;
    m_ownerThreadId = 0;
    ResetConnectionState();
    if (m_connection) {
        m_connection->Release();
        m_connection = nullptr;
    }
    delete m_extraTypes;
    m_extraTypes = nullptr;
    delete m_socketFactory;
    m_socketFactory = nullptr;
    if (m_captureFile) {
        m_captureFile->Close();
        m_captureFile->Release();
        m_captureFile = nullptr;
    }
    m_established.store(false);
    m_connectionEvent.ResetEvent();
    m_gameTimeStep = 0.0f;
    m_clientSynchronised.store(false);
    if (m_attributes) {
        m_attributes->~AttributesManager();
        MemoryHeap::GetGlobalHeap()->Free(m_attributes);
        m_attributes = nullptr;
    }
    m_statGroups.Clear();
}

// Forgets all that belonged to one client: the partly filled message, the statistics, received
// messages still unhandled, and the synchronisation, so that the next client starts afresh.
// Callers that want the received messages handled do so beforehand, because here they are released
// unread.
void VisualDebugServer::ResetConnectionState() {
    if (m_aggregated) {
        m_aggregated->Release();
        m_aggregated = nullptr;
    }
    m_previousEndOfFrame = 0;
    ResetFrameStatistics();
    if (m_connection) {
        OrbMessageQueue dropped;
        m_connection->TakeQueue(OrbConnection::Queue_Delivered, dropped);
        while (Message *message = dropped.PopFront())
            message->Release();
    }
    m_framesStarted = false;
    m_resetPending.store(false);
    m_frameCounter = -1;
    m_clientSynchronised.store(false);
}

// Ends one frame. An index of -1 takes the server's own count, while a given one moves that count:
// after 41 the next automatic index is 42. Messages flushed here are waited for at the start of
// the next call, so a slow client slows the application instead of letting the queues grow from
// frame to frame.
void VisualDebugServer::NewFrame(i32 frameIndex) {
    // Statistics set while nobody watches are dropped every frame: nothing piles up.
    if (!m_started || !m_connection) {
        m_statGroups.Clear();
        return;
    }
    if (m_config.threadedConnection) {
        if (!m_connectionEvent.IsSignaled()) {
            m_statGroups.Clear();
            return;
        }
    } else if (!m_established.load() && !m_connection->ConnectNow(0)) {
        m_statGroups.Clear();
        return;
    }
    if (!IsConnected()) {
        m_statGroups.Clear();
        return;
    }
    if (m_resetPending.load()) {
        // Messages that arrived before the loss are still handled, as the reset would release them
        // unread.
        HandleReceivedMessages();
        ResetConnectionState();
    }
    // Comes before the statistics because it sets two of the values they report, the messages not
    // yet sent and the flush time.
    WaitUntilSent();
    if (m_framesStarted) {
        SendStatistics();
        if (frameIndex == -1) frameIndex = m_frameCounter;
        SendEndOfFrame(frameIndex);
        m_frameCounter = frameIndex + 1;
    }
    FlushAggregated();
    ResetFrameStatistics();
    // Read before the messages are handled, so a signal that arrives in this call starts the
    // frames in the next one.
    const bool synchronised = CheckClientSynchronisation();
    HandleReceivedMessages();
    if (synchronised && !m_framesStarted) {
        m_framesStarted = true;
        // The first frame's duration counts from here, not from the connect.
        m_previousEndOfFrame = Timer::GetRawTicks();
        if (m_attributes) m_attributes->RegisterServer(this);
    }
}

void VisualDebugServer::SendStatistics() {
    // By index: a connection lost while sending resets the frame and empties the groups.
    for (uptr i = 0; i < m_statGroups.GetSize(); ++i) {
        const StatGroup &group = m_statGroups[i];
        FieldArray fields;
        if (!BuildGroupFields(group, fields)) continue;
        BlobFieldsMapping mapping;
        fields.FillMapping(mapping);
        BlobFieldArrayBuilder builder(group.name.CStr(), mapping);
        BuildAndSend(builder);
    }
    if (m_attributes) {
        // The values must be set before SendGroups sends them. The counts are taken at this point,
        // so blobs sent later in this frame are missing from them.
        if (AttributeGroup *group = m_attributes->Find(ServerGroupName)) {
            group->SetInt(Attribute_MemoryLimitReached, i32(m_memoryLimitReached));
            group->SetInt(Attribute_MessagesNotSentOnWait, i32(m_messagesNotSentOnWait));
            group->SetFloat(Attribute_FlushTime, m_flushTimeMs);
            group->SetFloat(Attribute_SentBlobsSize, float(double(m_sentBlobsSize) / 1024.0));
            group->SetFloat(Attribute_SendRate, m_connection->GetSendRate() / 1024.0f);
            group->SetInt(Attribute_SentBlobsCount, i32(m_sentBlobsCount));
            group->SetInt(Attribute_SentMessagesCount, i32(m_sentMessages));
        }
        m_attributes->SendGroups(this);
    }
    FieldArray fields;
    // Lists each type the server has ever sent, with zeros for those unused in this frame.
    for (BlobTypeStat *stat : m_blobStats) {
        FieldArray::MultiField *field = AddMultiField(fields, stat->stat.name.CStr(), stat->stat.labels, 3);
        if (!field) return;
        field->kind = stat->stat.kind;
        for (u32 i = 0; i < 3; ++i)
            field->values[i] = stat->stat.values[i];
    }
    BlobFieldsMapping mapping;
    fields.FillMapping(mapping);
    BlobFieldArrayBuilder builder(BlobsArrayName, mapping);
    BuildAndSend(builder);
}

void VisualDebugServer::SendEndOfFrame(i32 frameIndex) {
    const i64 now = Timer::GetRawTicks();
    const float duration = float(double(now - m_previousEndOfFrame) / double(Timer::GetRawFrequency()));
    // Moved on before anything can fail, so a record that is not sent does not lengthen the next
    // frame's duration. With 1000000 ticks per second, 16000 ticks give 0.016.
    m_previousEndOfFrame = now;
    BlobHandler *handler = GetBlobHandler<EndOfFrameBlob>();
    if (!handler) return;
    auto *record = static_cast<EndOfFrameRecord *>(
        handler->AllocateBlob(sizeof(EndOfFrameRecord), sizeof(EndOfFrameRecord)));
    if (!record) return;
    *record = {u32(frameIndex), m_gameTimeStep, duration};
    SendBlob(*handler);
}

// Without a thread it steps the connection until a step brings nothing new, which lets the
// client's signal come in. It still answers false: the flag is set when HandleReceivedMessages
// dispatches the blob, after this call.
bool VisualDebugServer::CheckClientSynchronisation() {
    if (!m_networkMode || m_clientSynchronised.load()) return true;
    if (!m_config.threadedConnection) {
        for (bool activity = true; activity && IsConnected();) {
            activity = false;
            m_connection->Step(&activity);
        }
    }
    return false;
}

// Takes over the caller's reference and releases it whether or not a handler was found.
void VisualDebugServer::HandleOne(Message *message) {
    // Only kinds whose handler queues for the server are handled here: the blob dispatch, which
    // gives a receiver its own reference.
    const MessageTypeDescriptor *descriptor = m_connection->GetRegistry().GetDescriptor(message->GetTypeId());
    IMessageHandler *handler = descriptor ? descriptor->GetHandler() : nullptr;
    if (handler && handler->GetHandlingMode() == IMessageHandler::Handling_Queued) handler->Handle(message);
    message->Release();
}

// Takes the whole queue in one go, so messages that arrive meanwhile wait for the next call. The
// answer counts messages taken, including those no handler wanted.
int VisualDebugServer::HandleReceivedMessages() {
    if (!m_connection) return 0;
    OrbMessageQueue received;
    m_connection->TakeQueue(OrbConnection::Queue_Delivered, received);
    int handled = 0;
    for (; Message *message = received.PopFront(); ++handled)
        HandleOne(message);
    return handled;
}

int VisualDebugServer::HandleNextReceivedMessage() {
    Message *message = m_connection ? m_connection->GetNextReceivedMessage() : nullptr;
    if (!message) return 0;
    HandleOne(message);
    return 1;
}

// The message is released even without a connection, so the caller must not touch it afterwards.
int VisualDebugServer::HandleMessage(Message *message) {
    if (!message) return 0;
    if (!m_connection) {
        message->Release();
        return 0;
    }
    HandleOne(message);
    return 1;
}

u32 VisualDebugServer::GetWaitingMessageCount() const {
    // Messages that have left the queues but are still being prepared or written count as waiting.
    // A negative sum is taken as 0, since as a u32 it would become a huge count and keep the
    // waiting loops running.
    const i32 inFlight = m_connection->GetInPreparation() + m_connection->GetPartlyWritten();
    return m_connection->GetQueueCount(OrbConnection::Queue_Send) +
           m_connection->GetQueueCount(OrbConnection::Queue_Outgoing) + u32(inFlight > 0 ? inFlight : 0);
}

// One round of waiting. Without a thread this step is what moves the data, so a loop that skipped
// it would not end. With a thread it sleeps up to 1 ms for a report of sent messages, and activity
// stays false.
void VisualDebugServer::AwaitConnection(bool &activity) {
    activity = false;
    if (!m_config.threadedConnection) {
        m_connection->Step(&activity);
        return;
    }
    // Reset after the wait: a report that comes before the caller's next check is seen by it.
    m_sentEvent.Wait(1);
    m_sentEvent.ResetEvent();
}

void VisualDebugServer::WaitUntilSent() {
    // Kept as a statistic: how much the previous frame left behind, before the wait brings it
    // down.
    m_messagesNotSentOnWait = GetWaitingMessageCount();
    if (m_messagesNotSentOnWait == 0) return;
    const i64 start = Timer::GetRawTicks();
    bool activity = true;
    while (IsConnected()) {
        AwaitConnection(activity);
        // Without a thread the last step must also have been idle, so traffic still moving is
        // finished first.
        if (GetWaitingMessageCount() == 0 && !activity) break;
    }
    m_flushTimeMs += MillisecondsSince(start);
}

void VisualDebugServer::WaitForRoom() {
    const auto full = [this] {
        // An estimate that takes each message at its configured size. With 64 KB messages and a
        // limit of 16 MB, 271 waiting give 17344 / 1024 = 16 and still pass; 272 give 17 and are
        // too many.
        return GetWaitingMessageCount() * m_config.messageSizeKB / 1024 > m_config.maxQueuedMB;
    };
    if (!full()) return;
    const i64 start = Timer::GetRawTicks();
    while (IsConnected() && full()) {
        bool activity = false;
        AwaitConnection(activity);
    }
    // Counts waits, not rounds of the loop.
    ++m_memoryLimitReached;
    m_flushTimeMs += MillisecondsSince(start);
}

// Expects no open message, since it overwrites the pointer. Waiting for room comes first, which is
// what bounds the memory held in the queues. A blob larger than the configured size gets a message
// of its own size: with 64 KB messages, one of 100000 bytes reserves 100000, not 65536.
bool VisualDebugServer::OpenAggregated(u32 minimumSize) {
    WaitForRoom();
    m_aggregated = m_connection->GetRegistry().Create<MessageAggregatedBlob>(nullptr, false);
    if (!m_aggregated) return false;
    const u32 capacity = m_config.messageSizeKB * 1024;
    if (!m_aggregated->Reserve(capacity > minimumSize ? capacity : minimumSize)) {
        m_aggregated->Release();
        m_aggregated = nullptr;
        return false;
    }
    return true;
}

// Puts a blob into the open message; true means it was packed, and it leaves with a later flush or
// when the message is full. Descriptor and statistic are cached per type, which spares both
// lookups for the next blob of that type.
bool VisualDebugServer::SendBlob(BlobHandler &handler) {
    if (!IsConnected()) return false;
    // A type the blob registry does not know could not be named in the statistics or read by the
    // viewer: refused, reported once per type.
    const BlobTypeId id = handler.GetBlobTypeId();
    SentType type;
    if (const SentType *known = m_sentTypes.Find(id))
        type = *known;
    else
        type.descriptor = BlobRegistry::GetBlobTypeDescriptor(id);
    const IBlobTypeDescriptor *descriptor = type.descriptor;
    if (!descriptor) {
        bool reported = false;
        for (BlobTypeId refused : m_refusedTypes)
            reported = reported || refused == id;
        // Past MaxReportedTypes further unknown types are refused without a report, which bounds
        // both the log and this list.
        if (!reported && m_refusedTypes.GetSize() < MaxReportedTypes && m_refusedTypes.PushBack(id)) {
            OSTRA_LOG_ERROR("Blob type %u (%s) is not in the blob registry: it is not sent.", id,
                            handler.GetBlobTypeName());
        }
        return false;
    }
    if (!type.stat) {
        type.stat = FindOrAddBlobStat(id, descriptor->GetBlobTypeName());
        if (type.stat) m_sentTypes.Set(id, type);
    }
    const u32 size = handler.GetDeepSize();
    if (type.stat) type.stat->stat.Add(size);
    if (!m_aggregated && !OpenAggregated(size)) return false;
    // Stored as they travel: the socket thread then writes a message in one copy.
    if (!m_aggregated->AppendBlobForWire(*descriptor, handler)) {
        // The open message has no room: it is sent first, which keeps the blobs in order, and the
        // blob goes into a new one that reserves at least its size. If even that fails, the empty
        // message is dropped and the blob is not sent.
        if (!FlushAggregated() || !OpenAggregated(size)) return false;
        if (!m_aggregated->AppendBlobForWire(*descriptor, handler)) {
            m_aggregated->Release();
            m_aggregated = nullptr;
            return false;
        }
    }
    ++m_sentBlobsCount;
    m_sentBlobsSize += size;
    return true;
}

// Sends what is open and waits until the queues are empty, without ending the frame. The answer is
// 1 only if there was a message to hand over; the wait takes place either way.
int VisualDebugServer::Flush() {
    if (!m_started) return 0;
    const int sent = FlushAggregated();
    if (IsConnected()) WaitUntilSent();
    return sent;
}

int VisualDebugServer::FlushAggregated() {
    // An open message filled for a lost client must not reach the next one: the reset releases it,
    // and nothing is sent.
    if (m_resetPending.load()) {
        HandleReceivedMessages();
        ResetConnectionState();
    }
    if (!m_aggregated || !IsConnected()) return 0;
    MessageAggregatedBlob *message = m_aggregated;
    // Cleared before the hand-over, so that no further blob is added to a message the connection
    // owns, and a refused one is released just once.
    m_aggregated = nullptr;
    if (m_connection->SendMessage(message)) {
        message->Release();
        return 0;
    }
    ++m_sentMessages;
    return 1;
}

// True tells of the connection alone. The client may still be synchronising, and frames start only
// through later NewFrame calls.
bool VisualDebugServer::WaitForConnection(u32 timeoutMs) {
    if (!m_connection) return false;
    if (m_config.threadedConnection) return m_connectionEvent.Wait(timeoutMs);
    return m_established.load() || m_connection->ConnectNow(timeoutMs);
}

#endif

// Stands outside the WENDRAL_DEV split, like the removal by name below: both pass on what
// BuildAndSend answers, so false tells the caller that the request was not taken.
bool VisualDebugServer::SendDisplayListRemovalBlob(i32 listId) {
    DisplayListRemovalBlobBuilder builder(listId);
    return BuildAndSend(builder);
}

bool VisualDebugServer::SendDisplayListRemovalFromNameBlob(const char *name, const char *group,
                                                           u32 elementId) {
    DisplayListRemovalFromNameBlobBuilder builder(name, group, elementId);
    return BuildAndSend(builder);
}

} // namespace Ostra

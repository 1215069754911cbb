#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/blob/blobtypemap.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/threads/event.h"
#include "wendralruntime/visualdebug/statfields.h"
#include "wendralruntime/visualdebug/transport/blobtypecache.h"

#include <atomic>

namespace Ostra {

class AttributesManager;
class BlobMessageHandler;
class File;
class FloatStat;
class FileOpener;
class FileSocketFactory;
class IMessageHandler;
class Message;
class MessageAggregatedBlob;
class MessageTypeRegistry;
class OrbConnection;

// How a server starts: see VisualDebugServer::Start.
struct VisualDebugServerConfig {
    enum Mode : u32 { Mode_Network = 0, Mode_File = 1 };
    u32 mode = Mode_Network; // any other value opens nothing
    u32 serverPort = 0;
    u32 broadcastPort = 0; // 0 announces nothing
    u32 waitForConnection = 0;
    // The caller's receivers of blobs from the viewer, merged into the server's own (780) by
    // Start; none: only the viewer's end of synchronisation is acted on.
    BlobMessageHandler *blobReceivers = nullptr;
    const char *fileName = nullptr;
    FileOpener *fileOpener = nullptr;
    u32 maxFileSizeMB = 100;
    u32 maxQueuedMB = 1;
    u32 messageSizeKB = 256;
    u32 enableHeartbeat = 0;
    u32 threadedConnection = 0;
    String serverName; // empty: "VisualDebugServer:<serverPort>"
    // Never every interface unless set so.
    String bindAddress = "127.0.0.1";
};

// The game-side end of the remote viewer: blobs are packed into aggregated messages of one
// connection, which serves one client over TCP (development build only) or records a capture file.
// Each NewFrame waits until the previous frame is sent, then ends the frame. It keeps one blob
// handler per blob type, made on first use, into which each send is built. SendBlob and
// SetStatValue stay overridable for the test kit's recording server.
class VisualDebugServer : public HeapAllocated {
public:
    VisualDebugServer();
    VisualDebugServer(const VisualDebugServer &) = delete;
    VisualDebugServer &operator=(const VisualDebugServer &) = delete;
    virtual ~VisualDebugServer();

    // 1 on success. A running server is stopped first. Release build: 0, nothing opened.
    int Start(const VisualDebugServerConfig &config);
    void Stop();
    // The per-frame step; -1 uses the server's own counter.
    void NewFrame(i32 frameIndex = -1);
    // Sends the current aggregated message and waits until the connection sent everything; 1 when
    // a message went.
    int Flush();
    bool WaitForConnection(u32 timeoutMs);
    // The messages the viewer sent, each handed to its kind's queued handler (the blob receivers)
    // and released: all that arrived, the number handled; the next one, 1 when there was one; a
    // given one, 0 without a connection (it is released all the same).
    int HandleReceivedMessages();
    int HandleNextReceivedMessage();
    int HandleMessage(Message *message);
    bool AreFramesStarted() const { return m_framesStarted; }
    bool IsClientSynchronised() const { return m_clientSynchronised.load(); }
    const VisualDebugServerConfig &GetConfig() const { return m_config; }
    void SetGameTimeStep(float seconds) { m_gameTimeStep = seconds; }
    u64 GetOwnerThreadId() const { return m_ownerThreadId; }
    void SetOwnerThreadId(u64 id) { m_ownerThreadId = id; }
    OrbConnection *GetConnection() const { return m_connection; }
    u32 GetSentMessagesCount() const { return m_sentMessages; }
    u32 GetMemoryLimitReachedCount() const { return m_memoryLimitReached; }

    // True when the server may send now; the enabled flag is tested first.
    bool IsConnected() const { return m_enabled && IsTransportConnected(); }
    bool IsStarted() const { return m_started; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Queues the handler's blob; the server takes its own reference for as long as it needs one.
    // False when the blob was not taken.
    virtual bool SendBlob(BlobHandler &handler);
    // One log line for the viewer. 1 without sending from a thread other than the owner's, before
    // frames start, while not connected, or for channel 9; else whether it was sent.
    int SendLog(u32 messageId, const char *text);
    // Routes the global log's forwarding to SendLog.
    static void InstallLogForwarder();
    static constexpr uptr MaxLogTextSize = 64 * 1024; // longer lines stay in the local log

    // The remote viewer's camera; 0 when not sent.
    int SendGameCamera(const Vec3f &position, const Vec3f &lookAt, const Vec3f &up, float fieldOfView);

    // Adds a named statistic to the group (found without regard to case), sent with the next
    // frame. Setting a name twice gives two entries. Dropped while the server is not started.
    virtual void SetStatValue(const char *name, float value, const char *statGroup);
    virtual void SetStatValue(const char *name, i32 value, const char *statGroup);
    virtual void SetStatValue(const char *name, u32 value, const char *statGroup);
    virtual void SetStatValue(const char *name, const char *text, const char *statGroup);
    // A timing: its current, average, maximum and minimum values.
    virtual void SetStatValue(const char *name, float current, float average, float maximum, float minimum,
                              const char *statGroup);
    void SetStatValue(const FloatStat &stat, const char *statGroup);
    void SetStatValue(const char *name, const FloatStat &stat, const char *statGroup);

    // The frame's statistic groups, in creation order.
    const Array<StatGroup> &GetStatGroups() const { return m_statGroups; }
    // The server's own group " SDK: 5. VisualDebugServer"; null while stopped.
    AttributesManager *GetAttributesManager() const { return m_attributes; }

    // The handler kept for blobs of type T; null when the type's name space or category is not
    // registered (the map has no slot for it).
    template <typename T> BlobHandler *GetBlobHandler() {
        if (BlobHandler *handler = m_handlerMap.Find(BlobTypeTraits<T>::typeId)) return handler;
        Ptr<BlobHandler> created;
        created.Adopt(new TypedBlobHandler<T>());
        return created && InsertAndKeep(BlobTypeTraits<T>::typeId, created.Get()) ? created.Get() : nullptr;
    }
    // Builds a blob into its type's handler and sends it; false when it could not be built or sent.
    template <typename Root> bool BuildAndSend(BlobBuilder<Root> &builder) {
        BlobHandler *handler = GetBlobHandler<Root>();
        return handler && builder.Build(*handler) && SendBlob(*handler);
    }
    // The viewer drops a display list: the one of that id, or the one of that name and group.
    bool SendDisplayListRemovalBlob(i32 listId);
    bool SendDisplayListRemovalFromNameBlob(const char *name, const char *group, u32 elementId);

protected:
    virtual bool IsTransportConnected() const;

    bool m_enabled = true;
    bool m_started = false;

private:
    class Listener;
    class SyncReceiver;
    friend class Listener;
    friend class SyncReceiver;

    bool OpenConnection(bool fileMode, u16 port, u16 broadcastPort);
    bool OpenCaptureFile();
    void OnConnectionStatus(bool connected);
    // Hands the current aggregated message to the connection, without waiting.
    int FlushAggregated();
    bool OpenAggregated(u32 minimumSize);
    void WaitForRoom();
    void WaitUntilSent();
    // One turn of a wait on the connection: a step when polled, else until the connection
    // reports progress or a millisecond passed.
    void AwaitConnection(bool &activity);
    u32 GetWaitingMessageCount() const;
    bool CheckClientSynchronisation();
    bool MergeReceivers();
    void HandleOne(Message *message);
    void ResetConnectionState();
    void SendEndOfFrame(i32 frameIndex);
    StatGroup *FindOrAddStatGroup(const char *name);
    void ResetFrameStatistics();
    void SendStatistics();
    struct BlobTypeStat;
    // The type's statistic, made on first sight; null when no memory is left.
    BlobTypeStat *FindOrAddBlobStat(BlobTypeId id, const char *typeName);

    VisualDebugServerConfig m_config;
    OrbConnection *m_connection = nullptr; // counted reference
    FileSocketFactory *m_socketFactory = nullptr;
    File *m_captureFile = nullptr; // counted reference
    MessageTypeRegistry *m_extraTypes = nullptr;
    IMessageHandler *m_plainHandler = nullptr;     // counted reference
    BlobMessageHandler *m_blobHandler = nullptr;   // counted reference
    Listener *m_listener = nullptr;                // counted reference
    MessageAggregatedBlob *m_aggregated = nullptr; // counted reference
    Event m_connectionEvent;
    Event m_sentEvent; // the connection sets it when it has sent everything
    i32 m_frameCounter = -1;
    float m_gameTimeStep = 0.0f;
    i64 m_previousEndOfFrame = 0;
    u64 m_ownerThreadId = 0;
    u32 m_sentMessages = 1; // restarts at 1 with every frame
    u32 m_memoryLimitReached = 0;
    u32 m_messagesNotSentOnWait = 0;
    float m_flushTimeMs = 0.0f;
    u32 m_sentBlobsCount = 0;
    u64 m_sentBlobsSize = 0;
    bool m_networkMode = false;
    std::atomic<bool> m_established{false};
    std::atomic<bool> m_clientSynchronised{false};
    std::atomic<bool> m_resetPending{false};
    bool m_framesStarted = false;
    static constexpr uptr MaxReportedTypes = 256;
    Array<BlobTypeId> m_refusedTypes; // reported once each

    // Puts the handler in the map and keeps one more reference to it; false when the map refuses.
    bool InsertAndKeep(BlobTypeId id, BlobHandler *handler);

    BlobTypeMap<BlobHandler> m_handlerMap;
    Array<Ptr<BlobHandler>> m_handlers;

    // Bytes and counts of each blob type sent this frame, by type in order of first sight.
    struct BlobTypeStat : HeapAllocated {
        explicit BlobTypeStat(const char *name) : stat(name) {}
        SumCountAverage stat;
    };
    BlobTypeMap<BlobTypeStat> m_blobStatMap;
    Array<BlobTypeStat *> m_blobStats;
    // The registry's descriptor and the statistic of the types sent lately, so that a blob costs
    // no lookup in either; emptied at each start and stop.
    struct SentType {
        const IBlobTypeDescriptor *descriptor = nullptr;
        BlobTypeStat *stat = nullptr;
    };
    BlobTypeCache<SentType> m_sentTypes;
    Array<StatGroup> m_statGroups;
    AttributesManager *m_attributes = nullptr;
};

} // namespace Ostra

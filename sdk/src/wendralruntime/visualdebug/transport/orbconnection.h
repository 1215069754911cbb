#pragma once

#include "wendralruntime/strings/string.h"
#include "wendralruntime/threads/lock.h"
#include "wendralruntime/visualdebug/transport/messagebuffer.h"
#include "wendralruntime/visualdebug/transport/messagetyperegistry.h"
#include "wendralruntime/visualdebug/transport/orbmessagequeue.h"

#include <atomic>

namespace Ostra {

class Event;
class OrbBroadcastSocket;
class OrbSocket;
class SocketImplFactory;
class Thread;

enum OrbConnectionStatus : i32 {
    OrbStatus_Stopped = 0,
    OrbStatus_Waiting = 1, // listening or connecting
    OrbStatus_Connected = 2,
    OrbStatus_Failed = 3,
};

// Told of a connection's status changes and of messages of an older version than ours. Called on
// the thread that changed it (the socket thread in threaded mode).
class IOrbStatusListener : public RefCountImpl {
public:
    virtual void OnStatusChanged(OrbConnectionStatus status, OrbConnectionStatus old, const char *text) = 0;
    virtual void OnVersionMismatch(u32 messageVersion, u32 localVersion, const char *typeName) = 0;
};

// Polled once per step; true counts as activity.
class IOrbWake : public RefCountImpl {
public:
    virtual bool Poll() = 0;
};

// One end of the visual debug link. A server (no address) listens on a port, numbers the message
// types and announces itself while nobody is connected; a client connects to an address. Either
// its own socket thread runs it (Start) or its owner steps it (Configure, ConnectNow, Step).
class OrbConnection : public RefCountImpl {
public:
    enum ExitState : i32 { Exit_Running = 0, Exit_Stop = 1, Exit_Disconnecting = 2, Exit_Aborting = 3 };
    enum QueueId : i32 { Queue_Send, Queue_Outgoing, Queue_Received, Queue_Delivered };

    static constexpr u32 StackSize = 128 * 1024;
    static constexpr u32 PieceSize = 8192; // bytes moved per send or receive at most
    static constexpr u32 FailureLimit = 1000;
    static constexpr u16 DiscoveryServicePort = 6003;
    static constexpr u32 EstablishedLogKind = 4096;

    OrbConnection(bool initLibrary, IOrbWake *wake, IOrbStatusListener *listener, Event *flowControl,
                  SocketImplFactory *factory, const MessageTypeRegistry *extraTypes, i32 processor,
                  i32 reserved);
    ~OrbConnection() override;
    OrbConnection(const OrbConnection &) = delete;
    OrbConnection &operator=(const OrbConnection &) = delete;

    // Threaded: true once the socket thread runs (a port of 0 runs none and is true).
    bool Start(const char *address, u16 port, u16 announcePort);
    // Stepped by the owner from one thread.
    void Configure(const char *address, u16 port, u16 announcePort);
    bool ConnectNow(u32 timeoutMs);
    // One pump; true when a received message was taken. activity is set when bytes moved.
    bool Step(bool *activity);
    void Stop();

    // True: refused (its type is unknown to the peer) and not queued; the caller keeps its reference.
    // False: the queue took over the caller's reference.
    bool SendMessage(Message *message);
    void SendLog(const char *text, u32 kind);
    void SetHeartbeatInterval(u32 ms);
    u32 GetHeartbeatInterval() const { return m_heartbeatInterval.load(); }

    // Announcing and discovering servers.
    void SetApplicationInfo(const char *name, const char *secondText);
    void StartDiscovery(u16 port);
    void SetDiscoveryPort(u16 port) { m_discoveryPort.store(port); }
    i32 SendAnnouncement();
    bool ReceiveAnnouncement();

    // The address listeners and datagram receivers bind to (IPv4, host order); 127.0.0.1 unless set.
    void SetBindAddress(u32 address);

    // Owned by the caller (one reference); null when empty.
    Message *GetNextReceivedMessage() { return m_queues[Queue_Delivered].PopFront(); }
    u32 TakeQueue(QueueId queue, OrbMessageQueue &into) { return m_queues[queue].MoveAllTo(into); }
    void ClearSendQueues();
    // The messages of that message's type id, or every one without a message.
    void RemoveReceivedMessages(const Message *ofType);

    OrbConnectionStatus GetStatus();
    ExitState GetExitState() const { return ExitState(m_exitState.load()); }
    bool IsSocketThreadRunning() const;
    bool IsServer() const { return m_server; }
    bool IsSocketOpen();
    bool IsConnected();
    void ResetLastReceived();
    void SetFileMode(bool on) { m_fileMode = on; }
    bool IsFileMode() const { return m_fileMode; }
    u32 GetQueueCount(QueueId queue) const { return m_queues[queue].GetCount(); }
    i32 GetInPreparation() const { return m_inPreparation.load(); }
    i32 GetPartlyWritten() const { return m_partlyWritten.load(); }
    u32 GetPendingSendCount() const;
    u16 GetPort() const { return m_port.load(); }
    u16 GetAnnouncePort() const { return m_announcePort.load(); }
    u16 GetDiscoveryPort() const { return m_discoveryPort.load(); }
    float GetSendRate() const { return m_sendRate.load(); }
    float GetReceiveRate() const { return m_receiveRate.load(); }
    float GetPeakSendRate() const { return m_peakSendRate.load(); }
    const MessageTypeRegistry &GetRegistry() const { return m_registry; }
    i32 GetReserved() const { return m_reserved; } // stored only
    Thread *GetSocketThread() const { return m_socketThread; }
    Thread *GetAnnounceThread() const { return m_announceThread; }
    Thread *GetDiscoveryThread() const { return m_discoveryThread; }
    // Packets the peer sent that could not be read; each closed its connection.
    u32 GetRefusedPacketCount() const { return m_refusedPackets.load(); }

protected:
    // Microseconds of a millisecond clock; tests replace it.
    virtual u64 NowMicroseconds();

private:
    struct LinkRecord;
    struct DiscoveryRecord;
    class SetupHandler;
    class DisconnectionHandler;

    static int SocketThreadMain(Thread *thread, void *self);
    static int AnnounceThreadMain(Thread *thread, void *self);
    static int DiscoveryThreadMain(Thread *thread, void *self);
    Thread *LaunchThread(int (*fn)(Thread *, void *), i32 processor, const char *name);
    void JoinThread(Thread *&thread, u32 firstWaitMs);
    // Sleeps up to ms, woken early by Stop.
    void Nap(u32 ms);

    void SetStatus(OrbConnectionStatus status, const char *text);
    void SetConnected();
    void SetLastReceived(u64 us);
    bool CreateSocket();
    void PrepareConnection();
    void HandleSetup(const Message &message);
    void HandleDisconnection();
    void EmptyQueues();
    void ResetCounters();
    void FreeLink();
    void ApplyFlowControl();
    void RunAnnounceLoop();
    void RunDiscoveryLoop();
    // Hands a port message to the "MessagePort" handler when it runs at once.
    void OfferPortMessage(Message *message);
    void ParseDiscoveryText();

    bool SendNext();
    Message *NextOutgoing();
    bool SendBytes();
    bool ReceiveBytes();
    // One complete packet from the collected bytes; false when the connection must close.
    bool ParseOne();
    bool ProcessSocket();
    bool ProcessReceived();
    // SendNext, ProcessSocket, ProcessReceived; false once the connection ended.
    bool Pump();

    // Configuration.
    bool m_initLibrary;
    bool m_server = true;
    bool m_threaded = false;
    bool m_fileMode = false;
    String m_address;
    std::atomic<u16> m_port{0};
    std::atomic<u16> m_announcePort{0};
    std::atomic<u16> m_discoveryPort{0};
    String m_applicationName;
    String m_secondText;
    i32 m_processor;
    i32 m_reserved;
    SocketImplFactory *m_factory;
    Ptr<IOrbWake> m_wake;
    Ptr<IOrbStatusListener> m_listener;
    Event *m_flowControl;
    Event *m_stopNap;
    Event *m_workReady; // set by SendMessage: an idle socket thread wakes at once

    std::atomic<u32> m_heartbeatInterval{1000};
    std::atomic<i32> m_exitState{Exit_Stop};
    OrbConnectionStatus m_status = OrbStatus_Stopped;
    u64 m_lastReceived = 0; // 0: never
    std::atomic<u64> m_lastSent{0};
    bool m_connected = false;

    OrbMessageQueue m_queues[4];
    std::atomic<i32> m_inPreparation{0};
    std::atomic<i32> m_partlyWritten{0};
    std::atomic<i32> m_receiveInProgress{0};
    std::atomic<i32> m_dispatching{0}; // a received message being handed on
    bool m_stepActivity = false;
    std::atomic<u32> m_refusedPackets{0};

    std::atomic<float> m_sendRate{0};
    std::atomic<float> m_receiveRate{0};
    std::atomic<float> m_peakSendRate{0};
    u32 m_lastWriteAttempts = 0;
    i64 m_lastWriteUs = 0;
    i64 m_maxWriteUs = 0;

    Thread *m_socketThread = nullptr;
    Thread *m_announceThread = nullptr;
    Thread *m_discoveryThread = nullptr;

    OrbSocket *m_socket;
    OrbBroadcastSocket *m_broadcast;
    DiscoveryRecord *m_discovery = nullptr;
    LinkRecord *m_link = nullptr;

    Lock m_startStopLock;
    Lock m_stateLock;
    Lock m_infoLock;
    Lock m_socketLock;
    Lock m_threadLock; // creating and joining the side threads
    SetupHandler *m_setupHandler;
    DisconnectionHandler *m_disconnectionHandler;

    MessageTypeRegistry m_registry;
};

} // namespace Ostra

#pragma once

#include "wendralruntime/blob/blobtypemap.h"
#include "wendralruntime/containers/array.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/visualdebug/transport/messagetypedescriptor.h"

namespace Ostra {

class MessageAggregatedBlob;

// Takes the blobs of one type that the remote viewer sends to the game.
class IBlobReceiver : public RefCountImpl {
public:
    ~IBlobReceiver() override = default;
    // The message comes with one reference that the receiver releases; the bytes are in this
    // machine's byte order and stay valid while that reference is held.
    virtual void Receive(Message *message, const void *bytes, u32 size) = 0;
};

// Stands for a type nobody receives: it reports the type once every 10001 blobs.
class MissingBlobReceiver final : public IBlobReceiver {
public:
    static constexpr u32 ReportPeriod = 10000;
    explicit MissingBlobReceiver(BlobTypeId id);
    void Receive(Message *message, const void *bytes, u32 size) override;

private:
    BlobTypeId m_typeId;
    u32 m_counter = ReportPeriod;
    String m_name;
};

// The handler of received "MessageBlob" messages: each blob goes to the receiver of its type.
class BlobMessageHandler final : public IMessageHandler {
public:
    ~BlobMessageHandler() override;

    void Handle(Message *message) override;
    i32 GetHandlingMode() const override { return Handling_Queued; }

    // The map keeps one reference of the receiver; false when the id's name space or category is
    // not registered.
    bool SetReceiver(BlobTypeId id, IBlobReceiver *receiver);
    IBlobReceiver *FindReceiver(BlobTypeId id) const { return m_receivers.Find(id); }
    // Lets every receiver go.
    void ClearReceivers();
    // Takes over every receiver of `other` with its references (other's entries stay, pointing at
    // receivers it no longer keeps); false, and nothing changed, when both have one for a type.
    bool MergeReceivers(BlobMessageHandler &other);
    // Set, types without receiver are reported (sparingly) instead of dropped silently.
    void SetWarnOnMissingReceiver(bool warn) { m_warn = warn; }
    bool GetWarnOnMissingReceiver() const { return m_warn; }

private:
    BlobTypeMap<IBlobReceiver> m_receivers;
    Array<Ptr<IBlobReceiver>> m_kept;
    bool m_warn = false;
};

// Hands one received blob to its receiver (see BlobMessageHandler). The blob's checked swap has
// already accepted it on the way in.
void DispatchBlob(BlobMessageHandler &handler, Message *message, BlobTypeId id, const void *bytes, u32 size);
// The same for every record of an aggregated message, in record order.
void DispatchAggregatedBlob(BlobMessageHandler &handler, MessageAggregatedBlob &message);

} // namespace Ostra

/*
 * Routes received blobs to the receiver registered for their type id. Handle and
 * DispatchAggregatedBlob both end in DispatchBlob, which looks the receiver up and gives it a
 * message reference of its own to release. The map finds receivers while m_kept holds the
 * references that keep them alive, so the two must change together.
 */
#include "wendralruntime/visualdebug/blobmessagehandler.h"

#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/blob/blobtypedescriptor.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"

namespace Ostra {

namespace {

constexpr const char *MissingReceiverText =
    "No receiver is associated to BlobType '%s' (Namespace %u, Category %u, BlobEnum %u)%s\n";

const char *ReceivedBlobTypeName(BlobTypeId id) {
    const IBlobTypeDescriptor *descriptor = BlobRegistry::GetBlobTypeDescriptor(id);
    return descriptor ? descriptor->GetBlobTypeName() : "<Unknown>";
}

void LogMissingReceiver(const char *name, BlobTypeId id, const char *suffix) {
    // The id packs three bytes: 0x010203 prints as Namespace 1, Category 2, BlobEnum 3.
    LogMessage(LogMessageId_Info, MissingReceiverText, name, unsigned((id >> 16) & 0xFF),
               unsigned((id >> 8) & 0xFF), unsigned(id & 0xFF), suffix);
}

} // namespace

MissingBlobReceiver::MissingBlobReceiver(BlobTypeId id) : m_typeId(id), m_name(ReceivedBlobTypeName(id)) {}

void MissingBlobReceiver::Receive(Message *message, const void *, u32) {
    // The counter starts at ReportPeriod, so the first blob is reported; the next 10000 only count
    // up, and the one after them is reported again.
    if (m_counter == ReportPeriod) {
        m_counter = 0;
        LogMissingReceiver(m_name.CStr(), m_typeId, "\t<This message is not printed for all occurences>");
    } else {
        ++m_counter;
    }
    if (message) message->Release();
}

BlobMessageHandler::~BlobMessageHandler() {
    // The map is emptied before the references go, so it does not point at released receivers.
    m_receivers.ClearValues();
    m_kept.ClearAndRelease();
}

bool BlobMessageHandler::SetReceiver(BlobTypeId id, IBlobReceiver *receiver) {
    if (!receiver || !m_receivers.Insert(id, receiver)) return false;
    if (!m_kept.PushBack(Ptr<IBlobReceiver>(receiver))) {
        m_receivers.Insert(id, nullptr);
        return false;
    }
    return true;
}

void BlobMessageHandler::ClearReceivers() {
    m_receivers.ClearValues();
    m_kept.ClearAndRelease();
}

bool BlobMessageHandler::MergeReceivers(BlobMessageHandler &other) {
    if (!m_receivers.HasNoCommonType(other.m_receivers)) return false;
    // Reserved before the first change, so that running out of memory here leaves both handlers as
    // they were.
    if (!m_kept.Reserve(m_kept.GetSize() + other.m_kept.GetSize())) return false;
    m_receivers.InsertAll(other.m_receivers);
    for (Ptr<IBlobReceiver> &kept : other.m_kept)
        m_kept.PushBack(kept);
    other.m_kept.ClearAndRelease();
    return true;
}

void BlobMessageHandler::Handle(Message *message) {
    if (!message) return;
    // Only blob messages are registered with this handler.
    MessageBlob *blob = static_cast<MessageBlob *>(message);
    DispatchBlob(*this, message, blob->GetBlobTypeId(), blob->GetBytes(), blob->GetByteSize());
}

void DispatchBlob(BlobMessageHandler &handler, Message *message, BlobTypeId id, const void *bytes, u32 size) {
    IBlobReceiver *receiver = handler.FindReceiver(id);
    if (!receiver) {
        if (!handler.GetWarnOnMissingReceiver()) return;
        Ptr<IBlobReceiver> missing;
        missing.Adopt(new MissingBlobReceiver(id));
        if (!missing || !handler.SetReceiver(id, missing.Get())) {
            LogMissingReceiver(ReceivedBlobTypeName(id), id, "");
            return;
        }
        receiver = missing.Get();
    }
    // One reference per call: an aggregated message gains one for each record that has a receiver.
    if (message) message->AddRef();
    receiver->Receive(message, bytes, size);
}

void DispatchAggregatedBlob(BlobMessageHandler &handler, MessageAggregatedBlob &message) {
    MessageAggregatedBlob::Record record;
    for (bool more = message.GetFirstRecord(record); more; more = message.GetNextRecord(record))
        DispatchBlob(handler, &message, record.typeId, record.bytes, record.byteSize);
}

} // namespace Ostra

/*
 * Finds the channel and section an aggregate path edge belongs to, and writes channels and channel
 * arrays out as blobs. The setters of ChannelSectionPtr either fill the array and both indices or
 * go through Invalidate, so testing the array alone is enough. The array's blob builder runs one
 * channel builder per element.
 */
#include "wendralruntime/channel/channelarray.h"

#include "wendralruntime/channel/channelblob.h"

namespace Ostra {

ChannelArray::~ChannelArray() {
    m_channels.ClearAndRelease(); // last first
}

i32 ChannelArray::GetChannelIdxFromAggregatePathEdgeIdx(u32 edgeIndex) const {
    for (uptr i = 0; i < m_channels.GetSize(); ++i) {
        const Channel &channel = *m_channels[i];
        // Held in 64 bits so that adding the gate count cannot wrap. With first 4 and three gates
        // the channel owns edges 4, 5 and 6; a channel without gates owns none.
        const u64 first = channel.m_firstAggregatePathEdgeIdx;
        if (first > edgeIndex) break;
        if (channel.GetGateCount() && edgeIndex <= first + channel.GetGateCount() - 1) return i32(i);
    }
    return -1;
}

u32 ChannelSectionPtr::Set(ChannelArray *array, u32 channelIndex, u32 sectionIndex) {
    // The section may equal the gate count: n gates bound n + 1 sections, 0 before the first gate
    // and n after the last.
    if (!array || channelIndex >= array->m_channels.GetSize() ||
        sectionIndex > array->m_channels[channelIndex]->GetGateCount()) {
        Invalidate();
        return 0;
    }
    m_channelArray = array;
    m_channelIndex = i32(channelIndex);
    m_sectionIndex = i32(sectionIndex);
    return 1;
}

u32 ChannelSectionPtr::SetFromAggregatePathEdgeIdx(ChannelArray *array, u32 edgeIndex) {
    const i32 channel = array ? array->GetChannelIdxFromAggregatePathEdgeIdx(edgeIndex) : -1;
    if (channel < 0) {
        Invalidate();
        return 0;
    }
    // Edge `first` leaves the first gate, hence the + 1: with first 4, edge 6 gives section 3.
    return Set(array, u32(channel),
               edgeIndex - array->m_channels[uptr(channel)]->m_firstAggregatePathEdgeIdx + 1);
}

void ChannelSectionPtr::Invalidate() {
    m_channelArray.Reset();
    m_channelIndex = -1;
    m_sectionIndex = -1;
}

void ChannelBlobBuilder::DoBuild() {
    // Outside writing the root is null, yet the same copies run in the same order with their real
    // counts.
    ChannelBlob *root = IsWriting() ? GetRoot() : nullptr;
    CopyArray(root ? &root->m_gates : nullptr, m_channel.m_gates.GetData(), u32(m_channel.m_gates.GetSize()));
    CopyArray(root ? &root->m_preChannelPolyline : nullptr, m_channel.m_preChannelPolyline.GetData(),
              u32(m_channel.m_preChannelPolyline.GetSize()));
    CopyArray(root ? &root->m_postChannelPolyline : nullptr, m_channel.m_postChannelPolyline.GetData(),
              u32(m_channel.m_postChannelPolyline.GetSize()));
}

void ChannelArrayBlobBuilder::DoBuild() {
    ChannelArrayBlob *root = IsWriting() ? GetRoot() : nullptr;
    if (root) root->m_ownerValue = m_ownerValue;
    if (!m_channelArray) return;
    const u32 count = u32(m_channelArray->m_channels.GetSize());
    ChannelBlob *channels = AllocArray(BlobField(root, &ChannelArrayBlob::m_channels), count);
    for (u32 i = 0; i < count; ++i) {
        ChannelBlobBuilder channel(*m_channelArray->m_channels[i]);
        BuildRecordWith(channel, BlobElement(channels, i));
    }
}

} // namespace Ostra

#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/channel/gate.h"

namespace Ostra {

class Channel;
class ChannelArray;

// A channel as a blob: its gates (48 bytes each) and its two extremity polylines (8-byte points).
struct ChannelBlob {
    BlobArray<Gate> m_gates;
    BlobArray<Vec2f> m_preChannelPolyline;
    BlobArray<Vec2f> m_postChannelPolyline;
};
static_assert(sizeof(ChannelBlob) == 24);

class ChannelBlobBuilder final : public BlobBuilder<ChannelBlob> {
public:
    explicit ChannelBlobBuilder(const Channel &channel) : m_channel(channel) {}
    void DoBuild() override;

private:
    const Channel &m_channel;
};

// The channels of one path as a blob, after a word the builder's owner chooses.
struct ChannelArrayBlob {
    u32 m_ownerValue = 0;
    BlobArray<ChannelBlob> m_channels;
};
static_assert(sizeof(ChannelArrayBlob) == 12);

// Without a channel array only the owner word is written.
class ChannelArrayBlobBuilder final : public BlobBuilder<ChannelArrayBlob> {
public:
    ChannelArrayBlobBuilder(u32 ownerValue, const ChannelArray *channelArray)
        : m_ownerValue(ownerValue), m_channelArray(channelArray) {}
    void DoBuild() override;

private:
    u32 m_ownerValue;
    const ChannelArray *m_channelArray;
};

} // namespace Ostra

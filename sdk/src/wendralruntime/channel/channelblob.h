#pragma once

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/channel/gate.h"

namespace Ostra {

class Channel;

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

} // namespace Ostra

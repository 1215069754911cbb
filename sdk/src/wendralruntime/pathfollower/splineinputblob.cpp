/*
 * Packs the channel, the settings, both ends, the tangents and the section indices of a spline
 * computation into one blob. The two sub-builders run in each pass, while the plain fields are
 * copied only when writing.
 */
#include "wendralruntime/pathfollower/splineinputblob.h"

#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"
#include "wendralruntime/world/botconfigblob.h"

#include <cstring>

namespace Ostra {

void CircleArcSplineComputerInputBlobBuilder::DoBuild() {
    CircleArcSplineComputerInputBlob *root = GetRoot();
    const Channel *channel = m_computer.GetChannel();
    if (!channel || !m_computer.m_config) return;
    if (IsWriting()) {
        // The sub-blob headers and the positions start cleared; the builders fill them.
        std::memset(static_cast<void *>(root), 0, 32);
        // Clearing must precede the builders, or it would wipe their output. The skipped bytes 32
        // to 47 are the four floats of the settings.
        std::memset(reinterpret_cast<u8 *>(root) + 48, 0, 48);
    }
    ChannelBlobBuilder channelBuilder(*channel);
    BuildRecordWith(channelBuilder, root ? &root->m_channel : nullptr);
    SplineComputationConfigBlobBuilder configBuilder(*m_computer.m_config);
    BuildRecordWith(configBuilder, root ? &root->m_config : nullptr);
    if (!IsWriting()) return;
    root->m_startPos = m_computer.m_startPos;
    root->m_endPos = m_computer.m_endPos;
    root->m_startTangent = m_computer.m_startTangent;
    root->m_endTangent = m_computer.m_endTangent;
    root->m_startSectionIdx = m_computer.m_startChannelPos.m_sectionIdx;
    root->m_endSectionIdx = m_computer.m_endChannelPos.m_sectionIdx;
}

} // namespace Ostra

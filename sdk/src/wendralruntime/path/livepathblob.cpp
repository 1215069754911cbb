/*
 * Flattens a bot's live path, or a path on its own, into blob records. Both DoBuild methods serve
 * passes that write and passes that do not: arrays are requested first, through a root that may be
 * null, and fields are filled only once IsWriting() holds. A new array therefore has to be
 * requested ahead of that check, with a count that depends on the source data alone. The live
 * path's events become parallel arrays that share one index.
 */
#include "wendralruntime/path/livepathblob.h"

#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/world/bot.h"

#include <cfloat>
#include <cstring>

namespace Ostra {

namespace {
// The two words of an event's 64-bit data, read as a pair of floats.
Vec2f LivePathEventValues(const PathEvent &event) {
    float pair[2];
    // memcpy reads the integer's bytes as floats without breaking the aliasing rules a pointer
    // cast would.
    std::memcpy(pair, &event.m_eventData64, sizeof(pair));
    return Vec2f{pair[0], pair[1]};
}

// Stops at the first graph vertex event with a non-zero pair; a non-zero pair on another kind of
// event does not count.
bool LivePathHasEventValues(const PathEventList &events) {
    for (u32 i = 0; i < events.GetEventCount(); ++i) {
        const PathEvent &event = events.GetEvent(i);
        const Vec2f values = LivePathEventValues(event);
        if (event.m_eventType == PathEventType_NavGraphVertex && (values.x != 0.0f || values.y != 0.0f))
            return true;
    }
    return false;
}
} // namespace

void LivePathBlobBuilder::DoBuild() {
    LivePathBlob *root = GetRoot();
    const Bot &bot = m_bot;
    const BaseAStarQuery *query = bot.m_pathFinderQuery.Get();
    String text;
    if (query) query->GetResultText(text);
    if (query) CopyString(root ? &root->m_query.m_resultText : nullptr, text.CStr());

    const PathValidityInterval &interval = bot.m_livePath.m_validityInterval;
    const PathEventList &events = interval.m_eventList;
    const u32 eventCount = events.GetEventCount();
    // A pass that is not writing goes on without the record, so the arrays below are still
    // requested.
    LivePathValidityBlob *validity = AllocArray(BlobField(root, &LivePathBlob::m_validity), 1);
    if (IsWriting() && !validity) return;
    PositionOnPathBlob *positions =
        AllocArray(BlobField(validity, &LivePathValidityBlob::m_eventPositions), eventCount);
    u8 *kinds = AllocArray(BlobField(validity, &LivePathValidityBlob::m_eventKinds), eventCount);
    // All or nothing: 5 events with one non-zero vertex pair give 5 entries, so values[i] belongs
    // to positions[i]; without such a pair the count is 0.
    const u32 valueCount = LivePathHasEventValues(events) ? eventCount : 0;
    Vec2f *values = AllocArray(BlobField(validity, &LivePathValidityBlob::m_eventValues), valueCount);
    if (!IsWriting()) return;
    // A null array is accepted only when its count is 0, since the loop below writes to every
    // index.
    if ((eventCount && (!positions || !kinds)) || (valueCount && !values)) return;

    root->m_visualDebugId = bot.GetRegistryIndex();
    const SpatializedPoint *point = bot.GetSpatializedPoint();
    root->m_height = point ? point->GetHeight() : 0.0f;
    root->m_position = bot.m_position;
    LivePathQueryBlob &record = root->m_query;
    if (query) {
        record.m_startPosition = query->GetStartPos();
        record.m_destinationPosition = query->GetDestination();
        record.m_queryType = query->GetType();
        record.m_result = query->GetResult();
        record.m_hasQuery = 1;
    } else {
        record.m_queryType = 0xFFFFFFFFu;
    }
    validity->m_newPathSource = u32(bot.m_livePath.GetNewPathSource());
    WritePositionOnPathBlob(interval.m_lowerBound, validity->m_lowerBound);
    WritePositionOnPathBlob(interval.m_upperBound, validity->m_upperBound);
    for (u32 i = 0; i < eventCount; ++i) {
        const PathEvent &event = events.GetEvent(i);
        WritePositionOnPathBlob(event.m_positionOnPath, positions[i]);
        // The event types run from 0 to 7, so a byte holds them.
        kinds[i] = u8(event.m_eventType);
        if (valueCount) values[i] = LivePathEventValues(event);
    }
    root->m_followedPathSource = u32(bot.m_livePath.GetFollowedPathSource());
    root->m_validityStatus = u32(interval.m_validityStatus);
}

void PathBlobBuilder::DoBuild() {
    PathBlob *root = GetRoot();
    if (!m_path) {
        if (root) root->m_visualDebugId = m_visualDebugId;
        return;
    }
    const Path &path = *m_path;
    const u32 nodeCount = path.GetNodeCount();
    PathNodeBlob *nodes = AllocArray(BlobField(root, &PathBlob::m_nodes), nodeCount);
    const ChannelArray *channels = path.m_channelArray.Get();
    // An array of zero or one record stands for an optional channel.
    ChannelArrayBlob *channelRecord = AllocArray(BlobField(root, &PathBlob::m_channels), channels ? 1u : 0u);
    if (channels && (!IsWriting() || channelRecord)) {
        ChannelArrayBlobBuilder channelBuilder(m_visualDebugId, channels);
        BuildRecordWith(channelBuilder, channelRecord);
    }
    if (!IsWriting()) return;
    root->m_visualDebugId = m_visualDebugId;
    root->m_pathDistance = nodeCount ? path.m_pathDistance : FLT_MAX;
    root->m_pathCost = nodeCount ? path.m_pathCost : FLT_MAX;
    for (u32 i = 0; nodes && i < nodeCount; ++i) {
        nodes[i].m_position = path.GetNodePosition(i);
        // 3 nodes have 2 edges: nodes 0 and 1 get a type, and node 2 is skipped because
        // GetEdgeType(2) would read past the array.
        if (i < path.GetEdgeCount()) nodes[i].m_outgoingEdgeType = u32(path.GetEdgeType(i));
    }
}

} // namespace Ostra

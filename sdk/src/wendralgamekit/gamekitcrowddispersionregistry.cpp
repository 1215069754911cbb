/*
 * Turns tag volumes and nav graph edges into crowd dispersion entries stored by smart object key.
 * Each route works out a key, a position and a length, then hands them to Register, which makes
 * the entry. The position is what a bot's arrival time is measured to, and the length divides its
 * cost.
 */
#include "wendralgamekit/gamekitcrowddispersionregistry.h"

#include "wendralruntime/log/log.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/world/tagvolume.h"

#include <cmath>

namespace Ostra {

namespace {

float Distance(const Vec3f &a, const Vec3f &b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

u32 CrowdDispersionRegistry::Register(const SmartObjectKey &key, const Vec3f &position, float length,
                                      u32 capacity, float bucketDuration) {
    if (!key.IsValid()) return 0;
    // Comes before the checks on length and duration, so a known key gives 1 without a warning
    // even when those values are bad.
    if (m_entries.Find(key)) return 1;
    // Costs and buckets divide by both.
    if (!(length > 0.0f) || !(bucketDuration > 0.0f) || !std::isfinite(length) ||
        !std::isfinite(bucketDuration)) {
        // The comparisons are negated so that a NaN ends up here too; infinities are caught by
        // isfinite.
        OSTRA_LOG_WARNING(
            "Crowd dispersion needs a length and a bucket duration above 0 (got %f and %f); the smart "
            "object is not registered",
            double(length), double(bucketDuration));
        return 0;
    }
    Ptr<CrowdDispersionEntry> entry;
    entry.Adopt(new CrowdDispersionEntry(capacity, position, length, bucketDuration));
    if (entry) m_entries.Insert(key, entry);
    return 0;
}

u32 CrowdDispersionRegistry::RegisterTagVolume(TagVolume *volume, float length, u32 capacity,
                                               float bucketDuration) {
    if (!volume) return 0;
    const Array<u32> &words = volume->m_navTag.m_words;
    const SmartObjectKey key = SmartObjectKey::FromWords(words.GetData(), u32(words.GetSize()));
    // Height is the middle of the box, while x and y are the average of the contour's corners:
    // (0,0), (4,0), (4,2), (0,2) give (2,1). An empty contour skips the loop, so nothing is
    // divided by 0 and x and y stay 0.
    Vec3f position{0.0f, 0.0f, 0.5f * (volume->m_box.m_min.z + volume->m_box.m_max.z)};
    const uptr count = volume->m_contour.GetSize();
    for (const Vec2f &p : volume->m_contour) {
        position.x += p.x / float(count);
        position.y += p.y / float(count);
    }
    return Register(key, position, length, capacity, bucketDuration);
}

u32 CrowdDispersionRegistry::RegisterTagVolumeWithEnds(TagVolume *volume, const Vec3f &a, const Vec3f &b,
                                                       u32 capacity, float bucketDuration) {
    return RegisterTagVolume(volume, Distance(a, b), capacity, bucketDuration);
}

u32 CrowdDispersionRegistry::RegisterNavGraphEdge(NavGraph *graph, u32 vertexIdx, u32 edgeIdx, u32 capacity,
                                                  float bucketDuration) {
    if (!graph) return 0;
    if (!graph->m_navGraphBlob) {
        OSTRA_LOG_ERROR("You Cannot call this function if graph has been unloaded");
        return 0;
    }
    // 0xFFFFFFFF marks an edge without a tag.
    const u32 tagIdx = graph->GetEdgeNavTagIdx(vertexIdx, edgeIdx);
    const SmartObjectKey key =
        SmartObjectKey::FromNavTag(tagIdx != 0xFFFFFFFF ? graph->GetNavTag(tagIdx) : nullptr);
    if (!key.IsValid()) return 0;
    // Edges that share a key keep the middle and length of the edge registered first, so the
    // visiting order in RegisterNavGraphEdges decides which one counts.
    if (m_entries.Find(key)) return 1;
    const Vec3f start = graph->GetVertexPosition(vertexIdx);
    const u16 endIdx = graph->GetNeighborVertexIdx(vertexIdx, edgeIdx);
    // 0xFFFF means there is no neighbour and must not be used as a vertex index below.
    if (endIdx == 0xFFFF) return 0;
    const Vec3f end = graph->GetVertexPosition(endIdx);
    const Vec3f middle{0.5f * (start.x + end.x), 0.5f * (start.y + end.y), 0.5f * (start.z + end.z)};
    return Register(key, middle, Distance(start, end), capacity, bucketDuration);
}

void CrowdDispersionRegistry::RegisterNavGraphEdges(NavData *navData, u32 capacity, float bucketDuration) {
    if (!navData) return;
    for (NavGraph *graph : navData->m_navGraphs) {
        // Skipping unloaded graphs here avoids the error that RegisterNavGraphEdge logs for them.
        // Its results are ignored, since a key met again is no failure.
        if (!graph || !graph->m_navGraphBlob) continue;
        for (u32 v = 0; v < graph->GetVertexCount(); ++v)
            for (u32 e = 0; e < graph->GetNeighborCount(v); ++e)
                RegisterNavGraphEdge(graph, v, e, capacity, bucketDuration);
    }
}

} // namespace Ostra

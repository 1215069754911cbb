/*
 * Writes the records that query blobs share: triangles, their NavTags and the optional output
 * lists. Each method runs once to reserve space and once to write, and both runs must ask for the
 * same arrays in the same order. Array reservations therefore stand outside the IsWriting checks,
 * while plain fields are stored only when there is memory to store them in. Handles are resolved
 * again at each use, because a floor may have lost its blob since the query ran; such handles are
 * dropped along the way.
 */
#include "wendralruntime/queries/blobs/queryblobbuilder.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/utils/spatializedpoint.h"
#include "wendralruntime/querysystem/querydynamicoutput.h"

namespace Ostra {

namespace {

// The floor's blob while the handle holds a usable triangle (floor loaded and active, index in
// range); a handle whose floor lost its blob is released.
const NavFloorBlob *UsableTriangleFloorBlob(NavTrianglePtr &triangle) {
    NavFloor *floor = triangle.GetNavFloor();
    if (!floor) return nullptr;
    if (!floor->m_navFloorBlob) {
        // Dropping the handle leaves the triangle without a floor, so later calls stop at the null
        // check above.
        triangle.Invalidate();
        return nullptr;
    }
    // With 10 triangles, indices 0 to 9 pass and 10 is refused, which keeps the per-triangle
    // tables from being read past their end.
    if (!floor->IsActive() || triangle.GetTriangleIndex() >= floor->GetTriangleCount()) return nullptr;
    return floor->m_navFloorBlob;
}

} // namespace

void QueryBlobBuilderBase::WriteTriangleNavTag(NavTag *record, NavTrianglePtr &triangle) {
    const NavFloorBlob *blob = UsableTriangleFloorBlob(triangle);
    if (!blob) return;
    const u16 tagIdx = blob->m_triangleNavTagIndices.GetValues()[triangle.GetTriangleIndex()];
    // Triangles refer to a shared tag table by index; an index beyond the table leaves the
    // record's tag empty.
    if (tagIdx >= blob->m_navTags.GetCount()) return;
    const NavTag &tag = blob->m_navTags.GetValues()[tagIdx];
    const u32 count = tag.m_words.GetCount();
    // Called in both passes so that the words get their space reserved; a tag without words passes
    // null with a count of 0.
    CopyArray(BlobField(record, &NavTag::m_words), count ? tag.m_words.GetValues() : nullptr, count);
    // The flags lie inside the record itself and need no reservation, so only the writing pass
    // touches them.
    if (IsWriting())
        for (u32 i = 0; i < 4; ++i)
            record->m_flags[i] = tag.m_flags[i];
}

void QueryBlobBuilderBase::WriteTriangle(QueryTriangleBlob *record, NavTrianglePtr &triangle) {
    if (!UsableTriangleFloorBlob(triangle)) return; // the fresh record holds the no-triangle values
    if (IsWriting()) {
        const NavFloor *floor = triangle.GetNavFloor();
        triangle.GetRawPtr().GetVerticesPos3f(record->m_vertices[0], record->m_vertices[1],
                                              record->m_vertices[2]);
        record->m_cellX = floor->m_cellPos.x;
        record->m_cellY = floor->m_cellPos.y;
        record->m_floorIdx = floor->m_floorIdx;
        record->m_triangleIdx = triangle.GetTriangleIndex();
        record->m_noTriangle = 0;
    }
    // Outside the IsWriting block, since the tag's words need space in the sizing pass too.
    WriteTriangleNavTag(BlobField(record, &QueryTriangleBlob::m_navTag), triangle);
}

void QueryBlobBuilderBase::WriteDynamicOutput(BlobArray<QueryDynamicOutputBlob> *header,
                                              QueryDynamicOutput *output) {
    if (!output) {
        AllocArray(header, 0);
        return;
    }
    // The record pointer may be null while sizing; the call is still needed to count the space of
    // the nested arrays.
    WriteDynamicOutputRecord(AllocArray(header, 1), output);
}

void QueryBlobBuilderBase::WriteDynamicOutputRecord(QueryDynamicOutputBlob *root,
                                                    QueryDynamicOutput *output) {
    if (!output) return;
    const u32 floorCount = output->m_floors.GetCount();
    QueryFloorBlob *floors = AllocArray(BlobField(root, &QueryDynamicOutputBlob::m_floors), floorCount);
    // A floor record owns no further array, so the loop can be skipped when there is no memory to
    // fill.
    for (u32 i = 0; i < floorCount && floors; ++i) {
        NavFloorPtr held = output->m_floors[i]; // counted for the time of the writing
        NavFloor *floor = held.GetNavFloor();
        QueryFloorBlob &r = floors[i];
        // A floor needs its blob for the box, its database for the scale and a floor index other
        // than 0xFFFF; otherwise it is recorded as unavailable.
        if (floor && floor->m_navFloorBlob && floor->m_floorIdx != 0xFFFF && floor->m_database) {
            const DatabaseGenMetrics &m = floor->m_database->m_genMetrics;
            const u8 *box = floor->m_navFloorBlob->m_box;
            // The cell offset is multiplied in 64 bits before it becomes a float. With a cell size
            // of 1000, a precision of 0.5 and cell 2, the offset is 1000; a box value of 3 adds 3
            // * 128 * 0.5 = 192, giving 1192.
            const float cellX = float(i64(floor->m_cellPos.x) * m.cellSizeInCoord) * m.integerPrecision;
            const float cellY = float(i64(floor->m_cellPos.y) * m.cellSizeInCoord) * m.integerPrecision;
            r.m_min = Vec3f{float(box[0] * 128) * m.integerPrecision + cellX,
                            float(box[1] * 128) * m.integerPrecision + cellY, floor->m_altMin};
            r.m_max = Vec3f{float(box[2] * 128) * m.integerPrecision + cellX,
                            float(box[3] * 128) * m.integerPrecision + cellY, floor->m_altMax};
            r.m_cellX = floor->m_cellPos.x;
            r.m_cellY = floor->m_cellPos.y;
            r.m_unavailable = 0;
        } else {
            r.m_unavailable = 1;
            // Only the list's own handle is let go; its slot stays, so the floor count does not
            // change.
            if (floor && !floor->m_navFloorBlob) output->m_floors[i].Release();
        }
    }

    const u32 triangleCount = output->m_triangles.GetCount();
    QueryTriangleBlob *triangles =
        AllocArray(BlobField(root, &QueryDynamicOutputBlob::m_triangles), triangleCount);
    // Unlike the floors, triangles are visited in both passes, because each may carry NavTag words
    // of its own.
    for (u32 i = 0; i < triangleCount; ++i)
        WriteTriangle(BlobElement(triangles, i), output->m_triangles[i]);

    const u32 navTagCount = output->m_navTagSubsegments.GetCount();
    QueryNavTagSubsegmentBlob *navTags =
        AllocArray(BlobField(root, &QueryDynamicOutputBlob::m_navTagSubsegments), navTagCount);
    for (u32 i = 0; i < navTagCount; ++i) {
        NavTagSubsegment &source = output->m_navTagSubsegments[i];
        if (IsWriting()) {
            navTags[i].m_start = source.m_start;
            navTags[i].m_end = source.m_end;
        }
        // The tag comes from the triangle's floor at recording time, not from the subsegment.
        WriteTriangleNavTag(BlobField(BlobElement(navTags, i), &QueryNavTagSubsegmentBlob::m_navTag),
                            source.m_triangle);
    }

    const u32 costCount = output->m_costMultiplierSubsegments.GetCount();
    QueryCostMultiplierSubsegmentBlob *costs =
        AllocArray(BlobField(root, &QueryDynamicOutputBlob::m_costMultiplierSubsegments), costCount);
    // These records are flat, so the sizing pass needs nothing beyond the array itself.
    for (u32 i = 0; i < costCount && costs; ++i) {
        const CostMultiplierSubsegment &source = output->m_costMultiplierSubsegments[i];
        costs[i].m_start = source.m_start;
        costs[i].m_end = source.m_end;
        costs[i].m_costMultiplier = source.m_costMultiplier;
    }

    // A point's position; its per-database records are the spatialized points' own writer's.
    const u32 pointCount = output->m_spatializedPoints.GetCount();
    QuerySpatializedPointBlob *points =
        AllocArray(BlobField(root, &QueryDynamicOutputBlob::m_spatializedPoints), pointCount);
    for (u32 i = 0; i < pointCount && points; ++i)
        if (RefCountImpl *point = output->m_spatializedPoints[i].Get())
            points[i].m_position = static_cast<SpatializedPoint *>(point)->GetPosition();
}

} // namespace Ostra

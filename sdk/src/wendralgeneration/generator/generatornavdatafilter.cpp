/*
 * Cuts unwanted connected parts out of a generated element's mesh, either those without a seed
 * point or those whose surface is too small. Run loads the element into a private world that lives
 * for the call. Filter labels its triangles with component ids, marks a record per id as kept or
 * dropped, and turns the records into one byte per triangle. Labelling has to come first, because
 * seeds, neighbouring meshes and surfaces are judged by component id. RebuildNavCell then makes a
 * new blob for a changed cell, with ExtractKeptTriangles copying what stays of its floors, and
 * that blob replaces the old one in the view.
 */
#include "wendralgeneration/generator/generatornavdatafilter.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorprivateworld.h"
#include "wendralgeneration/navmesh/navcellblobbuilders.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/navmesh/navcell.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/navmesh/navmeshelement.h"
#include "wendralruntime/queries/trianglefromposquery.h"
#include "wendralruntime/world/world.h"

#include "wendralruntime/navmesh/blobs/navcellblob.h"
#include "wendralruntime/navmesh/dynamicnavfloor.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include <cfloat>
#include <cmath>

namespace Ostra {

namespace {
// Marks a missing edge, tag, vertex or triangle in the maps below. It is the largest u32, so it
// stays clear of the indices stored there.
constexpr u32 FilterNone = 0xFFFFFFFFu;

// The boundary-record edge of a link, or none.
u32 RecordEdgeOfLink(const NavFloorBlob &blob, u32 link) {
    return link < blob.m_linkEdgeIndices.GetCount() ? blob.m_linkEdgeIndices.GetValues()[link] : FilterNone;
}
} // namespace

// Renumbers tags and vertices, then goes over the triangles twice: first to add the kept ones,
// then to type and pair their half-edges, which needs the new number of a partner that may come
// later in the blob. out must be empty on entry, since the new tag numbers start at 0. On false,
// out and navTags may be partly filled.
bool GeneratorNavDataFilter::ExtractKeptTriangles(DynamicNavFloor &out, const NavFloorBlob &blob,
                                                  const FloorKeepMask &mask, Array<DynamicNavTag> &navTags) {
    const u32 t = blob.GetTriangleCount(), g = blob.m_navTags.GetCount(), n = blob.GetVertexCount();
    // Three half-edges per triangle, in triangle order, so triangle 5 owns words 15 to 17. The
    // loops below index by that rule, hence a blob with another count is refused.
    if (blob.GetHalfEdgeCount() != 3 * t) return false;
    const u16 *triangleTags = blob.m_triangleNavTagIndices.GetValues();
    // NavTags in their order, those of kept triangles only; the floor points into navTags, which is
    // sized before any pointer is taken.
    Array<u32> tagMap, vertexMap, triangleMap;
    if (!tagMap.Resize(g) || !vertexMap.Resize(n) || !triangleMap.Resize(t) || !navTags.Reserve(g))
        return false;
    for (u32 &m : tagMap)
        m = FilterNone;
    for (u32 &m : vertexMap)
        m = FilterNone;
    // Marks with 0 the tags that a kept triangle uses; the next loop replaces the marks with new
    // numbers. With four tags of which kept triangles use 1 and 3, tagMap ends as none, 0, none,
    // 1.
    for (u32 tri = 0; tri < t; ++tri)
        if (mask.Keeps(tri) && triangleTags[tri] < g) tagMap[triangleTags[tri]] = 0;
    navTags.Clear();
    for (u32 k = 0; k < g; ++k) {
        if (tagMap[k] == FilterNone) continue;
        const NavTag &from = blob.m_navTags.GetValues()[k];
        DynamicNavTag tag;
        if (!tag.m_words.Resize(from.m_words.GetCount())) return false;
        for (u32 w = 0; w < from.m_words.GetCount(); ++w)
            tag.m_words[w] = from.m_words.GetValues()[w];
        tag.m_flags = from.m_flags[0];
        tag.SetColor(from.m_flags[1], from.m_flags[2], from.m_flags[3]);
        // The size before the push is the index this tag is about to get.
        tagMap[k] = u32(navTags.GetSize());
        if (!navTags.PushBack(tag)) return false;
    }
    // The pointers are taken in a loop of their own, after the last push, so that no growth of
    // navTags can move a tag that out already points at. For the same reason the caller must leave
    // navTags alone as long as out is in use.
    for (const DynamicNavTag &tag : navTags)
        if (!out.m_navTags.PushBack(&tag)) return false;

    for (u32 tri = 0; tri < t; ++tri)
        if (mask.Keeps(tri))
            for (u32 k = 0; k < 3; ++k) {
                // The start vertices of a triangle's three half-edges are its corners, so marking
                // them covers the vertices in use.
                const u32 v = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * tri + k));
                if (v < n) vertexMap[v] = 0;
            }
    const NavVertex *vertices = blob.m_vertices.GetValues();
    const float *altitudes = blob.m_altitudes.GetValues();
    for (u32 v = 0; v < n; ++v)
        if (vertexMap[v] != FilterNone) {
            // Replaces the mark with the new vertex number. A vertex still at none is used by no
            // kept triangle and is not copied.
            vertexMap[v] = out.AddVertex(CoordPos{i32(vertices[v].x), i32(vertices[v].y)}, altitudes[v]);
            if (vertexMap[v] == DynamicNavFloor::Invalid) return false;
        }
    for (u32 tri = 0; tri < t; ++tri) {
        // A dropped triangle stays at none, which the pairing pass reads as a missing neighbour.
        triangleMap[tri] = FilterNone;
        if (!mask.Keeps(tri)) continue;
        u32 corners[3];
        for (u32 k = 0; k < 3; ++k)
            corners[k] = vertexMap[NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * tri + k))];
        // The corners keep their order, so edge k of the new triangle is edge k of the old one;
        // the next pass relies on that.
        triangleMap[tri] = out.AddTriangle(corners[0], corners[1], corners[2]);
        if (triangleMap[tri] == DynamicNavFloor::Invalid) return false;
        out.m_triangleNavTags[triangleMap[tri]] = triangleTags[tri] < g ? tagMap[triangleTags[tri]] : 0;
    }

    for (u32 tri = 0; tri < t; ++tri) {
        if (triangleMap[tri] == FilterNone) continue;
        for (u32 k = 0; k < 3; ++k) {
            const u32 old = 3 * tri + k, h = out.m_triangles[triangleMap[tri]] + k;
            const u32 w = blob.GetHalfEdgeWord(old);
            const u32 type = NavHalfEdgeWord::GetType(w), index = NavHalfEdgeWord::GetIndex(w);
            DynamicNavFloorHalfEdge &he = out.m_halfEdges[h];
            switch (type) {
            case NavHalfEdgeType_FloorBoundary:
                he.m_type = DynamicNavHalfEdgeType_FloorBoundary;
                // The blob's word holds a link number. What the editable floor gets is the
                // boundary-record edge of that link, or none when the link has no entry.
                he.m_linkIndex = RecordEdgeOfLink(blob, index);
                break;
            case NavHalfEdgeType_Obstacle:
                he.m_type = DynamicNavHalfEdgeType_Obstacle;
                break;
            case NavHalfEdgeType_NavTagBoundary:
            case NavHalfEdgeType_Paired: {
                // A half-edge number divides back into its triangle: partner 10 is edge 1 of
                // triangle 3.
                const u32 partnerTriangle = index / 3;
                // Across a dropped triangle the floor now ends.
                if (index >= 3 * t || triangleMap[partnerTriangle] == FilterNone) {
                    he.m_type = DynamicNavHalfEdgeType_Obstacle;
                    break;
                }
                // A pair is met from both of its half-edges, so it is made from the one with the
                // lower number. For 4 and 9 the call happens at 4 and is skipped at 9.
                if (index >= old)
                    out.PairHalfEdges(h, out.m_triangles[triangleMap[partnerTriangle]] + index % 3);
                break;
            }
            default: // the cell sides
                he.m_type = DynamicNavHalfEdgeType_CellBoundary;
                // The side types double as the direction value, so the type goes in as it is.
                he.m_cardinalDir = type;
                he.m_linkIndex = RecordEdgeOfLink(blob, index);
                break;
            }
        }
    }
    return true;
}

// kept and floors grow together: floors[j] is what remains of the previous floor kept[j]. result
// counts just when the return value is true, as it may hold a handler even though the build
// failed.
bool GeneratorNavDataFilter::RebuildNavCell(const NavCellBlob &previous, const FloorKeepMask *masks,
                                            Ptr<BlobHandler> &result) {
    const u32 f = previous.GetFloorCount();
    Array<u32> kept;
    Array<DynamicNavFloor> floors;
    // One tag array per previous floor, sized before the loop, because the editable floors point
    // at these tags until the blob has been built.
    Array<Array<DynamicNavTag>> navTags;
    if (!kept.Reserve(f) || !floors.Reserve(f) || !navTags.Resize(f)) return false;
    bool ok = true;
    for (u32 i = 0; i < f && ok; ++i) {
        const NavFloorBlob *floor = previous.GetFloor(i);
        // A missing floor, or one that keeps nothing, is left out. If that takes the last floor,
        // the cell blob is still built, from zero floors.
        if (!floor || !masks[i].KeepsAny()) continue;
        ok = kept.PushBack(i) && floors.PushBack(DynamicNavFloor()) &&
             ExtractKeptTriangles(floors.Back(), *floor, masks[i], navTags[i]);
    }
    if (ok) {
        result.Adopt(new TypedBlobHandler<NavCellBlob>());
        ok = result &&
             FilteredNavCellBlobBuilder(previous, kept.GetData(), u32(kept.GetSize()), floors.GetData())
                     .Build(*result) != nullptr;
    }
    return ok;
}

namespace {

// The labelling of one loaded element: a component id per triangle of every floor of every cell.
class FilterComponents {
public:
    static constexpr u32 Unassigned = 0xFFFFFFFFu;

    // Fills m_first with running triangle totals, so that the ids of all floors share one flat
    // array. Two floors of 3 and 4 triangles in the first cell and one of 5 in the second give 0,
    // 7, 12. An absent cell adds nothing. The element is kept by pointer and must outlive the
    // labelling.
    bool Init(const NavMeshElement &element) {
        m_element = &element;
        if (!m_first.Resize(uptr(element.m_cellCount) + 1)) return false;
        u32 total = 0;
        for (u32 c = 0; c < element.m_cellCount; ++c) {
            m_first[c] = total;
            const NavCell *cell = element.GetNavCell(c);
            for (u32 f = 0; cell && f < cell->m_floorCount; ++f)
                total += TriangleCount(cell, f);
        }
        m_first[element.m_cellCount] = total;
        if (!m_ids.Resize(total)) return false;
        for (u32 &id : m_ids)
            id = Unassigned;
        return true;
    }
    static u32 TriangleCount(const NavCell *cell, u32 f) {
        const NavFloorBlob *blob = cell->GetNavFloorBlob(f);
        return blob ? blob->GetTriangleCount() : 0;
    }
    // The slot of a triangle of a live floor of this element; null for a floor of another element.
    u32 *SlotOf(const NavFloor *floor, u32 triangle) {
        // The element test tells this element's floors from those of a neighbour loaded into the
        // same world. Callers take the null as that answer.
        if (!floor || !floor->m_navCell || floor->m_navCell->m_element != m_element) return nullptr;
        const NavCell *cell = floor->m_navCell;
        if (cell->m_indexInElement < 0 || u32(cell->m_indexInElement) >= m_element->m_cellCount ||
            floor->m_floorIdx >= cell->m_floorCount)
            return nullptr;
        return Slot(u32(cell->m_indexInElement), floor->m_floorIdx, triangle);
    }
    // Adds up the floors before this one to find the slot: with the numbers given at Init,
    // triangle 2 of the first cell's second floor lies at 0 + 3 + 2 = 5. The cell must be in range
    // and present; a triangle beyond its floor gives null.
    u32 *Slot(u32 cell, u32 floor, u32 triangle) {
        u32 start = m_first[cell];
        const NavCell *c = m_element->GetNavCell(cell);
        for (u32 f = 0; f < floor; ++f)
            start += TriangleCount(c, f);
        return triangle < TriangleCount(c, floor) ? &m_ids[start + triangle] : nullptr;
    }

    // Ids in discovery order, each flooded breadth-first over paired half-edges and links.
    bool Assign(u32 &count) {
        count = 0;
        for (u32 c = 0; c < m_element->m_cellCount; ++c) {
            NavCell *cell = m_element->GetNavCell(c);
            for (u32 f = 0; cell && f < cell->m_floorCount; ++f) {
                NavFloor *floor = cell->GetCurrentFloor(f);
                for (u32 t = 0; floor && t < TriangleCount(cell, f); ++t) {
                    u32 *slot = Slot(c, f, t);
                    // A triangle that an earlier flood reached has its id already; one that is
                    // still free starts a new part.
                    if (!slot || *slot != Unassigned) continue;
                    *slot = count;
                    // The start triangle carries its id before the flood, so a neighbour leading
                    // back to it does not queue it again. The count goes up afterwards, which
                    // makes the ids run from 0 to count - 1.
                    if (!Flood(floor, t, count)) return false;
                    ++count;
                }
            }
        }
        return true;
    }
    // Gives Unassigned for a triangle that is out of range or not labelled. As the largest u32 it
    // fails the callers' test against the count, so they need no separate check.
    u32 Get(u32 cell, u32 floor, u32 triangle) {
        const u32 *slot = Slot(cell, floor, triangle);
        return slot ? *slot : Unassigned;
    }

private:
    struct Item {
        NavFloor *floor;
        u32 triangle;
    };
    // Uses m_queue without removing anything: next walks along it while new items join at the end.
    // A triangle gets its id when it is queued, so it enters once and the loop comes to an end.
    bool Flood(NavFloor *floor, u32 triangle, u32 id) {
        m_queue.Clear();
        if (!m_queue.PushBack({floor, triangle})) return false;
        for (uptr next = 0; next < m_queue.GetSize(); ++next) {
            // Copied rather than referenced, because the PushBack below can move the array's
            // storage.
            const Item item = m_queue[next];
            const NavFloorBlob &blob = *item.floor->m_navFloorBlob;
            for (u32 k = 0; k < 3; ++k) {
                const u32 w = blob.GetHalfEdgeWord(3 * item.triangle + k);
                const u32 type = NavHalfEdgeWord::GetType(w), index = NavHalfEdgeWord::GetIndex(w);
                NavFloor *other = nullptr;
                u32 halfEdge = NavHalfEdgeWord::InvalidIndex;
                if (type == NavHalfEdgeType_Paired || type == NavHalfEdgeType_NavTagBoundary) {
                    // A pair stays within its floor. A NavTag boundary is followed too, so a
                    // change of tag does not split a part.
                    other = item.floor;
                    halfEdge = index;
                } else if (type <= NavHalfEdgeType_FloorBoundary && index < item.floor->m_linkCount) {
                    // Types numbered up to FloorBoundary, the cell sides among them, carry a link
                    // number instead of a half-edge. The link names the floor and half-edge on the
                    // other side, if there is one.
                    const NavHalfEdgeRawPtr &link = item.floor->GetLinks()[index];
                    if (link.m_navFloor && link.m_navFloor->m_navFloorBlob && link.m_navFloor->m_navCell) {
                        other = link.m_navFloor;
                        halfEdge = link.GetHalfEdgeIndex();
                    }
                }
                if (!other || halfEdge == NavHalfEdgeWord::InvalidIndex ||
                    halfEdge >= other->m_navFloorBlob->GetHalfEdgeCount())
                    continue;
                u32 *slot = SlotOf(other, halfEdge / 3);
                // A null slot here means a floor of another element, so a part ends at the
                // element's border.
                if (!slot || *slot != Unassigned) continue;
                *slot = id;
                if (!m_queue.PushBack({other, halfEdge / 3})) return false;
            }
        }
        return true;
    }

    const NavMeshElement *m_element = nullptr;
    Array<u32> m_first, m_ids;
    Array<Item> m_queue;
};

// Half the length of the cross product of two sides, heights included, so a sloping triangle
// counts with its real surface and not its footprint. Flat sides of 3 and 4 at a right angle give
// 0.5 * 12 = 6.
float FilterTriangleArea(const NavFloorBlob &blob, u32 t, float coordSize) {
    float p[3][3];
    for (u32 k = 0; k < 3; ++k) {
        const u32 v = NavHalfEdgeWord::GetStartVertex(blob.GetHalfEdgeWord(3 * t + k));
        // Vertices are stored in pixels; a pixel has 128 integer units and coordSize is the length
        // of one unit. Altitudes are taken as stored.
        p[k][0] = float(blob.m_vertices.GetValues()[v].x) * 128.0f * coordSize;
        p[k][1] = float(blob.m_vertices.GetValues()[v].y) * 128.0f * coordSize;
        p[k][2] = blob.m_altitudes.GetValues()[v];
    }
    const float ax = p[1][0] - p[0][0], ay = p[1][1] - p[0][1], az = p[1][2] - p[0][2];
    const float bx = p[2][0] - p[0][0], by = p[2][1] - p[0][1], bz = p[2][2] - p[0][2];
    const float cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    return 0.5f * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// The verdict on one connected part, indexed by component id. m_surface counts in surface mode,
// where FLT_MAX marks a part that reaches an overlap cell.
struct FilterComponent {
    i32 m_keep = 0;
    float m_surface = 0.0f;
};

// Parts that continue across a cell side into another element's mesh stay; a kept part whose cell
// side leads nowhere is reported as it is reached.
void KeepPartsContinuingElsewhere(NavMeshElement &element, FilterComponents &components,
                                  Array<FilterComponent> &records) {
    const u32 count = u32(records.GetSize());
    for (u32 c = 0; c < element.m_cellCount; ++c) {
        NavCell *cell = element.GetNavCell(c);
        for (u32 f = 0; cell && f < cell->m_floorCount; ++f) {
            NavFloor *floor = cell->GetCurrentFloor(f);
            const NavFloorBlob *blob = floor ? floor->m_navFloorBlob : nullptr;
            for (u32 t = 0; blob && t < blob->GetTriangleCount(); ++t) {
                const u32 id = components.Get(c, f, t);
                for (u32 k = 0; id < count && k < 3; ++k) {
                    const u32 w = blob->GetHalfEdgeWord(3 * t + k);
                    const u32 side = NavHalfEdgeWord::GetType(w), index = NavHalfEdgeWord::GetIndex(w);
                    // Relies on the cell sides being numbered ahead of the other types. The side
                    // then serves as index into the step tables below.
                    if (side > NavHalfEdgeType_CellBoundarySouth) continue;
                    const NavHalfEdgeRawPtr *link =
                        index < floor->m_linkCount ? &floor->GetLinks()[index] : nullptr;
                    const NavFloor *other = link ? link->m_navFloor : nullptr;
                    const u32 halfEdge = link ? link->GetHalfEdgeIndex() : NavHalfEdgeWord::InvalidIndex;
                    if (other && other->m_navFloorBlob && other->m_navCell &&
                        halfEdge != NavHalfEdgeWord::InvalidIndex &&
                        halfEdge < other->m_navFloorBlob->GetHalfEdgeCount()) {
                        // A slot in this element means the part merely goes on in a neighbouring
                        // cell, which decides nothing. The flag belongs to the part, so one edge
                        // into another element keeps the whole of it.
                        if (!components.SlotOf(other, halfEdge / 3))
                            records[id].m_keep = 1; // another element's
                    } else if (records[id].m_keep) {
                        const CellPos &pos = cell->GetCellPos();
                        // Indexed by side: for cell (5, 2), side 2 gives (4, 2) as the neighbour
                        // named in the warning.
                        static const i32 StepX[4] = {1, 0, -1, 0}, StepY[4] = {0, 1, 0, -1};
                        OSTRA_LOG_WARNING(
                            "seeds are incoherent between sectors (on boundary between cell %d - %d and "
                            "cell %d - %d). This cell won't stitch correctly at run-time",
                            pos.x, pos.y, pos.x + StepX[side], pos.y + StepY[side]);
                    }
                }
            }
        }
    }
}

} // namespace

// False when an allocation or a cell rebuild fails. Cells replaced before the failure stay
// replaced, so the view can then hold a mix of old and new blobs.
bool GeneratorNavDataFilter::Filter(GeneratorPrivateWorld &world, Mode mode, const Array<Vec3f> *seeds,
                                    float minimum) {
    Database &database = *world.GetDatabase();
    NavMeshElement &element = *world.GetElement();
    FilterComponents components;
    u32 count = 0;
    if (!components.Init(element) || !components.Assign(count)) return false;
    Array<FilterComponent> records;
    if (!records.Resize(count)) return false;
    const NavMeshElementBlob &blob = *element.m_navMeshElementBlob;
    const float precision = blob.m_genParameters.m_integerPrecision;
    // Parts start out as dropped. In seed mode an empty or missing seed list therefore leaves
    // nothing except what continues into a neighbouring mesh.
    for (FilterComponent &r : records)
        r = {0, mode == Mode_Seeds ? FLT_MAX : 0.0f};

    if (mode == Mode_Seeds && seeds && !seeds->IsEmpty()) {
        Ptr<TriangleFromPosQuery> query;
        query.Adopt(new TriangleFromPosQuery());
        if (!query) return false;
        query->BindToDatabase(&database);
        // The cell size in integer units, 128 to a pixel, to match the rounded seed coordinates.
        const i64 cellSize = i64(blob.m_genParameters.m_cellSizeInPixel) * 128;
        for (const Vec3f &seed : *seeds) {
            const auto toInteger = [&](float v) {
                // Rounds half away from zero: 2.5 units give 3 and -2.5 give -3. The cast
                // truncates, so the half is added or subtracted by sign.
                const double q = double(v) / double(precision);
                return i64(q >= 0.0 ? q + 0.5 : q - 0.5);
            };
            const i64 ix = toInteger(seed.x), iy = toInteger(seed.y);
            // A seed on a border between cells counts on x for the cell on its -x side.
            const i64 cx = (ix > 0 ? (ix + cellSize - 1) / cellSize : -((-ix) / cellSize)) - 1;
            // On y a border belongs to the cell on its +y side. With a cell size of 1280, a seed
            // at 1280 on both axes lies in cell 0 on x but cell 1 on y, and -1 on y gives cell -1.
            // Integer division truncates toward zero, so negative values need their own branch.
            const i64 cy = iy >= 0 ? iy / cellSize : -((-iy + cellSize - 1) / cellSize);
            if (cx < blob.m_cellBox.m_minX || cx > blob.m_cellBox.m_maxX || cy < blob.m_cellBox.m_minY ||
                cy > blob.m_cellBox.m_maxY)
                continue; // another element's
            query->Initialize(seed);
            query->PerformQuery(nullptr);
            const NavTrianglePtr &found = query->GetResultTrianglePtr();
            // A triangle can be found and still have no slot in this element. The id is then
            // Unassigned, and the seed passes without effect or warning.
            const u32 id = query->GetResult() == TriangleFromPosResult_TriangleFound
                               ? [&] {
                                     const u32 *slot = components.SlotOf(found.GetNavFloor(), found.GetTriangleIndex());
                                     return slot ? *slot : FilterComponents::Unassigned;
                                 }()
                               : FilterComponents::Unassigned;
            // Further seeds in the same part just set its flag again. A seed off the mesh is
            // reported but does not fail the run.
            if (id < count)
                records[id].m_keep = 1;
            else if (query->GetResult() != TriangleFromPosResult_TriangleFound)
                OSTRA_LOG_WARNING("Seedpoint at (%f,%f,%f) is not on the NavMesh", double(seed.x),
                                  double(seed.y), double(seed.z));
        }
    }
    // Comes after the seeds, because the scan reads the flags they set when it meets a cell side
    // that leads nowhere.
    if (mode == Mode_Seeds && m_element.m_guids.GetSize() >= 2) {
        // The mesh of the smaller combinations, where their own seeds decide, beside this one: a part
        // that continues into it across a cell side stays.
        for (const Ptr<BlobHandler> &other : m_element.m_subCombinations)
            if (other && other->GetBlob()) world.AddNeighbourElement(*other);
        // The neighbours have to be in the world for this scan, which follows links into them;
        // they are taken out again before cells are rebuilt.
        KeepPartsContinuingElsewhere(element, components, records);
        world.RemoveNeighbourElements();
    }
    if (mode == Mode_Surface) {
        for (u32 c = 0; c < element.m_cellCount; ++c) {
            NavCell *cell = element.GetNavCell(c);
            if (!cell) continue;
            const CellPos &pos = cell->GetCellPos();
            // Without a system no cell counts as overlap, and the surface alone decides.
            const u8 *overlap =
                m_element.m_system ? m_element.m_system->GetOverlapCells().Get(pos.x, pos.y) : nullptr;
            for (u32 f = 0; f < cell->m_floorCount; ++f) {
                const NavFloorBlob *floor = cell->GetNavFloorBlob(f);
                for (u32 t = 0; floor && t < floor->GetTriangleCount(); ++t) {
                    const u32 id = components.Get(c, f, t);
                    // A part that touches an overlap cell is exempt however small it is, so its
                    // later triangles must leave the FLT_MAX mark in place.
                    if (id >= count || records[id].m_surface == FLT_MAX) continue;
                    records[id].m_surface =
                        overlap && *overlap
                            ? FLT_MAX
                            : records[id].m_surface + FilterTriangleArea(*floor, t, precision);
                }
            }
        }
        // A part exactly at the minimum stays: with a minimum of 10, triangles of 4 and 5 are
        // dropped and triangles of 4 and 6 are kept.
        for (FilterComponent &r : records)
            r.m_keep = minimum > r.m_surface ? 0 : 1;
    }

    // Cells that lose triangles, or hold a floor without any, are rebuilt from what stays.
    Array<u8> keep;
    // The masks point into keep, so they are made after keep has stopped growing; until then
    // offsets remembers where each floor begins in it.
    Array<FloorKeepMask> masks;
    Array<u32> offsets;
    for (u32 c = 0; c < element.m_cellCount && c < m_element.m_cells.GetSize(); ++c) {
        NavCell *cell = element.GetNavCell(c);
        // The blob held by the view goes before the loaded one, so a cell that was replaced there
        // is filtered as it now stands.
        const BlobHandler *previous = m_element.m_cells[c].Get();
        const NavCellBlob *cellBlob = previous && previous->GetBlob()
                                          ? static_cast<const NavCellBlob *>(previous->GetBlob())
                                          : (cell ? cell->m_navCellBlob : nullptr);
        // The ids were counted on the loaded cell. A blob with another number of floors cannot be
        // matched to them, and the cell is left as it is.
        if (!cell || !cellBlob || cellBlob->GetFloorCount() != cell->m_floorCount) continue;
        keep.Clear();
        offsets.Clear();
        bool rebuild = false;
        for (u32 f = 0; f < cell->m_floorCount; ++f) {
            const NavFloorBlob *floor = cellBlob->GetFloor(f);
            const u32 t = floor ? floor->GetTriangleCount() : 0;
            if (!offsets.PushBack(u32(keep.GetSize()))) return false;
            // A floor without triangles is reason enough for a rebuild, which removes it even if
            // nothing else changes.
            rebuild = rebuild || t == 0;
            for (u32 i = 0; i < t; ++i) {
                const u32 id = components.Get(c, f, i);
                if (id >= count) {
                    OSTRA_LOG_ERROR("All the floors should have been assigned a ConnectedComponentId here");
                }
                const u8 kept = id >= count || records[id].m_keep ? 1 : 0; // an unlabelled one stays
                rebuild = rebuild || !kept;
                if (!keep.PushBack(kept)) return false;
            }
        }
        if (!rebuild) continue;
        masks.Clear();
        for (u32 f = 0; f < cell->m_floorCount; ++f) {
            // Floors of 3, 0 and 4 triangles have offsets 0, 3, 3 and sizes 3, 0, 4; the last one
            // ends where keep ends.
            const u32 end = f + 1 < cell->m_floorCount ? offsets[f + 1] : u32(keep.GetSize());
            if (!masks.PushBack({keep.GetData() + offsets[f], end - offsets[f]})) return false;
        }
        Ptr<BlobHandler> rebuilt;
        if (!RebuildNavCell(*cellBlob, masks.GetData(), rebuilt)) return false;
        // Assigned last, because cellBlob can belong to the handler that this lets go.
        m_element.m_cells[c] = rebuilt;
    }
    return true;
}

// An empty list is no shortcut: Filter still runs and drops the parts that have no seed.
bool GeneratorNavDataFilter::FilterWithSeedPoints(const Array<Vec3f> &seeds) {
    return Run(Mode_Seeds, &seeds, 0.0f);
}

bool GeneratorNavDataFilter::FilterWithMinNavigableSurface(float minimum) {
    // Written as a negation so that a NaN minimum also counts as none.
    if (m_element.m_sectorCount >= 2 || !(minimum > 0.0f)) return true;
    return Run(Mode_Surface, nullptr, minimum);
}

bool GeneratorNavDataFilter::Run(Mode mode, const Array<Vec3f> *seeds, float minimum) {
    const BlobHandler *handler = m_element.m_navMeshElement.Get();
    const NavMeshElementBlob *blob =
        handler ? static_cast<const NavMeshElementBlob *>(handler->GetBlob()) : nullptr;
    // An element without a blob or without cells has nothing to remove, which counts as success.
    if (!blob || blob->GetCellCount() == 0) return true;

    // The same condition under which Filter adds neighbouring meshes; otherwise the world gets no
    // GUIDs.
    const bool severalSectors = mode == Mode_Seeds && m_element.m_guids.GetSize() >= 2;
    GeneratorPrivateWorld world(*m_element.m_navMeshElement, severalSectors ? &m_element.m_guids : nullptr);
    return world.GetElement() && Filter(world, mode, seeds, minimum);
}

} // namespace Ostra

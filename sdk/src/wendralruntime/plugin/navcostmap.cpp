/*
 * Gives each triangle of the active floors around a set of volumes a cost value: the layer's value
 * if a volume covers it, else 1. recompute refreshes the volumes' bounds, merges them into one box
 * and passes it to ComputeValuesOverBox, which stores what get_triangle_cost returns. Covered
 * triangles are also listed for debugging on the way. Volumes sit in slots that may be null, so
 * each loop over them skips nulls.
 */
#include "wendralruntime/plugin/navcostmap.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/math/box2iiterator.h"

namespace wendral_plugin {

using namespace Ostra;

namespace {

// x decides when it differs, then y, then z.
bool LexicographicallyGreater(const Vec3f &a, const Vec3f &b) {
    if (a.x != b.x) return a.x > b.x;
    if (a.y != b.y) return a.y > b.y;
    return a.z > b.z;
}

} // namespace

// Each call for a covered triangle also appends to m_debugTriangles; recompute empties that list
// first, so calls made outside it add further entries.
float NavCostMap::get_triangle_cost(const NavTriangleRawPtr &triangle) {
    bool covered = false;
    for (const Ptr<NavCostMapVolume> &volume : m_volumes) {
        if (volume && volume->covers_triangle(triangle)) {
            covered = true;
            break;
        }
    }
    if (!covered) return 1.0f;

    // Layer 3 gives 5, and the traverse logic subtracts 2 to get layer 3 back. Values below 2 are
    // left for plain multipliers.
    const float value = float(m_navTagLayerIndex) + 2.0f;
    Vec3f v[3];
    triangle.GetVerticesPos3f(v[0], v[1], v[2]);
    NavCostMapDebugTriangle debug;
    for (int i = 0; i < 3; ++i) {
        debug.m_vertices[i * 3 + 0] = v[i].x;
        debug.m_vertices[i * 3 + 1] = v[i].y;
        debug.m_vertices[i * 3 + 2] = v[i].z + 0.5f;
    }
    debug.m_value = value;
    m_debugTriangles.PushBack(debug);
    return value;
}

void NavCostMap::add_volume(NavCostMapVolume *volume) {
    if (m_freeSlots.IsEmpty()) {
        m_volumes.PushBack(Ptr<NavCostMapVolume>(volume));
        return;
    }
    m_volumes[m_freeSlots.Back()] = volume;
    m_freeSlots.PopBack();
}

void NavCostMap::remove_volume(NavCostMapVolume *volume) {
    if (!volume) return; // a null slot is not a volume
    for (u32 i = 0; i < u32(m_volumes.GetSize()); ++i) {
        if (m_volumes[i].Get() != volume) continue;
        // The slot is emptied, not erased, so the indices held in m_freeSlots stay right. A volume
        // added twice loses only its first slot here.
        m_volumes[i].Reset();
        m_freeSlots.PushBack(i);
        return;
    }
}

void NavCostMap::recompute() {
    // Only the triangles covered in this pass are listed.
    m_debugTriangles.Resize(0);

    const Box3f previous = m_boundingBox;
    m_boundingBox.Clear();
    for (const Ptr<NavCostMapVolume> &volume : m_volumes) {
        if (!volume) continue;
        // Must run before bounds() is read, or the box would be built from the volume's earlier
        // extent.
        volume->update_bounds();
        m_boundingBox.ExpandByBox(*volume->bounds());
    }
    // No volume (or only empty ones) keeps the area the map covered before.
    if (LexicographicallyGreater(m_boundingBox.m_min, m_boundingBox.m_max)) m_boundingBox = previous;

    ComputeValuesOverBox(m_boundingBox);
}

void NavCostMap::ComputeValuesOverBox(const Box3f &box) {
    if (!Resize(box)) return;
    const ActiveNavFloorGrid &grid = *GetDatabase()->m_activeNavFloorGrid;
    for (Box2iRowMajorIterator it(&grid.GetCellBox(), &GetCellBox()); !it.IsFinished(); it.Next()) {
        const ActiveNavFloorCollection &floors = grid.m_collections[it.GetOuterIdx()];
        for (u32 i = 0; i < floors.GetCount(); ++i) {
            NavFloor *floor = floors.Get(i);
            if (!floor || !floor->m_navFloorBlob || !IsFloorInVolume(*floor, box)) continue;
            for (u32 t = 0; t < floor->GetTriangleCount(); ++t)
                SetCostMultiplier(NavTriangleRawPtr{floor, t},
                                  get_triangle_cost(NavTriangleRawPtr{floor, t}));
        }
    }
}

} // namespace wendral_plugin

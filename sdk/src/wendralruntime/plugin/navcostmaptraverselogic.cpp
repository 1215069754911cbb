#include "wendralruntime/plugin/navcostmaptraverselogic.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navgraph/navgraph.h"
#include "wendralruntime/navmesh/itrianglecostmap.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/world/world.h"

namespace wendral_plugin {

using namespace Ostra;

bool GetNavGraphEdgeNavTag(const NavGraphEdgeRawPtr &edge, const NavTag *&navTag) {
    navTag = nullptr;
    if (!edge.m_navGraph) return true;
    // Reports an unloaded graph.
    const u32 index = edge.m_navGraph->GetEdgeNavTagIdx(edge.m_startVertexIdx, edge.m_neighborNumber);
    if (!edge.m_navGraph->m_navGraphBlob) return false;
    if (index != 0xFFFFFFFF) navTag = edge.m_navGraph->GetNavTag(index);
    return true;
}

namespace {

// A map's value for a triangle, as a multiplier: values of 2 and more name a layer of the table.
// False when the value names no layer the table has; the map then leaves the triangle alone.
bool CostMapMultiplier(float value, const NavCostMapTagTraversalCostTable *table, float &multiplier) {
    if (value < 2.0f) {
        multiplier = value;
        return true;
    }
    const float tag = value - 2.0f;
    if (!(tag < float(NavCostMapTagTraversalCostTable::MAX_TAGS))) {
        OSTRA_LOG_ERROR(
            "Cost map value %f names tag %f; tags go up to %u, the map is ignored for this triangle",
            double(value), double(tag), NavCostMapTagTraversalCostTable::MAX_TAGS - 1);
        return false;
    }
    multiplier = table ? table->get_cost(u32(tag)) : 1.0f;
    return true;
}

// Raises the multiplier by one map's value; false, with the multiplier at 0, when the value
// forbids the triangle.
bool RaiseByMapValue(float value, const NavCostMapTagTraversalCostTable *table, float &costMultiplier) {
    float multiplier = 1.0f;
    if (!CostMapMultiplier(value, table, multiplier)) return true;
    if (multiplier > costMultiplier) {
        costMultiplier = multiplier;
    } else if (multiplier <= 1e-7f) {
        costMultiplier = 0.0f;
        return false;
    }
    return true;
}

// The maps of a database whose cell box holds one floor's cell, in list order, each with the
// floor's values: a walk enters several triangles of a floor in a row, and this way it goes through
// the maps' cell tables once per floor instead of once per triangle. One per thread, as queries
// run on several; it stays right while the maps' layout stamp and the floor's place are unchanged.
struct FloorCostMaps {
    static constexpr u32 Capacity = 8, TooMany = Capacity + 1;
    struct Map {
        const float *values = nullptr; // null: the map holds the cell, not the floor
        u32 triangleCount = 0;
    };

    bool IsFor(const Database &database, const NavFloor &floor, u64 stamp) const {
        return m_floor == &floor && m_database == &database && m_stamp == stamp &&
               m_cell == floor.m_cellPos && m_activeIdx == floor.m_activeIdx;
    }
    // More maps holding the cell than the slot keeps leave it marked as too many, so that the
    // floor's triangles go straight to the plain pass.
    void Fill(const Database &database, const NavFloor &floor, u64 stamp) {
        m_count = 0;
        for (const ITriangleCostMap *map : database.m_triangleCostMaps) {
            if (!map || !map->GetCellBox().ContainsPos(floor.m_cellPos.x, floor.m_cellPos.y)) continue;
            if (m_count == Capacity) {
                m_count = TooMany;
                break;
            }
            Map &entry = m_maps[m_count++];
            entry.values = map->GetFloorValues(floor, entry.triangleCount);
        }
        m_database = &database;
        m_floor = &floor;
        m_stamp = stamp;
        m_cell = floor.m_cellPos;
        m_activeIdx = floor.m_activeIdx;
    }

    const Database *m_database = nullptr;
    const NavFloor *m_floor = nullptr;
    u64 m_stamp = 0;
    CellPos m_cell;
    u16 m_activeIdx = 0;
    u32 m_count = 0;
    Map m_maps[Capacity];
};

constinit thread_local FloorCostMaps t_floorCostMaps;

} // namespace

bool ApplyTriangleCostMaps(const NavCostMapTraverseLogicData &data, const NavTriangleRawPtr &triangle,
                           float &costMultiplier) {
    const Database *database = data.m_world ? data.m_world->GetDatabase(0) : nullptr;
    const NavFloor *floor = triangle.m_navFloor;
    if (!database || !floor) return costMultiplier > 0.0f;
    const NavCostMapTagTraversalCostTable *table = data.m_tagCostTable;
    const u32 t = triangle.m_triangleIndex;
    FloorCostMaps &maps = t_floorCostMaps;
    const u64 stamp = ITriangleCostMap::GetLayoutStamp();
    if (!maps.IsFor(*database, *floor, stamp)) maps.Fill(*database, *floor, stamp);
    if (maps.m_count != FloorCostMaps::TooMany) {
        for (u32 i = 0; i < maps.m_count; ++i) {
            const FloorCostMaps::Map &map = maps.m_maps[i];
            if (!RaiseByMapValue(t < map.triangleCount ? map.values[t] : 1.0f, table, costMultiplier))
                return false;
        }
    } else {
        for (const ITriangleCostMap *map : database->m_triangleCostMaps)
            if (map && map->GetCellBox().ContainsPos(floor->m_cellPos.x, floor->m_cellPos.y) &&
                !RaiseByMapValue(map->GetCostMultiplier(triangle), table, costMultiplier))
                return false;
    }
    return costMultiplier > 0.0f;
}

} // namespace wendral_plugin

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

} // namespace

bool ApplyTriangleCostMaps(const NavCostMapTraverseLogicData &data, const NavTriangleRawPtr &triangle,
                           float &costMultiplier) {
    Database *database = data.m_world ? data.m_world->GetDatabase(0) : nullptr;
    if (database && triangle.m_navFloor) {
        const CellPos cell = triangle.m_navFloor->m_cellPos;
        for (ITriangleCostMap *map : database->m_triangleCostMaps) {
            if (!map) continue;
            const CellBox &box = map->GetCellBox();
            if (cell.x < box.m_minX || cell.x > box.m_maxX || cell.y < box.m_minY || cell.y > box.m_maxY)
                continue;
            float value = 1.0f;
            if (!CostMapMultiplier(map->GetCostMultiplier(triangle), data.m_tagCostTable, value)) continue;
            if (value > costMultiplier) {
                costMultiplier = value;
            } else if (value <= 1e-7f) {
                costMultiplier = 0.0f;
                return false;
            }
        }
    }
    return costMultiplier > 0.0f;
}

} // namespace wendral_plugin

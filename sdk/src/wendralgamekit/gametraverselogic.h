#pragma once

#include "wendralgamekit/gamekitnavtaglayercosttable.h"
#include "wendralgamekit/gamekitsmartobjectcosttable.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"
#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {

class CrowdDispersionLogic;
class CrowdDispersionRegistry;

// The game's traverse-logic data: the smart-object table, the layer table and the bot's
// crowd-dispersion logic, each held with a reference and each optional.
class GameTraverseLogicUserData : public RefCountImpl {
public:
    GameTraverseLogicUserData();
    ~GameTraverseLogicUserData() override;

    Ptr<SmartObjectCostTable> GetSmartObjectCostTable() const { return m_smartObjectCostTable; }
    void SetSmartObjectCostTable(SmartObjectCostTable *table) { m_smartObjectCostTable = table; }
    Ptr<NavTagLayerCostTable> GetLayerCostTable() const { return m_layerCostTable; }
    void SetLayerCostTable(NavTagLayerCostTable *table) { m_layerCostTable = table; }
    CrowdDispersionLogic *GetCrowdDispersion() const { return m_crowdDispersion; }
    void SetCrowdDispersion(CrowdDispersionRegistry *registry, float lookAheadDistance, float commitDistance);

private:
    friend struct GameTraverseLogic; // reads the tables without counting, on the path-search path
    Ptr<SmartObjectCostTable> m_smartObjectCostTable;
    Ptr<NavTagLayerCostTable> m_layerCostTable;
    CrowdDispersionLogic *m_crowdDispersion = nullptr; // counted
};

// The game's NavTag test: the layer table, then the smart-object table (whose multiplier replaces
// the layer's), then the crowd cost, which adds. As a traverse logic it asks only that test of a
// triangle's or edge's NavTag; its user data is the GameTraverseLogicUserData.
struct GameTraverseLogic : SimpleTraverseLogic {
    static bool CanTraverseTriangle(void *userData, const NavTriangleRawPtr &triangle, float *costMultiplier);
    static bool CanTraverseNavGraphEdge(void *userData, const NavGraphEdgeRawPtr &edge,
                                        float *costMultiplier);
    static bool CanTraverseNavTag(GameTraverseLogicUserData *data, const NavTag *navTag,
                                  float *costMultiplier);
    static bool GetLayerCost(GameTraverseLogicUserData *data, u32 layerId, float *costMultiplier);
    static bool GetSmartObjectCost(GameTraverseLogicUserData *data, u32 id, float *costMultiplier);
    static float GetHeuristicCost(GameTraverseLogicUserData *, float distance) { return distance; }
};

// The same logic, its user data the address of a record whose first word points to the data (the
// records path following and avoidance hand their queries).
struct GameTraverseLogicThroughPointer : SimpleTraverseLogic {
    static void *Data(void *userData) { return userData ? *static_cast<void **>(userData) : nullptr; }
    static bool CanTraverseTriangle(void *userData, const NavTriangleRawPtr &triangle,
                                    float *costMultiplier) {
        return GameTraverseLogic::CanTraverseTriangle(Data(userData), triangle, costMultiplier);
    }
    static bool CanTraverseNavGraphEdge(void *userData, const NavGraphEdgeRawPtr &edge,
                                        float *costMultiplier) {
        return GameTraverseLogic::CanTraverseNavGraphEdge(Data(userData), edge, costMultiplier);
    }
};

} // namespace Ostra

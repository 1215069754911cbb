/*
 * Decides from a triangle's or edge's NavTag whether it may be crossed and at what multiplier.
 * Both entry points end in CanTraverseNavTag, where the first refusal ends the test. Absent data,
 * tables or tags do not refuse, and leave the caller's multiplier as it was.
 */
#include "wendralgamekit/gametraverselogic.h"

#include "wendralgamekit/gamekitcrowddispersion.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"

namespace Ostra {

GameTraverseLogicUserData::GameTraverseLogicUserData() = default;

// The crowd logic is a plain pointer whose reference must be given back by hand; the two tables
// are let go by their Ptr members.
GameTraverseLogicUserData::~GameTraverseLogicUserData() {
    if (m_crowdDispersion) m_crowdDispersion->Release();
    m_layerCostTable = nullptr;
    m_smartObjectCostTable = nullptr;
}

void GameTraverseLogicUserData::SetCrowdDispersion(CrowdDispersionRegistry *registry, float lookAheadDistance,
                                                   float commitDistance) {
    // No reference is added here: the one from new is kept until the next call or the destructor
    // releases it.
    CrowdDispersionLogic *logic = new CrowdDispersionLogic(registry, lookAheadDistance, commitDistance);
    if (m_crowdDispersion) m_crowdDispersion->Release();
    m_crowdDispersion = logic;
}

bool GameTraverseLogic::GetLayerCost(GameTraverseLogicUserData *data, u32 layerId, float *costMultiplier) {
    const NavTagLayerCostTable *table = data ? data->m_layerCostTable.Get() : nullptr;
    return !table || table->GetLayerCostMultiplier(layerId, costMultiplier);
}

bool GameTraverseLogic::GetSmartObjectCost(GameTraverseLogicUserData *data, u32 id, float *costMultiplier) {
    const SmartObjectCostTable *table = data ? data->m_smartObjectCostTable.Get() : nullptr;
    return !table || table->GetCost(id, costMultiplier);
}

bool GameTraverseLogic::CanTraverseNavTag(GameTraverseLogicUserData *data, const NavTag *navTag,
                                          float *costMultiplier) {
    if (!data || !navTag || navTag->m_words.GetCount() == 0) return true;
    const u32 *words = navTag->m_words.GetValues();
    if (!GetLayerCost(data, words[0], costMultiplier)) return false;
    // A one-word tag stands for no smart object, an id that GetCost accepts without a lookup or an
    // error in the log.
    const u32 smartObject = navTag->m_words.GetCount() > 1 ? words[1] : 0xFFFFFFFF;
    if (!GetSmartObjectCost(data, smartObject, costMultiplier)) return false;
    if (CrowdDispersionLogic *crowd = data->m_crowdDispersion)
        return crowd->GetNavTagCost(*navTag, costMultiplier);
    return true;
}

bool GameTraverseLogic::CanTraverseTriangle(void *userData, const NavTriangleRawPtr &triangle,
                                            float *costMultiplier) {
    return CanTraverseNavTag(static_cast<GameTraverseLogicUserData *>(userData),
                             wendral_plugin::GetTriangleNavTag(triangle), costMultiplier);
}

bool GameTraverseLogic::CanTraverseNavGraphEdge(void *userData, const NavGraphEdgeRawPtr &edge,
                                                float *costMultiplier) {
    if (!userData) return true;
    const NavTag *navTag = nullptr;
    // A failed lookup refuses the edge, while a lookup that succeeds with a null tag lets it pass.
    if (!wendral_plugin::GetNavGraphEdgeNavTag(edge, navTag)) return false;
    return CanTraverseNavTag(static_cast<GameTraverseLogicUserData *>(userData), navTag, costMultiplier);
}

} // namespace Ostra

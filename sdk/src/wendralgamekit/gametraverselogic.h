#pragma once

#include "wendralgamekit/crowddispersionregistry.h"
#include "wendralgamekit/navtaglayercosttable.h"
#include "wendralgamekit/smartobjectcosttable.h"
#include "wendralruntime/navmesh/blobs/navtagblob.h"

namespace Ostra {

// The game's traverse-logic data: the world's smart-object cost table, an optional layer cost table
// and an optional crowd-dispersion member, each held with a reference.
class GameTraverseLogicUserData : public RefCountImpl {
public:
    Ptr<SmartObjectCostTable> m_smartObjectCostTable;
    Ptr<NavTagLayerCostTable> m_layerCostTable;
    Ptr<CrowdDispersion> m_crowdDispersion;
};

// The game's NavTag test. Until the cost tables are read every NavTag is accepted and the running
// multiplier is kept.
struct GameTraverseLogic {
    static bool CanTraverseNavTag(GameTraverseLogicUserData *, const NavTag *, float *) { return true; }
};

} // namespace Ostra

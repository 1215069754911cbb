#pragma once

#include "wendralruntime/queries/utils/traverselogic.h"

namespace Ostra {

// The three functions a traverse logic resolves for the names its base keeps only as stubs, as
// addresses: a logic that does not define one resolves the base's.
struct TraverseLogicObsoleteFunctions {
    using Address = void (*)();

    Address m_canTraverse = nullptr;
    Address m_getCostMultiplier = nullptr;
    Address m_canTraverseGraphEdgeAndGetCost = nullptr;

    template <typename TraverseLogic> static TraverseLogicObsoleteFunctions Of() {
        TraverseLogicObsoleteFunctions f;
        f.m_canTraverse = reinterpret_cast<Address>(&TraverseLogic::CanTraverse);
        f.m_getCostMultiplier = reinterpret_cast<Address>(&TraverseLogic::GetCostMultiplier);
        f.m_canTraverseGraphEdgeAndGetCost =
            reinterpret_cast<Address>(&TraverseLogic::CanTraverseGraphEdgeAndGetCost);
        return f;
    }
};

// Finds a traverse logic that still defines functions the queries no longer call (so it compiles
// and silently stops working) and says so in the log.
class TraverseLogicObsoleteChecker {
public:
    // True, silently, when `inspected` defines none of them; else logs which and returns false.
    static bool Check(const TraverseLogicObsoleteFunctions &base,
                      const TraverseLogicObsoleteFunctions &inspected);

    template <typename TraverseLogic> static bool Check() {
        return Check(TraverseLogicObsoleteFunctions::Of<SimpleTraverseLogic>(),
                     TraverseLogicObsoleteFunctions::Of<TraverseLogic>());
    }
};

} // namespace Ostra

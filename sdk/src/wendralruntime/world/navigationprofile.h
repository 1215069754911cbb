#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The addresses of the three functions a traverse logic may still declare although they left its
// base's interface, in this order: CanTraverse, GetCostMultiplier, CanTraverseGraphEdgeAndGetCost.
// A type that does not declare one has the base's address there.
struct TraverseLogicObsoleteFunctions {
    const void *m_canTraverse = nullptr;
    const void *m_getCostMultiplier = nullptr;
    const void *m_canTraverseGraphEdgeAndGetCost = nullptr;
};

// What a world keeps per traverse-logic type; the world refuses a profile whose traverse logic
// still declares a removed function. Its index is its position in the world's profiles.
class NavigationProfile : public RefCountImpl {
public:
    static constexpr u32 NoIndex = 0xFFFFFFFFu;

    NavigationProfile() = default;
    NavigationProfile(const TraverseLogicObsoleteFunctions &base, const TraverseLogicObsoleteFunctions &own)
        : m_baseFunctions(base), m_ownFunctions(own) {}
    ~NavigationProfile() override = default;

    // True when the traverse logic declares none of the removed functions; reports them otherwise.
    virtual bool CheckTraverseLogic() const;

    u32 GetIndex() const { return m_index; }
    void SetIndex(u32 index) { m_index = index; }

protected:
    TraverseLogicObsoleteFunctions m_baseFunctions;
    TraverseLogicObsoleteFunctions m_ownFunctions;
    u32 m_index = NoIndex;
};

} // namespace Ostra

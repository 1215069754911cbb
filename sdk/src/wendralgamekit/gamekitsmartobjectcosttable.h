#pragma once

#include "wendralgamekit/gamekithash.h"
#include "wendralruntime/base/refcount.h"
#include "wendralruntime/containers/hashtable.h"

namespace Ostra {

// Per-smart-object crossing rule (NavTag word 1 is the id): allowed with a cost multiplier, or
// forbidden with the former multiplier kept negated. The table is made at the first insertion.
class SmartObjectCostTable : public RefCountImpl {
public:
    struct IdHasher {
        static u64 Hash(u32 id) { return GameKitHashBytes(5381, id, 4); }
    };
    using Table = HashTable<u32, float, IdHasher, true>;

    // Whether the smart object may be crossed; writes its multiplier when it has an allowing one.
    bool GetCost(u32 id, float *multiplier) const;
    void SetCost(u32 id, float multiplier);
    void Unset(u32 id);
    void Allow(u32 id);
    void Forbid(u32 id);
    bool Contains(u32 id) const { return m_table.Find(id) != nullptr; }
    void Clear() { m_table.Clear(); }

    const Table &GetTable() const { return m_table; }

private:
    Table m_table;
};

} // namespace Ostra

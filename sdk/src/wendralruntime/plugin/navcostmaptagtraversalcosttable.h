#pragma once

#include "wendralruntime/base/refcount.h"

namespace wendral_plugin {

// The cost of each NavTag layer a cost map can name (a per-triangle value v >= 2 names layer
// v - 2). Every layer costs 1 until scripts set it. A plain record on the kit heap.
struct NavCostMapTagTraversalCostTable : Ostra::HeapAllocated {
    static constexpr Ostra::u32 MAX_TAGS = 16;

    float m_costs[MAX_TAGS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    // A tag past the table costs 1 and cannot be set.
    float get_cost(Ostra::u32 tag_index) const { return tag_index < MAX_TAGS ? m_costs[tag_index] : 1.0f; }
    void set_cost(Ostra::u32 tag_index, float cost) {
        if (tag_index < MAX_TAGS) m_costs[tag_index] = cost;
    }
};

} // namespace wendral_plugin

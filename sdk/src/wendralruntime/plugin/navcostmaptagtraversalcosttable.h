#pragma once

#include "wendralruntime/base/types.h"

namespace wendral_plugin {

// The cost of each NavTag layer a cost map can name (a per-triangle value v >= 2 names layer
// v - 2). Every layer costs 1 until scripts set it.
struct NavCostMapTagTraversalCostTable {
    static constexpr Ostra::u32 MAX_TAGS = 16;

    float m_costs[MAX_TAGS] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                               1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    // The caller checks tag_index < MAX_TAGS.
    float get_cost(Ostra::u32 tag_index) const { return m_costs[tag_index]; }
};

} // namespace wendral_plugin

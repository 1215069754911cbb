#pragma once

#include "application/application/flow_runtime_seam.h"
#include "foundation/utility/id_string.h"

// Stand-in for the loaded "unit" resource until its reader exists: the little the stand-in units
// and the world read of it.
namespace tarrowen {

struct UnitResource {
    IdString64 name;
    IdString64 default_material; // 0: none
    u32 node_count;
    const FlowData *flow; // null: the unit has no Flow
    u32 flow_instance_size;
    u8 has_animation;
};

} // namespace tarrowen

#pragma once

#include "application/unit/unit_reference.h"

// Stand-in for levels until they exist: what Flow reads of a level. Unset entries answer 0 and
// the none reference.
namespace tarrowen {

class Level;

struct FlowLevelHooks {
    u64 (*name)(const Level *level);                     // name id64 of the level's resource
    UnitReference (*unit_reference)(const Level *level); // the level's own unit
};
inline FlowLevelHooks flow_level_hooks = {};

inline u64 flow_level_name(const Level *level) {
    return level && flow_level_hooks.name ? flow_level_hooks.name(level) : 0;
}
inline UnitReference flow_level_unit(const Level *level) {
    return level && flow_level_hooks.unit_reference ? flow_level_hooks.unit_reference(level)
                                                    : UNIT_REFERENCE_NONE;
}

} // namespace tarrowen

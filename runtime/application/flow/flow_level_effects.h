#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Level;

namespace flow {

// What the level story and level particle effect nodes ask of their level, behind function
// pointers until the level's own operations exist. `control_effect` starts (0), destroys (1) or
// stops (2) the placed effect of an index and returns its entry from before the call, 0xFFFFFFFF
// for an index out of range; `play_story` starts the level's story of an index on the world's
// storyteller and returns its id, -1 when the level has none. The stand-ins answer "none".
struct LevelEffects {
    u32 (*control_effect)(Level *level, u32 index, u32 action);
    i32 (*play_story)(Level *level, u32 index);
};
extern LevelEffects level_effects;

enum : u32 { EFFECT_START = 0, EFFECT_DESTROY = 1, EFFECT_STOP = 2 };

} // namespace flow
} // namespace tarrowen

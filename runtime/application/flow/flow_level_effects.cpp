/*
 * Fills the level effect pointers with functions that report nothing found, so calls need no null
 * test.
 */
#include "application/flow/flow_level_effects.h"

namespace tarrowen {
namespace flow {

namespace {
u32 no_effect(Level *, u32, u32) {
    return 0xFFFFFFFF;
}
i32 no_story(Level *, u32) {
    return -1;
}
} // namespace

LevelEffects level_effects = {no_effect, no_story};

} // namespace flow
} // namespace tarrowen

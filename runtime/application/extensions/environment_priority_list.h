#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/math_types.h"

struct lua_State;

namespace tarrowen {

class Level;
struct LevelVolume;

// One environment name and its volumes' range in the list's collection.
struct EnvironmentPriorityEntry {
    u32 first;
    u32 count;
    u32 name_id;
    u32 name_offset; // into the list's name text, zero-terminated
};

// Environment volume names, highest priority first, and their volumes of the level they were
// collected from. That level is kept so a collection outliving it is made again.
struct EnvironmentPriorityList {
    explicit EnvironmentPriorityList(Allocator &a) : volumes(a), entries(a), names(a) {}

    Array<const LevelVolume *> volumes;
    Array<EnvironmentPriorityEntry> entries;
    Array<char> names;
    const Level *collected_from = nullptr;
};

namespace environment_priority {

// The name of the first entry with a volume of `level` holding the point; null for none.
const char *at_position(EnvironmentPriorityList &list, const Level &level, const Vector3 &point);

} // namespace environment_priority

// The script functions of the environment priority lists.
int highest_prio_environment_init(lua_State *L);
int highest_prio_environment_destroy(lua_State *L);
int highest_prio_environment_reorder(lua_State *L);
int highest_prio_environment_at_position(lua_State *L);

} // namespace tarrowen

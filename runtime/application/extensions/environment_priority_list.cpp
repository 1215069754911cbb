/*
 * Answers for scripts which of several named environment volumes, in priority order, holds a
 * point. Reorder stores the names and empties the volume collection; the next query collects the
 * volumes from the level it is given, and later queries reuse them. An empty collection is the
 * signal to collect, so whatever makes the volumes stale has to clear them.
 */
#include "application/extensions/environment_priority_list.h"

#include "application/level/level.h"
#include "application/level/level_volume.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace environment_priority {

const char *at_position(EnvironmentPriorityList &list, const Level &level, const Vector3 &point) {
    // If no name matched a volume, the collection stays empty and the next query searches the
    // level again.
    if (list.volumes.empty()) {
        for (EnvironmentPriorityEntry &e : list.entries) {
            // Each entry gets a range in one shared array: names matching 2, 0 and 3 volumes get
            // first/count 0/2, 2/0 and 2/3.
            e.first = list.volumes.size();
            level.volumes_by_name(e.name_id, list.volumes);
            e.count = list.volumes.size() - e.first;
        }
        if (!list.volumes.empty()) list.collected_from = &level;
    }
    if (list.volumes.empty()) return nullptr;
    const Matrix4x4 &world_to_level = list.collected_from->inverse_pose;
    // Entries are in priority order, so where volumes overlap the earlier name wins. The returned
    // pointer goes into the list's name text and lasts until that text changes.
    for (const EnvironmentPriorityEntry &e : list.entries)
        for (u32 i = e.first; i < e.first + e.count; ++i)
            if (list.volumes[i]->is_point_inside(point, world_to_level))
                return list.names.begin() + e.name_offset;
    return nullptr;
}

} // namespace environment_priority

namespace {

const char LIST_TYPE[] = "EnvironmentPriorityList";

EnvironmentPriorityList &environment_list_argument(lua_State *L) {
    return *static_cast<EnvironmentPriorityList *>(stack_of(L).get_script_object(1, LIST_TYPE));
}

} // namespace

int highest_prio_environment_init(lua_State *L) {
    push_script_object(L,
                       make_new<EnvironmentPriorityList>(memory_globals::default_allocator(),
                                                         memory_globals::default_allocator()),
                       LIST_TYPE);
    return 1;
}

int highest_prio_environment_destroy(lua_State *L) {
    if (lua_isnoneornil(L, 1)) return 0;
    EnvironmentPriorityList *list = &environment_list_argument(L);
    forget_script_object(L, list);
    make_delete(memory_globals::default_allocator(), list);
    return 0;
}

int highest_prio_environment_reorder(lua_State *L) {
    EnvironmentPriorityList &list = environment_list_argument(L);
    const int n = lua_gettop(L) - 1;
    // The names are checked before anything is cleared, because luaL_checkstring leaves the
    // function on a bad argument; the old order then survives whole.
    for (int k = 0; k < n; ++k)
        luaL_checkstring(L, k + 2);
    list.volumes.clear();
    list.collected_from = nullptr;
    list.entries.clear();
    list.names.clear();
    for (int k = 0; k < n; ++k) {
        size_t length = 0;
        const char *name = lua_tolstring(L, k + 2, &length);
        // The offset is the text size before the name is added: "ab" and "c" get 0 and 3. An
        // offset stays right when the growing array moves its memory.
        list.entries.push_back({0, 0, IdString32(name, u32(length)).id(), list.names.size()});
        for (size_t i = 0; i < length; ++i)
            list.names.push_back(name[i]);
        list.names.push_back('\0');
    }
    return 0;
}

int highest_prio_environment_at_position(lua_State *L) {
    EnvironmentPriorityList &list = environment_list_argument(L);
    LuaStack s = stack_of(L);
    const Level &level = *get_level(s, 2);
    const Vector3 point = *s.get_vector3(3);
    // Volumes of a level unloaded since are never read: the collection is made again from this one.
    if (list.collected_from && !is_live_level(list.collected_from)) {
        list.volumes.clear();
        list.collected_from = nullptr;
    }
    const char *name = environment_priority::at_position(list, level, point);
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

} // namespace tarrowen

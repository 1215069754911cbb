/*
 * Compares each tested unit's position with the registered volumes of its type and turns every
 * change against the unit's stored list of volume ids into a queued event. An event carries its
 * own copy of the callback and context references, so it can still run after its volume has been
 * unregistered. An update tests all types first, then empties the queue, and only then frees the
 * references of removed volumes. Script callbacks may call back into these functions, so values
 * needed across a call are copied out of the arrays beforehand.
 */
#include "application/extensions/volume_system.h"

#include "application/level/level.h"
#include "application/level/level_volume.h"
#include "application/script/interface/level_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/unit/unit.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"

#include <cstdio>
#include <cstring>
#include <lua.hpp>

// Trigger volumes: each update tests a bounded batch of every type's units against the type's
// level volumes and runs the script's enter and exit callbacks for the changes.
namespace tarrowen::extensions {

namespace volume_detail {

// Equal to LUA_REFNIL, which luaL_ref returns for nil. A nil context is therefore stored as -1
// too, and release skips it.
const i32 NO_REFERENCE = -1;

const char SYSTEM_TYPE[] = "VolumeSystem";

VolumeSystem &system_of(lua_State *L) {
    return *static_cast<VolumeSystem *>(stack_of(L).get_script_object(1, SYSTEM_TYPE));
}

u32 name_id(lua_State *L, int i) {
    return IdString32(luaL_checkstring(L, i)).id();
}

VolumeType *find_type(VolumeSystem &system, u32 id) {
    for (VolumeType *t : system.types)
        if (t->name_id == id) return t;
    return nullptr;
}

VolumeType &type_arg(lua_State *L, VolumeSystem &system, int i) {
    VolumeType *t = find_type(system, name_id(L, i));
    // luaL_error does not return, so t is never null at the dereference below.
    if (!t) luaL_error(L, "Unknown volume type '%s'", lua_tostring(L, i));
    return *t;
}

void remove_id(Array<u32> &ids, u32 id) {
    for (u32 i = 0; i < ids.size(); ++i)
        if (ids[i] == id) {
            ids.erase(ids.begin() + i);
            return;
        }
}

bool holds(const Array<u32> &ids, u32 id) {
    for (u32 v : ids)
        if (v == id) return true;
    return false;
}

// Queued events hold the same reference numbers, so this may run only when no event of the volume
// is left to be called.
void release(lua_State *L, const RegisteredVolume &v) {
    for (i32 r : {v.context, v.on_enter, v.on_exit, v.filter})
        if (r != NO_REFERENCE) luaL_unref(L, LUA_REGISTRYINDEX, r);
}

// A callback reference of argument i: -1 for nil, the error for anything but a function.
i32 callback_arg(lua_State *L, int i, const char *name) {
    if (lua_isnoneornil(L, i)) return NO_REFERENCE;
    if (!lua_isfunction(L, i)) luaL_error(L, "'%s' must be 'nil' or a function", name);
    // luaL_ref pops what it stores; the pushed copy leaves the argument itself in place.
    lua_pushvalue(L, i);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

Vector3 root_position(const Unit &unit) {
    // The translation is the fourth row of the matrix of scene graph node 0.
    const float(&m)[4][4] = unit.scene_graph.world[0].m;
    return {m[3][0], m[3][1], m[3][2]};
}

bool inside_any(const VolumeType &type, const RegisteredVolume &v, const Vector3 &p) {
    // Has to come before v.level is read below. It also wins over invert: with the level gone,
    // units count as outside and get their exit events.
    if (!is_live_level(v.level)) return false; // its volumes went with it
    // A callback may have unregistered a volume meanwhile: the run stays within the array.
    for (u32 i = v.first; i < v.first + v.count && i < type.level_volumes.size(); ++i)
        if (type.level_volumes[i]->is_point_inside(p, v.level->inverse_pose) != v.invert) return true;
    return false;
}

void push_unit_handle(lua_State *L, UnitReference r) {
    lua_pushlightuserdata(L, LuaUnitHandle::from_reference(r).pointer());
}

// Calls the function of `callback` with the unit, the given middle values and the context on an
// emptied stack; raises `failure` when it fails. Returns the call's result window.
LuaStack call_back(lua_State *L, i32 callback, UnitReference unit, const double *middle, u32 middle_count,
                   i32 context, int results, const char *failure) {
    // This wipes the caller's own arguments, so callers must have read everything they need from
    // the stack before.
    lua_settop(L, 0);
    lua_rawgeti(L, LUA_REGISTRYINDEX, callback);
    push_unit_handle(L, unit);
    for (u32 i = 0; i < middle_count; ++i)
        lua_pushnumber(L, middle[i]);
    // The unit and the context make up the 2 in the argument count: an enter event with two middle
    // values passes four arguments.
    lua_rawgeti(L, LUA_REGISTRYINDEX, context);
    LuaStack r =
        LuaEnvironment::from_state(L)->call(L, LuaEnvironment::REPORT_ERROR, int(2 + middle_count), results);
    if (r.failed) luaL_error(L, "%s", failure);
    return r;
}

// Runs the queued events last queued first; one queued meanwhile runs next. Enter events run only
// while dispatching an update.
void run_events(lua_State *L, VolumeSystem &system, double a, double b, bool enters) {
    while (!system.events.empty()) {
        // Copied and popped before the call, because the callback may queue or drop events and so
        // change the array.
        const VolumeEvent e = system.events.back();
        system.events.pop_back();
        if (e.is_enter) {
            // The event is already popped, so an enter event met here is discarded, not kept for
            // the next update.
            if (!enters) continue;
            // The numbers swap places: update(system, 1, 2) leads to on_enter(unit, 2, 1,
            // context). Exit callbacks get the unit and the context alone.
            const double middle[2] = {b, a};
            call_back(L, e.callback, e.unit, middle, 2, e.context, 0,
                      "Failed to run callback function in 'volume_on_enter'");
        } else {
            call_back(L, e.callback, e.unit, nullptr, 0, e.context, 0,
                      "Failed to run callback function in 'volume_on_exit'");
        }
    }
}

// by_unit chooses the key, and the other one is ignored; callers pass 0 for it.
void drop_events(VolumeSystem &system, u32 type_id, u32 volume_id, UnitReference unit, bool by_unit) {
    for (u32 i = 0; i < system.events.size();) {
        const VolumeEvent &e = system.events[i];
        const bool match = e.type_id == type_id && (by_unit ? e.unit == unit : e.volume_id == volume_id);
        if (match) {
            // The last event fills the gap, so i stays put to test it next. This is quick but
            // changes the order of the remaining events.
            system.events[i] = system.events.back();
            system.events.pop_back();
        } else {
            ++i;
        }
    }
}

void queue(VolumeSystem &system, const VolumeType &type, const RegisteredVolume &v, UnitReference unit,
           bool enter) {
    const i32 callback = enter ? v.on_enter : v.on_exit;
    // Nothing is queued without a callback, yet the caller has updated the unit's list all the
    // same, so the has_any_units_inside answer does not depend on callbacks.
    if (callback == NO_REFERENCE) return;
    system.events.push_back({type.name_id, v.name_id, unit, callback, v.context, enter});
}

// Tests units [first, end) of the type against every volume; a unit found dead leaves the type.
void test_batch(lua_State *L, VolumeSystem &system, VolumeType &type, u32 first, u32 end) {
    for (u32 vi = 0; vi < type.volumes.size(); ++vi) {
        for (u32 ui = first; ui < end && ui < type.units.size(); ++ui) {
            Unit *unit = unit_reference::dereference(type.units[ui].unit);
            if (!unit) {
                char text[160];
                snprintf(text, sizeof(text), "A unit of volume type '%s' was destroyed; it leaves the type",
                         type.name);
                logging::log(LOG_WARNING, "EngineExtension", text);
                // Must precede the erase, which would make units[ui] another unit. Pending events
                // go too, so no callback is run for the destroyed unit.
                drop_events(system, type.name_id, 0, type.units[ui].unit, true);
                type.units.erase(type.units.begin() + ui);
                // The next unit slides into this slot, so the index steps back; from 0 it wraps
                // and ++ui brings it to 0 again. end shrinks as well, so the batch takes in no
                // unit from beyond it: with end 2 and units A, B, C, losing A leaves only B to
                // test.
                --ui;
                --end;
                continue;
            }
            // A copy, since the filter called below may register or unregister volumes and move
            // the array.
            const RegisteredVolume v = type.volumes[vi];
            bool inside = inside_any(type, v, root_position(*unit));
            // The filter is asked on every test that finds the unit within the volume, not only on
            // entry. If its answer later turns to false, the unit counts as having left and gets
            // an exit event.
            if (inside && v.filter != NO_REFERENCE) {
                LuaStack r = call_back(L, v.filter, type.units[ui].unit, nullptr, 0, v.context, 1,
                                       "Failed to run callback function in 'volume_filter'");
                if (!lua_isboolean(L, r.slot(1))) script_type_error(L, r.slot(1), "boolean");
                inside = lua_toboolean(L, r.slot(1)) != 0;
                lua_settop(L, 0);
            }
            // Taken only after the filter has run, because a reference from before the call could
            // point into an array that has since been reallocated.
            VolumeUnit &u = type.units[ui];
            // Only a change goes further, so a unit that stays inside gets one enter event and not
            // one per update.
            if (inside == holds(u.inside, v.name_id)) continue;
            if (inside)
                u.inside.push_back(v.name_id);
            else
                remove_id(u.inside, v.name_id);
            queue(system, type, v, u.unit, inside);
        }
    }
}

// A system not handed out yet: freed before raising.
int refuse(lua_State *L, VolumeSystem *system, const char *message) {
    Allocator &a = memory_globals::default_allocator();
    // The array holds plain pointers, so the types need deleting one by one. No volumes can be
    // registered yet, hence there are no registry references to release.
    for (VolumeType *t : system->types)
        make_delete(a, t);
    make_delete(a, system);
    return luaL_error(L, "%s", message);
}

} // namespace volume_detail

namespace volume_script {

using namespace volume_detail;

int init_system(lua_State *L) {
    luaL_checktype(L, 2, LUA_TTABLE);
    Allocator &a = memory_globals::default_allocator();
    VolumeSystem *system = make_new<VolumeSystem>(
        a, VolumeSystem{Array<VolumeType *>(a), Array<VolumeEvent>(a), Array<RegisteredVolume>(a), false});
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        const u32 per_frame = u32(u64(lua_tointeger(L, -1)));
        if (per_frame == 0)
            return refuse(L, system, "'updates_per_frame' must be a positive non-zero integer");
        // lua_tostring converts a number key to a string in place, which would break lua_next, so
        // it gets a copy of the key.
        lua_pushvalue(L, -2);
        const char *name = lua_tostring(L, -1);
        if (!name) return refuse(L, system, "Volume type names must be strings");
        VolumeType *type = make_new<VolumeType>(a, VolumeType{{},
                                                              IdString32(name).id(),
                                                              Array<VolumeUnit>(a),
                                                              Array<RegisteredVolume>(a),
                                                              Array<const LevelVolume *>(a),
                                                              per_frame,
                                                              0});
        // The id above is hashed from the whole name; only this text is cut, to 63 characters.
        snprintf(type->name, sizeof(type->name), "%s", name);
        // Drops the key's copy and the value, and leaves the key that lua_next continues from.
        lua_pop(L, 2);
        system->types.push_back(type);
    }
    push_script_object(L, system, SYSTEM_TYPE);
    return 1;
}

int destroy_system(lua_State *L) {
    VolumeSystem *system = &system_of(L);
    Allocator &a = memory_globals::default_allocator();
    for (VolumeType *t : system->types) {
        for (const RegisteredVolume &v : t->volumes)
            release(L, v);
        make_delete(a, t);
    }
    // Unregistering moves a volume from its type to this list, so the two loops together release
    // each one once.
    for (const RegisteredVolume &v : system->removed)
        release(L, v);
    forget_script_object(L, system);
    make_delete(a, system);
    return 0;
}

int on_add_extension(lua_State *L) {
    VolumeSystem &system = system_of(L);
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_unit(2)->reference;
    VolumeType &type = type_arg(L, system, 3);
    // The empty list means the unit counts as outside everything, so its first test within a
    // volume queues an enter event. Adding a unit twice makes two entries, and each removal takes
    // away one.
    type.units.push_back({unit, Array<u32>(memory_globals::default_allocator())});
    return 0;
}

int on_remove_extension(lua_State *L) {
    VolumeSystem &system = system_of(L);
    LuaStack s = stack_of(L);
    const UnitReference unit = s.get_unit_reference(2);
    VolumeType &type = type_arg(L, system, 3);
    // Events still waiting are dropped and none are added, so a removed unit gets no exit callback
    // for the volumes it was in.
    drop_events(system, type.name_id, 0, unit, true);
    for (u32 i = 0; i < type.units.size(); ++i)
        if (type.units[i].unit == unit) {
            type.units.erase(type.units.begin() + i);
            return 0;
        }
    return luaL_error(L, "Couldn't unregister unit");
}

int register_volume(lua_State *L) {
    VolumeSystem &system = system_of(L);
    LuaStack s = stack_of(L);
    Level *level = get_level(s, 2);
    const char *volume_name = luaL_checkstring(L, 3);
    VolumeType &type = type_arg(L, system, 4);
    const bool invert = lua_isnoneornil(L, 5) ? false : s.get_bool(5);
    const u32 id = IdString32(volume_name).id();
    // The volumes found are added behind the existing ones; first and count mark that run.
    const u32 first = type.level_volumes.size();
    level->volumes_by_name(id, type.level_volumes);
    const u32 count = type.level_volumes.size() - first;
    // Found nothing: the entry would cover no level volume, so none is kept.
    if (count == 0)
        return luaL_error(L, "Couldn't register volume called '%s' (volume not found)", volume_name);
    RegisteredVolume v = {level,        id,           first,        count,       invert,
                          NO_REFERENCE, NO_REFERENCE, NO_REFERENCE, NO_REFERENCE};
    const char *names[3] = {"on_enter", "on_exit", "filter"};
    i32 *slots[3] = {&v.on_enter, &v.on_exit, &v.filter};
    // All three callbacks are checked before the first luaL_ref, so an error leaves no reference
    // behind in the registry. The level volumes just added are taken back as well.
    for (int i = 0; i < 3; ++i) {
        if (lua_isnoneornil(L, 7 + i) || lua_isfunction(L, 7 + i)) continue;
        type.level_volumes.resize(first);
        return luaL_error(L, "'%s' must be 'nil' or a function", names[i]);
    }
    // Pads missing arguments with nil, so that indices 6 to 9 exist: the context, then the three
    // callbacks.
    lua_settop(L, 9);
    lua_pushvalue(L, 6);
    v.context = luaL_ref(L, LUA_REGISTRYINDEX);
    for (int i = 0; i < 3; ++i)
        *slots[i] = callback_arg(L, 7 + i, names[i]);
    type.volumes.push_back(v);
    return 0;
}

int unregister_volume(lua_State *L) {
    VolumeSystem &system = system_of(L);
    LuaStack s = stack_of(L);
    Level *level = get_level(s, 2);
    const u32 volume_id = name_id(L, 3);
    VolumeType &type = type_arg(L, system, 4);
    // Clears what was waiting for this volume before the exits below are queued, so none of those
    // is dropped with it.
    drop_events(system, type.name_id, volume_id, 0, false);
    u32 index = 0;
    while (index < type.volumes.size() &&
           (type.volumes[index].name_id != volume_id || type.volumes[index].level != level))
        ++index;
    // An unknown volume is no error here, unlike in register_volume.
    if (index == type.volumes.size()) return 0;
    const RegisteredVolume v = type.volumes[index];
    // Closes the gap in the shared array. With 7 entries, first 2 and count 3, entries 5 and 6
    // move to 2 and 3, and the size becomes 4; a run that began at 5 then begins at 2.
    for (u32 i = v.first; i + v.count < type.level_volumes.size(); ++i)
        type.level_volumes[i] = type.level_volumes[i + v.count];
    type.level_volumes.resize(type.level_volumes.size() - v.count);
    for (RegisteredVolume &other : type.volumes)
        if (other.first > v.first) other.first -= v.count;
    for (VolumeUnit &u : type.units) {
        if (!holds(u.inside, volume_id)) continue;
        remove_id(u.inside, volume_id);
        queue(system, type, v, u.unit, false);
    }
    // The exits just queued still use these references, so they are kept here until update or
    // destroy_system releases them.
    system.removed.push_back(v);
    type.volumes.erase(type.volumes.begin() + index);
    // During a dispatch the loop already running picks the exits up. Otherwise they run now; the
    // zeros go unused, as exit callbacks take no numbers.
    if (!system.dispatching) run_events(L, system, 0.0, 0.0, false);
    return 0;
}

int update(lua_State *L) {
    VolumeSystem &system = system_of(L);
    const double a = luaL_checknumber(L, 2), b = luaL_checknumber(L, 3);
    for (VolumeType *type : system.types) {
        const u32 n = type->units.size();
        if (n == 0) continue;
        // Units may have left since the last update, which can put the cursor past the end.
        if (type->cursor >= n) type->cursor = 0;
        const u32 first = type->cursor;
        u32 end = first + type->updates_per_frame;
        // With 5 units and 2 per update the batches are 0-1, 2-3 and 4, after which the cursor
        // starts over at 0.
        if (end >= n) {
            end = n;
            type->cursor = 0;
        } else {
            type->cursor = end;
        }
        test_batch(L, system, *type, first, end);
    }
    system.dispatching = true;
    run_events(L, system, a, b, true);
    system.dispatching = false;
    // The queue is empty by now, so no event can need these references any more.
    for (const RegisteredVolume &v : system.removed)
        release(L, v);
    system.removed.clear();
    return 0;
}

int has_any_units_inside(lua_State *L) {
    VolumeSystem &system = system_of(L);
    const u32 id = name_id(L, 2);
    // Answers from the lists kept by the last tests, with invert and filters included, and looks
    // through all types. Units not yet retested count where they were.
    for (VolumeType *t : system.types)
        for (const VolumeUnit &u : t->units)
            if (holds(u.inside, id)) {
                lua_pushboolean(L, 1);
                return 1;
            }
    lua_pushboolean(L, 0);
    return 1;
}

int has_all_units_inside(lua_State *L) {
    VolumeSystem &system = system_of(L);
    const u32 id = name_id(L, 2);
    const int top = lua_gettop(L);
    for (VolumeType *t : system.types)
        for (const RegisteredVolume &v : t->volumes) {
            if (v.name_id != id) continue;
            LuaStack s = stack_of(L);
            for (int i = 3; i <= top; ++i) {
                // Unlike has_any_units_inside, this tests current positions and ignores invert and
                // the filter. Only the first volume found by that name is used, and with no units
                // given the answer is true.
                RegisteredVolume plain = v;
                plain.invert = false;
                if (!inside_any(*t, plain, root_position(*s.get_unit(i)))) {
                    lua_pushboolean(L, 0);
                    return 1;
                }
            }
            lua_pushboolean(L, 1);
            return 1;
        }
    // A name no type has registered also gives true.
    lua_pushboolean(L, 1);
    return 1;
}

} // namespace volume_script

} // namespace tarrowen::extensions

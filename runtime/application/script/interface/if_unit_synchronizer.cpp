/*
 * Lets Lua scripts drive the network session's unit synchronizer: give it a world, spawn and
 * destroy units through it, and translate between units and game object ids. Each binding first
 * passes its handle through `synchronizer_of`, which accepts only the synchronizer of the current
 * session, and then reads its remaining arguments. A world must be set before `spawn_unit` can
 * succeed. Failed spawns and destroys raise Lua errors, while an id with no unit simply returns
 * nothing.
 */
#include "application/network/game_session.h"
#include "application/network/network.h"
#include "application/network/unit_synchronizer.h"
#include "application/script/if_rpc.h"
#include "application/script/interface/if_application.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_game_session.h"

#include <cstdint>
#include <lua.hpp>

namespace tarrowen {

namespace {

// The synchronizer of argument 1. The handle is only an address: it must still be the current
// session's synchronizer.
UnitSynchronizer &synchronizer_of(lua_State *L) {
    // Light userdata carries no type of its own, so the address is only compared until it has been
    // matched. Other Lua values become null and are refused below.
    void *p = lua_islightuserdata(L, 1) ? lua_touserdata(L, 1) : nullptr;
    const Network *n = script_network::network();
    const GameSession *session = n ? n->session : nullptr;
    // The null test matters on its own: a null handle could otherwise equal the pointer of a
    // session that has no synchronizer. The cast below relies on `script_type_error` not
    // returning.
    if (!p || (uintptr_t(p) & 3) != 0 || !session || session->unit_synchronizer() != p)
        script_type_error(L, 1, "IUnitSynchronizer");
    return *static_cast<UnitSynchronizer *>(p);
}

int set_world(lua_State *L) {
    UnitSynchronizer &s = synchronizer_of(L);
    LuaStack stack{L, 0, 0};
    s.set_world(get_world(stack, 2), script_interface_application::application());
    return 0;
}

// Builds a pose with the rotated axes in the first three rows and the position in the fourth. The
// quaternion need not have unit length, because `s` divides by its squared length: (0, 0, 1, 1)
// gives n = 2 and s = 1, so the first row is (0, 1, 0), a quarter turn about z.
Matrix4x4 pose_of(const Vector4 &q, const Vector3 &p) {
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // For a zero quaternion this avoids dividing by zero; the products are then all 0 and the
    // rotation part is the identity.
    const float s = n != 0 ? 2 / n : 1;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return Matrix4x4{{{1 - s * (y * y + z * z), s * (x * y + z * w), s * (x * z - y * w), 0},
                      {s * (x * y - z * w), 1 - s * (x * x + z * z), s * (y * z + x * w), 0},
                      {s * (x * z + y * w), s * (y * z - x * w), 1 - s * (x * x + y * y), 0},
                      {p.x, p.y, p.z, 1}}};
}

// Arguments are the handle, object type, unit name, and optionally position and rotation. The type
// is checked against the synchronizer's own configuration before anything is spawned.
int spawn_unit(lua_State *L) {
    UnitSynchronizer &s = synchronizer_of(L);
    const u32 type = script_game_session::check_object_type(L, 2, s.config());
    const IdString64 name(luaL_checkstring(L, 3));
    LuaStack stack{L, 0, 0};
    // Defaults depend on the argument count, so an explicit nil goes to the vector reader. With
    // neither given, the unit spawns unrotated at the origin.
    const int arguments = lua_gettop(L);
    const Vector3 position = arguments >= 4 ? *stack.get_vector3(4) : Vector3{0, 0, 0};
    const Vector4 rotation = arguments >= 5 ? *stack.get_vector4(5) : Vector4{0, 0, 0, 1};
    if (!s.world()) luaL_error(L, "UnitSynchronizer has no world");
    const UnitReference unit = s.spawn_unit(name, pose_of(rotation, position), type);
    // Argument 2 is the object type as the script wrote it, so the message shows the script's own
    // value and not the checked number.
    if (unit == UNIT_REFERENCE_NONE) luaL_error(L, "Cannot create game object %s", lua_tostring(L, 2));
    push_unit(L, unit);
    return 1;
}

// A false result means this synchronizer does not own the unit, and it is raised as an error so
// that the script cannot mistake it for a completed destroy.
int destroy_unit(lua_State *L) {
    UnitSynchronizer &s = synchronizer_of(L);
    const UnitReference unit = LuaStack{L, 0, 0}.get_unit_reference(2);
    if (!s.destroy_unit(unit)) luaL_error(L, "Unit is not owned by this UnitSynchronizer");
    return 0;
}

// An unknown id is not an error: the script receives no value, which reads as nil in an
// assignment.
int game_object_id_to_unit(lua_State *L) {
    const UnitSynchronizer &s = synchronizer_of(L);
    const UnitReference unit = s.game_object_id_to_unit(u32(luaL_checkinteger(L, 2)));
    if (unit == UNIT_REFERENCE_NONE) return 0;
    push_unit(L, unit);
    return 1;
}

int unit_to_game_object_id(lua_State *L) {
    const UnitSynchronizer &s = synchronizer_of(L);
    lua_pushinteger(L, s.unit_to_game_object_id(LuaStack{L, 0, 0}.get_unit_reference(2)));
    return 1;
}

} // namespace

// The application parameter is left unnamed because `set_world` fetches the application when it is
// called. The table is static, so it outlives this function.
void load_unit_synchronizer_api(LuaEnvironment &env, Application *, Allocator &) {
    static const ScriptFunction functions[] = {
        {"set_world", set_world},
        {"spawn_unit", spawn_unit},
        {"destroy_unit", destroy_unit},
        {"game_object_id_to_unit", game_object_id_to_unit},
        {"unit_to_game_object_id", unit_to_game_object_id},
    };
    register_functions(env, "UnitSynchronizer", functions);
}

} // namespace tarrowen

/*
 * Lets Lua read and drive the animation state machine of one entity. Each bound function first
 * calls `machine`, which turns the manager and entity in arguments 1 and 2 into a live
 * `AnimationStateMachine` or raises a Lua error, so the code after it needs no null check. The
 * find functions turn names into indices; the get and set functions take an index as argument 3
 * and pass it through `get_index` with the array's size. Nothing is kept here between calls.
 */
#include "application/entity/animation_state_machine_component.h"
#include "application/script/interface/entity_script.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "application/script/lua_temp_value.h"
#include "application/script/script_temp_tag.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/utility/math_helpers.h"

#include <lua.hpp>

// The `AnimationStateMachineComponent` module: events, variables and constraint targets of an
// entity's state machine.
namespace tarrowen {
namespace entity_script {

namespace {

const char *const STATE_MACHINE_MODULE = "AnimationStateMachineComponent";

// An instance made by the generic `create` holds no machine and counts as none.
AnimationStateMachine &machine(lua_State *L) {
    auto &m = *static_cast<AnimationStateMachineComponent *>(
        static_cast<ComponentManagerBase *>(get_manager(L, 1, STATE_MACHINE_MODULE)));
    // Instance 0 means the manager has nothing for this entity, so the array is read only for a
    // nonzero instance.
    const u32 instance = m.lookup(get_entity(L, 2));
    AnimationStateMachine *sm = instance ? m.state_machines[instance] : nullptr;
    // `luaL_error` does not return, so the dereference below is reached only with a machine.
    if (!sm) luaL_error(L, "Entity has no animation state machine component");
    return *sm;
}

int has_event(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    lua_pushboolean(L, sm.has_event(stack_of(L).get_id32(3).id()));
    return 1;
}

int trigger_event(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    const u32 id = stack_of(L).get_id32(3).id();
    // Checked before the trigger, so a misspelt event name becomes a script error.
    if (!sm.has_event(id)) luaL_error(L, "State machine has no such event: '%s'", lua_tostring(L, 3));
    sm.event(id);
    return 0;
}

int find_variable(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    const u32 index = sm.find_variable(stack_of(L).get_id32(3).id());
    // `NONE` has to be caught before the push, or it would reach the script as if it were an
    // index.
    if (index == AnimationStateMachine::NONE)
        luaL_error(L, "State machine has no variable named: '%s'", lua_tostring(L, 3));
    stack_of(L).push_index(i32(index));
    return 1;
}

int get_variable(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    lua_pushnumber(L, sm.variables[get_index(L, 3, sm.variables.size())]);
    return 1;
}

int set_variable(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    const float value = stack_of(L).get_float(4);
    sm.set_variable(get_index(L, 3, sm.variables.size()), value);
    return 0;
}

int find_constraint_target(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    const u32 index = sm.find_target(stack_of(L).get_id32(3).id());
    if (index == AnimationStateMachine::NONE)
        luaL_error(L, "State machine has no constraint target named: '%s'", lua_tostring(L, 3));
    stack_of(L).push_index(i32(index));
    return 1;
}

int get_constraint_target(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    stack_of(L).push_matrix4x4(sm.targets[get_index(L, 3, sm.targets.size())]);
    return 1;
}

// A position keeps the rotation, a rotation keeps the position, a matrix replaces both.
int set_constraint_target(lua_State *L) {
    AnimationStateMachine &sm = machine(L);
    const u32 index = get_index(L, 3, sm.targets.size());
    LuaStack s = stack_of(L);
    // Works on a copy: whatever the argument does not cover is carried over from the current pose,
    // and the machine changes only through `set_target` at the end.
    Matrix4x4 pose = sm.targets[index];
    if (has_temp_tag(L, 4, LUA_TEMP_VECTOR3)) {
        const Vector3 &p = *s.get_vector3(4);
        // The translation sits in row 3: the vector (1, 2, 3) gives m[3][0] = 1, m[3][1] = 2 and
        // m[3][2] = 3, and rows 0 to 2 stay as they were.
        pose.m[3][0] = p.x;
        pose.m[3][1] = p.y;
        pose.m[3][2] = p.z;
    } else if (has_temp_tag(L, 4, LUA_TEMP_VECTOR4)) {
        const Vector4 &q = *s.get_vector4(4);
        Matrix3x3 r;
        // The quaternion's matrix overwrites the whole upper 3x3 block, so a scale held there goes
        // with the old rotation.
        math::matrix3x3_from_quaternion(&r, {q.x, q.y, q.z, q.w});
        for (u32 row = 0; row < 3; ++row) {
            for (u32 c = 0; c < 3; ++c)
                pose.m[row][c] = r.m[row][c];
            pose.m[row][3] = 0.0f;
        }
        // Together with the zeros above, this makes the last column 0, 0, 0, 1, while the position
        // in m[3][0] to m[3][2] is left alone.
        pose.m[3][3] = 1.0f;
    } else {
        pose = *s.get_matrix4x4(4);
    }
    sm.set_target(index, pose);
    return 0;
}

} // namespace

void load_animation_state_machine_component(LuaEnvironment &env) {
    register_single_instance_functions(env, STATE_MACHINE_MODULE);
    static const ScriptFunction FUNCTIONS[] = {
        {"has_event", has_event},
        {"trigger_event", trigger_event},
        {"find_variable", find_variable},
        {"get_variable", get_variable},
        {"set_variable", set_variable},
        {"find_constraint_target", find_constraint_target},
        {"get_constraint_target", get_constraint_target},
        {"set_constraint_target", set_constraint_target},
    };
    register_functions(env, STATE_MACHINE_MODULE, FUNCTIONS);
}

} // namespace entity_script
} // namespace tarrowen

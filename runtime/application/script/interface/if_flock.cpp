/*
 * Binds a crowd simulation to Lua as userdata that hold a pointer to a Flock. Each binding fetches
 * the flock from argument 1, checks agent and path numbers against the flock's current arrays, and
 * then calls the flock or reads an agent's fields. A script creates a flock, adds agents and
 * paths, gives orders and calls update to step it. The flock lives until its userdata is
 * collected.
 */
#include "application/application/application.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/spatial_query_script.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "engine/physics/flock.h"
#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <lua.hpp>

// The `Flock` module: script-owned crowds of agents that walk, follow and avoid each other,
// stepped by the script on the application's job manager.
namespace tarrowen {
namespace spatial_query_script {

namespace {

const char *const FLOCK = "Flock";

// May be null, in which case create_flock hands the flock a null job manager.
Application *the_application = nullptr;

Flock &flock_of(lua_State *L) {
    return *static_cast<Flock *>(stack_of(L).get_userdata(1, FLOCK));
}

// The result indexes f.agents directly, so the bound has to be the array's size at the time of the
// call.
u32 agent_at(lua_State *L, const Flock &f, int i) {
    return get_bounded_index(L, i, f.agents.size());
}

u32 path_at(lua_State *L, const Flock &f, int i) {
    return get_bounded_index(L, i, f.paths.size());
}

// The flock keeps the mesh past the call that set it: one destroyed since is never read.
void check_mesh(lua_State *L, const Flock &f) {
    if (f.navigation_mesh && !live_navigation_mesh(L, f.navigation_mesh))
        luaL_error(L, "The flock's navigation mesh was destroyed.");
}

int create_flock(lua_State *L) {
    JobManager *jobs = the_application ? the_application->job_manager : nullptr;
    push_userdata(L, make_new<Flock>(*allocator, jobs), FLOCK);
    return 1;
}

// Works on the userdata block itself and not through flock_of, because the stored pointer must be
// cleared once the flock is released.
int collect_flock(lua_State *L) {
    void **block = static_cast<void **>(check_script_udata(L, 1, FLOCK));
    release_flock(static_cast<Flock *>(*block));
    *block = nullptr;
    return 0;
}

// The mesh check comes after the arguments are read and before add_agent, so a destroyed mesh
// stops the call while the flock is still unchanged.
int add_agent(lua_State *L) {
    Flock &f = flock_of(L);
    LuaStack s = stack_of(L);
    const float speed = s.get_float(4);
    const float radius = s.get_float(3);
    const Vector3 position = *s.get_vector3(2);
    check_mesh(L, f);
    s.push_index(i32(f.add_agent(position, radius, speed)));
    return 1;
}

int remove_agent(lua_State *L) {
    Flock &f = flock_of(L);
    f.remove_agent(agent_at(L, f, 2));
    return 0;
}

int hold(lua_State *L) {
    Flock &f = flock_of(L);
    f.hold(agent_at(L, f, 2));
    return 0;
}

int go_to(lua_State *L) {
    Flock &f = flock_of(L);
    const Vector3 position = *stack_of(L).get_vector3(3);
    f.go_to(agent_at(L, f, 2), position);
    return 0;
}

// Leader and follower are both indices into the same agent array, and both are checked before the
// order is given.
int follow(lua_State *L) {
    Flock &f = flock_of(L);
    const u32 leader = agent_at(L, f, 3);
    f.follow(agent_at(L, f, 2), leader);
    return 0;
}

int num_agents(lua_State *L) {
    lua_pushinteger(L, lua_Integer(flock_of(L).agents.size()));
    return 1;
}

int agent_position(lua_State *L) {
    Flock &f = flock_of(L);
    stack_of(L).push_vector3(f.agents[agent_at(L, f, 2)].position);
    return 1;
}

// Forward (y) along the heading, up (z) the world's z.
int agent_rotation(lua_State *L) {
    Flock &f = flock_of(L);
    const Vector3 h = f.agents[agent_at(L, f, 2)].heading;
    Quaternion q = {0, 0, 0, 1};
    // A zero or purely vertical heading keeps the identity rotation. Without this test the side
    // axis (h.y, -h.x, 0) would have length zero and unit would divide by it.
    if (h.x != 0 || h.y != 0) {
        auto unit = [](Vector3 v) {
            const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return Vector3{v.x / l, v.y / l, v.z / l};
        };
        // The rows of the matrix are the agent's axes in world space. Heading (0, 1, 0) gives side
        // axis (1, 0, 0) and so the identity; heading (1, 0, 0) gives side axis (0, -1, 0), a
        // quarter turn.
        const Vector3 x = unit({h.y, -h.x, 0}), y = unit(h);
        const Matrix4x4 m = {{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        q = math::quaternion_from_scaled_matrix4x4(m);
    }
    stack_of(L).push_vector4({q.x, q.y, q.z, q.w});
    return 1;
}

// Speed is the length of the full velocity, vertical part included.
int agent_speed(lua_State *L) {
    Flock &f = flock_of(L);
    const Vector3 v = f.agents[agent_at(L, f, 2)].velocity;
    lua_pushnumber(L, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    return 1;
}

int agent_radius(lua_State *L) {
    Flock &f = flock_of(L);
    lua_pushnumber(L, f.agents[agent_at(L, f, 2)].radius);
    return 1;
}

// Argument 3 selects one of six neighbour slots and is checked before the agent at argument 2.
int nearby(lua_State *L) {
    Flock &f = flock_of(L);
    const u32 slot = get_bounded_index(L, 3, 6);
    stack_of(L).push_vector3(f.agents[agent_at(L, f, 2)].neighbours[slot].position);
    return 1;
}

int update(lua_State *L) {
    Flock &f = flock_of(L);
    const float dt = stack_of(L).get_float(2);
    check_mesh(L, f);
    f.update(dt); // nothing moves unless dt > 0
    return 0;
}

// The old mesh is deliberately not checked here, so a flock whose mesh was destroyed can be given
// another and used again.
int set_navigation_mesh(lua_State *L) {
    Flock &f = flock_of(L);
    f.set_navigation_mesh(get_navigation_mesh(L, 2));
    return 0;
}

int add_path(lua_State *L) {
    Flock &f = flock_of(L);
    stack_of(L).push_index(i32(f.add_path()));
    return 1;
}

int add_path_point(lua_State *L) {
    Flock &f = flock_of(L);
    LuaStack s = stack_of(L);
    const float radius = s.get_float(4);
    const Vector3 position = *s.get_vector3(3);
    f.add_path_point(path_at(L, f, 2), position, radius);
    return 0;
}

int follow_path(lua_State *L) {
    Flock &f = flock_of(L);
    const u32 path = path_at(L, f, 3);
    f.follow_path(agent_at(L, f, 2), path);
    return 0;
}

// Lua calls __gc when it collects a userdata whose metatable carries it, which is how
// collect_flock comes to run.
const ScriptFunction flock_functions[] = {
    {"__gc", collect_flock},
    {"add_agent", add_agent},
    {"remove_agent", remove_agent},
    {"hold", hold},
    {"go_to", go_to},
    {"follow", follow},
    {"num_agents", num_agents},
    {"agent_position", agent_position},
    {"agent_rotation", agent_rotation},
    {"agent_speed", agent_speed},
    {"agent_radius", agent_radius},
    {"nearby", nearby},
    {"update", update},
    {"set_navigation_mesh", set_navigation_mesh},
    {"add_path", add_path},
    {"add_path_point", add_path_point},
    {"follow_path", follow_path},
};

} // namespace

void load_flock_api(LuaEnvironment &env, Application *application) {
    the_application = application;
    register_instance_module(env, FLOCK, create_flock, flock_functions);
}

} // namespace spatial_query_script
} // namespace tarrowen

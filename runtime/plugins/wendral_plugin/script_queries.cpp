// The WendralQueries script module over C API family 7: the one-shot queries.
#include "if_navigation_plugin.h"

namespace wendral_plugin {

namespace {
// Answers navigation questions for scripts within a single call: a wrapper reads its arguments by
// position, calls the query table and pushes the answer as Lua values. Several wrappers push
// nothing when there is no answer, so the script sees nil. The tag volume search is the exception
// in shape: it returns an output handle, which the script walks with nav_tag_volume_count and
// nav_tag_volume and then gives to destroy_query_dynamic_output.
const char *const OUTPUT_NULL = "Passed query dynamic output is null";

const NavQueryApi &queries_api() {
    return *static_cast<const NavQueryApi *>(script.families[NAV_QUERY_API]);
}

Ostra::QueryDynamicOutput *output_arg(lua_State *L) {
    return static_cast<Ostra::QueryDynamicOutput *>(
        read_handle(L, 1, HandleType::QueryDynamicOutput, OUTPUT_NULL));
}

int destroy_query_dynamic_output(lua_State *L) {
    queries_api().destroy_query_dynamic_output(output_arg(L));
    return 0;
}

int nav_tag_volume_count(lua_State *L) {
    script.lua->lua_pushinteger(L, queries_api().nav_tag_volume_count(output_arg(L)));
    return 1;
}

int nav_tag_volume(lua_State *L) {
    // The output is read before the index, in a separate statement, so that a bad handle is
    // reported ahead of a bad index.
    Ostra::QueryDynamicOutput *output = output_arg(L);
    Ostra::TagVolume *volume = queries_api().nav_tag_volume(output, read_index(L, 2));
    if (!volume) return 0;
    // A light userdata is a bare pointer: Lua neither owns nor frees the volume behind it.
    script.lua->lua_pushlightuserdata(L, volume);
    return 1;
}

int tag_volumes_from_position(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float position[3];
    read_vector3(L, 2, position);
    // Both numbers may be left out: a call with only world and position searches with 1.0 and 1.0.
    const float a = read_optional_number(L, 3, 1.0f);
    const float b = read_optional_number(L, 4, 1.0f);
    Ostra::QueryDynamicOutput *output = queries_api().tag_volumes_from_position(world, position, a, b);
    if (!output) return 0;
    // Lua does not collect what a light userdata points at, so dropping the variable frees
    // nothing. The script has to pass the output to destroy_query_dynamic_output.
    script.lua->lua_pushlightuserdata(L, output);
    return 1;
}

int move_on_navmesh(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float position[3], velocity[3];
    read_vector3(L, 2, position);
    read_vector3(L, 3, velocity);
    const float dt = read_number(L, 4);
    NavCostMapTraverseLogicData *data = read_optional_traverse_logic(L, 5);
    float reached[3];
    queries_api().move_on_navmesh(world, position, velocity, dt, data, reached);
    push_vector3(L, reached);
    return 1;
}

// World, start and end, then the optional traverse logic.
struct Ray {
    NavWorld *world;
    float start[3];
    float end[3];
    NavCostMapTraverseLogicData *data;
};

// Shared by raycango and raycast, so both take the same arguments at the same positions and a
// change here alters both script calls.
Ray read_ray(lua_State *L) {
    Ray ray;
    ray.world = read_world(L, 1);
    read_vector3(L, 2, ray.start);
    read_vector3(L, 3, ray.end);
    ray.data = read_optional_traverse_logic(L, 4);
    return ray;
}

int raycango(lua_State *L) {
    const Ray ray = read_ray(L);
    return push_boolean(L, queries_api().raycango(ray.world, ray.start, ray.end, ray.data));
}

int raycast(lua_State *L) {
    const Ray ray = read_ray(L);
    float reached[3] = {0.0f, 0.0f, 0.0f}; // what a call that writes nothing gives back
    // The boolean comes first and the position second, and both are pushed whatever the outcome,
    // so a script can always unpack two values.
    push_boolean(L, queries_api().raycast(ray.world, ray.start, ray.end, ray.data, reached));
    push_vector3(L, reached);
    return 2;
}

int triangle_from_position(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float position[3];
    read_vector3(L, 2, position);
    const float above = read_optional_number(L, 3, 1.0f);
    const float below = read_optional_number(L, 4, 1.0f);
    float altitude, a[3], b[3], c[3];
    // Without a triangle the script gets no values, so its first result is nil and not false. With
    // one it gets five: true, the altitude and the three corners. The outputs start unset and are
    // read only after this test.
    if (!queries_api().triangle_from_pos(world, position, above, below, &altitude, a, b, c)) return 0;
    push_boolean(L, true);
    push_number(L, altitude);
    push_vector3(L, a);
    push_vector3(L, b);
    push_vector3(L, c);
    return 5;
}

int inside_position_from_outside_position(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    float position[3];
    read_vector3(L, 2, position);
    float values[4];
    // Arguments 3 to 6 fill values[0] to values[3], each 1.0 when left out. The traverse logic is
    // looked for at 7 however many of them are given.
    for (int i = 0; i < 4; ++i)
        values[i] = read_optional_number(L, 3 + i, 1.0f);
    NavCostMapTraverseLogicData *data = read_optional_traverse_logic(L, 7);
    float inside[3];
    if (!queries_api().inside_pos_from_outside_pos(world, position, values[0], values[1], values[2],
                                                   values[3], data, inside))
        return 0;
    push_vector3(L, inside);
    return 1;
}

const ScriptFunction QUERY_FUNCTIONS[] = {
    {"destroy_query_dynamic_output", destroy_query_dynamic_output},
    {"nav_tag_volume_count", nav_tag_volume_count},
    {"nav_tag_volume", nav_tag_volume},
    {"tag_volumes_from_position", tag_volumes_from_position},
    {"move_on_navmesh", move_on_navmesh},
    {"raycango", raycango},
    {"raycast", raycast},
    {"triangle_from_position", triangle_from_position},
    {"inside_position_from_outside_position", inside_position_from_outside_position},
};
// Stops the build when an entry is added or removed without changing this count as well.
static_assert(sizeof(QUERY_FUNCTIONS) / sizeof(QUERY_FUNCTIONS[0]) == 9);
} // namespace

void register_queries_module(const LuaApi &lua) {
    register_module(lua, "WendralQueries", QUERY_FUNCTIONS);
}

} // namespace wendral_plugin

// The WendralGeneration script module over C API family 8 (development build with the
// generator): generation objects fed from scripts, the generator run, and generated nav data files
// added to a world.
#include "if_navigation_plugin.h"

#include "engine_apis.h"
#include "nav_c_api_guard.h"
#include "nav_generation.h"
#include "nav_world.h"

#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/world/world.h"

#include <cstdio>

namespace wendral_plugin {
namespace script_navgeneration {

// Bridges Lua scripts to the generation function table, which the wrappers fetch through api()
// when they are called. A script creates a generation, pushes its input into it, runs generate,
// and hands the handle back to destroy. Wrappers read their arguments by stack position, the
// generation at 1, and return the number of values they pushed. add_navdata_to_world stands apart:
// it takes a world instead of a generation and works on the kit's NavData directly, with no call
// through the table.
const NavGenerationApi &api() {
    return *static_cast<const NavGenerationApi *>(script.families[NAV_GENERATION_API]);
}

// Unchecked as to null: the C API ignores a null generation.
NavGeneration *generation_arg(lua_State *L) {
    return static_cast<NavGeneration *>(read_handle_or_null(L, 1, HandleType::Generation));
}

int create(lua_State *L) {
    push_created_handle(L, api().create());
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(generation_arg(L));
    return 0;
}

int set_current_navtag(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    // The navtag lives in this call's frame, so the pointer handed over below is good only until
    // the function returns.
    NavTagData navtag;
    read_navtag(L, 2, navtag);
    api().set_current_navtag(generation, &navtag);
    return 0;
}

int reset_current_navtag(lua_State *L) {
    api().reset_current_navtag(generation_arg(L));
    return 0;
}

int push_meshes_fromunit(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    // Argument 2 is an engine unit, resolved by the engine's own Lua interface, and not one of
    // this plug-in's typed handles.
    void *unit = script.lua->get_unit(L, 2);
    const bool physics = read_boolean(L, 3);
    api().push_meshes_fromunit(generation, unit, physics, read_boolean(L, 4));
    return 0;
}

int push_seed_point(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    float p[3];
    read_vector3(L, 2, p);
    api().push_seed_point(generation, p);
    return 0;
}

int push_tagvolume_fromvolume(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    Ostra::Array<Ostra::Vec3f> points;
    read_polyline(L, 2, points);
    const float bottom = read_number(L, 3);
    const float top = read_number(L, 4);
    NavTagData navtag;
    read_navtag(L, 5, navtag);
    // The points go over as a flat run of floats, which relies on Vec3f being three packed floats.
    // The count is in points, not floats: four corners pass 4 for 12 floats.
    api().push_tagvolume_fromvolume(generation, reinterpret_cast<const float *>(points.GetData()),
                                    uint32_t(points.GetSize()), bottom, top, &navtag);
    return 0;
}

int begin_push_triangle(lua_State *L) {
    api().begin_push_triangle(generation_arg(L));
    return 0;
}

int push_triangle(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    float a[3], b[3], c[3];
    // The corners are read from the last argument to the first, but still passed on in script
    // order a, b, c.
    read_vector3(L, 4, c);
    read_vector3(L, 3, b);
    read_vector3(L, 2, a);
    api().push_triangle(generation, a, b, c);
    return 0;
}

int generate(lua_State *L) {
    NavGeneration *generation = generation_arg(L);
    const char *base = read_string(L, 2);
    const char *relative = read_string(L, 3);
    const char *sector = read_string(L, 4);
    const int32_t database = read_integer(L, 5);
    float x[9];
    // Arguments 6 to 14 fill x[0] to x[8]. The flag therefore sits at 15, and one more number here
    // would shift it.
    for (int i = 0; i < 9; ++i)
        x[i] = read_number(L, 6 + i);
    const bool flag = read_boolean(L, 15);
    return push_boolean(L, api().generate(generation, base, relative, sector, database, x[0], x[1], x[2],
                                          x[3], x[4], x[5], x[6], x[7], x[8], flag));
}

// A nav data file, not a resource, into the world's first database. A file that does not load is
// not added, and the error names it.
int add_navdata_to_world(lua_State *L) {
    // The check comes before any argument is read or nav data allocated, since the code below
    // changes the database at once. A refusal gives the script no value.
    if (WENDRAL_REFUSE_DURING_UPDATE("wendral_plugin::script_navgeneration::add_navdata_to_world")) return 0;
    NavWorld *world = read_world(L, 1);
    const char *path = read_string(L, 2);
    Ostra::Ptr<Ostra::NavData> navdata;
    navdata.Adopt(new Ostra::NavData());
    // The steps depend on each other, and the first failure skips the rest: only a loaded file is
    // bound to the database, and only a bound one is added.
    if (!navdata->Load(path) || !navdata->Init(world->world->GetDatabase(0)) ||
        !navdata->AddToDatabaseImmediate()) {
        // Only nav data that already has a database is taken out again, so a failure before that
        // point skips the removal.
        if (navdata->GetDatabase()) navdata->RemoveFromDatabaseImmediate();
        char text[600];
        const char *why = navdata->GetLoadError();
        // The colon appears only when there is a reason to print. A text longer than the buffer is
        // cut at 599 characters and stays terminated, so a very long path can push the reason out.
        snprintf(text, sizeof text, "Could not add the nav data file %s to the world%s%s", path,
                 why[0] ? ": " : "", why);
        log_error(text);
    }
    return 0; // the database keeps its own reference
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"set_current_navtag", set_current_navtag},
    {"reset_current_navtag", reset_current_navtag},
    {"push_meshes_fromunit", push_meshes_fromunit},
    {"push_seed_point", push_seed_point},
    {"push_tagvolume_fromvolume", push_tagvolume_fromvolume},
    {"begin_push_triangle", begin_push_triangle},
    {"push_triangle", push_triangle},
    {"generate", generate},
    {"add_navdata_to_world", add_navdata_to_world},
};

} // namespace script_navgeneration

void register_generation_module(const LuaApi &lua) {
    register_module(lua, "WendralGeneration", script_navgeneration::FUNCTIONS);
}

} // namespace wendral_plugin

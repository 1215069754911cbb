// The WendralCostMap script module over C API family 11: cost maps over one navtag layer, their
// sphere and box volumes, and tag cost tables. Every handle is checked as the other modules check
// theirs: the C API reads through what it is given.
#include "if_navigation_plugin.h"

#include "wendralruntime/plugin/navcostmap.h"

namespace wendral_plugin {
namespace script_navcostmap {

// Reads the family 11 table from the shared script state on every call, so the table must be in
// place before a script uses the module.
const NavCostMapApi &api() {
    return *static_cast<const NavCostMapApi *>(script.families[NAV_COSTMAP_API]);
}

NavCostMap *map_arg(lua_State *L, int arg = 1) {
    return static_cast<NavCostMap *>(read_handle(L, arg, HandleType::CostMap, "Passed cost map is null"));
}

// The position varies: a volume is argument 1 when it is the object acted on, and argument 2 in
// map_volume, where the map comes first.
NavCostMapVolume *volume_arg(lua_State *L, int arg) {
    return static_cast<NavCostMapVolume *>(
        read_handle(L, arg, HandleType::CostMapVolume, "Passed cost map volume is null"));
}

NavCostMapTagTraversalCostTable *table_arg(lua_State *L) {
    return static_cast<NavCostMapTagTraversalCostTable *>(
        read_handle(L, 1, HandleType::TagCostTable, "Passed tag cost table is null"));
}

// The C API makes no map for a tag past the table; the script hears why in both builds.
int create(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    const int32_t tag = read_integer(L, 2);
    // The sign is tested on the signed value first, so the cast only sees zero or more. MAX_TAGS
    // itself is already refused.
    if (tag < 0 || uint32_t(tag) >= NavCostMapTagTraversalCostTable::MAX_TAGS)
        raise_argument_error(L, 2, "tag index 0 to 15");
    push_created_handle(L, api().create(world, uint32_t(tag)));
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(map_arg(L));
    return 0;
}

// Packs four floats for shape 0: the vector in record[0] to record[2] and the number in record[3],
// all through the finite readers.
int create_sphere_volume(lua_State *L) {
    float record[4];
    read_finite_vector3_copied(L, 1, record);
    record[3] = read_finite_number(L, 2);
    push_created_handle(L, api().create_volume(0, record));
    return 1;
}

// Packs twenty floats for shape 1: the matrix in 0 to 15, the vector in 16 to 18, and a zero in 19
// so that no float of the record is left unset.
int create_box_volume(lua_State *L) {
    float record[20];
    read_matrix(L, 1, record);
    read_vector3_copied(L, 2, record + 16);
    record[19] = 0.0f;
    push_created_handle(L, api().create_volume(1, record));
    return 1;
}

int destroy_volume(lua_State *L) {
    api().destroy_volume(volume_arg(L, 1));
    return 0;
}

// One wrapper for add_volume and remove_volume, which share a signature. The map is read in its
// own statement, so a null map is reported before a null volume.
template <void (*NavCostMapApi::*Slot)(NavCostMap *, NavCostMapVolume *)> int map_volume(lua_State *L) {
    NavCostMap *map = map_arg(L);
    (api().*Slot)(map, volume_arg(L, 2));
    return 0;
}

int recompute(lua_State *L) {
    api().recompute(map_arg(L));
    return 0;
}

int set_volume_transform(lua_State *L) {
    NavCostMapVolume *volume = volume_arg(L, 1);
    float matrix[16];
    read_matrix(L, 2, matrix);
    api().set_volume_transform(volume, matrix);
    return 0;
}

// A Vector3, or one number for all three axes.
int set_volume_scale(lua_State *L) {
    NavCostMapVolume *volume = volume_arg(L, 1);
    float scale[3];
    // lua_type reports the actual type without conversion, so a numeric string such as "2" takes
    // the vector branch. The number 2 gives the scale 2, 2, 2.
    if (script.lua->lua_type(L, 2) == LUA_TNUMBER)
        scale[0] = scale[1] = scale[2] = read_finite_number(L, 2);
    else
        read_finite_vector3(L, 2, scale);
    api().set_volume_scale(volume, scale);
    return 0;
}

int create_tag_cost_table(lua_State *L) {
    push_created_handle(L, api().create_tag_cost_table());
    return 1;
}

int destroy_tag_cost_table(lua_State *L) {
    api().destroy_tag_cost_table(table_arg(L));
    return 0;
}

int cost_table_set_cost(lua_State *L) {
    NavCostMapTagTraversalCostTable *table = table_arg(L);
    const uint32_t tag = uint32_t(read_integer(L, 2));
    api().set_cost(table, tag, read_number(L, 3));
    return 0;
}

int get_debug_triangle_count(lua_State *L) {
#ifdef WENDRAL_DEV
    uint32_t count = 0;
    // Only the count is wanted, so the returned pointer is dropped. Count starts at 0, which is
    // what the script sees if the call writes nothing.
    api().get_debug_triangle(map_arg(L), &count);
    script.lua->lua_pushinteger(L, count);
    return 1;
#else
    (void)L;
    return 0;
#endif
}

// Past the list's end there is no triangle to read: no value.
int get_debug_triangle(lua_State *L) {
#ifdef WENDRAL_DEV
    NavCostMap *map = map_arg(L);
    const uint32_t index = read_index(L, 2);
    uint32_t count = 0;
    const NavCostMapDebugTriangle *triangles = api().get_debug_triangle(map, &count);
    // The count comes from the same call as the pointer, so the bound matches the list being read:
    // with 12 triangles, index 11 passes and 12 gives no value.
    if (!triangles || index >= count) return 0;
    // The vertices lie in one run of nine floats, three to a corner, so corner 2 starts at float
    // 6. Each corner becomes a Vector3 of its own, hence three results.
    for (int corner = 0; corner < 3; ++corner)
        push_vector3(L, triangles[index].m_vertices + 3 * corner);
    return 3;
#else
    (void)L;
    return 0;
#endif
}

// Both debug rows stay in the table outside development builds, where their functions return no
// value, so scripts can call them in either build.
const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"create_sphere_volume", create_sphere_volume},
    {"create_box_volume", create_box_volume},
    {"destroy_volume", destroy_volume},
    {"add_volume", map_volume<&NavCostMapApi::add_volume>},
    {"remove_volume", map_volume<&NavCostMapApi::remove_volume>},
    {"recompute", recompute},
    {"set_volume_transform", set_volume_transform},
    {"set_volume_scale", set_volume_scale},
    {"create_tag_cost_table", create_tag_cost_table},
    {"destroy_tag_cost_table", destroy_tag_cost_table},
    {"cost_table_set_cost", cost_table_set_cost},
    {"get_debug_triangle_count", get_debug_triangle_count},
    {"get_debug_triangle", get_debug_triangle},
};

} // namespace script_navcostmap

void register_cost_map_module(const LuaApi &lua) {
    register_module(lua, "WendralCostMap", script_navcostmap::FUNCTIONS);
}

} // namespace wendral_plugin

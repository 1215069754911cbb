// The WendralTagVolume script module over C API family 4: prisms over a polyline that tag the
// navmesh under them once integrated.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navtagvolume {

// Lets scripts build a tag volume from a polyline, two heights and a navtag, move it in and out of
// the world, and read its navtag back. Only create takes a world; the later calls take the volume
// at argument 1 through volume_arg. Creating a volume does not add it: that is a separate
// add_to_world call.
const NavTagVolumeApi &api() {
    return *static_cast<const NavTagVolumeApi *>(script.families[NAV_TAGVOLUME_API]);
}

Ostra::TagVolume *volume_arg(lua_State *L) {
    return static_cast<Ostra::TagVolume *>(
        read_handle(L, 1, HandleType::TagVolume, "Passed tag volume is null"));
}

int create(lua_State *L) {
    NavWorld *world = read_world(L, 1);
    Ostra::Array<Ostra::Vec3f> points;
    read_polyline(L, 2, points);
    const float bottom = read_number(L, 3);
    const float top = read_number(L, 4);
    NavTagData navtag;
    read_navtag(L, 5, navtag);
    // The size counts points, so a five-point outline passes 5 for 15 floats. The points and
    // navtag are locals that end with this function.
    Ostra::TagVolume *volume = api().create(world, reinterpret_cast<const float *>(points.GetData()),
                                            uint32_t(points.GetSize()), bottom, top, &navtag);
    push_created_handle(L, volume);
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(volume_arg(L));
    return 0;
}

int add_to_world(lua_State *L) {
    api().add_to_world(volume_arg(L));
    return 0;
}

int remove_from_world(lua_State *L) {
    // The second parameter is passed as null, since a script gives only the volume.
    api().remove_from_world(volume_arg(L), nullptr);
    return 0;
}

int navtag(lua_State *L) {
    NavTagData tag;
    // The result comes back through the first parameter, ahead of the volume.
    api().navtag(&tag, volume_arg(L));
    return push_navtag(L, tag);
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"add_to_world", add_to_world},
    {"remove_from_world", remove_from_world},
    {"navtag", navtag},
};

} // namespace script_navtagvolume

void register_tag_volume_module(const LuaApi &lua) {
    register_module(lua, "WendralTagVolume", script_navtagvolume::FUNCTIONS);
}

} // namespace wendral_plugin

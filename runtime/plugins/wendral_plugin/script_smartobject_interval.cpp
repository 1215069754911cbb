// The WendralSmartObjectInterval script module over C API family 3: the smart-object crossing a
// bot is about to make, as the bot family fills it.
#include "if_navigation_plugin.h"

namespace wendral_plugin {
namespace script_navsmartobjectinterval {

// Gives scripts a handle to an interval object and lets them read it back. create needs a world,
// while the other calls take the interval at argument 1 through interval_arg, which refuses a null
// handle with its own message. No function here changes an interval's contents; they only query or
// destroy it.
const NavSmartObjectIntervalApi &api() {
    return *static_cast<const NavSmartObjectIntervalApi *>(script.families[NAV_SMARTOBJECT_INTERVAL_API]);
}

NavSmartObjectInterval *interval_arg(lua_State *L) {
    return static_cast<NavSmartObjectInterval *>(
        read_handle(L, 1, HandleType::SmartObjectInterval, "Passed smart object interval is null"));
}

int create(lua_State *L) {
    push_created_handle(L, api().create(read_world(L, 1)));
    return 1;
}

int destroy(lua_State *L) {
    api().destroy(interval_arg(L));
    return 0;
}

template <bool (*NavSmartObjectIntervalApi::*Slot)(NavSmartObjectInterval *, float *)>
int position(lua_State *L) {
    // Zeroed so that a slot that writes nothing still yields a defined vector.
    float p[3] = {0, 0, 0};
    const bool found = (api().*Slot)(interval_arg(L), p);
    // Two values come back, the vector first and then whether it was found, the reverse of raycast
    // in WendralQueries. A script must test the second value, since a position of zero alone does
    // not mean failure.
    push_vector3(L, p);
    push_boolean(L, found);
    return 2;
}

int smartobject_id(lua_State *L) {
    script.lua->lua_pushinteger(L, api().smartobject_id(interval_arg(L)));
    return 1;
}

int can_traverse_smartobject(lua_State *L) {
    return push_boolean(L, api().can_traverse_smartobject(interval_arg(L)));
}

const ScriptFunction FUNCTIONS[] = {
    {"create", create},
    {"destroy", destroy},
    {"entrance_position", position<&NavSmartObjectIntervalApi::entrance_position>},
    {"exit_position", position<&NavSmartObjectIntervalApi::exit_position>},
    {"smartobject_id", smartobject_id},
    {"can_traverse_smartobject", can_traverse_smartobject},
};

} // namespace script_navsmartobjectinterval

void register_smartobject_interval_module(const LuaApi &lua) {
    register_module(lua, "WendralSmartObjectInterval", script_navsmartobjectinterval::FUNCTIONS);
}

} // namespace wendral_plugin

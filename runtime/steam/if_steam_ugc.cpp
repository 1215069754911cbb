// The `SteamUGC` script module: the workshop subscriptions and their install folders.
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/memory_globals.h"
#include "steam/steam_script.h"
#include "steam/workshop_items.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <lua.hpp>

namespace tarrowen::steam {

namespace {

// Asks for the interface on each call instead of keeping the pointer. The result can be null, so
// each caller tests it first.
ISteamUGC *workshop() {
    return static_cast<ISteamUGC *>(steamlo::find_interface("STEAMUGC_INTERFACE_VERSION010"));
}

int num_subscribed_items(lua_State *L) {
    ISteamUGC *ugc = workshop();
    lua_pushinteger(L, ugc ? ugc->GetNumSubscribedItems() : 0);
    return 1;
}

int get_subscribed_items(lua_State *L) {
    ISteamUGC *ugc = workshop();
    if (!ugc) return 0;
    // This count only sizes the buffer. Steam reports separately how many ids it wrote, and the
    // table is sized and filled from that second number.
    const u32 n = ugc->GetNumSubscribedItems();
    if (n == 0) return 0;
    Allocator &a = memory_globals::default_allocator();
    u64 *items = static_cast<u64 *>(a.allocate_pointer(u64(n) * sizeof(u64), alignof(u64)));
    const u32 got = ugc->GetSubscribedItems(items, n);
    if (got) {
        lua_createtable(L, int(got), 0);
        for (u32 i = 0; i < got; ++i) {
            // The ids go out as text because a double is exact only up to 2^53. Slot 0 of the
            // buffer becomes index 1 of the Lua table.
            push_id_text(L, items[i]);
            lua_rawseti(L, -2, int(i + 1));
        }
    }
    a.deallocate(items);
    // An empty result is no value, not an empty table, so scripts must test for nil.
    return got ? 1 : 0;
}

int get_item_path(lua_State *L) {
    const u64 item = id_text(L, 1);
    ItemInstallInfo info;
    // An item without install information and one marked as failed look the same to the script: no
    // path.
    if (!item_install_info(item, info) || info.failed) return 0;
    lua_pushstring(L, info.folder);
    return 1;
}

} // namespace

void load_steam_ugc_api(LuaEnvironment &env) {
    static const ScriptFunction functions[] = {
        {"num_subscribed_items", num_subscribed_items},
        {"get_subscribed_items", get_subscribed_items},
        {"get_item_path", get_item_path},
    };
    register_functions(env, "SteamUGC", functions);
}

} // namespace tarrowen::steam

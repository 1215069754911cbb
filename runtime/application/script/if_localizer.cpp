#include "application/script/if_localizer.h"

#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/script_math_support.h"
#include "application/script/strings_resource.h"
#include "foundation/collection/btree_map.h"
#include "foundation/resource/resource_manager.h"

#include <lua.hpp>
#include <new>

namespace tarrowen {
namespace script_interface_localizer {

namespace {

constexpr IdString64 STRINGS_TYPE("strings");
const char *const NOT_LOADED = "No such string resource loaded";

// Texts by key id (null for a key the resource does not have), valid while the resource they came
// from is the one loaded: same name, same data and no "strings" resource loaded or destroyed since.
// An unload followed by a load under the same name may give the same address, hence the count.
struct LocalizerCache {
    explicit LocalizerCache(Allocator &a) : texts(a), resource(0), data(nullptr), changes(0), allocator(&a) {}

    BTreeMap<u32, const char *> texts;
    u64 resource; // name id
    const void *data;
    u32 changes; // the type's change count
    Allocator *allocator;
};

LocalizerCache *cache = nullptr;

struct StringsResource {
    const void *data;
    u64 size;
    u32 changes;
};

// Under the manager's lock. The data is raw compiled bytes in a block of the type's allocator, so
// the block's size bounds every read.
bool find_strings(ResourceManager *manager, u64 name, StringsResource &out) {
    if (!manager) return false;
    ScopedLock l(manager->lock);
    ResourceTypeEntry *type = manager->find_type(STRINGS_TYPE.id());
    if (!type) return false;
    const u32 i = type->resources.find(IdString64(name));
    if (i == HASH_MAP_END || !type->resources.entries[i].value.data) return false;
    out.data = type->resources.entries[i].value.data;
    out.size = type->callbacks.allocator->allocated_size(const_cast<void *>(out.data));
    out.changes = type->change_count;
    return true;
}

ResourceManager *resource_manager(lua_State *L) {
    return LuaEnvironment::from_state(L)->resource_manager;
}

int create(lua_State *L) {
    size_t length;
    const char *name = luaL_checklstring(L, 2, &length);
    const u64 id = IdString64(name, u32(length)).id();
    StringsResource resource;
    if (!find_strings(resource_manager(L), id, resource)) luaL_error(L, "%s", NOT_LOADED);
    *static_cast<u64 *>(lua_newuserdata(L, sizeof(u64))) = id;
    luaL_getmetatable(L, "Localizer");
    lua_setmetatable(L, -2);
    return 1;
}

int lookup(lua_State *L) {
    const u64 name = *static_cast<const u64 *>(check_script_udata(L, 1, "Localizer"));
    size_t length;
    const char *key = luaL_checklstring(L, 2, &length);
    const u32 key_id = IdString32(key, u32(length)).id();

    StringsResource resource;
    if (!find_strings(resource_manager(L), name, resource)) luaL_error(L, "%s", NOT_LOADED);

    const char *text;
    if (cache) {
        if (cache->resource != name || cache->data != resource.data || cache->changes != resource.changes) {
            cache->texts.clear();
            cache->resource = name;
            cache->data = resource.data;
            cache->changes = resource.changes;
        }
        auto found = cache->texts.find(key_id);
        if (found != cache->texts.end()) {
            text = found->value;
        } else {
            text = strings_resource::find_text(resource.data, resource.size, key_id);
            cache->texts.find_or_insert(key_id)->value = text;
        }
    } else {
        text = strings_resource::find_text(resource.data, resource.size, key_id);
    }

    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}

int test_font(lua_State *) {
    return 0;
}

const luaL_Reg functions[] = {
    {"lookup", lookup},
    {"test_font", test_font},
    {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env) {
    lua_State *L = env.L;
    env.get_or_create_module("Localizer");
    luaL_register(L, nullptr, functions);
    script_math::set_call_metamethod(L, create);
    lua_pop(L, 1);
}

void create_cache(Allocator &allocator) {
    destroy_cache();
    void *memory = allocator.allocate(sizeof(LocalizerCache), alignof(LocalizerCache)).pointer;
    cache = memory ? new (memory) LocalizerCache(allocator) : nullptr;
}

void destroy_cache() {
    if (!cache) return;
    make_delete(*cache->allocator, cache);
    cache = nullptr;
}

} // namespace script_interface_localizer
} // namespace tarrowen

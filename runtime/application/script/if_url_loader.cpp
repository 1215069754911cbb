/*
 * Lets scripts create URL loaders, start texture downloads and poll their jobs. Loaders and jobs
 * reach Lua as light userdata, bare pointers that Lua neither owns nor collects, so each call
 * checks its handles against the `loaders` set and the loader's own jobs before using them.
 * Calling the module creates a loader; destroy frees one, and unload frees those that scripts left
 * behind.
 */
#include "application/script/if_url_loader.h"

#include "application/application/application.h"
#include "application/network/url_loader/url_loader.h"
#include "application/script/lua_environment.h"
#include "application/script/script_math_support.h"
#include "foundation/memory/memory_globals.h"

#include <lua.hpp>

namespace tarrowen {
namespace script_interface_url_loader {

namespace {

// Every loader made here and not destroyed: handles are looked up in it before their tag is read.
HashSet<const void *> *loaders = nullptr;

Allocator &loader_allocator() {
    return memory_globals::default_allocator();
}

URLLoader *loader_at(lua_State *L) {
    const void *p = lua_touserdata(L, 1);
    // Membership is tested by address alone, so a stale or foreign pointer is never dereferenced.
    // A value that is not userdata gives null, which fails the lookup.
    if (!loaders || loaders->find(p) == HASH_MAP_END ||
        static_cast<const URLLoader *>(p)->identity != URLLoader::TAG)
        luaL_error(L, "URLLoader expected");
    return static_cast<URLLoader *>(const_cast<void *>(p));
}

URLLoaderJob *job_at(lua_State *L, URLLoader &loader) {
    const void *p = lua_touserdata(L, 2);
    // The loader is asked first, because reading the tag of a pointer it does not own could touch
    // freed memory.
    if (!loader.owns(p) || static_cast<const URLLoaderJob *>(p)->identity != URLLoaderJob::TAG)
        luaL_error(L, "URLLoader job expected");
    return static_cast<URLLoaderJob *>(const_cast<void *>(p));
}

URLLoader *checked_loader(lua_State *L) {
    // lua_touserdata accepts full userdata as well, so the exact type is checked first.
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    return loader_at(L);
}

URLLoaderJob *checked_job(lua_State *L) {
    luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
    luaL_checktype(L, 2, LUA_TLIGHTUSERDATA);
    return job_at(L, *loader_at(L));
}

// The id of a cache key or version; nil (or nothing) is 0, which turns caching off.
u64 cache_id(lua_State *L, int slot) {
    // Switches on the exact type, so numbers are refused rather than converted to strings.
    switch (lua_type(L, slot)) {
    case LUA_TNONE:
    case LUA_TNIL:
        return 0;
    case LUA_TSTRING: {
        size_t n;
        const char *s = lua_tolstring(L, slot, &n);
        return IdString64(s, u32(n)).id();
    }
    default:
        luaL_error(L, "Excpected string or nil");
        return 0;
    }
}

} // namespace

// Compares addresses without reading through `p`, so it can be asked about an arbitrary pointer.
// The cost grows with the live jobs of all loaders.
bool is_job_texture(const void *p) {
    if (!loaders || !p) return false;
    for (const auto &l : *loaders)
        for (const auto &j : static_cast<const URLLoader *>(l.key)->live_jobs)
            if (&static_cast<const URLLoaderJob *>(j.key)->texture == p) return true;
    return false;
}

namespace {

int create(lua_State *L) {
    Application *application = static_cast<Application *>(lua_touserdata(L, lua_upvalueindex(1)));
    URLLoader *loader =
        make_new<URLLoader>(loader_allocator(), *application->thread_manager, application->render_interface);
    // Made with the first loader: registering the module allocates nothing.
    if (!loaders) loaders = make_new<HashSet<const void *>>(loader_allocator(), loader_allocator());
    // Registered before the handle reaches the script, since later calls accept nothing that is
    // not in the set.
    loaders->insert(loader);
    lua_pushlightuserdata(L, loader);
    return 1;
}

int destroy(lua_State *L) {
    URLLoader *loader = checked_loader(L);
    // Removed from the set before it is deleted, so a handle that the script still holds is
    // refused from then on.
    loaders->remove(loader);
    make_delete(loader_allocator(), loader);
    return 0;
}

int update(lua_State *L) {
    checked_loader(L)->update();
    return 0;
}

int load_texture(lua_State *L) {
    URLLoader *loader = checked_loader(L);
    const char *url = luaL_checkstring(L, 2);
    const u64 key = cache_id(L, 3);
    const u64 version = cache_id(L, 4);
    // lua_isstring also accepts numbers; anything else, including a missing argument, selects
    // "default".
    const char *name = lua_isstring(L, 5) ? lua_tostring(L, 5) : "default";
    lua_pushlightuserdata(L, loader->load_texture(url, key, version, name));
    return 1;
}

int unload(lua_State *L) {
    URLLoaderJob *job = checked_job(L);
    job->owner->unload(job);
    return 0;
}

int done(lua_State *L) {
    // The acquire load pairs with a release store: a script that sees true also sees what the
    // storing thread wrote before it.
    lua_pushboolean(L, checked_job(L)->done.load(std::memory_order_acquire));
    return 1;
}

int success(lua_State *L) {
    lua_pushboolean(L, checked_job(L)->success.load(std::memory_order_acquire));
    return 1;
}

int texture(lua_State *L) {
    URLLoaderJob *job = checked_job(L);
    // The address lies inside the job, so it is valid no longer than the job itself. It is the
    // same address that is_job_texture compares.
    lua_pushlightuserdata(L, &job->texture);
    return 1;
}

const luaL_Reg functions[] = {
    {"destroy", destroy}, {"update", update},   {"load_texture", load_texture}, {"unload", unload},
    {"done", done},       {"success", success}, {"texture", texture},           {nullptr, nullptr},
};

} // namespace

void load(LuaEnvironment &env, Application *application) {
    lua_State *L = env.L;
    env.get_or_create_module("UrlLoader");
    luaL_register(L, nullptr, functions);
    // `application` becomes upvalue 1 of create, so it must outlive the module's use.
    script_math::set_call_metamethod(L, create, application);
    lua_pop(L, 1);
}

void unload() {
    if (!loaders) return;
    // Fetches the first entry anew each round, because removing an entry may invalidate an
    // iterator.
    while (loaders->count) {
        URLLoader *loader = static_cast<URLLoader *>(const_cast<void *>(loaders->begin()->key));
        loaders->remove(loader);
        make_delete(loader_allocator(), loader);
    }
    make_delete(loader_allocator(), loaders);
    // Reset so that a second call does nothing and a later create starts a new set.
    loaders = nullptr;
}

} // namespace script_interface_url_loader
} // namespace tarrowen

/*
 * Gives Lua a `REST` module that sends requests through one transport and keeps a record of each
 * under the id the transport returned. A script calls `init` first, sends with `post` or `get`,
 * asks about the id with `request_done` and frees the record with `destroy_request`. The transport
 * and the table of records are file-wide state, made and dropped together.
 */
#include "application/network/rest_transport.h"
#include "application/script/interface/module_registrars.h"
#include "application/script/interface/script_binding.h"
#include "application/script/lua_environment.h"
#include "foundation/collection/btree_map.h"
#include "foundation/collection/dynamic_string.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

// A request the script polls: state 0 pending, 1 succeeded, anything else failed.
struct RestRequest {
    explicit RestRequest(Allocator &a) : id(0), state(0), status(0), first(a), second(a) {}
    u32 id;
    u32 state;
    u32 status;
    DynamicString first, second;
};

using RestRequests = BTreeMap<u32, RestRequest *>;

// `transport` and `requests` are either both set or both null between calls, so a check of one
// covers the other. `allocator` is set at registration, before a script can call `init`.
struct RestModule {
    Allocator *allocator = nullptr;
    RestTransport *transport = nullptr;
    RestRequests *requests = nullptr;
};
RestModule rest;

// Calls before `init` would reach a missing table; they are script errors instead.
RestRequests &requests(lua_State *L) {
    // `luaL_error` does not return, so the null table is never dereferenced. Some callers use this
    // function for the check alone.
    if (!rest.requests) luaL_error(L, "REST.init has not been called");
    return *rest.requests;
}

// The table holds plain pointers, so the records are deleted first; dropping the table would not
// free them.
void destroy_requests() {
    for (auto it = rest.requests->begin(); it != rest.requests->end(); ++it)
        make_delete(*rest.allocator, it->value);
    make_delete(*rest.allocator, rest.requests);
    rest.requests = nullptr;
}

int init(lua_State *) {
    // A repeated call keeps the running transport and its records.
    if (rest.transport) return 0;
    rest.transport = make_new<RestTransport>(*rest.allocator);
    rest.transport->init();
    rest.requests = make_new<RestRequests>(*rest.allocator, *rest.allocator);
    return 0;
}

int shutdown(lua_State *) {
    if (!rest.transport) return 0;
    make_delete(*rest.allocator, rest.transport);
    rest.transport = nullptr;
    destroy_requests();
    return 0;
}

int rest_update(lua_State *L) {
    requests(L);
    rest.transport->update();
    return 0;
}

// The array part holds name, value, name, value ...; a missing value fails the string check.
int set_headers(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const u32 n = u32(lua_objlen(L, 1));
    requests(L);
    // Four entries make two passes, at 1 and 3. With three entries the second pass reads a nil at
    // 4 and raises an error, after the first header was already set.
    for (u32 i = 1; i <= n; i += 2) {
        lua_rawgeti(L, 1, int(i));
        lua_rawgeti(L, 1, int(i + 1));
        const char *name = luaL_checkstring(L, -2);
        const char *value = luaL_checkstring(L, -1);
        rest.transport->set_header(name, value);
        lua_pop(L, 2);
    }
    return 0;
}

int add_request(lua_State *L, u32 id) {
    // A reference to the slot in the table, so the assignment below stores the new record there.
    // An id seen before keeps its record, which goes back to pending.
    RestRequest *&request = requests(L).find_or_insert(id)->value;
    if (!request) request = make_new<RestRequest>(*rest.allocator, *rest.allocator);
    request->id = id;
    request->state = 0;
    lua_pushinteger(L, lua_Integer(id));
    return 1;
}

int post(lua_State *L) {
    const char *url = luaL_checkstring(L, 1);
    const char *first = luaL_checkstring(L, 2);
    const char *second = luaL_checkstring(L, 3);
    requests(L);
    // The strings and the `init` check come first, so a bad call raises its error before anything
    // is sent.
    return add_request(L, rest.transport->post(url, first, second));
}

int get(lua_State *L) {
    const char *url = luaL_checkstring(L, 1);
    requests(L);
    return add_request(L, rest.transport->get(url));
}

void push_text(lua_State *L, const DynamicString &text) {
    if (text.empty())
        lua_pushnil(L);
    else
        lua_pushstring(L, text.c_str());
}

// Nil while pending and for an id without a request.
int request_done(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    RestRequests &table = requests(L);
    auto it = table.find(id);
    if (it == table.end() || it->value->state == 0) {
        lua_pushnil(L);
        return 1;
    }
    // State 1 with status 200, a first text "ok" and an empty second gives true, 200, "ok", nil.
    // The record stays, so asking again gives the same answer until it changes or is destroyed.
    const RestRequest &request = *it->value;
    lua_pushboolean(L, request.state == 1);
    lua_pushinteger(L, lua_Integer(request.status));
    push_text(L, request.first);
    push_text(L, request.second);
    return 4;
}

int destroy_request(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    RestRequests &table = requests(L);
    auto it = table.find(id);
    // An unknown id is ignored, so destroying the same one twice does no harm.
    if (it == table.end()) return 0;
    make_delete(*rest.allocator, it->value);
    table.erase(it);
    return 0;
}

} // namespace

void load_rest_api(LuaEnvironment &env, Application *, Allocator &script_allocator) {
    // A second registration (a new environment) starts with no transport of the old one.
    if (rest.transport) {
        // Must come before `rest.allocator` is replaced below: these objects go back to the
        // allocator that made them.
        make_delete(*rest.allocator, rest.transport);
        rest.transport = nullptr;
        destroy_requests();
    }
    rest.allocator = &script_allocator;
    static const ScriptFunction functions[] = {
        {"init", init},
        {"shutdown", shutdown},
        {"update", rest_update},
        {"set_headers", set_headers},
        {"post", post},
        {"get", get},
        {"request_done", request_done},
        {"destroy_request", destroy_request},
    };
    register_functions(env, "REST", functions);
}

} // namespace tarrowen

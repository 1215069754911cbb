#include "application/extensions/layout_node_cache.h"

#include "application/script/interface/script_binding.h"
#include "application/script/lua_stack.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

LayoutNodeCache *unfinished_layout_cache = nullptr;

// Where a walk is, for its errors: the function and the pre-order number of the node it is at.
// The keys a walk reads, pushed once: Lua interns strings, so a key read from a node is one of them
// exactly when its text pointer is.
enum LayoutKey : int {
    LAYOUT_KEY_SIZE,
    LAYOUT_KEY_LOCAL_POSITION,
    LAYOUT_KEY_OFFSET,
    LAYOUT_KEY_HORIZONTAL,
    LAYOUT_KEY_VERTICAL,
    LAYOUT_KEY_NUM_CHILDREN,
    LAYOUT_KEY_CHILDREN,
    LAYOUT_KEY_WORLD_POSITION,
    LAYOUT_KEY_COUNT
};
const char *const LAYOUT_KEYS[LAYOUT_KEY_COUNT] = {
    "size",         "local_position", "offset",        "horizontal_alignment", "vertical_alignment",
    "num_children", "children",       "world_position"};

struct LayoutWalk {
    LuaStack s;
    const char *function;
    u32 visited;
    LayoutNodeCache *cache;
    u32 depth;
    int keys; // stack slot of the first pushed key
    const char *key_text[LAYOUT_KEY_COUNT];
};

// Pushes the keys above the arguments.
void push_layout_keys(LayoutWalk &walk) {
    lua_State *L = walk.s.L;
    walk.keys = lua_gettop(L) + 1;
    for (int k = 0; k < LAYOUT_KEY_COUNT; ++k) {
        lua_pushstring(L, LAYOUT_KEYS[k]);
        walk.key_text[k] = lua_tostring(L, -1);
    }
}

// Pushes node[key], without metamethods.
void layout_field(LayoutWalk &walk, int node, LayoutKey key) {
    lua_pushvalue(walk.s.L, walk.keys + key);
    lua_rawget(walk.s.L, node);
}

// A tree that holds itself would recurse without end.
const u32 MAX_LAYOUT_DEPTH = 200;

// At most `count` numbers of the array on top of the stack; the rest stay 0.
void layout_numbers(LayoutWalk &walk, float *out, u32 count) {
    lua_State *L = walk.s.L;
    luaL_checktype(L, -1, LUA_TTABLE);
    const int table = lua_gettop(L);
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, table, int(i) + 1);
        if (!lua_isnil(L, -1)) out[i] = walk.s.get_float(-1);
        lua_pop(L, 1);
    }
}

i32 layout_alignment(lua_State *L, bool numbers, char middle_letter, char end_letter, lua_Integer end_code) {
    if (numbers && lua_type(L, -1) == LUA_TNUMBER) {
        const lua_Integer code = lua_tointeger(L, -1);
        return code == 1 ? 1 : (code == end_code ? 2 : 0);
    }
    const char *text = lua_tostring(L, -1);
    if (!text) return 0;
    return text[0] == middle_letter ? 1 : (text[0] == end_letter ? 2 : 0);
}

// The parameters of the node table at `node`; alignment codes count only in the direct walk.
CachedLayoutNode layout_read(LayoutWalk &walk, int node, bool numeric_alignment) {
    lua_State *L = walk.s.L;
    CachedLayoutNode n = {};
    lua_pushnil(L);
    while (lua_next(L, node)) {
        // Checked, not converted: a converted key would break the iteration.
        if (lua_type(L, -2) != LUA_TSTRING)
            luaL_error(L, "%s: node %d of the walk: string expected as key, got %s", walk.function,
                       int(walk.visited), luaL_typename(L, -2));
        const char *key = lua_tostring(L, -2);
        if (key == walk.key_text[LAYOUT_KEY_SIZE]) {
            float size[2] = {0.0f, 0.0f};
            layout_numbers(walk, size, 2);
            n.sized = 1;
            n.width = size[0];
            n.height = size[1];
        } else if (key == walk.key_text[LAYOUT_KEY_LOCAL_POSITION]) {
            layout_numbers(walk, n.local, 3);
        } else if (key == walk.key_text[LAYOUT_KEY_OFFSET]) {
            layout_numbers(walk, n.offset, 3);
        } else if (key == walk.key_text[LAYOUT_KEY_HORIZONTAL]) {
            n.horizontal = layout_alignment(L, numeric_alignment, 'c', 'r', 3);
        } else if (key == walk.key_text[LAYOUT_KEY_VERTICAL]) {
            n.vertical = layout_alignment(L, numeric_alignment, 'c', 't', 4);
        } else if (key == walk.key_text[LAYOUT_KEY_NUM_CHILDREN]) {
            n.child_count = i32(luaL_checkinteger(L, -1));
        }
        lua_pop(L, 1);
    }
    return n;
}

// The node is the top of the stack.
void layout_write(LayoutWalk &walk, int node, const float p[3]) {
    lua_State *L = walk.s.L;
    layout_field(walk, node, LAYOUT_KEY_WORLD_POSITION);
    if (!lua_istable(L, -1))
        luaL_error(L, "%s: node %d of the walk has no \"world_position\" table", walk.function,
                   int(walk.visited));
    // Left on the stack: the walk's settop after the node takes it off.
    const int table = node + 1;
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(L, p[i]);
        lua_rawseti(L, table, i + 1);
    }
}

// Pushes the node's "children" table.
void layout_children(LayoutWalk &walk, int node) {
    lua_State *L = walk.s.L;
    layout_field(walk, node, LAYOUT_KEY_CHILDREN);
    if (!lua_istable(L, -1))
        luaL_error(L, "%s: node %d of the walk has \"num_children\" above 0 but no \"children\" table",
                   walk.function, int(walk.visited));
}

// Walks the children table at `children` reading every node; building a cache, appends instead and
// returns how many of the table's first keys were 1, 2, 3, ...
u32 layout_walk(LayoutWalk &walk, int children, const float p[3], float w, float h, bool building) {
    lua_State *L = walk.s.L;
    if (++walk.depth > MAX_LAYOUT_DEPTH)
        luaL_error(L, "%s: node %d of the walk is deeper than %d levels; does the tree hold itself?",
                   walk.function, int(walk.visited), int(MAX_LAYOUT_DEPTH));
    luaL_checkstack(L, 8, "layout tree too deep");
    lua_pushnil(L);
    // lua_next leaves each node above its key, and each node's work ends by dropping to the key.
    const int node = lua_gettop(L) + 1;
    u32 index_prefix = 0;
    bool in_prefix = building;
    while (lua_next(L, children)) {
        luaL_checktype(L, node, LUA_TTABLE);
        ++walk.visited;
        if (in_prefix) {
            in_prefix =
                lua_type(L, node - 1) == LUA_TNUMBER && lua_tonumber(L, node - 1) == index_prefix + 1.0;
            index_prefix += in_prefix;
        }
        const CachedLayoutNode n = layout_read(walk, node, !building);
        const u32 record = building ? walk.cache->nodes.size() : 0;
        float out[3];
        if (building) {
            walk.cache->nodes.push_back(n);
            walk.cache->index_prefix.push_back(0);
        } else {
            layout::world_position(n, p, w, h, out);
            layout_write(walk, node, out);
        }
        if (n.child_count > 0) {
            layout_children(walk, node);
            const float cw = n.sized ? n.width : w, ch = n.sized ? n.height : h;
            const u32 child_prefix = layout_walk(walk, lua_gettop(L), building ? p : out, cw, ch, building);
            if (building) walk.cache->index_prefix[record] = child_prefix;
        }
        lua_settop(L, node - 1);
    }
    --walk.depth;
    return index_prefix;
}

// The cached walk over the children table at `children`, in the build's iteration order: its first
// `index_prefix` keys by index, the rest with lua_next from the last of them. Each node takes the
// cache's next record, and its position is written as three numbers.
void layout_cached_walk(LayoutWalk &walk, int children, u32 index_prefix, const float p[3], float w,
                        float h) {
    lua_State *L = walk.s.L;
    if (++walk.depth > MAX_LAYOUT_DEPTH)
        luaL_error(L, "%s: node %d of the walk is deeper than %d levels; does the tree hold itself?",
                   walk.function, int(walk.visited), int(MAX_LAYOUT_DEPTH));
    luaL_checkstack(L, 8, "layout tree too deep");
    LayoutNodeCache &cache = *walk.cache;
    lua_pushnil(L);
    // Each node is pushed above the key slot, and each node's work ends by dropping to it.
    const int key = lua_gettop(L), node = key + 1, table = key + 2;
    u32 index = 0;
    bool by_index = index_prefix > 0;
    for (;;) {
        if (by_index) {
            lua_rawgeti(L, children, int(index + 1));
            const int type = lua_type(L, node);
            if (type != LUA_TTABLE) {
                if (type != LUA_TNIL) luaL_checktype(L, node, LUA_TTABLE);
                // A key gone since the build: lua_next goes on after the last one found, as it would
                // have skipped this one.
                lua_settop(L, key);
                by_index = false;
                if (index > 0) {
                    lua_pushinteger(L, lua_Integer(index));
                    lua_replace(L, key);
                }
                continue;
            }
            if (++index == index_prefix) {
                by_index = false;
                lua_pushinteger(L, lua_Integer(index));
                lua_replace(L, key);
            }
        } else if (lua_next(L, children)) {
            luaL_checktype(L, node, LUA_TTABLE);
        } else {
            break;
        }
        ++walk.visited;
        if (cache.cursor >= cache.nodes.size())
            luaL_error(L,
                       "%s: node %d of the walk has no cached record (the cache holds %d nodes); "
                       "the tree grew or changed order since scenegraph_cached_init",
                       walk.function, int(walk.visited), int(cache.nodes.size()));
        const u32 record = cache.cursor++;
        const CachedLayoutNode &n = cache.nodes[record];
        float out[3];
        layout::world_position(n, p, w, h, out);
        lua_pushvalue(L, walk.keys + LAYOUT_KEY_WORLD_POSITION);
        lua_rawget(L, node);
        if (lua_type(L, table) != LUA_TTABLE)
            luaL_error(L, "%s: node %d of the walk has no \"world_position\" table", walk.function,
                       int(walk.visited));
        lua_pushnumber(L, out[0]);
        lua_rawseti(L, table, 1);
        lua_pushnumber(L, out[1]);
        lua_rawseti(L, table, 2);
        lua_pushnumber(L, out[2]);
        lua_rawseti(L, table, 3);
        if (n.child_count > 0) {
            const float cw = n.sized ? n.width : w, ch = n.sized ? n.height : h;
            layout_children(walk, node);
            layout_cached_walk(walk, table + 1, cache.index_prefix[record], out, cw, ch);
        }
        lua_settop(L, key);
    }
    --walk.depth;
}

// Arguments from `first`: parent position, children, an integer, width, height.
void layout_run(lua_State *L, int first, const char *function, LayoutNodeCache *cache) {
    LuaStack s = stack_of(L);
    const Vector3 p = *s.get_vector3(first);
    luaL_checktype(L, first + 1, LUA_TTABLE);
    luaL_checkinteger(L, first + 2);
    const float w = float(luaL_checkinteger(L, first + 3)), h = float(luaL_checkinteger(L, first + 4));
    lua_settop(L, first + 1);
    const float parent[3] = {p.x, p.y, p.z};
    LayoutWalk walk = {s, function, 0, cache, 0, 0, {}};
    push_layout_keys(walk);
    if (cache) {
        cache->cursor = 0;
        layout_cached_walk(walk, first + 1, cache->root_index_prefix, parent, w, h);
    } else {
        layout_walk(walk, first + 1, parent, w, h, false);
    }
}

const char CACHE_TYPE[] = "LayoutNodeCache";

LayoutNodeCache &layout_cache_argument(lua_State *L) {
    return *static_cast<LayoutNodeCache *>(stack_of(L).get_script_object(1, CACHE_TYPE));
}

} // namespace

int scenegraph_update_children(lua_State *L) {
    layout_run(L, 1, "scenegraph_update_children", nullptr);
    return 0;
}

int scenegraph_cached_init(lua_State *L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    // A build that a malformed tree stopped with a Lua error is freed by the next build.
    if (unfinished_layout_cache) make_delete(memory_globals::default_allocator(), unfinished_layout_cache);
    LayoutNodeCache *cache =
        make_new<LayoutNodeCache>(memory_globals::default_allocator(), memory_globals::default_allocator());
    unfinished_layout_cache = cache;
    LayoutWalk walk = {stack_of(L), "scenegraph_cached_init", 0, cache, 0, 0, {}};
    push_layout_keys(walk);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    cache->root_index_prefix = layout_walk(walk, 1, origin, 0.0f, 0.0f, true);
    unfinished_layout_cache = nullptr;
    push_script_object(L, cache, CACHE_TYPE);
    return 1;
}

int scenegraph_cached_deinit(lua_State *L) {
    if (lua_isnoneornil(L, 1)) return 0;
    LayoutNodeCache *cache = &layout_cache_argument(L);
    forget_script_object(L, cache);
    make_delete(memory_globals::default_allocator(), cache);
    return 0;
}

int scenegraph_cached_update_children(lua_State *L) {
    layout_run(L, 2, "scenegraph_cached_update_children", &layout_cache_argument(L));
    return 0;
}

} // namespace tarrowen

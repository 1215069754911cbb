#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"

struct lua_State;

namespace tarrowen {

// A UI layout node's parameters as read once from its table.
struct CachedLayoutNode {
    u8 sized;
    float width, height;
    i32 child_count;
    i32 horizontal; // 0 left, 1 centre, 2 right
    i32 vertical;   // 0 bottom, 1 centre, 2 top
    float local[3];
    float offset[3];
};

// The nodes of a layout tree in depth-first pre-order, as the Lua iteration visits them.
struct LayoutNodeCache {
    explicit LayoutNodeCache(Allocator &a) : nodes(a), index_prefix(a) {}

    u32 cursor = 0;
    Array<CachedLayoutNode> nodes;
    // How many of a children table's first keys in the iteration were 1, 2, 3, ... when the cache was
    // built (per record, its own children; and the root table's): the walk reads those by index,
    // which costs less than lua_next and, the order being the build's, visits the same nodes.
    Array<u32> index_prefix;
    u32 root_index_prefix = 0;
};

namespace layout {

// The node's world position under a parent at p of size w, h. In line: the cached walk's loop
// does little else.
inline void world_position(const CachedLayoutNode &node, const float p[3], float w, float h, float out[3]) {
    float x = p[0] + node.local[0], y = p[1] + node.local[1], z = p[2] + node.local[2];
    if (node.horizontal == 1)
        x += w * 0.5f - node.width * 0.5f;
    else if (node.horizontal == 2)
        x += w - node.width;
    if (node.vertical == 1)
        y += h * 0.5f - node.height * 0.5f;
    else if (node.vertical == 2)
        y += h - node.height;
    out[0] = x + node.offset[0];
    out[1] = y + node.offset[1];
    out[2] = z + node.offset[2];
}

} // namespace layout

// The script functions of the layout walk.
int scenegraph_update_children(lua_State *L);
int scenegraph_cached_init(lua_State *L);
int scenegraph_cached_deinit(lua_State *L);
int scenegraph_cached_update_children(lua_State *L);

} // namespace tarrowen

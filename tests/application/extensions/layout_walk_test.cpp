/*
 * Tests the two ways of laying out a tree of Lua node tables: a direct walk that reads each node's
 * fields, and a walk that takes them from a cache built beforehand. Both write the result into the
 * nodes' "world_position" tables, so a test that runs one after the other on the same tree has to
 * clear or copy the positions in between to tell the results apart. The cache holds one record per
 * node in iteration order, and most of the cached cases turn on that order staying the same
 * between build and walk.
 */
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// `node{...}` makes a node table with a "world_position" table; `wp(n)` prints a node's position;
// `walk(c)` runs the direct walk of `c` under a 200 x 100 parent at (10, 20, 0), `cached(c)` builds
// a cache of it, walks from the cache and frees it.
class LayoutWalkTest : public ScriptWorldTest {
protected:
    // Both helpers use the same parent rectangle, so their results can be compared directly. They
    // are Lua globals, as each later `run` or `eval` is a separate chunk that could not see
    // locals. `wp` prints a missing coordinate as 0, so it cannot tell an unwritten position from
    // a zero one.
    LayoutWalkTest() {
        EXPECT_EQ(run("E = tarrowen.EngineOptimized V = tarrowen.Vector3 "
                      "function node(t) t.world_position = {} return t end "
                      "function wp(n) return string.format('%g %g %g', n.world_position[1] or 0, "
                      "n.world_position[2] or 0, n.world_position[3] or 0) end "
                      "function walk(c) E.scenegraph_update_children(V(10, 20, 0), c, 0, 200, 100) end "
                      "function cached(c) local k = E.scenegraph_cached_init(c) "
                      "E.scenegraph_cached_update_children(k, V(10, 20, 0), c, 0, 200, 100) "
                      "E.scenegraph_cached_deinit(k) end"),
                  "");
    }
};

// Positions count from the parent's lower left corner, with y growing towards 'top'. Centring adds
// half the free space: 10 + (200 - 100) / 2 = 60 and 20 + (100 - 50) / 2 = 45. 'right' and 'top'
// add all of it: 10 + 200 - 10 - 5 = 195 and 20 + 100 - 10 - 5 = 105. The local position and the
// offset are both added on top, and 'r' alone works like 'right'.
TEST_F(LayoutWalkTest, PositionsFromSizesAlignmentsAndOffsets) {
    const struct {
        const char *node, *position;
    } cases[] = {
        {"size = {100, 50}, horizontal_alignment = 'center', vertical_alignment = 'center'", "60 45 0"},
        {"size = {10, 10}, horizontal_alignment = 'right', vertical_alignment = 'top', offset = {-5, -5, 1}",
         "195 105 1"},
        {"horizontal_alignment = 'center'", "110 20 0"}, // unsized: aligns as size 0
        {"local_position = {1, 2}, offset = {3}", "14 22 0"},
        // Extra numbers are not read.
        {"size = {10, 10, 99}, local_position = {1, 2, 3, 4}, horizontal_alignment = 'r'", "201 22 3"},
    };
    for (const auto &c : cases) {
        for (const char *f : {"walk", "cached"})
            EXPECT_EQ(eval(std::string("local n = node{") + c.node + "} " + f + "({n}) return wp(n)"),
                      c.position)
                << f << ": " << c.node;
    }
    // Integer alignment codes count only in the direct walk.
    EXPECT_EQ(
        eval("local n = node{size = {10, 10}, horizontal_alignment = 3, vertical_alignment = 4} walk({n}) "
             "local d = wp(n) cached({n}) return d .. ' / ' .. wp(n)"),
        "200 110 0 / 10 20 0");
}

// `mid` is centred at 10 + 100 = 110 and passes the width 200 on, so `leaf` lands at 110 + 100 =
// 210. `sized` passes its own 40, which puts `sized_leaf` at 10 + 40 = 50. That node sits under a
// string key and "num_children" says 2 for one child, so the count only opens the table and does
// not limit or index it.
TEST_F(LayoutWalkTest, ChildrenAndTheirParentSize) {
    // An unsized parent passes its parent's size on; children need "num_children" above 0.
    ASSERT_EQ(run("leaf = node{horizontal_alignment = 'center'} "
                  "mid = node{horizontal_alignment = 'center', num_children = 1, children = {leaf}} "
                  "sized_leaf = node{horizontal_alignment = 'right'} "
                  "sized = node{size = {40, 40}, num_children = 2, children = {a = sized_leaf}} "
                  "hidden = node{} closed = node{num_children = 0, children = {hidden}} "
                  "tree = {mid, sized, closed}"),
              "");
    for (const char *f : {"walk", "cached"}) {
        // Fresh position tables keep the cached walk from passing on what the direct walk left
        // behind.
        ASSERT_EQ(run("leaf.world_position = {} sized_leaf.world_position = {} hidden.world_position = {} " +
                      std::string(f) + "(tree)"),
                  "")
            << f;
        // `hidden` is read without `wp`, which would print an unwritten position as 0.
        EXPECT_EQ(eval("return wp(mid) .. ' / ' .. wp(leaf) .. ' / ' .. wp(sized_leaf) .. ' / ' .. "
                       "tostring(hidden.world_position[1])"),
                  "110 20 0 / 210 20 0 / 50 20 0 / nil")
            << f;
    }
}

// The two trees are built separately, so the cached walk cannot pick up positions written by the
// direct one.
TEST_F(LayoutWalkTest, CachedWalkEqualsTheDirectWalk) {
    // Three levels deep, string alignments, keyed and array children.
    ASSERT_EQ(
        run("local function tree() return {node{size = {300, 200}, horizontal_alignment = 'center', "
            "vertical_alignment = 'top', local_position = {5, 6, 7}, num_children = 2, children = {"
            "node{size = {50, 20}, horizontal_alignment = 'right', offset = {1, 2, 3}, num_children = 1, "
            "children = {x = node{vertical_alignment = 'center', local_position = {-1, -2}}}}, "
            "node{size = {10, 10}, vertical_alignment = 'top'}}}, node{offset = {4, 4, 4}}} end "
            "local function dump(c, out) for _, n in pairs(c) do out[#out + 1] = wp(n) "
            "if n.children then dump(n.children, out) end end return out end "
            "a, b = tree(), tree() walk(a) cached(b) "
            "direct, from_cache = table.concat(dump(a, {}), ', '), table.concat(dump(b, {}), ', ')"),
        "");
    EXPECT_EQ(eval("return direct"), eval("return from_cache"));
    // Fixed numbers catch an error that both walks share. The first node is larger than its
    // parent, so its free space is negative: x is 10 + (200 - 300) / 2 + 5 = -35 and y is 20 +
    // (100 - 200) + 6 = -74. Its right-aligned child follows at -35 + 300 - 50 + 1 = 216.
    EXPECT_EQ(eval("return direct"), "-35 -74 7, 216 -72 10, 215 -64 10, -35 116 7, 14 24 4");
    // An empty cache is valid and its walk writes nothing; nil deinit does nothing.
    EXPECT_EQ(run("cached({}) E.scenegraph_cached_deinit(nil)"), "");
}

// Records are matched to nodes by their place in the iteration and not by key. In the last case
// `c` is visited second and gets the record with local position (2, 4), hence 12 24 0, where its
// own would give 13 26 0.
TEST_F(LayoutWalkTest, CachedWalkVisitsChildrenTablesOfEveryShapeInTheBuildsOrder) {
    // Every node has its own local position, so a node that took another's record shows.
    ASSERT_EQ(
        run("function n(i) return node{name = i, local_position = {i, 2 * i}} end "
            "function positions(c, out) for _, v in pairs(c) do out[#out + 1] = v.name .. ': ' .. wp(v) "
            "if v.children then positions(v.children, out) end end return table.concat(out, ', ') end "
            "function clear(c) for _, v in pairs(c) do v.world_position = {} "
            "if v.children then clear(v.children) end end end"),
        "");
    // The shapes mix array, string and fractional keys, gaps, index 0 and a table filled from the
    // back, for which the iteration need not follow the index order. A cache built by index would
    // miss or swap nodes here.
    const char *shapes[] = {
        "{n(1), n(2), x = n(3), [2.5] = n(4), y = n(5)}",
        "{[1] = n(1), [3] = n(3), [4] = n(4)}",
        "{[0] = n(0), n(1), n(2)}",
        "(function() local t = {} for i = 8, 1, -1 do t[i] = n(i) end return t end)()",
        ("{n(1), (function() local p = n(2) p.num_children = 4 "
         "p.children = {n(3), n(4), z = n(5), n(6)} return p end)(), n(7)}"),
        "{}",
    };
    for (const char *shape : shapes) {
        // `t` is global because the two walks below run in separate chunks and must see the same
        // table.
        ASSERT_EQ(run(std::string("t = ") + shape), "") << shape;
        const std::string direct = eval("walk(t) return positions(t, {})");
        // `clear` comes first, so a node that the cached walk skips shows as 0 0 0 instead of
        // keeping the direct result.
        EXPECT_EQ(eval("clear(t) cached(t) return positions(t, {})"), direct) << shape;
    }
    // A node gone since the build: the rest of the table is visited as the iteration goes on, each
    // node taking the next record (the third node takes the second's).
    EXPECT_EQ(
        eval("local a, b, c = n(1), n(2), n(3) local t = {a, b, c} local k = E.scenegraph_cached_init(t) "
             "t[2] = nil E.scenegraph_cached_update_children(k, V(10, 20, 0), t, 0, 200, 100) "
             "E.scenegraph_cached_deinit(k) return wp(a) .. ' / ' .. wp(c)"),
        "11 22 0 / 12 24 0");
}

// Nodes are numbered from 1 in the order of the walk. The node that contains itself adds one level
// per visit, so only the depth limit ends that walk. In the cached cases the tree changes after
// the build: an added node has no record left to take, whether it sits in the array part or under
// a string key, and a value that is no longer a table is reported as such.
TEST_F(LayoutWalkTest, MalformedTreesAreReportedWithTheNodesPlace) {
    const struct {
        const char *code, *error;
    } cases[] = {
        {"walk({node{}, {}})",
         "scenegraph_update_children: node 2 of the walk has no \"world_position\" table"},
        {"walk({node{num_children = 1}})",
         "node 1 of the walk has \"num_children\" above 0 but no \"children\""},
        {"walk({node{size = 5}})", "table expected"},
        {"local n = node{num_children = 1} n.children = {n} walk({n})",
         "node 200 of the walk is deeper than 200 levels"},
        {"walk({node{size = {'x'}}})", "number expected"},
        {"walk({node{num_children = 'many'}})", "number expected"},
        {"walk({node{[1] = 2}})", "node 1 of the walk: string expected as key, got number"},
        {"local t = {node{}} local k = E.scenegraph_cached_init(t) t[2] = node{} "
         "E.scenegraph_cached_update_children(k, V(0, 0, 0), t, 0, 1, 1)",
         "scenegraph_cached_update_children: node 2 of the walk has no cached record (the cache holds 1 "
         "nodes)"},
        {"local t = {node{}, node{}} local k = E.scenegraph_cached_init(t) t[2] = 5 "
         "E.scenegraph_cached_update_children(k, V(0, 0, 0), t, 0, 1, 1)",
         "table expected, got number"},
        {"local t = {node{}} local k = E.scenegraph_cached_init(t) t.x = node{} "
         "E.scenegraph_cached_update_children(k, V(0, 0, 0), t, 0, 1, 1)",
         "node 2 of the walk has no cached record"},
        {"E.scenegraph_update_children(1, {}, 0, 1, 1)", "Vector3"},
        {"E.scenegraph_update_children(V(0, 0, 0), {}, 0, 'w', 1)", "number expected"},
    };
    // Only part of each message is compared, as some cases list just the piece that identifies the
    // error.
    for (const auto &c : cases)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

} // namespace
} // namespace tarrowen::test

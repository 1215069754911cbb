/*
 * Checks navigation meshes stored as flat blocks of 32-bit words: point lookup, surface following,
 * path search, portals, merging and block validation. Tests describe polygons through a block
 * writer, and the fixture passes the resulting words through the block check before wrapping them
 * in a mesh. Its mesh() first runs a merge to obtain a bounding tree, while with_block() keeps the
 * tree the test wrote by hand, for cases that depend on leaf order. Meshes and merged blocks stay
 * with the fixture until the test ends, so earlier references survive later calls.
 */
#include "engine/physics/navigation_mesh.h"
#include "foundation/config/global_allocators.h"
#include "support/navigation_block_writer.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <memory>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using navigation::Mesh;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// Marks an edge without a neighbour. Neighbour entry i belongs to the edge from corner i to the
// next corner.
const u16 OPEN = 0xFFFF;

Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m = IDENTITY;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

// The first three words are counts that determine the size in bytes, so no length is passed. The
// result is a copy, which lets the caller free the block.
std::vector<u32> words_of(const void *block) {
    const u32 *w = static_cast<const u32 *>(block);
    const u64 bytes = navigation::block_size(w[0], w[1], w[2]);
    return std::vector<u32>(w, w + bytes / 4);
}

class NavigationMeshTest : public WithGlobalAllocators {
protected:
    TestAllocator allocator;
    // Held by pointer so that a reference handed out earlier stays valid when the vector grows.
    // The allocator is declared first and therefore outlives the meshes.
    std::vector<std::unique_ptr<Mesh>> meshes;
    // Growth moves the inner vectors without reallocating their words, so pointers given to
    // earlier meshes still hold.
    std::vector<std::vector<u32>> blocks;

    // The writer's polygons with a tree built by merging the block alone.
    Mesh &mesh(const NavigationBlockWriter &w, const Matrix4x4 &pose = IDENTITY) {
        const std::vector<u32> raw = w.write();
        const void *source = raw.data();
        void *merged = Mesh::merge(allocator, 1, &source, &IDENTITY, 0.1f);
        blocks.push_back(words_of(merged));
        allocator.deallocate(merged);
        return with_block(blocks.back(), pose);
    }
    // Hands on a pointer to the caller's words without copying them, so callers keep the vector
    // alive while they query the mesh.
    Mesh &with_block(const std::vector<u32> &block, const Matrix4x4 &pose = IDENTITY) {
        EXPECT_EQ(navigation::check_block(block.data(), block.size() * 4), nullptr);
        meshes.push_back(std::make_unique<Mesh>(allocator, pose, block.data()));
        return *meshes.back();
    }
    std::vector<u32> search(Mesh &m, u32 start, u32 goal, bool &reached, u32 expansions = 100,
                            float max_cost = 3.4028235e38f) {
        Array<u32> path(allocator);
        reached = m.search(start, m.polygon_centre(start), goal, m.polygon_centre(goal),
                           {1.1f, expansions, max_cost}, path);
        return std::vector<u32>(path.begin(), path.end());
    }
};

TEST_F(NavigationMeshTest, AnEmptyMeshFindsNothingAndHasInvertedBounds) {
    Mesh m(allocator, IDENTITY, nullptr);
    EXPECT_EQ(m.find_polygon({0, 0, 0}), -1);
    EXPECT_EQ(m.find_nearest_polygon({0, 0, 0}), -1);
    const navigation::MeshBounds b = m.bounds();
    EXPECT_EQ(b.min.x, 3.4028235e38f);
    EXPECT_EQ(b.max.z, -3.4028235e38f);
    Array<u32> path(allocator);
    EXPECT_FALSE(m.search(0, {0, 0, 0}, 0, {0, 0, 0}, {1.1f, 100, 1e30f}, path));
    EXPECT_TRUE(path.empty());
}

TEST_F(NavigationMeshTest, APointOnASharedEdgeTakesTheLowerScoreAndTiesTheLeafMetFirst) {
    // Two unit quads along x; the tree lists the second one's leaf first.
    NavigationBlockWriter w;
    w.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {0, 1, 0}};
    w.polygons = {{{0, 1, 4, 5}, {OPEN, 1}}, {{1, 2, 3, 4}, {OPEN, OPEN, OPEN, 0}}};
    // The first four numbers of a node are its box and the last is its value: a leaf stores a
    // polygon index, an inner node a negative number, here the bare sign bit.
    w.nodes = {{0, 0, 2, 1, i32(0x80000000)}, {1, 0, 2, 1, 1}, {0, 0, 1, 1, 0}};
    const std::vector<u32> flat = w.write();
    EXPECT_EQ(with_block(flat).find_polygon({1, 0.5f, 0}), 1) << "equal scores: the leaf met first";
    w.nodes = {{0, 0, 2, 1, i32(0x80000000)}, {0, 0, 1, 1, 0}, {1, 0, 2, 1, 1}};
    const std::vector<u32> other = w.write();
    Mesh &in_order = with_block(other);
    EXPECT_EQ(in_order.find_polygon({1, 0.5f, 0}), 0);
    EXPECT_EQ(in_order.find_polygon({2.5f, 0.5f, 0}), -1);
    EXPECT_EQ(in_order.find_nearest_polygon({2.5f, 0.5f, 0}), 1);
    // Tilt the second quad up: from above the edge its plane is nearer.
    w.vertices[2].z = w.vertices[3].z = 1;
    const std::vector<u32> tilted = w.write();
    Mesh &t = with_block(tilted);
    // The second quad now lies on z = x - 1. At height 0.3 above the edge the first plane is 0.3
    // away and the tilted one 0.3 / sqrt(2), about 0.21, so polygon 1 wins although its leaf comes
    // second.
    EXPECT_EQ(t.find_polygon({1, 0.5f, 0.3f}), 1);
    EXPECT_NEAR(t.polygon_distances({0.5f, 0.5f, 0.3f}, 0).plane, 0.3f, 1e-6f);
    EXPECT_EQ(t.polygon_distances({0.5f, 0.5f, 0.3f}, 0).outside, 0.0f);
}

TEST_F(NavigationMeshTest, UpdatePolygonKeepsThePointOnTheSurfaceAndTakesANeighbourOnlyWhenNearEnough) {
    struct Case {
        const char *what;
        Vector3 point;
        bool obstruct_second;
        u32 polygon;
        Vector3 position;
        bool moved;
    };
    // Points are in mesh space; the polygons meet at x = 1. From (0.5, 1.3) polygon 0 is 0.3 away
    // and polygon 1 sqrt(0.25 + 0.09), about 0.58, which exceeds 0.3 + 0.1, so polygon 0 is kept.
    // From (0.95, 1.3) polygon 1 is about 0.304 away and is taken although polygon 0 is slightly
    // nearer. The last column is true only where the point was pushed sideways to an edge;
    // dropping from z = 2 onto the plane does not count.
    const Case cases[] = {
        {"inside: onto the plane only", {0.5f, 0.5f, 2}, false, 0, {0.5f, 0.5f, 0}, false},
        {"over the shared edge", {1.05f, 0.5f, 0}, false, 1, {1.05f, 0.5f, 0}, false},
        {"over an obstructed neighbour", {1.05f, 0.5f, 0}, true, 0, {1, 0.5f, 0}, true},
        {"neighbour farther than current + 0.1", {0.5f, 1.3f, 0}, false, 0, {0.5f, 1, 0}, true},
        {"neighbour farther but within 0.1", {0.95f, 1.3f, 0}, false, 1, {1, 1, 0}, true},
    };
    Mesh &m = mesh(NavigationBlockWriter::grid(2, 1), translation(10, 0, 5));
    for (const Case &c : cases) {
        m.set_obstructed(1, c.obstruct_second);
        // The pose offset is added by hand because the call takes and returns world positions. The
        // normal starts at a value no unit normal has, so leaving it untouched fails.
        Vector3 p = {c.point.x + 10, c.point.y, c.point.z + 5}, n = {9, 9, 9};
        u32 polygon = 0;
        EXPECT_EQ(m.update_polygon(p, n, polygon), c.moved) << c.what;
        EXPECT_EQ(polygon, c.polygon) << c.what;
        EXPECT_NEAR(p.x, c.position.x + 10, 1e-5f) << c.what;
        EXPECT_NEAR(p.y, c.position.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.z, c.position.z + 5, 1e-5f) << c.what;
        EXPECT_EQ(n.z, 1.0f) << c.what;
    }
}

TEST_F(NavigationMeshTest, SearchReachesTheGoalOrStopsAtTheClosestPolygon) {
    Mesh &m = mesh(NavigationBlockWriter::grid(5, 1));
    bool reached = false;
    EXPECT_THAT(search(m, 2, 2, reached), ElementsAre(2u));
    EXPECT_TRUE(reached);
    EXPECT_THAT(search(m, 0, 4, reached), ElementsAre(0u, 1u, 2u, 3u, 4u));
    EXPECT_TRUE(reached);
    EXPECT_THAT(search(m, 0, 4, reached, 2), ElementsAre(0u, 1u)) << "out of expansions";
    EXPECT_FALSE(reached);
    EXPECT_THAT(search(m, 0, 4, reached, 0), ElementsAre()) << "no best polygon: no walk from -1";
    EXPECT_FALSE(reached);
    EXPECT_THAT(search(m, 0, 4, reached, 100, -1), ElementsAre()) << "the start costs more than allowed";
    EXPECT_FALSE(reached);
    m.set_obstructed(3, true);
    EXPECT_THAT(search(m, 0, 4, reached), ElementsAre(0u, 1u, 2u));
    EXPECT_FALSE(reached);
    m.set_obstructed(3, false);
    m.set_obstructed(4, true);
    EXPECT_THAT(search(m, 0, 4, reached), ElementsAre(0u, 1u, 2u, 3u))
        << "an obstructed goal is never reached";
    EXPECT_FALSE(reached);
    // Polygon 4 is still obstructed: the flag bars entering a polygon, not starting in it.
    EXPECT_THAT(search(m, 4, 4, reached), ElementsAre(4u)) << "unless it is the start";
    EXPECT_TRUE(reached);

    Mesh &grid = mesh(NavigationBlockWriter::grid(3, 3));
    const std::vector<u32> path = search(grid, 0, 8, reached);
    EXPECT_TRUE(reached);
    // Two steps in x and two in y make five polygons. Several routes are equally short, so the
    // loop checks that each pair is linked instead of naming indices.
    ASSERT_EQ(path.size(), 5u);
    for (size_t i = 1; i < path.size(); ++i) {
        std::vector<u16> pair = {u16(path[i - 1]), u16(path[i])};
        u16 a = 0, b = 0;
        EXPECT_EQ(grid.funnel_portals(2, pair.data(), &a, &b), 1) << "consecutive polygons are neighbours";
    }
}

TEST_F(NavigationMeshTest, FunnelPortalsNameTheSharedEdgeCorners) {
    Mesh &m = mesh(NavigationBlockWriter::grid(3, 1));
    u16 ends[2] = {7, 7}, starts[2] = {7, 7};
    const u16 one[] = {0};
    EXPECT_EQ(m.funnel_portals(1, one, ends, starts), 0);
    EXPECT_EQ(ends[0], 7);
    const u16 apart[] = {0, 2};
    EXPECT_EQ(m.funnel_portals(2, apart, ends, starts), -1);
    const u16 walk[] = {0, 1, 2};
    ASSERT_EQ(m.funnel_portals(3, walk, ends, starts), 2);
    // Grid vertices are y * 4 + x: the edges x = 1 and x = 2.
    EXPECT_THAT(std::vector<u16>(starts, starts + 2), ElementsAre(1, 2));
    EXPECT_THAT(std::vector<u16>(ends, ends + 2), ElementsAre(5, 6));
    const Vector3 mid = m.portal_midpoint(0, 1);
    EXPECT_EQ(mid.x, 1.0f);
    EXPECT_EQ(mid.y, 0.5f);
}

TEST_F(NavigationMeshTest, MergeLinksMeetingEdgesOfDifferentMeshesAndBuildsATreeEveryLookupFinds) {
    NavigationBlockWriter quad;
    quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.polygons = {{{0, 1, 2, 3}, {}}};
    const std::vector<u32> a = quad.write();
    const void *sources[2] = {a.data(), a.data()};
    for (float tolerance : {0.0f, 0.05f, 0.5f}) {
        // The gap between the copies is 1.02 - 1 = 0.02, so tolerance 0 leaves the edges open
        // while 0.05 and 0.5 link them. Edge 1 of the first quad meets edge 3 of the second, and
        // the link must appear on both sides.
        const Matrix4x4 poses[2] = {IDENTITY, translation(1.02f, 0, 0)};
        void *merged = Mesh::merge(allocator, 2, sources, poses, tolerance);
        Mesh m(allocator, IDENTITY, merged);
        const bool linked = tolerance > 0.02f;
        EXPECT_EQ(m.polygon(0).neighbours[1], linked ? 1 : OPEN) << tolerance;
        EXPECT_EQ(m.polygon(1).neighbours[3], linked ? 0 : OPEN) << tolerance;
        EXPECT_EQ(m.find_polygon({1.5f, 0.5f, 0}), 1);
        allocator.deallocate(merged);
    }
    // Two quads of one mesh that touch but are not linked stay apart; one polygon is one leaf.
    NavigationBlockWriter two = NavigationBlockWriter::grid(2, 1);
    two.polygons[0].neighbours = {};
    two.polygons[1].neighbours = {};
    Mesh &apart = mesh(two);
    EXPECT_EQ(apart.polygon(0).neighbours[1], OPEN);
    Mesh &single = mesh(quad);
    ASSERT_EQ(single.header().node_count, 1u);
    EXPECT_EQ(single.nodes()[0].value, 0);

    Mesh &grid = mesh(NavigationBlockWriter::grid(7, 5));
    // A binary tree with one polygon per leaf has 35 leaves and 34 inner nodes, 69 in all.
    EXPECT_EQ(grid.header().node_count, 2u * 35 - 1);
    for (u32 i = 0; i < 35; ++i) {
        const Vector3 c = grid.polygon_centre(i);
        EXPECT_EQ(grid.find_polygon(c), i32(i));
        EXPECT_EQ(grid.find_nearest_polygon({c.x, c.y, 3}), i32(i));
    }
}

TEST_F(NavigationMeshTest, AMergeTooLargeForSixteenBitIndicesIsRefused) {
    // Three count words, then three words per vertex. Each source fits 16 bits with 40000
    // vertices; only the sum passes 65535, so the limit has to be applied to the totals.
    std::vector<u32> big(3 + 3 * 40000, 0);
    big[1] = 40000;
    const void *sources[2] = {big.data(), big.data()};
    const Matrix4x4 poses[2] = {IDENTITY, IDENTITY};
    char error[200] = "";
    EXPECT_EQ(Mesh::merge(allocator, 2, sources, poses, 0.1f, error, sizeof error), nullptr);
    EXPECT_THAT(error, HasSubstr("0 polygons and 80000 vertices"));
}

TEST_F(NavigationMeshTest, TheBlockCheckRefusesEveryIndexAQueryWouldFollowOutside) {
    using Damage = void (*)(NavigationBlockWriter &);
    // Each text doubles as the fault the check must report. The block has 6 vertices, 2 polygons
    // and 4 edges per polygon, so index 6, index 2 and a fifth neighbour entry are the first ones
    // out of range.
    const std::pair<const char *, Damage> cases[] = {
        {"fewer than three corners",
         [](NavigationBlockWriter &w) {
             w.polygons[0].corners = {0, 1};
         }},
        {"corner past the vertices", [](NavigationBlockWriter &w) { w.polygons[0].corners[2] = 6; }},
        {"neighbour past the polygons", [](NavigationBlockWriter &w) { w.polygons[1].neighbours[3] = 2; }},
        {"across an edge it does not have",
         [](NavigationBlockWriter &w) {
             w.polygons[0].neighbours = {OPEN, OPEN, OPEN, OPEN, 1};
         }},
        {"leaf past the polygons", [](NavigationBlockWriter &w) { w.nodes[2].value = 2; }},
        {"skip index past its nodes", [](NavigationBlockWriter &w) { w.nodes[0].value = -4; }},
        {"skip index past its nodes", [](NavigationBlockWriter &w) { w.nodes[1].value = -1; }},
    };
    NavigationBlockWriter sound = NavigationBlockWriter::grid(2, 1);
    sound.nodes = {{0, 0, 2, 1, i32(0x80000000)}, {0, 0, 1, 1, 0}, {1, 0, 2, 1, 1}};
    const std::vector<u32> good = sound.write();
    EXPECT_EQ(navigation::check_block(good.data(), good.size() * 4), nullptr);
    EXPECT_THAT(navigation::check_block(good.data(), good.size() * 4 - 4),
                HasSubstr("shorter than its counts"));
    EXPECT_THAT(navigation::check_block(good.data(), 8), HasSubstr("shorter than its counts"));
    for (const auto &c : cases) {
        NavigationBlockWriter w = sound;
        c.second(w);
        const std::vector<u32> bad = w.write();
        const char *fault = navigation::check_block(bad.data(), bad.size() * 4);
        // A null result means the block was accepted; it becomes an empty string so that the
        // matcher fails cleanly.
        EXPECT_THAT(fault ? fault : "", HasSubstr(c.first)) << c.first;
    }
}

} // namespace

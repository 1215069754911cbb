/*
 * Checks how packed mesh data is read: half floats, triangle corners found through an index list
 * and a vertex stride, and a flattened box tree over triangles. The accessor cases fill small
 * vertex arrays whose values tell which vertex was read. The tree cases assemble a tree as 32-bit
 * words with TreeWriter, then walk it through query or give it to check_triangle_tree, which
 * returns null for a tree it accepts and a message for one it refuses.
 */
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/geometry_accessor.h"
#include "engine/geometry/mesh_geometry/triangle_tree.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "support/crash_capture.h"

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <vector>

namespace tarrowen::test {
namespace {

using namespace mesh_geometry;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(HalfToFloat, ConvertsEveryClass) {
    // These values can be compared with ==. 0x7BFF, the largest finite half, has exponent field 30
    // and a full mantissa: 2^15 * (1 + 1023/1024) = 65504. 0x0001 is the smallest subnormal.
    const struct {
        u16 half;
        float value;
    } cases[] = {{0x3C00, 1.0f},     {0xC000, -2.0f},     {0x7BFF, 65504.0f}, {0x0001, std::ldexp(1.0f, -24)},
                 {0x7C00, INFINITY}, {0xFC00, -INFINITY}, {0x0000, 0.0f}};
    for (const auto &c : cases)
        EXPECT_EQ(half_to_float(c.half), c.value) << std::hex << c.half;
    // Minus zero equals 0.0f, so only signbit shows that the sign survived; NaN equals nothing,
    // itself included, and needs isnan.
    EXPECT_TRUE(std::signbit(half_to_float(0x8000)));
    EXPECT_EQ(half_to_float(0x8000), 0.0f);
    EXPECT_TRUE(std::isnan(half_to_float(0x7E00)));
}

TEST(GeometryAccessor, ReadsTheThreeCornersThroughEitherIndexWidth) {
    // Vertex i holds (i, 10 i, 100 i) as floats, then the same as halves, then i as an integer.
    struct Vertex {
        float f[3];
        u16 h[4];
        u32 u;
    };
    std::vector<Vertex> vertices(4);
    const u16 halves[4][4] = {{0, 0, 0, 0},
                              {0x3C00, 0x4900, 0x5640, 0x3C00},
                              {0x4000, 0x4D00, 0x5A40, 0x4000},
                              {0x4200, 0x4F80, 0x5CB0, 0x4200}};
    for (u32 i = 0; i < 4; ++i) {
        vertices[i].f[0] = float(i), vertices[i].f[1] = 10.0f * float(i),
        vertices[i].f[2] = 100.0f * float(i);
        memcpy(vertices[i].h, halves[i], 8);
        vertices[i].u = i;
    }
    // Triangle 1 starts at index 3. The nines before it name none of the four vertices, and the
    // two lists order their corners differently, so reading through the wrong list changes the
    // values.
    const u16 narrow[] = {9, 9, 9, 3, 1, 2};
    const u32 wide[] = {9, 9, 9, 2, 3, 1};
    for (bool sixteen : {true, false}) {
        SCOPED_TRACE(sixteen);
        GeometryAccessor f = {nullptr, sizeof(Vertex), reinterpret_cast<const u8 *>(vertices.data()),
                              sixteen ? narrow : nullptr, sixteen ? nullptr : wide};
        Vector3 a, b, c;
        f.triangle_data(1, FORMAT_FLOAT3, a, b, c);
        EXPECT_EQ(a.x, sixteen ? 3.0f : 2.0f);
        EXPECT_EQ(b.y, sixteen ? 10.0f : 30.0f);
        EXPECT_EQ(c.z, sixteen ? 200.0f : 100.0f);
        GeometryAccessor h = f;
        h.data += offsetof(Vertex, h);
        Vector4 a4, b4, c4;
        h.triangle_data(1, FORMAT_HALF4, a4, b4, c4);
        EXPECT_EQ(a4.z, sixteen ? 300.0f : 200.0f);
        EXPECT_EQ(c4.w, sixteen ? 2.0f : 1.0f);
        h.triangle_data(1, FORMAT_HALF4, a, b, c);
        EXPECT_EQ(b.x, sixteen ? 1.0f : 3.0f);
        GeometryAccessor u = f;
        u.data += offsetof(Vertex, u);
        u32 ua, ub, uc;
        u.triangle_data(1, FORMAT_UINT, ua, ub, uc);
        // Corners 3, 1, 2 pack into 312 and 2, 3, 1 into 231, so one comparison covers values and
        // order.
        EXPECT_EQ(ua * 100 + ub * 10 + uc, sixteen ? 312u : 231u);
    }
}

TEST(GeometryAccessor, FormatsItCannotReadAreFatalNamingTheConversion) {
    const float data[3] = {};
    const u16 indices[3] = {};
    const GeometryAccessor g = {nullptr, 12, reinterpret_cast<const u8 *>(data), indices, nullptr};
    Vector3 a, b, c;
    u32 ua, ub, uc;
    // An unknown format fails in triangle_data itself; a known one read into the wrong type fails
    // in that format's converter. `where` must occur in the details word for word, number
    // included.
    const struct {
        std::function<void()> read;
        const char *message, *where;
    } cases[] = {
        {[&] { g.triangle_data(0, 5, a, b, c); }, "implementation is missing for type 5",
         ":234` in function "
         "`tarrowen::mesh_geometry::"
         "GeometryAccessor::triangle_data`"},
        {[&] { g.triangle_data(0, FORMAT_FLOAT3, ua, ub, uc); },
         "This function is not implemented for type 'T'",
         ":179` in function `tarrowen::mesh_geometry::float3_to_type`"},
        {[&] { g.triangle_data(0, FORMAT_UINT, a, b, c); }, "This function is not implemented for type 'T'",
         ":189` in function `tarrowen::mesh_geometry::uint_to_type`"},
    };
    for (const auto &c : cases) {
        CrashCapture crash;
        crash.exit_code_of(c.read);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr(c.message));
        EXPECT_THAT(crash.reports[0].details, HasSubstr(c.where));
    }
}

using TriangleTreeTest = WithGlobalAllocators;

// A tree as bytes: header, nodes, then entries.
struct TreeWriter {
    std::vector<TriangleTreeNode> nodes;
    std::vector<u32> entries;
    std::vector<u32> bytes() const {
        // The header is the node count, then the byte offsets of nodes and entries. Three nodes
        // put the entries at 12 + 96 = 108. The copy below takes eight words a node, so a node
        // must stay 32 bytes.
        std::vector<u32> out = {u32(nodes.size()), 12, u32(12 + 32 * nodes.size())};
        const u32 *n = reinterpret_cast<const u32 *>(nodes.data());
        out.insert(out.end(), n, n + 8 * nodes.size());
        out.insert(out.end(), entries.begin(), entries.end());
        return out;
    }
};

// The same interval serves all three axes. A `first` of zero or more makes a leaf holding entries
// first up to, but not including, end; a negative one makes an inner node, and its negation is how
// many nodes to skip.
TriangleTreeNode node(float lo, float hi, i32 first, i32 end) {
    return {{lo, lo, lo}, {hi, hi, hi}, first, end};
}

// Root [0, 4] over leaves [0, 1] (entries 0, 1) and [3, 4] (entry 2); the root skips to node 3.
TreeWriter two_leaves() {
    TreeWriter w;
    w.nodes = {node(0, 4, -3, 0), node(0, 1, 0, 2), node(3, 4, 2, 3)};
    // The first entry is triangle 0 with a high bit set. The query hands that bit back with the
    // entry, while the check must leave it out of the triangle number.
    w.entries = {0x08000000u | 0, 1, 2};
    return w;
}

std::vector<u32> query(const std::vector<u32> &tree, std::array<float, 6> box) {
    Array<u32> out(memory_globals::default_allocator());
    triangle_tree_query(out, tree.data(), box.data());
    return std::vector<u32>(out.begin(), out.end());
}

TEST_F(TriangleTreeTest, VisitsTheLeavesWhoseBoxesOverlap) {
    const std::vector<u32> tree = two_leaves().bytes();
    EXPECT_THAT(query(tree, {0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f}), ElementsAre(0x08000000u, 1u));
    EXPECT_THAT(query(tree, {1, 1, 1, 3, 3, 3}), ElementsAre(0x08000000u, 1u, 2u))
        << "touching boxes overlap";
    // Off the root: the root's skip ends the walk, although the second leaf would match.
    TreeWriter lying = two_leaves();
    lying.nodes[2] = node(5, 9, 2, 3);
    EXPECT_THAT(query(lying.bytes(), {6, 6, 6, 7, 7, 7}), ElementsAre());
}

TEST_F(TriangleTreeTest, CheckRefusesWhatWouldReadOutsideOrLoop) {
    const u16 indices[9] = {0, 1, 2, 1, 2, 3, 2, 3, 3};
    // Nine indices make triangles 0 to 2, so an entry of 3 is the first one too far. The highest
    // index is 3, so four vertices are just enough and three are refused.
    const TriangleTreeBounds bounds = {9, indices, nullptr, 4};
    EXPECT_EQ(check_triangle_tree(two_leaves().bytes().data(), two_leaves().bytes().size() * 4, bounds),
              nullptr);
    const struct {
        std::function<void(TreeWriter &)> damage;
        const char *error;
        u32 vertex_count = 4;
    } cases[] = {
        {[](TreeWriter &w) { w.nodes[0].first = 0; }, nullptr}, // a leaf holding nothing
        {[](TreeWriter &w) { w.nodes[0].first = -4; }, "skipping"},
        {[](TreeWriter &w) { w.nodes[2].first = -2; }, "skipping"},
        {[](TreeWriter &w) {
             // The root becomes an empty leaf, which is allowed by itself. Node 1 then skips by
             // one, to node 2, which is inside the tree, and must be refused all the same.
             w.nodes[0].first = -0;
             w.nodes[0].end = 0;
             w.nodes[1].first = -1;
         },
         "skipping"},
        {[](TreeWriter &w) { w.nodes[2].end = 4; }, "outside its entries"},
        {[](TreeWriter &w) { w.nodes[2].first = 3, w.nodes[2].end = 2; }, "outside its entries"},
        {[](TreeWriter &w) { w.entries[2] = 3; }, "past the triangles"},
        {[](TreeWriter &w) {}, "index past the vertices", 3},
    };
    for (const auto &c : cases) {
        TreeWriter w = two_leaves();
        c.damage(w);
        const std::vector<u32> tree = w.bytes();
        TriangleTreeBounds b = bounds;
        b.vertex_count = c.vertex_count;
        const char *error = check_triangle_tree(tree.data(), tree.size() * 4, b);
        if (!c.error) {
            EXPECT_EQ(error, nullptr);
            continue;
        }
        ASSERT_NE(error, nullptr) << c.error;
        EXPECT_THAT(error, HasSubstr(c.error));
    }
    std::vector<u32> tree = two_leaves().bytes();
    EXPECT_THAT(check_triangle_tree(tree.data(), 8, bounds), HasSubstr("shorter than its header"));
    EXPECT_THAT(check_triangle_tree(tree.data(), 12 + 32 * 2, bounds), HasSubstr("arrays outside"));
    // At offset 13 the 96 bytes of nodes would still end at 109, within the 120 bytes given, but
    // 13 is no multiple of four and the nodes would run into the entries.
    tree[1] = 13;
    EXPECT_THAT(check_triangle_tree(tree.data(), tree.size() * 4, bounds), HasSubstr("arrays outside"));
}

} // namespace
} // namespace tarrowen::test

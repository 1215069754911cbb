#include "application/rendering/resource_generator/light_clusters.h"
#include "engine/scene/light.h"
#include "foundation/memory/memory_globals.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <vector>

namespace tarrowen::test {
namespace light_clusters_test {

using namespace resource_generator;

const float PI = 3.14159265f;

// A 90-degree camera: screen x = x / y, screen y = z / y.
const ClusterProjection CAMERA = {1.0f, 1.0f, 1.0f};

struct Grid {
    u32 w, h, l;
    float max_depth;
};

using Cluster = std::tuple<u32, u32, u32>;

float distance(const Vector3 &a, const Vector3 &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct ClusterFixture : testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    void use(const Grid &g) {
        grid = g;
        planes.build(g.w, g.h, g.l, g.max_depth, CAMERA);
        blocks = cluster_blocks_x(g.w) * cluster_blocks_y(g.h) * g.l;
        lists.reset(blocks);
        table.assign(blocks, 0);
    }

    LightClusterQuery query(const LightState &light, const Vector3 &position, const Vector3 &centre,
                            float radius, u32 index = 0) {
        LightClusterQuery q = {};
        q.rect = sphere_screen_rect(centre, radius, CAMERA);
        q.light_index = index;
        q.width = grid.w;
        q.height = grid.h;
        q.layers = grid.l;
        q.cluster_max_depth = grid.max_depth;
        q.position = position;
        q.light = &light;
        q.planes = &planes;
        q.projection = CAMERA;
        return q;
    }

    u32 omni(const LightState &light, const Vector3 &p, u32 index = 0) {
        return assign_omni_light(query(light, p, p, light.falloff_end, index), lists, table.data());
    }

    // The clusters the lists hold for a light index.
    std::set<Cluster> entered(u32 index) const {
        std::set<Cluster> out;
        for (u32 z = 0; z < grid.l; ++z)
            for (u32 y = 0; y < grid.h; ++y)
                for (u32 x = 0; x < grid.w; ++x) {
                    const u32 b = cluster_block(x, y, z, grid.w, grid.h);
                    for (u32 e = 0; e < lists.counts[b]; ++e)
                        if (lists.light_indices[b * CLUSTER_BLOCK_ENTRIES + e] == index &&
                            (lists.masks[b * CLUSTER_BLOCK_ENTRIES + e] >> cluster_bit(x, y) & 1))
                            out.insert({x, y, z});
                }
        return out;
    }

    // Points spread through a cluster's volume, in view space.
    template <typename F> bool any_point(const Cluster &c, F inside) const {
        const auto [x, y, z] = c;
        const float s = grid.max_depth / float(grid.l);
        for (u32 i = 0; i <= 6; ++i)
            for (u32 j = 0; j <= 6; ++j)
                for (u32 k = 0; k <= 6; ++k) {
                    const float d = CAMERA.near_distance + (float(z) + float(k) / 6.0f) * s;
                    const float u = 2.0f * (float(x) + float(i) / 6.0f) / float(grid.w) - 1.0f;
                    const float v = 1.0f - 2.0f * (float(y) + float(j) / 6.0f) / float(grid.h);
                    if (inside(Vector3{u * d, d, v * d})) return true;
                }
        return false;
    }

    // The length of a cluster's longest diagonal.
    float diagonal(const Cluster &c) const {
        const auto [x, y, z] = c;
        const float s = grid.max_depth / float(grid.l);
        const float df = CAMERA.near_distance + float(z + 1) * s, dn = df - s;
        const auto at = [&](float u, float v, float d) {
            return Vector3{(2.0f * u / float(grid.w) - 1.0f) * d, d, (1.0f - 2.0f * v / float(grid.h)) * d};
        };
        return std::fmax(distance(at(float(x), float(y), dn), at(float(x + 1), float(y + 1), df)),
                         distance(at(float(x + 1), float(y + 1), dn), at(float(x), float(y), df)));
    }

    std::vector<Cluster> all_clusters() const {
        std::vector<Cluster> out;
        for (u32 z = 0; z < grid.l; ++z)
            for (u32 y = 0; y < grid.h; ++y)
                for (u32 x = 0; x < grid.w; ++x)
                    out.push_back({x, y, z});
        return out;
    }

    Grid grid = {};
    u32 blocks = 0;
    ClusterPlanes planes{memory_globals::default_allocator()};
    ClusterBlockLists lists{memory_globals::default_allocator()};
    std::vector<u8> table;
};

LightState omni_state(float range) {
    LightState s = {};
    s.type = LightState::OMNI;
    s.falloff_end = range;
    return s;
}

LightState spot_state(float range, float angle) {
    LightState s = omni_state(range);
    s.type = LightState::SPOT;
    s.spot_angle_end = angle;
    return s;
}

TEST(LightClusterGrid, BlocksCoverSixteenColumnsByFourRows) {
    EXPECT_EQ(cluster_blocks_x(20), 2u);
    EXPECT_EQ(cluster_blocks_y(6), 2u);
    struct Case {
        u32 x, y, z, block, bit;
    };
    for (const Case &c : {Case{0, 0, 0, 0, 0}, Case{19, 5, 3, 15, 19}, Case{16, 0, 0, 1, 0},
                          Case{15, 3, 0, 0, 63}, Case{0, 4, 0, 2, 0}, Case{17, 4, 1, 7, 1}}) {
        EXPECT_EQ(cluster_block(c.x, c.y, c.z, 20, 6), c.block) << c.x << "," << c.y << "," << c.z;
        EXPECT_EQ(cluster_bit(c.x, c.y), c.bit) << c.x << "," << c.y;
    }
}

TEST(LightClusterGrid, SphereRectanglesFollowTheTangentsAndStayOnScreen) {
    // Nearer than the near plane: empty.
    const ClusterScreenRect behind = sphere_screen_rect({0.0f, -5.0f, 0.0f}, 1.0f, CAMERA);
    EXPECT_EQ(behind.x, 1.0f);
    EXPECT_EQ(behind.y, 1.0f);
    EXPECT_EQ(behind.width, 0.0f);
    EXPECT_EQ(behind.height, 0.0f);
    EXPECT_EQ(behind.depth_min, 1.0f);
    EXPECT_EQ(behind.depth_max, 1.0f);

    // Straight ahead: the tangent half angle is asin(r / distance).
    const float t = std::tan(std::asin(0.1f));
    const ClusterScreenRect ahead = sphere_screen_rect({0.0f, 10.0f, 0.0f}, 1.0f, CAMERA);
    EXPECT_NEAR(ahead.x, 0.5f - t / 2.0f, 1e-5f);
    EXPECT_NEAR(ahead.width, t, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.5f - t / 2.0f, 1e-5f);
    EXPECT_NEAR(ahead.height, t, 1e-5f);
    EXPECT_EQ(ahead.depth_min, 9.0f);
    EXPECT_EQ(ahead.depth_max, 11.0f);

    // Up and right: right of the middle, above it (y counts from the top).
    const ClusterScreenRect up_right = sphere_screen_rect({3.0f, 10.0f, 3.0f}, 1.0f, CAMERA);
    EXPECT_GT(up_right.x, 0.5f);
    EXPECT_LT(up_right.y + up_right.height, 0.5f);

    // Around the eye: no tangent narrows the axes (D <= 0), the whole screen.
    const ClusterScreenRect around = sphere_screen_rect({0.5f, 0.5f, 0.0f}, 3.0f, CAMERA);
    EXPECT_EQ(around.x, 0.0f);
    EXPECT_EQ(around.width, 1.0f);
    EXPECT_EQ(around.y, 0.0f);
    EXPECT_EQ(around.height, 1.0f);
}

TEST_F(ClusterFixture, RangesClampToTheGridAndEdgeRectanglesEnterNothing) {
    use({20, 6, 4, 40.0f});
    const LightState light = omni_state(1.0f);
    LightClusterQuery q = query(light, {0, 5, 0}, {0, 5, 0}, 1.0f);
    q.rect = {-0.5f, 0.25f, 2.0f, 0.5f, -3.0f, 100.0f};
    const ClusterRange r = cluster_range(q);
    EXPECT_EQ(r.x_begin, 0);
    EXPECT_EQ(r.x_end, 20);
    EXPECT_EQ(r.y_begin, 1);
    EXPECT_EQ(r.y_end, 5);
    EXPECT_EQ(r.slice_begin, 0);
    EXPECT_EQ(r.slice_end, 4);

    // At the right edge: x begin = x end = W.
    q.rect = {1.0f, 0.25f, 0.0f, 0.5f, 2.0f, 8.0f};
    EXPECT_EQ(cluster_range(q).x_begin, 20);
    EXPECT_EQ(cluster_range(q).x_end, 20);
    EXPECT_EQ(assign_omni_light(q, lists, table.data()), 0u);
    EXPECT_EQ(assign_spot_light(q, {0, 1, 0}, lists, table.data()), 0u);
    // Wholly nearer than the near plane.
    EXPECT_EQ(omni(light, {0.0f, -3.0f, 0.0f}), 0u);
    for (u32 b = 0; b < blocks; ++b)
        EXPECT_EQ(lists.counts[b], 0u);
}

// The omni search slices the sphere exactly: every cluster with a point inside the sphere is
// entered, and none whose box misses the sphere's box.
TEST_F(ClusterFixture, OmniLightsEnterTheClustersTheirSphereTouches) {
    use({20, 6, 16, 32.0f});
    struct Case {
        Vector3 p;
        float r;
    };
    // The first is centred in slice 3 (depths 7 to 9).
    const Case cases[] = {{{0.3f, 8.0f, -0.5f}, 2.5f},
                          {{-4.0f, 12.0f, 2.0f}, 4.0f},
                          {{6.0f, 20.0f, -5.0f}, 7.0f},
                          {{0.0f, 2.0f, 0.0f}, 1.5f},
                          {{1.0f, 0.5f, 0.2f}, 3.0f}};
    for (u32 i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const LightState light = omni_state(c.r);
        lists.reset(blocks);
        const u32 count = omni(light, c.p, i * 5);
        const std::set<Cluster> got = entered(i * 5);
        EXPECT_EQ(count, got.size()) << "case " << i;
        for (const Cluster &cl : all_clusters()) {
            const bool touched =
                any_point(cl, [&](const Vector3 &q) { return distance(q, c.p) < c.r * 0.98f; });
            if (touched) EXPECT_TRUE(got.count(cl)) << "case " << i << " misses a touched cluster";
            const bool near_box = any_point(cl, [&](const Vector3 &q) {
                return std::fabs(q.x - c.p.x) <= c.r * 1.5f + 2.0f && std::fabs(q.y - c.p.y) <= c.r + 2.1f &&
                       std::fabs(q.z - c.p.z) <= c.r * 1.5f + 2.0f;
            });
            if (!near_box) EXPECT_FALSE(got.count(cl)) << "case " << i << " enters a far cluster";
        }
    }
    // The slice-3 light's centre cluster is entered.
    lists.reset(blocks);
    const LightState l = omni_state(2.5f);
    omni(l, {0.3f, 8.0f, -0.5f}, 0);
    // Screen x = 0.3 / 8 -> column 10; screen y = 0.5 / 8 below the middle -> row 3; slice 3.
    EXPECT_TRUE(entered(0).count({10, 3, 3}));
}

TEST_F(ClusterFixture, SpotLightsEnterTheClustersTheirConeTouches) {
    use({20, 6, 16, 32.0f});
    struct Case {
        Vector3 p, d;
        float range, angle;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {{{0.0f, 4.0f, 2.0f}, {0.0f, s, -s}, 8.0f, 0.6f},
                          {{-3.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 6.0f, PI * 0.4f},
                          {{2.0f, 6.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 12.0f, PI * 0.7f},
                          {{0.0f, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, 0.3f}};
    for (u32 i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const LightState light = spot_state(c.range, c.angle);
        const float half = c.angle * 0.5f;
        // The bounding sphere as the modifier makes it.
        Vector3 centre;
        float radius;
        if (half <= PI / 4.0f) {
            radius = c.range / (2.0f * std::cos(half));
            centre = {c.p.x + c.d.x * radius, c.p.y + c.d.y * radius, c.p.z + c.d.z * radius};
        } else {
            const float along = c.range * std::cos(half);
            centre = {c.p.x + c.d.x * along, c.p.y + c.d.y * along, c.p.z + c.d.z * along};
            radius = c.range * std::sin(half);
        }
        lists.reset(blocks);
        const u32 count = assign_spot_light(query(light, c.p, centre, radius, 7), c.d, lists, table.data());
        const std::set<Cluster> got = entered(7);
        EXPECT_EQ(count, got.size()) << "case " << i;
        EXPECT_GT(count, 0u) << "case " << i;
        for (const Cluster &cl : all_clusters()) {
            // Lit points: within the range and the cone, and inside the bounding sphere.
            const bool lit = any_point(cl, [&](const Vector3 &q) {
                const Vector3 e = {q.x - c.p.x, q.y - c.p.y, q.z - c.p.z};
                const float len = distance(q, c.p);
                const float along = e.x * c.d.x + e.y * c.d.y + e.z * c.d.z;
                return len < c.range * 0.95f && along > len * std::cos(half * 0.95f) &&
                       distance(q, centre) < radius * 0.98f;
            });
            if (lit) EXPECT_TRUE(got.count(cl)) << "case " << i << " misses a lit cluster";
            // Entered clusters reach the cone of height R, widened by the cluster's own size.
            if (!got.count(cl)) continue;
            const float m = diagonal(cl);
            const bool near_cone = any_point(cl, [&](const Vector3 &q) {
                const Vector3 e = {q.x - c.p.x, q.y - c.p.y, q.z - c.p.z};
                const float t = e.x * c.d.x + e.y * c.d.y + e.z * c.d.z;
                const float len = distance(q, c.p);
                const float across = std::sqrt(std::fmax(len * len - t * t, 0.0f));
                return t >= -m && t <= c.range + m && across <= std::fmax(t, 0.0f) * std::tan(half) + m;
            });
            EXPECT_TRUE(near_cone) << "case " << i << " enters a cluster away from the cone";
        }
    }
}

TEST(LightClusterCone, PlaneAndSphereTestsOnEitherSide) {
    // Apex at the origin pointing along +y, height 10, base radius 2.
    const ClusterCone cone = {{0, 0, 0}, {0, 1, 0}, 10.0f, 2.0f};
    struct PlaneCase {
        Vector4 plane;
        bool below;
    };
    for (const PlaneCase &c : {PlaneCase{{0, 1, 0, -5}, true},     // apex nearer than depth 5
                               PlaneCase{{0, 1, 0, 1}, false},     // whole cone beyond depth -1
                               PlaneCase{{1, 0, 0, 1.9f}, true},   // the rim reaches x = -2
                               PlaneCase{{1, 0, 0, 2.1f}, false},  // x > -2.1 everywhere
                               PlaneCase{{-1, 0, 0, 2.1f}, false}, // x < 2.1 everywhere
                               PlaneCase{{0, -1, 0, 9.9f}, true}}) // the base lies beyond 9.9
        EXPECT_EQ(cone_below_plane(cone, c.plane), c.below)
            << c.plane.x << " " << c.plane.y << " " << c.plane.w;

    const float half = std::atan(0.2f);
    const float sh = std::sin(half), ch = std::cos(half);
    struct SphereCase {
        Vector3 c;
        float r;
        bool hit;
    };
    for (const SphereCase &c : {SphereCase{{0, 5, 0}, 0.1f, true},      // on the axis
                                SphereCase{{0, 11.5f, 0}, 1.0f, false}, // past the base
                                SphereCase{{0, 10.5f, 0}, 1.0f, true},  // reaching back over the base
                                SphereCase{{3, 5, 0}, 1.0f, false},     // beside the cone
                                SphereCase{{3, 5, 0}, 2.5f, true},      // wide enough to touch it
                                SphereCase{{0, -1.5f, 0}, 1.0f, false}, // behind the apex
                                SphereCase{{0, -0.5f, 0}, 1.0f, true}}) // holding the apex
        EXPECT_EQ(cone_intersects_sphere(c.c, c.r, cone, sh, ch), c.hit)
            << c.c.x << " " << c.c.y << " r " << c.r;
}

TEST_F(ClusterFixture, BlockEntriesHoldOneMaskPerLightInEntryOrder) {
    use({20, 6, 4, 40.0f});
    // A light wide enough for every cluster of block 0's first slice and one well inside it.
    const LightState wide = omni_state(3.0f), small = omni_state(0.2f);
    const u32 wide_count = omni(wide, {-0.5f, 1.5f, 0.0f}, 10);
    const u32 small_count = omni(small, {-0.6f, 2.0f, 0.1f}, 15);
    EXPECT_GT(small_count, 0u);
    EXPECT_EQ(lists.counts[0], 2u);
    EXPECT_EQ(lists.light_indices[0], 10u);
    EXPECT_EQ(lists.light_indices[1], 15u);
    u32 bits = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 e = 0; e < lists.counts[b]; ++e)
            if (lists.light_indices[b * CLUSTER_BLOCK_ENTRIES + e] == 10)
                bits += u32(__builtin_popcountll(lists.masks[b * CLUSTER_BLOCK_ENTRIES + e]));
    EXPECT_EQ(bits, wide_count);

    // One light over 20 clusters of one block: one entry with 20 bits.
    lists.reset(blocks);
    const LightState big = omni_state(100.0f);
    LightClusterQuery q = query(big, {0, 5, 0}, {0, 5, 0}, 100.0f, 3);
    q.rect = {0.0f, 0.0f, 5.0f / 20.0f, 4.0f / 6.0f, 1.0f, 5.0f}; // columns 0-4, rows 0-3, slice 0
    EXPECT_EQ(assign_omni_light(q, lists, table.data()), 20u);
    EXPECT_EQ(lists.counts[0], 1u);
    EXPECT_EQ(__builtin_popcountll(lists.masks[0]), 20);
}

// The 256th light of a group in one block has no room: it is left out of that block, the count
// stays what the lists hold and the overflow is flagged.
TEST_F(ClusterFixture, AFullBlockLeavesTheNextLightOut) {
    use({16, 4, 1, 40.0f});
    const LightState light = omni_state(100.0f);
    u32 total = 0;
    for (u32 i = 0; i < 255; ++i)
        total += omni(light, {0.0f, 5.0f, 0.0f}, i);
    EXPECT_EQ(total, 255u * 64u);
    EXPECT_FALSE(lists.overflowed);
    EXPECT_EQ(omni(light, {0.0f, 5.0f, 0.0f}, 255), 0u);
    EXPECT_TRUE(lists.overflowed);
    EXPECT_EQ(lists.counts[0], 255u);
    EXPECT_EQ(lists.light_indices[254], 254u);
}

} // namespace light_clusters_test
} // namespace tarrowen::test

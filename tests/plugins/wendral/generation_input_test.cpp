// What the generation object makes of units' geometry: a fake geometry table stands for the
// engine's, with one actor and one shape or one render mesh of each kind.
#include "wendral_plugin/nav_generation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#ifdef WENDRAL_PLUGIN_GENERATION

namespace tarrowen::test {
namespace {

using Ostra::Vec3f;
using wendral_plugin::emit_unit_triangles;

// The unit, actor and shape the fake table answers for.
struct FakeUnit {
    // The kinds the callbacks below tell apart: 0 sphere, 2 capsule, 3 box, 4 convex mesh, 5
    // triangle mesh, 6 height field. A plane is 1 and has no callback of its own.
    int32_t type = 3;
    // Identity by default, with the translation in elements 12 to 14.
    float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float radius = 0, half_height = 0, half[3] = {0, 0, 0};
    MeshGeometryRecord mesh = {};
    std::vector<uint32_t> polygon_sizes; // convex polygons, their indices one after the other
    HeightFieldRecord field = {};
    bool has_render_mesh = false;
    std::vector<std::pair<float, float>> samples;
};
// The table's slots are plain function pointers and cannot carry state, so they reach the current
// unit through this pointer. It is set only while triangles_of runs.
FakeUnit *fake = nullptr;

// Slots not assigned here stay null. When the generation code starts to call another one, it has
// to be added to this fake first.
UnitGeometryApi fake_api() {
    UnitGeometryApi api = {};
    api.num_actors = [](void *) -> uint32_t { return 1; };
    // The unit stands in for its own actor, which gives a handle that is not null without another
    // object.
    api.actor = [](void *unit, uint32_t) -> void * { return unit; };
    api.actor_flag = [](void *) -> uint8_t { return 1; };
    api.is_static = [](void *) { return true; };
    api.is_kinematic = [](void *) { return false; };
    api.shape_count = [](void *) -> uint32_t { return 1; };
    api.shape_geometry_type = [](void *, uint32_t) { return fake->type; };
    // The shape readers fill the record in either case and return whether the type fits. The
    // return value is what tells the caller that it asked for the wrong kind.
    api.shape_sphere = [](void *, uint32_t, ShapeSphereRecord *r) {
        std::memcpy(r->pose, fake->pose, sizeof r->pose);
        r->radius = fake->radius;
        return fake->type == 0;
    };
    api.shape_capsule = [](void *, uint32_t, ShapeCapsuleRecord *r) {
        std::memcpy(r->pose, fake->pose, sizeof r->pose);
        r->radius = fake->radius, r->half_height = fake->half_height;
        return fake->type == 2;
    };
    api.shape_box = [](void *, uint32_t, ShapeBoxRecord *r) {
        std::memcpy(r->pose, fake->pose, sizeof r->pose);
        std::memcpy(r->half_extents, fake->half, sizeof r->half_extents);
        return fake->type == 3;
    };
    api.shape_triangle_mesh = [](void *, uint32_t, MeshGeometryRecord *r) {
        *r = fake->mesh;
        return fake->type == 5;
    };
    api.shape_convex_mesh = [](void *, uint32_t, MeshGeometryRecord *r) {
        *r = fake->mesh;
        return fake->type == 4;
    };
    api.convex_polygon_vertex_count = [](void *, uint32_t, uint32_t p) { return fake->polygon_sizes[p]; };
    // The polygons' indices lie one after the other, so a polygon starts at the sum of the sizes
    // before it. With sizes {5, 4} polygon 1 would start at index 5.
    api.convex_polygon_index_base = [](void *, uint32_t, uint32_t p) {
        uint32_t base = 0;
        for (uint32_t i = 0; i < p; ++i)
            base += fake->polygon_sizes[i];
        return base;
    };
    api.shape_heightfield = [](void *, uint32_t, HeightFieldRecord *r) {
        *r = fake->field;
        return fake->type == 6;
    };
    // The field is flat: the two sample coordinates become x and y, and the height is 0. The
    // horizontal span of the triangles therefore shows directly which positions were sampled.
    api.heightfield_sample = [](void *, uint32_t, float x, float z, float p[3]) {
        fake->samples.push_back({x, z});
        p[0] = x, p[1] = z, p[2] = 0;
        return true;
    };
    api.num_meshes = [](void *) -> uint32_t { return fake->has_render_mesh ? 1 : 0; };
    api.mesh_geometry = [](void *, uint32_t, MeshGeometryRecord *r) { *r = fake->mesh; };
    return api;
}

// Runs the emitter on one fake unit and gathers its triangles in the order emitted. The two flags
// choose physics shapes and render meshes separately.
std::vector<std::array<Vec3f, 3>> triangles_of(FakeUnit &unit, bool physics, bool render,
                                               float sampling = 1) {
    fake = &unit;
    std::vector<std::array<Vec3f, 3>> out;
    const UnitGeometryApi api = fake_api();
    // The last argument pairs a context pointer with a function. The context is the output vector,
    // which the function casts back before it appends.
    emit_unit_triangles(api, &unit, physics, render, sampling,
                        {&out, [](void *c, const Vec3f &a, const Vec3f &b, const Vec3f &d) {
                             static_cast<std::vector<std::array<Vec3f, 3>> *>(c)->push_back({a, b, d});
                         }});
    // Cleared so that a callback used outside this function meets a null pointer and not a unit
    // that may be gone.
    fake = nullptr;
    return out;
}

// The triangles' corner range per axis: min x, max x, min y, max y, min z, max z.
std::vector<float> span(const std::vector<std::array<Vec3f, 3>> &triangles) {
    // The limits start reversed, so the first corner sets both ends of each axis. Without
    // triangles they stay reversed, which is why the caller compares spans only when it expects
    // some.
    std::vector<float> s = {1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
    for (const auto &t : triangles)
        for (const Vec3f &p : t) {
            const float v[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                s[2 * k] = std::min(s[2 * k], v[k]), s[2 * k + 1] = std::max(s[2 * k + 1], v[k]);
        }
    return s;
}

TEST(WendralGenerationInput, PhysicsShapesBecomeTrianglesRoundTheirPose) {
    struct Case {
        const char *name;
        int32_t type;
        float radius, half_height, half[3];
        size_t count;
        std::vector<float> span; // round the pose's translation (10, 20, 30)
    };
    // A box shape gives 6 faces of 2 triangles, hence 12. Sphere and capsule also become boxes:
    // radius 0.5 round x 10 gives 9.5 to 10.5. The capsule's half height of 2 is its whole reach
    // along the first axis, 8 to 12; adding the radius would give 7.5 to 12.5. A plane yields
    // nothing.
    const Case cases[] = {
        {"box", 3, 0, 0, {1, 2, 3}, 12, {9, 11, 18, 22, 27, 33}},
        {"sphere as a box", 0, 0.5f, 0, {0, 0, 0}, 12, {9.5f, 10.5f, 19.5f, 20.5f, 29.5f, 30.5f}},
        {"capsule along its first axis", 2, 0.5f, 2, {0, 0, 0}, 12, {8, 12, 19.5f, 20.5f, 29.5f, 30.5f}},
        {"plane", 1, 0, 0, {0, 0, 0}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUnit unit;
        unit.type = c.type, unit.radius = c.radius, unit.half_height = c.half_height;
        std::memcpy(unit.half, c.half, sizeof unit.half);
        unit.pose[12] = 10, unit.pose[13] = 20, unit.pose[14] = 30;
        const auto triangles = triangles_of(unit, true, false);
        ASSERT_EQ(triangles.size(), c.count);
        if (c.count) EXPECT_EQ(span(triangles), c.span);
        EXPECT_TRUE(triangles_of(unit, false, false).empty()); // without the flag, nothing
    }
}

// A fan over n vertices gives n - 2 triangles. The five here become (0, 1, 2), (0, 2, 3) and (0,
// 3, 4), so vertex 0 at the origin is the first corner of each.
TEST(WendralGenerationInput, ConvexPolygonsFanFromTheirFirstVertex) {
    const float vertices[15] = {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 3, 0, -1, 1, 0};
    const uint8_t indices[5] = {0, 1, 2, 3, 4};
    FakeUnit unit;
    unit.type = 4;
    // For a convex mesh the triangle count field carries the number of polygons, here one. The
    // indices are single bytes.
    unit.mesh.indices = indices, unit.mesh.index_size = 1, unit.mesh.triangle_count = 1;
    unit.mesh.vertices = vertices, unit.mesh.vertex_stride = 12;
    // The mesh record has a pose of its own, which starts as zeros. Left that way it would not be
    // the identity.
    std::memcpy(unit.mesh.pose, unit.pose, sizeof unit.pose);
    unit.polygon_sizes = {5};
    const auto triangles = triangles_of(unit, true, false);
    ASSERT_EQ(triangles.size(), 3u);
    for (const auto &t : triangles) {
        EXPECT_EQ(t[0].x, 0.0f);
        EXPECT_EQ(t[0].y, 0.0f);
    }
    // The last corner of the last triangle is vertex 4, the only one with a negative x, so this
    // shows that the fan reaches the end of the polygon.
    EXPECT_EQ(triangles[2][2].x, -1.0f);
}

// 16- and 32-bit indices, half and single precision positions, with the stride and the pose.
TEST(WendralGenerationInput, RenderMeshesReadTheirIndexAndVertexFormats) {
    // 0x3C00 is 1, 0x4000 is 2, 0xC200 is -3 in half precision; a pad half after each vertex.
    const uint16_t halves[12] = {0, 0, 0, 0, 0x3C00, 0, 0, 0, 0, 0x4000, 0xC200, 0};
    // The same three vertices as above in single precision. The 9 after each is padding: a reader
    // that stepped 12 bytes and not the stride of 16 would take it for a coordinate.
    const float floats[12] = {0, 0, 0, 9, 1, 0, 0, 9, 0, 2, -3, 9};
    const uint16_t short_indices[3] = {0, 1, 2};
    const uint32_t long_indices[3] = {0, 1, 2};
    struct Case {
        const char *name;
        const void *vertices;
        uint32_t format, stride;
        const void *indices;
        uint32_t index_size;
    };
    // Both strides cover four components: 4 x 2 bytes for the halves and 4 x 4 bytes for the
    // floats. Index size is in bytes, so 2 and 4 select the 16- and 32-bit arrays.
    const Case cases[] = {
        {"half, 16-bit", halves, 17, 8, short_indices, 2},
        {"f32, 32-bit", floats, 0, 16, long_indices, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUnit unit;
        unit.has_render_mesh = true;
        unit.mesh.vertices = c.vertices, unit.mesh.vertex_format = c.format,
        unit.mesh.vertex_stride = c.stride;
        unit.mesh.indices = c.indices, unit.mesh.index_size = c.index_size, unit.mesh.triangle_count = 1;
        std::memcpy(unit.mesh.pose, unit.pose, sizeof unit.pose);
        unit.mesh.pose[14] = 5;
        const auto triangles = triangles_of(unit, false, true);
        ASSERT_EQ(triangles.size(), 1u);
        // Vertex 1 checks x and vertex 2 checks y and z, so together they cover the three axes as
        // well as the steps between vertices.
        EXPECT_EQ(triangles[0][1].x, 1.0f);
        EXPECT_EQ(triangles[0][2].y, 2.0f);
        EXPECT_EQ(triangles[0][2].z, 2.0f); // -3 raised by 5
    }
    EXPECT_EQ(wendral_plugin::half_to_float(0x0001), std::ldexp(1.0f, -24)); // smallest subnormal
    // All exponent bits set with an empty fraction is infinity in half precision.
    EXPECT_TRUE(std::isinf(wendral_plugin::half_to_float(0x7C00)));
}

// 8 x 8 with scales 1: sampling 3 covers 0 to 6 in step-3 squares, the rest in step-1 strips;
// sampling 0.5 is one step-1 pass.
TEST(WendralGenerationInput, HeightFieldsAreSampledInPasses) {
    struct Case {
        float sampling;
        size_t triangles;
        // Told apart by a first edge of 3 in x, which unit squares cannot have.
        size_t big_squares;
    };
    // Step 3: 2 x 2 big squares, a strip of 2 x 8 and one of 6 x 2 unit squares.
    const Case cases[] = {{3, 2 * (4 + 16 + 12), 4}, {0.5f, 2 * 64, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sampling);
        FakeUnit unit;
        unit.type = 6;
        // The samples count 8 each way, at a scale of 1 in both directions.
        unit.field = {8, 8, 1, 1};
        const auto triangles = triangles_of(unit, true, false, c.sampling);
        EXPECT_EQ(triangles.size(), c.triangles);
        size_t big = 0;
        // Only one of a square's two triangles has this edge, so the count is of squares and not
        // triangles. The coordinates are small whole numbers, which floats hold exactly, so
        // comparing with == is sound.
        for (const auto &t : triangles)
            if (t[1].x - t[0].x == 3) ++big;
        EXPECT_EQ(big, c.big_squares); // the first triangle of each big square spans 3 in x
        // Both samplings have to reach 8 and stop there. A third step of 3 would end at 9, and
        // leaving out the strips would end at 6.
        EXPECT_EQ(span(triangles), (std::vector<float>{0, 8, 0, 8, 0, 0}));
    }
}

} // namespace
} // namespace tarrowen::test

#endif

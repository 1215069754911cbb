/*
 * Checks spawn operator 22, which places new particles on random points of a linked mesh's
 * triangles. A test builds geometry with `triangles` and `add_channel`, links it with `make_mesh`,
 * then calls `run` with the node poses from `graph_data`. Results are read from the cloud's
 * position channel. The spawn frame at (-3, -4, -5) is far from the mesh poses, so a fallback to
 * it shows up in the coordinates.
 */
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene_resource/skin.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/particle_effect_writer.h"
#include "particle_test_cloud.h"
#include "support/captured_log.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

enum : u32 { MESH_SURFACE = 22, SEMANTIC_BLEND_INDICES = 6, SEMANTIC_BLEND_WEIGHTS = 7 };

// Vectors are rows here, so the offset sits in the last row.
Matrix4x4 translation(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

std::vector<u8> surface(float spread, float lift) {
    // Writes each range with equal ends, so the drawn spread and lift are known exactly although
    // random numbers are still used up.
    return Record().word(0).reals({spread, spread, lift, lift}).bytes;
}

// Scene-graph data as the particle world hands it over: a count, then the world poses.
std::vector<u8> graph_data(const std::vector<Matrix4x4> &poses) {
    std::vector<u8> data(4 + poses.size() * sizeof(Matrix4x4));
    const u32 n = u32(poses.size());
    memcpy(data.data(), &n, 4);
    memcpy(data.data() + 4, poses.data(), poses.size() * sizeof(Matrix4x4));
    return data;
}

class ParticleMeshSurface : public test::WithGlobalAllocators {
protected:
    ParticleMeshSurface() : geometry(a()), skin(a()) {}

    static Allocator &a() { return memory_globals::default_allocator(); }

    // A channel of its own stream, one value of `bytes` bytes per vertex.
    void add_channel(u32 semantic, u32 format, const void *values, u32 bytes, u32 vertices) {
        MeshVertexStream stream(a());
        stream.description.vertex_count = vertices;
        stream.description.stride = bytes;
        stream.data.resize(vertices * bytes);
        memcpy(stream.data.data(), values, vertices * bytes);
        const u32 k = geometry.channels.element_count++;
        // The element names stream `k`, the one pushed next. This holds as long as channels and
        // streams are added in step, as they are here.
        geometry.channels.elements[k] = {semantic, format, 0, k, 0, {}};
        geometry.streams.push_back(stream);
    }
    // Positions are semantic 0 with 12 bytes a vertex; indices are stored as u16.
    void triangles(const std::vector<Vector3> &positions, const std::vector<u16> &indices) {
        add_channel(0, 2, positions.data(), 12, u32(positions.size()));
        geometry.indices.description.index_count = u32(indices.size());
        geometry.indices.data.resize(u32(indices.size() * 2));
        memcpy(geometry.indices.data.data(), indices.data(), indices.size() * 2);
    }
    // Both objects work on the fixture's `geometry`, not a copy: the skinned test edits a range
    // after this call and the next run sees it.
    void make_mesh(u32 node, bool skinned) {
        MeshObjectPrototype prototype{};
        prototype.node = node;
        prototype.skin = skinned ? &skin : nullptr;
        // The operator reads the render thread's twin, as the render-side particle world hands it.
        main_mesh = std::make_unique<MeshObject>(a(), prototype, &geometry);
        mesh = std::make_unique<RenderMeshObject>(a(), *main_mesh, 0, 0);
    }

    // Returns how many bytes the operator consumed from the record. `random` is passed by address,
    // so its state continues from one run to the next. With no `make_mesh` before it, the mesh
    // pointer is null.
    size_t run(const std::vector<u8> &record, ParticleTestCloud &cloud, u32 new_count, const void *graph) {
        const u8 *cursor = record.data();
        const Vector3 inherited = {0, 0, 0}, variable = {0, 0, 0};
        SpawnOperatorContext c = {&cursor, &cloud.view, new_count,  &frame, &inherited,
                                  &random, 7,           mesh.get(), graph,  &variable};
        particle_operators::spawn(MESH_SURFACE).function(&c);
        return size_t(cursor - record.data());
    }

    MeshGeometry geometry;
    Skin skin;
    // Declared after `geometry` and `skin`, so the mesh objects that point to them are destroyed
    // first.
    std::unique_ptr<MeshObject> main_mesh;
    std::unique_ptr<RenderMeshObject> mesh;
    Matrix4x4 frame = translation(-3, -4, -5);
    u32 random = 1;
};

} // namespace

TEST_F(ParticleMeshSurface, WithoutALinkEveryParticleStartsAtTheSpawnPositionAndDrawsNothing) {
    ParticleTestCloud cloud({16}, 4, 4);
    // One word and four floats make 20 bytes. They must be consumed even with no mesh, or the next
    // operator would start reading in the wrong place.
    EXPECT_EQ(run(surface(1, 1), cloud, 4, nullptr), 20u);
    EXPECT_EQ(random, 1u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(cloud.v(0, i).x, -3.0f);
        EXPECT_EQ(cloud.v(0, i).z, -5.0f);
        EXPECT_EQ(cloud.v(0, i).w, 0.0f);
    }
}

TEST_F(ParticleMeshSurface, OneTriangleTakesEveryParticleAndLiftFollowsItsNormal) {
    // Counter-clockwise seen from +z: the normal is +z. The node's pose moves it by (5, 0, 0).
    triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    make_mesh(1, false);
    const std::vector<u8> graph = graph_data({translation(0, 0, 0), translation(5, 0, 0)});
    for (float lift : {0.0f, 1.0f}) {
        ParticleTestCloud cloud({16}, 200, 200);
        run(surface(0, lift), cloud, 200, graph.data());
        for (u32 i = 0; i < 200; ++i) {
            const Vector4 p = cloud.v(0, i);
            ASSERT_EQ(p.z, lift) << i;
            ASSERT_GE(p.x, 5.0f) << i;
            ASSERT_GE(p.y, 0.0f) << i;
            // Together with the two lower bounds this is the triangle itself, shifted by 5 in x.
            // The tolerance covers rounding in the barycentric sum.
            ASSERT_LE(p.x - 5.0f + p.y, 1.0f + 1e-6f) << i;
        }
    }
    // Seven draws a particle: spread, lift, two angles, the triangle, two barycentrics.
    u32 expected = 1;
    // 7 draws * 200 particles * 2 runs = 2800 steps from the seed 1. A draw added or skipped would
    // shift the random sequence of whatever spawns afterwards.
    for (u32 i = 0; i < 7 * 200 * 2; ++i)
        expected = particle_random::step(expected);
    EXPECT_EQ(random, expected);
}

TEST_F(ParticleMeshSurface, ADegenerateTriangleHasNoNormal) {
    // Spread offsets are not flattened into a plane, and lift does nothing.
    triangles({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2});
    make_mesh(0, false);
    const std::vector<u8> graph = graph_data({translation(0, 0, 0)});
    ParticleTestCloud cloud({16}, 64, 64);
    run(surface(1, 5), cloud, 64, graph.data());
    bool off_plane = false;
    for (u32 i = 0; i < 64; ++i) {
        const Vector4 p = cloud.v(0, i);
        // All corners are at the origin, so a spread of 1 puts each particle on the unit sphere.
        // The lift of 5 would break this if it were applied.
        ASSERT_NEAR(sqrtf(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f) << i;
        off_plane |= fabsf(p.z) > 0.1f;
    }
    EXPECT_TRUE(off_plane);
}

TEST_F(ParticleMeshSurface, SkinnedTrianglesFollowTheHeaviestBoneThroughItsBindMatrix) {
    triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // Vertex 0 weighs components 1 and 2 equally and most: component 1 (blend index 1) wins.
    const u32 indices[3] = {0x00020100u, 0x00000002u, 0x00000002u};
    const u16 weights[3][4] = {{0x3400, 0x3800, 0x3800, 0}, {0x3400, 0, 0, 0}, {0, 0, 0x3400, 0}};
    add_channel(SEMANTIC_BLEND_INDICES, 19, indices, 4, 3);
    add_channel(SEMANTIC_BLEND_WEIGHTS, 17, weights, 8, 3);
    // Blend index 1 of bone set 1 is bone 1: bound 100 up, posed by node 2 at x = 1000.
    skin.matrices.push_back(translation(0, 0, 1));
    skin.matrices.push_back(translation(0, 0, 100));
    skin.matrices.push_back(translation(0, 0, 10000));
    for (u32 node : {0u, 2u, 1u})
        skin.node_ids.push_back(node);
    // Set 0 has one entry, so the range has to lead to set 1 for blend index 1 to find a bone.
    Array<u32> unused(a()), set(a());
    unused.push_back(0);
    // Reversed, so that a wrong component shows: blend index 2 would give bone 0 at z = 1, and
    // blend index 0 would give bone 2 at z = 10000.
    for (u32 bone : {2u, 1u, 0u})
        set.push_back(bone);
    skin.sets.push_back(unused);
    skin.sets.push_back(set);
    geometry.ranges.push_back({0, 0, 1, 1});
    make_mesh(0, true);
    const std::vector<u8> graph =
        graph_data({translation(0, 0, 0), translation(0, 50, 0), translation(1000, 0, 0)});
    ParticleTestCloud cloud({16}, 32, 32);
    run(surface(0, 0), cloud, 32, graph.data());
    for (u32 i = 0; i < 32; ++i) {
        // Bone 1's node id is 2, whose pose adds 1000 in x; the bind matrix adds the 100 in z.
        ASSERT_GE(cloud.v(0, i).x, 1000.0f) << i;
        ASSERT_EQ(cloud.v(0, i).z, 100.0f) << i;
    }
    // A triangle in no bone-set range stays with the base pose, the spawn frame of a skinned mesh.
    geometry.ranges[0].first_primitive = 5;
    // Kept in a local so that both runs read the same record, as one effect would.
    const std::vector<u8> record = surface(0, 0);
    test::CapturedLog log;
    run(record, cloud, 32, graph.data());
    run(record, cloud, 32, graph.data());
    const size_t first = log.text.find("no bone-set range");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.text.find("no bone-set range", first + 1), std::string::npos) << "one warning per effect";
    for (u32 i = 0; i < 32; ++i) {
        // Spawn frame x of -3 plus at most 1 across the triangle.
        ASSERT_LE(cloud.v(0, i).x, -2.0f) << i;
        ASSERT_EQ(cloud.v(0, i).z, -5.0f) << i;
    }
}

TEST_F(ParticleMeshSurface, IndicesPastTheVerticesKeepTheSpawnPosition) {
    // Index 9 with three vertices. It is the mesh's sole triangle, so no particle can pick a valid
    // one.
    triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 9});
    make_mesh(0, false);
    const std::vector<u8> graph = graph_data({translation(0, 0, 0)});
    ParticleTestCloud cloud({16}, 4, 4);
    run(surface(0, 0), cloud, 4, graph.data());
    EXPECT_EQ(cloud.v(0, 3).x, -3.0f);
}

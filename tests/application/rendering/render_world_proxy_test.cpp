/*
 * Checks the main-thread side of object registration by decoding the records a proxy writes into
 * its current buffer. The fixture points the proxy at a buffer of its own, and no render world
 * consumes the streams, so they can be inspected at leisure. Registration hands out an id, obtains
 * a twin and writes a creation record; destruction writes a record to a second stream, and later
 * changes go to an update stream. Since nothing takes over the twins, the tests that create real
 * ones delete them.
 */
#include "application/rendering/render_world_proxy.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "support/recording_render_world.h"
#include "support/test_render_interface.h"

#include <gmock/gmock.h>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

struct Written {
    u32 kind;
    // Stays zeroed when the payload is not the size of a RenderWorldRecord, so other kinds of
    // record still take up an index in the list.
    RenderWorldRecord record;
    u64 payload_alignment; // the payload's offset in the stream, modulo 8
};

// Rewinds first, so a stream can be decoded from the start whatever was read before. It leaves the
// read position at the end. Payloads are copied out, so the results remain valid if the stream
// changes later.
std::vector<Written> records(CommandStream &s) {
    std::vector<Written> out;
    s.read_position = 0;
    CommandRecord r;
    while (s.next_record(r)) {
        Written w = {r.kind, {}, u64(static_cast<const u8 *>(r.payload) - s.data) % 8};
        if (r.payload_size == sizeof(RenderWorldRecord)) memcpy(&w.record, r.payload, sizeof w.record);
        out.push_back(w);
    }
    return out;
}

// Returns the registered object itself as its twin, so a test can recognise the address in the
// record without allocating anything.
void *make_twin(void *object, StateReflectionBuffer &) {
    return object;
}

class RenderWorldProxyTest : public WithGlobalAllocators {
protected:
    RenderWorldProxyTest()
        : renderer(memory_globals::default_allocator()), buffer(memory_globals::default_allocator()),
          proxy(memory_globals::default_allocator(), renderer.render_interface, true) {
        proxy.current = &buffer;
    }

    // Declaration order matters: the proxy is built from the renderer's interface and points at
    // the buffer, so it comes last and is destroyed first.
    TestRenderInterface renderer;
    StateReflectionBuffer buffer;
    RenderWorldProxy proxy;
};

TEST_F(RenderWorldProxyTest, RegistrationGivesAnIdAndWritesTheTwinsCreationOnce) {
    int mesh = 0;
    RenderObjectReference object;
    // A misaligned stream: the record's 64-bit twin pointer still lands 8-aligned.
    memset(buffer.create_stream.write(7, 4, 4), 0, 4);
    proxy.register_object(object, render_object_classes::ids[RENDER_CLASS_MESH_OBJECT], make_twin, &mesh);
    // The reference already carries an id from the first call, so this one must leave both the id
    // and the stream alone.
    proxy.register_object(object, render_object_classes::ids[RENDER_CLASS_MESH_OBJECT], make_twin, &mesh);
    EXPECT_EQ(object.id, 0u);
    // The reference holds the address of the proxy's current pointer, not of the buffer, so
    // objects follow along when the proxy switches buffers.
    EXPECT_EQ(object.buffer, &proxy.current);
    const std::vector<Written> w = records(buffer.create_stream);
    // Index 0 is the 4-byte filler record, which puts the creation at index 1.
    ASSERT_EQ(w.size(), 2u) << "the second registration writes nothing";
    EXPECT_EQ(w[1].kind, u32(RenderWorldProxy::CREATE));
    EXPECT_EQ(w[1].payload_alignment, 0u);
    // The record is addressed to the render world. Its target_id carries the id of the new object,
    // and class_id the class of that object.
    EXPECT_EQ(w[1].record.target_class, render_object_classes::ids[RENDER_CLASS_RENDER_WORLD]);
    EXPECT_EQ(w[1].record.target_id, 0u);
    EXPECT_EQ(w[1].record.class_id, render_object_classes::ids[RENDER_CLASS_MESH_OBJECT]);
    EXPECT_EQ(w[1].record.twin, reinterpret_cast<u64>(&mesh));

    proxy.destroy_object(object);
    const std::vector<Written> d = records(buffer.destroy_stream);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].kind, u32(RenderWorldProxy::DESTROY));
    EXPECT_EQ(d[0].record.target_id, 0u);
    // A destroy record identifies the object by id alone: the class is filled with 0xFFFF and the
    // twin is zero.
    EXPECT_EQ(d[0].record.class_id, 0xFFFFu);
    EXPECT_EQ(d[0].record.twin, 0u);
}

TEST_F(RenderWorldProxyTest, IdsComeBackLastFreedFirstOnlyWhenTheRenderWorldReturnsThem) {
    RenderObjectReference a, b, c;
    for (RenderObjectReference *o : {&a, &b, &c})
        proxy.register_object(*o, 5, nullptr, nullptr);
    proxy.destroy_object(a);
    proxy.destroy_object(b);
    RenderObjectReference d;
    proxy.register_object(d, 5, nullptr, nullptr);
    EXPECT_EQ(d.id, 3u) << "destroyed ids are still on their way";
    // Returned ids form a stack: 0 goes in, then 1, so 1 comes out first and 0 second. With the
    // stack empty, numbering continues at 4, as d took 3.
    proxy.release_id(a.id);
    proxy.release_id(b.id);
    EXPECT_EQ(proxy.allocate_id(), b.id);
    EXPECT_EQ(proxy.allocate_id(), a.id);
    EXPECT_EQ(proxy.allocate_id(), 4u);
}

TEST_F(RenderWorldProxyTest, WithoutRenderingIdsAreHandedOutAndNothingIsWritten) {
    TestRenderInterface off(memory_globals::default_allocator(), false);
    // Two independent ways to be without rendering: a proxy with its own flag off, and a proxy
    // that wants rendering on an interface that has none. Each counts its ids separately, so both
    // start at 0.
    RenderWorldProxy hidden(memory_globals::default_allocator(), renderer.render_interface, false);
    RenderWorldProxy headless(memory_globals::default_allocator(), off.render_interface, true);
    for (RenderWorldProxy *p : {&hidden, &headless}) {
        p->current = &buffer;
        RenderObjectReference o;
        p->register_object(o, 5, make_twin, nullptr);
        EXPECT_EQ(o.id, 0u);
        p->destroy_object(o);
    }
    EXPECT_EQ(buffer.create_stream.size, 0u);
    EXPECT_EQ(buffer.destroy_stream.size, 0u);
}

TEST_F(RenderWorldProxyTest, MaterialsCamerasAndLightsGetTheirTwinsAndWriteIntoTheCurrentBuffer) {
    Allocator &a = memory_globals::default_allocator();
    RecordingRenderWorld render_world(a);
    // The buffer's owner is what factories use to reach the render world's services, so it is set
    // before anything is registered. Converting to RenderWorldServices first stores the pointer
    // type that they cast back to.
    buffer.owner = static_cast<RenderWorldServices *>(&render_world);
    SceneGraph graph(a, 1);
    Material material(a, nullptr);
    Camera camera(a, &graph, 0, CameraProjection{});
    Light light(&graph, 0, LightState{}, 0);
    proxy.register_material(material);
    proxy.register_camera(camera);
    proxy.register_light(light);
    EXPECT_EQ(Material::class_id, render_object_classes::ids[RENDER_CLASS_MATERIAL]);
    EXPECT_EQ(Light::class_id, render_object_classes::ids[RENDER_CLASS_LIGHT]);

    const std::vector<Written> w = records(buffer.create_stream);
    ASSERT_EQ(w.size(), 3u);
    // Lists the classes in registration order, which both the creation records and the updates
    // further down have to follow.
    const u32 classes[3] = {Material::class_id, Camera::class_id, Light::class_id};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i].record.class_id, classes[i]);
        EXPECT_EQ(reinterpret_cast<RenderObject *>(w[i].record.twin)->object_class, classes[i]);
    }
    // One change per object, made through the reference that registration filled in. Each is
    // expected to append a single record to update stream 0.
    material.set_scalar(1, 2.0f);
    camera.reflect_projection();
    light.reflect_state();
    CommandStream &updates = buffer.update_stream(0);
    updates.read_position = 0;
    CommandRecord r;
    u32 n = 0;
    while (updates.next_record(r))
        EXPECT_EQ(static_cast<const u32 *>(r.payload)[0], classes[n++]);
    // Without this count an empty stream would pass, because the loop body would never run.
    EXPECT_EQ(n, 3u);

    make_delete(a, reinterpret_cast<RenderMaterial *>(w[0].record.twin));
    make_delete(a, reinterpret_cast<RenderCamera *>(w[1].record.twin));
    make_delete(a, reinterpret_cast<RenderLight *>(w[2].record.twin));
}

TEST_F(RenderWorldProxyTest, AMeshRegistersItsMaterialsThenItsTwinAndSendsItsSkinning) {
    Allocator &a = memory_globals::default_allocator();
    RecordingRenderWorld render_world(a);
    buffer.owner = static_cast<RenderWorldServices *>(&render_world);
    SceneGraph graph(a, 1);
    graph.render_id = 4;
    MeshGeometry geometry(a);
    // One material slot and one range give the mesh a single batch, which is checked on the twin
    // below.
    geometry.materials.push_back(7);
    geometry.ranges.push_back({0, 0, 1, 0});
    MeshObjectPrototype prototype = {};
    prototype.scene_graph = &graph;
    MeshObject mesh(a, prototype, &geometry);
    // The slot is filled by hand with an unregistered material, so its id can only come from
    // register_mesh().
    mesh.materials[0] = make_new<Material>(a, a, nullptr);
    proxy.register_mesh(mesh, 0x0CC, 0xFEED);
    EXPECT_EQ(MeshObject::class_id, render_object_classes::ids[RENDER_CLASS_MESH_OBJECT]);

    const std::vector<Written> w = records(buffer.create_stream);
    ASSERT_EQ(w.size(), 2u);
    // The material has to come first: the mesh twin's batch stores the material's id, which exists
    // only after that material is registered.
    EXPECT_EQ(w[0].record.class_id, Material::class_id);
    EXPECT_EQ(w[1].record.class_id, MeshObject::class_id);
    EXPECT_EQ(w[1].record.target_id, mesh.reference.id);
    RenderMeshObject *twin = reinterpret_cast<RenderMeshObject *>(w[1].record.twin);
    EXPECT_EQ(twin->occlusion_id, 0x0CCu);
    EXPECT_EQ(twin->scene_graph_id, 4u);
    ASSERT_EQ(twin->batches.size(), 1u);
    EXPECT_EQ(twin->batches[0].material_id, mesh.materials[0]->reference.id);

    CommandStream &updates = buffer.update_stream(0);
    updates.read_position = 0;
    CommandRecord r;
    ASSERT_TRUE(updates.next_record(r));
    // Registering the mesh also sends its skinning, as an update rather than as part of the
    // creation record. Exactly one such record is expected.
    EXPECT_EQ(r.kind, u32(MeshObject::SET_SKINNING));
    EXPECT_FALSE(updates.next_record(r));

    make_delete(a, reinterpret_cast<RenderMaterial *>(w[0].record.twin));
    make_delete(a, twin);
}

} // namespace
} // namespace tarrowen::test

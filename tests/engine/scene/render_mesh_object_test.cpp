/*
 * Checks the render-side twin of a mesh, from its construction through the records that change it
 * to the draw commands it emits. The first group builds a twin, feeds it the mesh's own records or
 * hand-made ones, and reads its draw descriptions by offset. A twin knows its materials only by id
 * until it is resolved against the world, so hashing and drawing need that step first. The second
 * group adds a shader, a camera and a scene graph, draws into a command stream, and inspects the
 * sort keys, commands and bone constants found there.
 */
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/draw_description.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_resource/skin.h"
#include "foundation/utility/murmur_hash.h"
#include "mesh_fixture.h"
#include "support/captured_log.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// Copies the bytes out, so the offset need not be aligned for T. T must be trivially copyable and
// the block must reach offset + sizeof(T).
template <typename T> T field(const void *p, u32 offset) {
    T v;
    memcpy(&v, static_cast<const u8 *>(p) + offset, sizeof v);
    return v;
}

// The offset sits in the last row, so the tests read x and z from m[3][0] and m[3][2].
Matrix4x4 translation(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

class RenderMeshObjectTest : public MeshFixture {
protected:
    RenderMeshObjectTest() : mesh(make_mesh()) {
        // Materials come before any twin is made, because a twin takes the material ids 40 and 41
        // from the mesh when it is built.
        give_materials(*mesh);
        world.attach(mesh->reference, 9);
    }
    std::unique_ptr<RenderMeshObject> twin() {
        auto t = std::make_unique<RenderMeshObject>(a, *mesh, 77, 0x1122334455667788ull);
        return t;
    }
    // Sends what the mesh wrote to the twin.
    void apply(RenderMeshObject &t) {
        // Drains the whole queue into this one twin and does not look at the object id in the
        // payload, so records of another mesh must not be waiting.
        for (const RecordingRenderWorld::Record &r : world.take_records())
            RenderMeshObject::apply_record(t, world, r.kind, r.payload.data());
    }
    void send(RenderMeshObject &t, u32 kind, u32 word) {
        // The shape shared by the records that carry a single word: class, object id, then the
        // word.
        const u32 payload[3] = {MESH_CLASS, 9, word};
        RenderMeshObject::apply_record(t, world, kind, payload);
    }
    static std::vector<RenderResource> heads(const u8 *d) {
        // Returns copies, because adding a resource can move the description and leave pointers
        // into the old block behind.
        const RenderResource *h = draw_description::resources(d);
        return std::vector<RenderResource>(h, h + draw_description::resource_count(d));
    }
    // The merge hash of a batch as the draw description and the material give it.
    u64 expected_hash(const RenderBatch &b, u32 instance_key) {
        // The batch must be resolved, since its material is read here. The order of the words is
        // part of the hash: six fixed words, then type and handle of each resource, then the
        // textures. Batch 0 of the fixture starts with 12, 10, 0, 0 and has 6 + 2 * 4 = 14 words,
        // so 56 bytes are hashed.
        std::vector<u32> words = {field<u32>(b.description, DRAW_FIRST_INDEX),
                                  field<u32>(b.description, DRAW_PRIMITIVE_COUNT),
                                  0,
                                  0,
                                  b.material->shader,
                                  instance_key};
        for (const RenderResource &h : heads(b.description)) {
            words.push_back(h.type);
            words.push_back(h.handle);
        }
        for (u32 t : b.material->texture_handles)
            words.push_back(t);
        return murmur_hash_64(words.data(), i32(4 * words.size()), 0);
    }

    std::unique_ptr<MeshObject> mesh;
};

TEST_F(RenderMeshObjectTest, EachDrawRangeGetsAPreparedDrawDescription) {
    std::unique_ptr<RenderMeshObject> t = twin();
    EXPECT_EQ(t->object_class, u32(MESH_CLASS));
    EXPECT_EQ(t->occlusion_id, 77u);
    EXPECT_EQ(t->scene_graph_id, 12u);
    EXPECT_EQ(t->node, 1u);
    EXPECT_EQ(t->mesh_reserved, 0xABCDu);
    EXPECT_EQ(t->culling_flags, 0x21u);
    ASSERT_EQ(t->batches.size(), 3u);
    const u32 batch_tags[] = {WOOD, METAL, WOOD};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const RenderBatch &b = t->batches[i];
        const MeshRange &r = geometry.ranges[i];
        EXPECT_EQ(b.material_id, i == 1 ? 41u : 40u);
        EXPECT_EQ(b.bone_set, r.bone_set);
        // The resource list follows a fixed part of 112 bytes, and each entry takes 8. Four
        // resources give a size of 144 with no spare room.
        EXPECT_EQ(field<u32>(b.description, DRAW_RESOURCE_LIST_OFFSET), 112u);
        EXPECT_EQ(field<u32>(b.description, DRAW_SIZE), 112u + 8 * 4);
        EXPECT_EQ(field<u32>(b.description, DRAW_PRIMITIVE_TYPE), 0u);
        // Ranges count triangles while the description counts indices: first primitives 4, 0 and
        // 20 become 12, 0 and 60.
        EXPECT_EQ(field<u32>(b.description, DRAW_FIRST_INDEX), 3 * r.first_primitive);
        EXPECT_EQ(field<u32>(b.description, DRAW_PRIMITIVE_COUNT), r.primitive_count);
        EXPECT_EQ(field<u32>(b.description, DRAW_INSTANCE_COUNT), 1u);
        EXPECT_EQ(field<u64>(b.description, DRAW_RESOURCE_TAG), 0x1122334455667788ull);
        EXPECT_EQ(field<u32>(b.description, DRAW_OBJECT_TAG), LID);
        EXPECT_EQ(field<u32>(b.description, DRAW_BATCH_TAG), batch_tags[i]);
        const std::vector<RenderResource> h = heads(b.description);
        ASSERT_EQ(h.size(), 4u);
        const u32 handles[] = {0x90, 0x60, 0x51, 0x52};
        for (u32 j = 0; j < 4; ++j)
            EXPECT_EQ(h[j].handle, handles[j]) << "vertex description, index buffer, then the streams";
    }
}

TEST_F(RenderMeshObjectTest, AddedResourcesGrowTheBlockAndRemovedOnesKeepTheOrder) {
    std::unique_ptr<RenderMeshObject> t = twin();
    // 0x0C000077 is 3 << 26 plus 0x77. The type is read from the handle, while the stored handle
    // keeps all its bits.
    const u32 extra = 0x0C000077; // type 3 in bits 26-29
    send(*t, MeshObject::ADD_RESOURCE, extra);
    for (const RenderBatch &b : t->batches) {
        EXPECT_EQ(field<u32>(b.description, DRAW_SIZE), 112u + 8 * (4 + 2)) << "a full block moves";
        const std::vector<RenderResource> h = heads(b.description);
        ASSERT_EQ(h.size(), 5u);
        EXPECT_EQ(u32(h[4].type), 3u);
        EXPECT_EQ(h[4].handle, extra);
        EXPECT_EQ(h[0].handle, 0x90u) << "the copied heads";
    }
    u8 *before = t->batches[0].description;
    // This handle is already in the list as the first stream and is added a second time. It takes
    // the sixth and last place, so the block stays where it is and the next resource forces a new
    // one with room for eight.
    send(*t, MeshObject::ADD_RESOURCE, 0x51);
    EXPECT_EQ(t->batches[0].description, before) << "room was left for one more";
    send(*t, MeshObject::ADD_RESOURCE, 0x99);
    EXPECT_EQ(field<u32>(t->batches[0].description, DRAW_SIZE), 112u + 8 * (6 + 2));

    // Removes both entries with this handle, the stream and the later duplicate. The others close
    // up without changing places.
    send(*t, MeshObject::REMOVE_RESOURCE, 0x51);
    const std::vector<RenderResource> h = heads(t->batches[2].description);
    std::vector<u32> handles;
    for (const RenderResource &r : h)
        handles.push_back(r.handle);
    EXPECT_THAT(handles, testing::ElementsAre(0x90u, 0x60u, 0x52u, extra, 0x99u));
}

TEST_F(RenderMeshObjectTest, ResolvingFindsTheMaterialsAndHashesTheirDraws) {
    std::unique_ptr<RenderMeshObject> t = twin();
    // Added before resolving, so the metal batch's hash must cover a texture word that the wood
    // batches do not have.
    twins[1]->texture_handles.push_back(0x3000);
    RenderMeshObject::resolve(*t, world);
    for (RenderBatch &b : t->batches) {
        ASSERT_NE(b.material, nullptr);
        EXPECT_EQ(field<u64>(b.description, DRAW_MERGE_HASH), expected_hash(b, 0));
    }
    EXPECT_EQ(t->batches[1].material, twins[1].get());
    // Both batches use the wood material, but they start at index 12 and 60 and so must not share
    // a hash.
    EXPECT_NE(field<u64>(t->batches[0].description, DRAW_MERGE_HASH),
              field<u64>(t->batches[2].description, DRAW_MERGE_HASH));

    mesh->set_instance_key(6);
    apply(*t);
    for (RenderBatch &b : t->batches)
        EXPECT_EQ(field<u64>(b.description, DRAW_MERGE_HASH), expected_hash(b, 6)) << "kind 3";

    // Kind 2 with every slot on the metal material, then with an id that names no material.
    mesh->materials[0]->reference.id = 41;
    mesh->reflect_materials();
    apply(*t);
    for (RenderBatch &b : t->batches) {
        EXPECT_EQ(b.material, twins[1].get());
        EXPECT_EQ(field<u64>(b.description, DRAW_MERGE_HASH), expected_hash(b, 6)) << "kind 2";
    }
    world.objects[43] = static_cast<RenderObject *>(t.get()); // registered, but a mesh
    // Id 99 is not in the table, and 43 is there but belongs to a mesh. Both must leave the batch
    // without a material and log the id, so finding an object is not enough: its type has to match
    // too.
    for (u32 id : {99u, 43u}) {
        mesh->materials[1]->reference.id = id;
        mesh->reflect_materials();
        CapturedLog log;
        apply(*t);
        EXPECT_EQ(t->batches[1].material, nullptr);
        EXPECT_THAT(log.text, HasSubstr("Material id " + std::to_string(id) + " of mesh `"));
    }
    // Gives the materials back the ids under which the world attached them.
    mesh->materials[0]->reference.id = 40;
    mesh->materials[1]->reference.id = 41;
}

TEST_F(RenderMeshObjectTest, SkinningRecordsSetUpEachMaterialOnce) {
    ShaderManager shaders(a);
    world.shaders = &shaders;
    std::unique_ptr<RenderMeshObject> t = twin();
    RenderMeshObject::resolve(*t, world);
    geometry.channels.element_count = 1;
    geometry.channels.elements[0] = {7, 2, 0, 1, 0, {}};
    MaterialTemplate wood(a);
    mesh->materials[0]->material_template = &wood;
    mesh->reflect_skinning();
    // Capturing starts after resolve, so the count below covers just what the skinning record
    // causes.
    CapturedLog log;
    apply(*t);
    size_t resolves = 0;
    // Counts matches by moving one character past each hit. The shader manager holds no shaders,
    // so each material set up leaves one such line: two for three batches.
    for (size_t at = 0; (at = log.text.find("Can't find shader", at)) != std::string::npos; ++at)
        ++resolves;
    EXPECT_EQ(resolves, 2u) << "wood serves two batches and is set up once";
    for (const auto &m : twins) {
        ASSERT_EQ(m->functions.size(), 1u);
        const ConditionFunctionEntry &e = m->functions[0];
        EXPECT_EQ(e.name, IdString32("num_skin_weights").id());
        // The element's format code 2 stands for three weights, and the function returns that
        // count from its user data alone.
        EXPECT_EQ(e.function(nullptr, 0, e.user_data), 3u);
    }
    EXPECT_EQ(twins[0]->material_template, &wood);
    EXPECT_EQ(twins[1]->material_template, nullptr);
    // The manager is local to this test while the world belongs to the fixture, so the pointer is
    // cleared before the manager goes.
    world.shaders = nullptr;
}

// Draws through a shader with one pass in the context's layer slot. Its data holds resource
// handles at 0 and 4 (kinds 3 and 4), an unhashed constant-buffer binding at 8 and room for one
// bone matrix at 16 (current) and 80 (previous).
class MeshRenderTest : public RenderMeshObjectTest {
protected:
    MeshRenderTest()
        : context(context_allocator, nullptr), shader(a),
          camera(CameraProjection{0.1f, 200, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                 translation(0, 0, 0)),
          render_graph(a, graph) {
        context.layer = &layer;
        memset(&pass, 0, sizeof pass);
        // Bit 40 lies above the 16 depth bits, 11 to 26, that the tests read, so the pass's own
        // key does not disturb them.
        pass.draw_sort_key[layer.slot] = u64(1) << 40;
        pass.layer_sort[layer.slot] = 0;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
        shader.description.data_size = sizeof data;
        shader.description.contexts.push_back({IdString32("a").id(), ShaderResourceContext::RESOURCE, 0, 0});
        shader.description.contexts.push_back(
            {IdString32("b").id(), ShaderResourceContext::RESOURCE_4, 4, 0});
        shader.description.contexts.push_back(
            {IdString32("c").id(), ShaderResourceContext::CONSTANT_BUFFER, 8, 0});
        shader.bindings.bones_offset = 16;
        shader.bindings.last_bones_offset = 80;
        memset(data, 0, sizeof data);
        // Must follow the memset, which would wipe the handles.
        set_handles(5, 9);
        memcpy(data + 8, "\xFF\xFF\xFF\x7F", 4);
        // Points at the contexts and at data rather than copying them. Adding a context after this
        // could move the array, while a later set_handles shows in the next draw without
        // rebuilding the block.
        block = {shader.description.contexts.data(), 3, data, sizeof data, 0, nullptr};
        for (auto &m : twins)
            m->instance.slots.push_back({&shader, &block});
        // This plane makes the distance of a node equal to its world y, so moving node 1, the
        // mesh's node, along y sets the depth directly.
        camera.planes[0] = {0, 1, 0, 0};
        camera.projection.far_range = 200;
        render_graph.world[1] = translation(0, 25, 0);
        t = twin();
        t->scene_graph = &render_graph;
        // Needs the twins in the world's table. Without it the batches would have no material to
        // draw with.
        RenderMeshObject::resolve(*t, world);
        context.recorder_value = 0;
    }
    void set_handles(u32 x, u32 y) {
        memcpy(data, &x, 4);
        memcpy(data + 4, &y, 4);
    }
    void draw() {
        // Clears the previous draw, so commands() and depths() return only this one's. Pointers
        // obtained from commands() before are no longer valid.
        context.reset();
        context.recorder_value = recorder;
        MeshObject::render(*t, context, camera, nullptr, nullptr, 0, nullptr);
    }
    std::vector<const u8 *> commands() {
        std::vector<const u8 *> out;
        // Rewinds so that the stream can be read again after each call. The returned pointers lead
        // into the stream's own buffer.
        context.stream.read_position = 0;
        CommandRecord r;
        while (context.stream.next_record(r))
            if (r.kind == RENDER_COMMAND_DRAW) out.push_back(static_cast<const u8 *>(r.payload));
        return out;
    }
    std::vector<u32> depths() {
        std::vector<u32> out;
        // The depth is the 16-bit field that starts at bit 11 of the sort key.
        for (const CommandEntry &e : context.entries)
            out.push_back(u32(e.sort_key >> 11) & 0xFFFF);
        return out;
    }

    // Kept apart from the fixture's allocator, so that memory taken by the context does not count
    // as an allocation of the mesh.
    TestAllocator context_allocator;
    RenderContext context;
    RenderLayerSlot layer{2};
    ShaderPassRecord pass;
    ShaderObject shader;
    // Sixteen bytes of handles and bindings, then two matrices of 64 bytes at 16 and 80, which end
    // exactly at 144.
    alignas(16) u8 data[144];
    ShaderDataBlock block;
    RenderCamera camera;
    RenderSceneGraph render_graph;
    std::unique_ptr<RenderMeshObject> t;
    u32 recorder = 0;
};

TEST_F(MeshRenderTest, BatchesSortFromTheNearPlaneInStepsOfOneIn65536) {
    // Depth is distance over the far range, limited to 50, in steps of 1/65536, less the number of
    // batches. At y = 25 that is 32768 - 3, and the batches count up from there. At the far end
    // 65533, 65534 and 65535 still fit in 16 bits, and behind the plane the start stays at 0
    // rather than wrapping.
    struct Case {
        const char *what;
        float y, far;
        u32 first;
    } cases[] = {
        {"halfway", 25, 200, 32768 - 3},
        {"the far distance is capped at 50", 25, 1000, 32768 - 3},
        {"behind the near plane", -10, 200, 0},
        {"past the far distance", 100, 20, 65536 - 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        render_graph.world[1] = translation(0, c.y, 0);
        camera.projection.far_range = c.far;
        draw();
        EXPECT_THAT(depths(), testing::ElementsAre(c.first, c.first + 1, c.first + 2));
    }
}

TEST_F(MeshRenderTest, DrawsCarryTheVariationOfTheShadersResourceHandles) {
    const u64 before = field<u64>(t->batches[0].description, DRAW_MERGE_HASH);
    const u32 allocations = a.allocations;
    draw();
    EXPECT_EQ(a.allocations, allocations) << "drawing allocates nothing of the mesh's";
    EXPECT_EQ(field<u64>(t->batches[0].description, DRAW_MERGE_HASH), before);
    const u32 five = 5, nine = 9;
    // Each handle is hashed with the result of the one before as its seed, in the order of the
    // contexts. The constant-buffer binding takes no part.
    const u32 chain = murmur_hash_32(&nine, 4, murmur_hash_32(&five, 4, 0));
    std::vector<const u8 *> c = commands();
    ASSERT_EQ(c.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The value is written to the mesh's own description as well as to the copy in the
        // command, yet the merge hash stays as it was.
        for (const u8 *target : {c[i], static_cast<const u8 *>(t->batches[i].description)}) {
            EXPECT_EQ(field<u32>(target, DRAW_VARIATION_MARK), 0x1337B00Bu);
            EXPECT_EQ(field<u32>(target, DRAW_VARIATION_VALUE), chain);
        }
        EXPECT_EQ(field<u32>(c[i], DRAW_FIRST_INDEX), 3 * geometry.ranges[i].first_primitive);
    }
    // Bit 26 or bit 30 in one of the handles is enough to make the value 0 instead of a hash.
    for (u32 special : {1u << 26, 1u << 30}) {
        set_handles(5, 9 | special);
        draw();
        EXPECT_EQ(field<u32>(commands()[0], DRAW_VARIATION_VALUE), 0u) << special;
    }
}

TEST_F(MeshRenderTest, BatchesWithoutAShaderInTheContextsSlotAreSkipped) {
    twins[0]->instance.slots.push_back({&shader, &block});
    twins[1]->instance.slots.push_back({nullptr, nullptr});
    // The recorder value picks the slot of each material's instance. In slot 1 wood has a shader
    // and metal has none, so ranges 0 and 2 remain, and the second command starts at index 3 * 20
    // = 60.
    recorder = 1;
    draw();
    std::vector<const u8 *> c = commands();
    ASSERT_EQ(c.size(), 2u) << "the metal batch has no shader in slot 1";
    EXPECT_EQ(field<u32>(c[1], DRAW_FIRST_INDEX), 60u);
    recorder = 2;
    draw();
    EXPECT_TRUE(commands().empty()) << "a slot past the instance's";

    geometry.ranges.clear();
    std::unique_ptr<MeshObject> empty = make_mesh();
    RenderMeshObject none(a, *empty, 0, 0);
    recorder = 0;
    context.reset();
    MeshObject::render(none, context, camera, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(commands().empty());
}

TEST_F(MeshRenderTest, SkinnedMeshesWriteCurrentAndPreviousBones) {
    Skin skin(a);
    skin.matrices.push_back(translation(0, 0, 0));
    skin.node_ids.push_back(0);
    Array<u32> set(a);
    set.push_back(0);
    // Two sets, because the metal range uses bone set 1 and the wood ranges use set 0.
    skin.sets.push_back(set);
    skin.sets.push_back(set);
    t->skin = &skin;
    // Bones are written relative to the mesh's node 1: the current x is 3 - 1 = 2, and the
    // previous z is 7 - 2 = 5.
    render_graph.world[0] = translation(3, 0, 0);
    render_graph.world[1] = translation(1, 0, 0);
    render_graph.previous_world[0] = translation(0, 0, 7);
    render_graph.previous_world[1] = translation(0, 0, 2);
    struct Case {
        const char *what;
        bool same_counts;
        Vector3 current, previous;
    } cases[] = {
        {"previous poses", true, {2, 0, 0}, {0, 0, 5}},
        {"previous poses fall back to the current ones", false, {2, 0, 0}, {2, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With one previous pose for two nodes the counts differ, so the current poses are written
        // twice. The list is not restored, so this case has to come last.
        if (!c.same_counts) render_graph.previous_world.resize(1);
        draw();
        const u8 *constants = commands()[0] + field<u32>(commands()[0], DRAW_CONSTANT_OFFSET);
        const Matrix4x4 current = field<Matrix4x4>(constants, 16), previous = field<Matrix4x4>(constants, 80);
        EXPECT_EQ(current.m[3][0], c.current.x);
        EXPECT_EQ(current.m[3][2], c.current.z);
        EXPECT_EQ(previous.m[3][0], c.previous.x);
        EXPECT_EQ(previous.m[3][2], c.previous.z);
    }
}

TEST_F(MeshRenderTest, ABoneSetLongerThanThePaletteStopsAtTheConstantsEnd) {
    // Four bones from offset 80 of 144 bytes of constants: one matrix fits there.
    Skin skin(a);
    Array<u32> set(a);
    // Four matrices need 256 bytes, but from offset 80 only 144 - 80 = 64 are left. An unchecked
    // write would run 192 bytes past the constants.
    for (u32 k = 0; k < 4; ++k) {
        skin.matrices.push_back(translation(float(k), 0, 0));
        skin.node_ids.push_back(0);
        set.push_back(k);
    }
    skin.sets.push_back(set);
    skin.sets.push_back(set);
    // Turns off the current bones, so only the previous ones at offset 80 are written.
    shader.bindings.bones_offset = ShaderObjectBindings::NO_OFFSET;
    draw();
    // The stream's whole buffer but the draws' constants, which the bones may change: a write past
    // a draw's constants lands in the next record or the slack behind the last one.
    CommandStream &stream = context.stream;
    auto outside_constants = [&] {
        std::vector<u8> bytes(stream.data, stream.data + stream.capacity);
        for (const u8 *command : commands()) {
            const u32 at = u32(command - stream.data) + field<u32>(command, DRAW_CONSTANT_OFFSET);
            EXPECT_LE(at + sizeof data, bytes.size());
            // The expectation above does not stop the test, so the length is cut to keep the fill
            // inside the copy.
            memset(bytes.data() + at, 0, std::min<size_t>(sizeof data, bytes.size() - at));
        }
        return bytes;
    };
    // A copy taken before the second draw, which reuses the stream's buffer. The two draws differ
    // only in the skin, so outside the constants they must match byte for byte.
    const std::vector<u8> unskinned = outside_constants();
    t->skin = &skin;
    draw();
    EXPECT_TRUE(outside_constants() == unskinned) << "bytes past the draws' constants changed";
}

} // namespace
} // namespace tarrowen::test

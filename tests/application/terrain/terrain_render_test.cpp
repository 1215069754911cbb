/*
 * Renders a terrain twin into a render context and reads back what was recorded, without a device.
 * The fixture builds the terrain, copies it into a twin, and wires a hand-made shader, pass and
 * data block to it through a material. draw() resets the context and runs the render function;
 * records(), draw_entries(), depth_key() and constants() then pick the result apart. Tests change
 * the camera, flags or layers between draws, and those changes stay in force for the later draws
 * of the same test.
 */
#include "application/rendering/render_interface.h"
#include "application/terrain/render_terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/render_resource_handle_allocator.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/material.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/config/global_allocators.h"
#include "support/material_resource.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gmock/gmock.h>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

Matrix4x4 identity_matrix() {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Copies the bytes out, because a value at an arbitrary offset need not be aligned for its type.
// The offset is not checked against the payload's size.
template <typename T> T field(const u8 *p, u32 offset) {
    T v;
    memcpy(&v, p + offset, sizeof v);
    return v;
}

// A 100 x 100 x 10 terrain whose tree gives 7 patches for a camera over (-25, -25): the four
// children of node 1 and nodes 2 to 4. Its shader has one pass in the context's layer slot, the
// pass drawing only with pass flag 0x10 or 0x20; its data declares "hmap" twice, "blend_mask", the
// patch buffer and the size variables (hmap_size twice).
class TerrainRenderTest : public WithGlobalAllocators {
protected:
    enum : u32 { PATCH_BUFFER = 0xF2DE3925, HMAP_SIZE = 0x590C7106, INV_HMAP_SIZE = 0x5D3D3914 };
    // UNTOUCHED is four bytes of the 0xAA that fills the data block, so a constant that still
    // reads this way was not written by the draw.
    enum : u32 { TERRAIN_SIZE = 0xAA464213, LOD_CAMERA_POS = 0x862904D2, UNTOUCHED = 0xAAAAAAAA };

    TerrainRenderTest()
        : unit(a), description(a), source(a, nullptr), single(&source), height_map(a), mask(a), handles(a),
          resources({&a, &a}, handles, nullptr), context(a, nullptr), shader(a),
          camera(CameraProjection{0.1f, 1000, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                 identity_matrix()) {
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL];
        const u32 leaf = TerrainPatchNode::LEAF;
        description.patch_nodes.push_back({0, 1, {1, 2, 3, 4}});
        for (u32 i = 1; i < 9; ++i)
            description.patch_nodes.push_back({0, 1, {leaf, leaf, leaf, leaf}});
        // Node 1 was pushed as a leaf by the loop and is replaced here by a parent of nodes 5 to
        // 8.
        description.patch_nodes[1] = {0, 1, {5, 6, 7, 8}};
        // From (0, 0, -2) to (100, 100, 8), which makes the terrain size the shader receives 100,
        // 100, 10.
        const float bounds[6] = {0, 0, -2, 100, 100, 8};
        memcpy(description.bounds, bounds, sizeof bounds);
        description.flags = 1;
        description.layer_count = 3;
        terrain = std::make_unique<TerrainObject>(a, description, unit, &single, nullptr);
        height_map.resource.handle = 0x11;
        height_map.width = 256;
        height_map.height = 128;
        mask.resource.handle = 0x22;
        // The layers are set on the terrain before the twin is made, as the twin takes them over
        // at construction.
        terrain->layers[0] = {&height_map, 0};
        terrain->layers[1] = {nullptr, UnitTerrainDesc::Layer::BLEND_MASK}; // no texture: skipped
        terrain->layers[2] = {&mask, UnitTerrainDesc::Layer::BLEND_MASK};
        twin = std::make_unique<RenderTerrainObject>(a, *terrain);
        twin->allocate_resources(resources);

        // There is no world to resolve ids in, so the material's render side is built here and put
        // into the twin by hand.
        material = std::make_unique<RenderMaterial>(a, *terrain->materials[0].material, nullptr);
        material->pass_flags = 0x10;
        // The slot keeps the addresses; the shader and the block are filled in further down,
        // before the first draw.
        material->instance.slots.push_back({&shader, &block});
        twin->materials[0].material = material.get();

        context.layer = &layer;
        memset(&pass, 0, sizeof pass);
        // A sort key of 0 means the slot has no pass. Bit 40 lies above the 16 depth bits that
        // depth_key() reads, so it does not disturb them.
        pass.draw_sort_key[layer.slot] = u64(1) << 40;
        // One of the two bits is enough, and it may come from the material's flags or from the
        // terrain's.
        pass.flag_mask[layer.slot] = 0x30;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
        shader.description.data_size = sizeof data;
        const u32 hmap = IdString32("hmap").id();
        for (u32 i = 0; i < 4; ++i) {
            const u32 names[4] = {hmap, IdString32("blend_mask").id(), PATCH_BUFFER, hmap};
            // Handles go to offsets 0, 4, 8 and 12 in the order of the names, so the second hmap
            // has a place of its own at 12.
            shader.description.contexts.push_back({names[i], ShaderResourceContext::RESOURCE, 4 * i, 0});
        }
        // Offsets into the data block, after the four handles. Two floats each for the sizes and
        // three for the last two: 52 + 12 = 64, exactly the end of the block.
        const std::pair<u32, u32> constants[] = {
            {HMAP_SIZE, 16}, {HMAP_SIZE, 24}, {INV_HMAP_SIZE, 32}, {TERRAIN_SIZE, 40}, {LOD_CAMERA_POS, 52}};
        for (const auto &c : constants) {
            shader.bindings.names.push_back(c.first);
            shader.bindings.variables.push_back({0, 1, c.second, 0});
        }
        memset(data, 0xAA, sizeof data);
        // Taken after the last push_back, since a growing array may move its elements and leave
        // this pointer dangling.
        block = {shader.description.contexts.data(), 4, data, sizeof data, 0, nullptr};

        // Everything within 1000 of the terrain's origin is on screen; the near plane is y = 0.
        camera.view = identity_matrix();
        camera.projection_matrix = identity_matrix();
        camera.projection_matrix.m[0][0] = camera.projection_matrix.m[1][1] = 0.001f;
        camera.projection_matrix.m[2][2] = 0;
        camera.projection_matrix.m[3][2] = 0.5f;
        camera.pose = identity_matrix();
        // Over the middle of node 1 and close enough that the walk descends into it.
        camera.pose.m[3][0] = camera.pose.m[3][1] = -25;
        camera.pose.m[3][2] = 30;
        camera.planes[0] = {0, 1, 0, 0};
        camera.projection.far_range = 1000;
    }
    ~TerrainRenderTest() override {
        // Gives back what allocate_resources() made while the resource context and its handle
        // allocator still exist.
        twin->deallocate_resources(resources);
        Material::class_id = 0;
    }

    void draw() {
        context.reset();
        context.recorder_value = recorder;
        const TerrainRenderParams p = {&context, nullptr, nullptr, &camera, &camera, 0, nullptr};
        TerrainObject::render(*twin, p);
    }
    // The payloads of the context's records of a kind.
    std::vector<const u8 *> records(u32 kind) {
        std::vector<const u8 *> out;
        // Rewinds the stream, so it can be searched repeatedly for different kinds. The pointers
        // returned lead into the stream and must not be used after the next draw().
        context.stream.read_position = 0;
        CommandRecord r;
        while (context.stream.next_record(r))
            if (r.kind == kind) out.push_back(static_cast<const u8 *>(r.payload));
        return out;
    }
    u32 draw_entries() const {
        u32 n = 0;
        for (const CommandEntry &e : context.entries)
            n += e.kind == COMMAND_ENTRY_DRAW;
        return n;
    }
    u32 depth_key() const {
        // The depth takes bits 11 to 26 of the first draw's sort key. With no draw the result is
        // all ones, which 16 bits can't give.
        for (const CommandEntry &e : context.entries)
            if (e.kind == COMMAND_ENTRY_DRAW) return u32(e.sort_key >> 11) & 0xFFFF;
        return ~0u;
    }
    const u8 *constants() {
        std::vector<const u8 *> d = records(RENDER_COMMAND_DRAW);
        // The draw's payload stores where its constants begin, counted from the payload's own
        // start.
        return d.empty() ? nullptr : d[0] + field<u32>(d[0], DRAW_CONSTANT_OFFSET);
    }

    TestAllocator a;
    UnitResource unit;
    UnitTerrainDesc description;
    Material source;
    SingleMaterialResource single;
    DDSImage height_map, mask;
    RenderResourceHandleAllocator handles;
    RenderResourceContext resources;
    std::unique_ptr<TerrainObject> terrain;
    std::unique_ptr<RenderTerrainObject> twin;
    std::unique_ptr<RenderMaterial> material;
    RenderContext context;
    RenderLayerSlot layer{2};
    ShaderPassRecord pass;
    ShaderObject shader;
    alignas(16) u8 data[64];
    ShaderDataBlock block;
    RenderCamera camera;
    u32 recorder = 0;
};

TEST_F(TerrainRenderTest, TheGridIsOnePatchOfThirtyThreeByThirtyThreeVertices) {
    // 33 x 33 = 1089 vertices of two floats, 8 bytes each. Neighbours are 1/32 = 0.03125 apart, so
    // the grid runs from 0 to 1.
    EXPECT_EQ(twin->vertices.size(), 8712u);
    const float *v = reinterpret_cast<const float *>(twin->vertices.data());
    EXPECT_THAT(std::vector<float>(v, v + 4), ElementsAre(0, 0, 0.03125f, 0));
    EXPECT_EQ(v[2 * 33 + 1], 0.03125f) << "row after row";
    EXPECT_EQ(v[2 * 1088], 1.0f);
    EXPECT_EQ(v[2 * 1088 + 1], 1.0f);
    EXPECT_EQ(twin->batch.primitive_count, 2070u);
    EXPECT_EQ(twin->batch.vertex_count, 1089u);
    EXPECT_EQ(twin->batch.resource_count, 3u);
    EXPECT_EQ(twin->batch.resources[0].type, u32(RenderResource::VERTEX_DESCRIPTION));
    EXPECT_EQ(twin->batch.resources[2].type, u32(RenderResource::INDEX_BUFFER));
    EXPECT_NE(twin->patch_buffer.resource.handle, render_resource_handle::NONE);
}

TEST_F(TerrainRenderTest, SevenPatchesGoInOneBufferUpdateAndOneDrawOfSevenInstances) {
    draw();
    std::vector<const u8 *> updates = records(RENDER_COMMAND_FRAME_RAW_DATA);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(field<u32>(updates[0], 4), twin->patch_buffer.resource.handle);
    // Seven patches of 32 bytes.
    EXPECT_EQ(field<u32>(updates[0], 8), 224u);
    const u8 *patches = updates[0] + field<u32>(updates[0], 32);
    std::vector<float> ys;
    // The y of a patch is at offset 4. The plane is y = 0, so the signed distance is y itself and
    // the patches come in rising order, those behind the plane first.
    for (u32 i = 0; i < 7; ++i)
        ys.push_back(field<float>(patches, 32 * i + 4));
    EXPECT_THAT(ys, ElementsAre(-37.5f, -37.5f, -25, -12.5f, -12.5f, 25, 25)) << "nearest to the plane first";
    // Third after the two at -37.5. Width and height come at 8 and 12, then the morph range before
    // the morph start, with the level as a float at 28.
    const u8 *child = patches + 2 * 32; // node 2: level 1 at (25, -25)
    EXPECT_THAT(
        (std::vector<float>{field<float>(child, 0), field<float>(child, 8), field<float>(child, 12),
                            field<float>(child, 16), field<float>(child, 20), field<float>(child, 28)}),
        ElementsAre(25, 50, 50, 300, -100, 1));

    std::vector<const u8 *> draws = records(RENDER_COMMAND_DRAW);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(field<u32>(draws[0], DRAW_INSTANCE_COUNT), 7u);
    EXPECT_EQ(field<u32>(draws[0], DRAW_PRIMITIVE_COUNT), 2070u);
    EXPECT_EQ(draw_entries(), 1u);
    // The seven instances are set for the draw without changing the twin, so the next frame begins
    // with the batch as it was built.
    EXPECT_EQ(twin->batch.instance_count, 1u) << "the twin's batch stays as built";
}

TEST_F(TerrainRenderTest, DepthIsTheMeanDistancePastTheNearPlaneOverTheFarRange) {
    // Patches behind the plane count as 0 but still divide the sum. With d = 0 the two at y = 25
    // give 50 / 7 / 1000 = 0.00714, a key of 468. With d = 100 the sum is 7 * 100 - 75 = 625.
    struct Case {
        const char *what;
        float d; // plane: y + d
        float far;
        float depth;
    } cases[] = {
        {"two patches past the plane", 0, 1000, 50.0f / 7 / 1000},
        {"all past the plane", 100, 1000, 625.0f / 7 / 1000},
        {"all behind it", -100, 1000, 0},
        {"clamped to 1", 100, 50, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The plane subtracts its d, so the case's y + d needs the opposite sign.
        camera.planes[0].d = -c.d;
        camera.projection.far_range = c.far;
        draw();
        // One step of tolerance covers rounding in the sum and the division.
        EXPECT_NEAR(double(depth_key()), double(u32(i32(c.depth * 65536.0f)) & 0xFFFF), 1.0);
    }
}

TEST_F(TerrainRenderTest, NothingIsDrawnWithoutPatchesOrWithoutAPass) {
    camera.projection_matrix.m[3][2] = -100; // every patch behind the camera
    draw();
    // With no patch left, not even the buffer update is recorded.
    EXPECT_EQ(context.stream.size, 0u);
    EXPECT_TRUE(context.entries.empty());

    camera.projection_matrix.m[3][2] = 0.5f;
    material->pass_flags = 0;
    draw();
    EXPECT_EQ(draw_entries(), 0u) << "the pass needs flag 0x10 or 0x20";
    // The material's flags are still 0, so the pass can be enabled by the twin's flags alone.
    twin->pass_flags = 0x20;
    draw();
    EXPECT_EQ(draw_entries(), 1u) << "the terrain's flags count too";
    pass.draw_sort_key[layer.slot] = 0;
    draw();
    EXPECT_TRUE(context.entries.empty()) << "no pass in the layer's slot";
    // The material has one instance slot, at index 0. A context whose recorder value is 1 finds no
    // shader there, and the patch data is not written either.
    recorder = 1;
    draw();
    EXPECT_TRUE(records(RENDER_COMMAND_FRAME_RAW_DATA).empty()) << "no shader for the context";
}

TEST_F(TerrainRenderTest, TerrainVariablesGoToTheFirstOrEveryDeclarationOfTheirName) {
    draw();
    const u8 *d = constants();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(field<u32>(d, 0), 0x11u);
    EXPECT_EQ(field<u32>(d, 4), 0x22u) << "the first role-1 layer with a texture";
    EXPECT_EQ(field<u32>(d, 8), twin->patch_buffer.resource.handle);
    // A handle goes to the first declaration of its name and no further, whereas a variable such
    // as the size below is written at both of its offsets.
    EXPECT_EQ(field<u32>(d, 12), u32(UNTOUCHED)) << "the second hmap";
    for (u32 at : {16u, 24u}) {
        EXPECT_EQ(field<float>(d, at), 256.0f);
        EXPECT_EQ(field<float>(d, at + 4), 128.0f);
    }
    EXPECT_EQ(field<float>(d, 32), 1.0f / 256);
    EXPECT_EQ(field<float>(d, 36), 1.0f / 128);
    EXPECT_THAT((std::vector<float>{field<float>(d, 40), field<float>(d, 44), field<float>(d, 48)}),
                ElementsAre(100, 100, 10));
    EXPECT_THAT((std::vector<float>{field<float>(d, 52), field<float>(d, 56), field<float>(d, 60)}),
                ElementsAre(-25, -25, 0))
        << "the LOD camera in the terrain's plane";

    twin->layers[0].texture = nullptr;
    // The remaining blend mask is layer 1, which has no texture, so no layer qualifies.
    twin->layers[2].role = 0;
    draw();
    // The earlier pointer led into the stream that draw() has reset, so it is fetched again.
    d = constants();
    EXPECT_EQ(field<u32>(d, 0), 0u);
    // The first draw wrote 0x22 at this offset. Reading the fill pattern now shows that a draw
    // writes to its own copy of the block and leaves the material's as it was.
    EXPECT_EQ(field<u32>(d, 4), u32(UNTOUCHED)) << "no blend mask";
    // Without a height map its handle is 0 and its size is given as 1 by 1.
    EXPECT_EQ(field<float>(d, 16), 1.0f);
    EXPECT_EQ(field<float>(d, 20), 1.0f);
}

} // namespace
} // namespace tarrowen::test

/*
 * Replays the records a Gui writes into a recording world on a RenderGui twin, then checks the
 * twin's batches, draws, resource records and matrices. A test calls make(), changes the Gui, and
 * calls apply() to carry the changes over before it looks at the twin. All resource records gather
 * in one shared context that resource_kinds() empties, so a call sees what happened since the one
 * before. Drawing tests plant a shader by hand and must take it out of the twin again before
 * teardown.
 */
#include "application/gui/render_gui.h"

#include "application/gui/gui.h"
#include "application/rendering/render_interface.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/render_camera.h"
#include "foundation/utility/math_helpers.h"
#include "support/recording_render_world.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

// A Gui writing into a recording world and its twin, fed every record the Gui wrote.
struct TwinFixture : testing::Test {
    // The class id lives in a global table and is set before make() constructs any Gui.
    TwinFixture() { render_object_classes::ids[RENDER_CLASS_GUI] = 8; }
    void make(bool immediate, bool screen = true) {
        GuiSettings s = {};
        s.is_screen = screen;
        s.scale = {1, 1};
        s.width = 4;
        s.height = 2;
        // First axis (0, 1, 0), third axis (0, 0, 1), origin at x 10. The world matrix checks at
        // the end rest on these values and on the 4 by 2 size.
        s.pose = {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {10, 0, 0, 1}}};
        s.immediate = immediate;
        gui = std::make_unique<Gui>(a, s, nullptr, nullptr);
        world.attach(gui->reference, 5);
        // The twin is built straight from the Gui's settings, not from a record. Its allocation
        // leaves two vertex descriptions in the context, which tests read or discard before
        // counting anything else.
        twin = std::make_unique<RenderGui>(a, gui->settings, nullptr);
        twin->allocate_resources(context);
    }
    ~TwinFixture() override {
        // Deallocation writes records into the context, so the context is reset last.
        if (twin) twin->deallocate_resources(context);
        twin.reset();
        context.reset();
    }
    void apply() {
        // take_records() hands over the pending records, which are applied in the order they were
        // written; replacing or destroying a primitive depends on its earlier record having been
        // applied.
        for (const RecordingRenderWorld::Record &r : world.take_records())
            twin->apply(r.kind, r.payload.data(), u32(r.payload.size()), world, &context);
    }
    GuiVertex *rect(u32 id, u32 layer, u32 colour = 0xFFFFFFFF) {
        return gui->rect(id, {float(id), 0, 0, 1, 1, layer, colour});
    }
    // The resource records since the last call.
    std::vector<u32> resource_kinds() {
        std::vector<u32> k = kinds_of(context);
        context.reset();
        return k;
    }
    // Draws recorded by a view whose pass context 1 draws with `shader`.
    std::vector<u32> render() {
        RenderContext c(a, nullptr);
        c.recorder_value = 1;
        RenderCamera camera(CameraProjection{0.1f, 100, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                            camera::identity());
        twin->render(c, camera, nullptr, nullptr, 0);
        std::vector<u32> kinds;
        // Recording left the stream at its end, so reading starts again from the front.
        c.stream.read_position = 0;
        CommandRecord r;
        while (c.stream.next_record(r))
            kinds.push_back(r.kind);
        return kinds;
    }
    void plant_shader() {
        memset(&pass, 0, sizeof pass);
        pass.draw_sort_key[0] = u64(1) << 40;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
        // The slot list is indexed by pass context: slot 0 stays empty and slot 1 holds the
        // shader, to match the recorder_value of 1 in render().
        twin->screen_shader.slots.push_back({nullptr, nullptr});
        twin->screen_shader.slots.push_back({&shader, nullptr});
    }
    // The id must be in the map, since find() gives HASH_MAP_END for an absent one and that is not
    // an index into entries.
    u32 offset_of(u32 id) { return twin->primitive_map.entries[twin->primitive_map.find(id)].value.offset; }

    // Declared first and so destroyed last, after everything below that allocates from it.
    TestAllocator a;
    RecordingRenderWorld world{a};
    RenderResourceHandleAllocator handles{a};
    RenderResourceContext context{{&a, &a}, handles, nullptr};
    std::unique_ptr<Gui> gui;
    std::unique_ptr<RenderGui> twin;
    ShaderPassRecord pass;
    ShaderObject shader{a};
};

TEST_F(TwinFixture, PrimitivesShareBatchesByLayerAndDrawOncePerBatch) {
    make(false);
    EXPECT_THAT(resource_kinds(),
                ElementsAre(RESOURCE_ALLOC_VERTEX_DESCRIPTION, RESOURCE_ALLOC_VERTEX_DESCRIPTION));
    plant_shader();
    rect(1, 0);
    rect(2, 0);
    apply();
    ASSERT_EQ(twin->batches.size(), 1u);
    // A rect is two triangles with no shared vertices: 2 * 6 vertices and 2 * 2 primitives.
    EXPECT_EQ(twin->batches[0]->batch.vertex_count, 12u);
    EXPECT_EQ(twin->batches[0]->batch.primitive_count, 4u);
    EXPECT_EQ(twin->batches[0]->batch.resource_count, 2u);
    EXPECT_THAT(resource_kinds(), ElementsAre(RESOURCE_ALLOC_VERTEX_BUFFER));
    EXPECT_THAT(render(), ElementsAre(RENDER_COMMAND_UPDATE_VERTEX_BUFFER, RENDER_COMMAND_DRAW));
    EXPECT_THAT(render(), ElementsAre(RENDER_COMMAND_DRAW)) << "an unchanged batch is not uploaded again";

    rect(3, 999);
    apply();
    ASSERT_EQ(twin->batches.size(), 2u);
    // A higher layer gets a lower sort value: layer 0 gives 0.1 and layer 999 gives 0.0001.
    EXPECT_FLOAT_EQ(twin->batches[0]->sort_value, 0.1f);
    EXPECT_FLOAT_EQ(twin->batches[1]->sort_value, 0.0001f);

    // Hidden: no draw, no upload, and the batch stays dirty.
    gui->set_hidden(1);
    rect(3, 999, 0xFF00FF00);
    apply();
    EXPECT_TRUE(render().empty());
    EXPECT_EQ(twin->batches[1]->dirty, 1);
    // The slots point at the fixture's own shader, which the twin must not hold on to when it is
    // torn down.
    twin->screen_shader.slots.clear();
}

TEST_F(TwinFixture, ReplacementsRewriteInPlaceOrMoveToTheEnd) {
    make(false);
    rect(1, 0);
    rect(2, 0);
    rect(3, 0);
    apply();
    GuiBatch &b = *twin->batches[0];
    // Kept to show that a replacement of equal size reuses the same storage.
    const u8 *storage = b.vertices.data();
    rect(1, 0, 0xFF123456);
    apply();
    EXPECT_EQ(offset_of(1), 0u);
    EXPECT_EQ(b.vertices.data(), storage);
    u32 colour;
    // Vertices are 36 bytes apart with the colour at byte 24, so this reads the colour of the
    // first vertex of primitive 1.
    memcpy(&colour, b.vertices.data() + 24, 4);
    EXPECT_EQ(colour, 0xFF123456u);

    // Six vertices replaced by three: to the end; the ones after it move down.
    gui->triangle(1, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {}, 0, 0xFFFFFFFF, nullptr});
    apply();
    // Primitive 2 moves from 216 to 0 and primitive 3 from 432 to 216, leaving 12 vertices;
    // primitive 1 follows at 432. The totals become 6 + 6 + 3 = 15 vertices and 2 + 2 + 1 = 5
    // triangles.
    EXPECT_EQ(offset_of(2), 0u);
    EXPECT_EQ(offset_of(3), 6 * 36u);
    EXPECT_EQ(offset_of(1), 12 * 36u);
    EXPECT_EQ(b.batch.vertex_count, 15u);
    EXPECT_EQ(b.batch.primitive_count, 5u);
    EXPECT_EQ(b.buffer.vertex_count, 15u);
    // Discards the records so far, so that the check after the removal sees just the release.
    resource_kinds();

    // The last primitive gone: the batch and its buffer go with it.
    for (u32 id : {1u, 2u, 3u})
        gui->destroy_primitive(id);
    apply();
    EXPECT_TRUE(twin->batches.empty());
    EXPECT_THAT(resource_kinds(), ElementsAre(RESOURCE_DEALLOC_VERTEX_BUFFER));

    // A batch a replacement empties is released at the next update.
    rect(4, 0);
    apply();
    rect(4, 1);
    apply();
    // The emptied layer 0 batch stays beside the new layer 1 batch until update(), unlike the
    // destroyed primitives above, whose batch went during apply().
    EXPECT_EQ(twin->batches.size(), 2u);
    twin->update(&context);
    ASSERT_EQ(twin->batches.size(), 1u);
    EXPECT_EQ(twin->batches[0]->layer, 1u);
}

TEST_F(TwinFixture, AnImmediateGuiKeepsEmptiedBatchesOneFrame) {
    make(true);
    plant_shader();
    rect(1, 0);
    apply();
    render(); // drawn: clean
    resource_kinds();
    // The first update drops the primitives but keeps the batch and its buffer, ready for a refill
    // in the coming frame.
    twin->update(&context);
    ASSERT_EQ(twin->batches.size(), 1u);
    EXPECT_EQ(twin->batches[0]->batch.vertex_count, 0u);
    EXPECT_EQ(twin->primitive_map.find(1), u32(HASH_MAP_END));
    EXPECT_TRUE(resource_kinds().empty()) << "kept with its buffer";
    twin->update(&context); // not refilled for a frame
    EXPECT_TRUE(twin->batches.empty());
    EXPECT_THAT(resource_kinds(), ElementsAre(RESOURCE_DEALLOC_VERTEX_BUFFER));
    twin->screen_shader.slots.clear();
}

// Points are row vectors, so the world matrix is applied before the view-projection. The result is
// not divided by w, and the checks read its components as they are.
Vector4 clip(const Matrix4x4 &world, const Matrix4x4 &vp, Vector3 p) {
    const Matrix4x4 m = math::multiply(world, vp);
    return camera::transform({p.x, p.y, p.z, 1}, m);
}

TEST_F(TwinFixture, ScreenAndWorldMatrices) {
    make(false);
    Matrix4x4 w, vp;
    twin->screen_matrices(1600, 800, 1, w, vp);
    // GUI points use x and z for the plane and y for depth. (1600, 800) lands on the clip corner
    // (1, 1) and (0, 0) on (-1, -1).
    Vector4 c = clip(w, vp, {1600, 0, 800}); // GUI point (W, H) at depth 0
    EXPECT_NEAR(c.x, 1, 1e-5f);
    EXPECT_NEAR(c.y, 1, 1e-5f);
    c = clip(w, vp, {0, 0.25f, 0});
    EXPECT_NEAR(c.x, -1, 1e-5f);
    EXPECT_NEAR(c.y, -1, 1e-5f);
    EXPECT_NEAR(c.z, 0.25f, 1e-6f) << "the depth passes through";

    twin->settings.dock_right = 1;
    // Docking right puts the origin at x 1600; moved by -800 it lies at pixel 800, the middle of
    // the screen, which is 0 in clip space.
    twin->settings.position = {-800, 0};
    twin->screen_matrices(1600, 800, 1, w, vp);
    EXPECT_NEAR(clip(w, vp, {0, 0, 0}).x, 0, 1e-5f) << "docked right, 800 pixels in";

    // A world GUI of width 4: x 0..4 runs along the pose's first axis (0, 1, 0).
    twin->world_matrix(w);
    const Matrix4x4 identity = camera::identity();
    // The full width of 4 maps to one unit of the pose's axis, so x 4 gives y 1, while x stays at
    // the pose's origin of 10.
    EXPECT_NEAR(clip(w, identity, {4, 0, 0}).y, 1, 1e-6f);
    EXPECT_NEAR(clip(w, identity, {4, 0, 0}).x, 10, 1e-6f);
    EXPECT_NEAR(clip(w, identity, {0, 0, 2}).z, 1, 1e-6f) << "y 0..height along the third axis";
}

} // namespace
} // namespace tarrowen::test

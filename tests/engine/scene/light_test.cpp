/*
 * Checks that a light and its render twin stay in step through the records that pass between them.
 * A test registers the light, changes its state, material or flicker type, and either inspects the
 * payloads that the recording world collected or applies them to the twin. The world also logs the
 * new culling bounds and marks that applying a record causes. Registration must come first, since
 * an unregistered light writes nothing. The flicker table and its generator are global, so the
 * fixture resets them around each test.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/light.h"
#include "engine/scene/light_flicker.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/recording_render_world.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

const float HALF_TURN = 3.14159265358979f;

LightState spot() {
    LightState s = {};
    s.color[0] = s.color[1] = s.color[2] = 1;
    s.falloff_end = 10;
    s.spot_angle_end = HALF_TURN / 2;
    s.type = LightState::SPOT;
    return s;
}

// Returns the bits of f, since flicker configurations are passed as raw words.
u32 word(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

// Counts how often a material's shader was resolved: the empty shader manager warns each time.
size_t resolves(CapturedLog &log) {
    size_t n = 0;
    // Stepping one character past a match keeps find from returning the same one again.
    for (size_t at = 0; (at = log.text.find("Can't find shader", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

class LightTest : public WithGlobalAllocators {
protected:
    LightTest() : world(allocator()), graph(allocator(), 2), light(&graph, 1, spot(), 77) {
        light_flicker::reset();
        graph.render_id = 3;
    }
    ~LightTest() override { light_flicker::reset(); }
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    // Registers the light and takes in its twin as the render world does.
    RenderLight *registered(u32 id) {
        // The twin is built from the world's buffer after the light has its id. The caller owns it
        // and frees it with make_delete.
        world.attach(light.reference, id);
        RenderLight *twin = static_cast<RenderLight *>(make_render_light(&light, world.buffer));
        twin->resolve_material(world);
        return twin;
    }
    void apply(RenderLight &twin) {
        // Taking the records empties the log, so a second call replays nothing. The 5 is the
        // light's index, which comes back in world.bounds.
        for (const RecordingRenderWorld::Record &r : world.take_records())
            RenderLight::apply_record(twin, world, 5, r.kind, r.payload.data());
    }

    RecordingRenderWorld world;
    SceneGraph graph;
    Light light;
};

TEST_F(LightTest, BoxesFollowTheLightType) {
    struct Case {
        const char *what;
        u32 type;
        Vector4 min, max;
    } cases[] = {
        {"omni", LightState::OMNI, {-10, -10, -10, 1}, {10, 10, 10, 1}},
        {"spot of angle pi", LightState::SPOT, {-10, 0, -10, 1}, {10, 10, 10, 1}},
        {"box", LightState::BOX, {1, 2, HALF_TURN, 1}, {10, HALF_TURN, 6, 1}},
        {"directional", LightState::DIRECTIONAL, {-1, -1, -1, 1}, {1, 1, 1, 1}},
    };
    // One state serves the four types, which read the same fields differently: a box takes
    // falloff_start and falloff_end as its x range, 1 to 10, while a spot takes falloff_end as its
    // length along +y.
    LightState s = spot();
    s.falloff_start = 1;
    s.box_min_y = 2;
    s.spot_angle_start = HALF_TURN;
    s.spot_angle_end = HALF_TURN;
    s.box_max_z = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.type = c.type;
        Vector4 min, max;
        Light::bounding_box(min, max, s);
        EXPECT_NEAR(min.x, c.min.x, 1e-5f);
        EXPECT_NEAR(min.y, c.min.y, 1e-5f);
        EXPECT_NEAR(min.z, c.min.z, 1e-5f);
        EXPECT_EQ(min.w, 1.0f);
        EXPECT_NEAR(max.x, c.max.x, 1e-5f);
        EXPECT_NEAR(max.y, c.max.y, 1e-5f);
        EXPECT_NEAR(max.z, c.max.z, 1e-5f);
    }
}

TEST_F(LightTest, BoundsChangeOnlyWithTheShapeFieldsOfTheNewType) {
    const LightState a = spot();
    LightState b = a;
    b.color[0] = 0.5f;
    b.falloff_start = 3; // not a spot light's field
    EXPECT_FALSE(Light::bounds_changed(a, b));
    b.spot_angle_end = 1;
    EXPECT_TRUE(Light::bounds_changed(a, b));
    b = a;
    b.falloff_end = NAN;
    EXPECT_FALSE(Light::bounds_changed(a, b)) << "NaN never counts as a change";
    b.type = LightState::BOX;
    b.falloff_end = a.falloff_end;
    // Only fields of b's type are compared, even though a is still a spot: box_max_z goes from 0
    // to 2.
    b.box_max_z = 2;
    EXPECT_TRUE(Light::bounds_changed(a, b));
    // box_max_z still differs here, but a directional light has no shape fields, so nothing
    // counts.
    b.type = LightState::DIRECTIONAL;
    EXPECT_FALSE(Light::bounds_changed(a, b));
}

TEST_F(LightTest, StateRecordsUpdateTheCullingBoxOnlyWhenTheShapeChanges) {
    light.reflect_state();
    EXPECT_TRUE(world.take_records().empty()) << "an unregistered light writes nothing";
    Light::class_id = 6;
    RenderLight *twin = registered(9);
    // 77 is 0x4D, so the expected id is 0x5A5A5A17.
    EXPECT_EQ(twin->occlusion_id, 77u ^ 0x5A5A5A5Au);
    EXPECT_EQ(twin->scene_graph_id, 3u);
    EXPECT_EQ(twin->node, 1u);

    light.state.color[1] = 0.25f;
    light.reflect_state();
    const std::vector<RecordingRenderWorld::Record> r = world.take_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Light::SET_STATE));
    EXPECT_EQ(r[0].payload.size(), 72u);
    EXPECT_EQ(r[0].payload_offset % 8, 0u);
    EXPECT_EQ(r[0].at<u32>(0), 6u);
    EXPECT_EQ(r[0].at<u32>(4), 9u);
    RenderLight::apply_record(*twin, world, 5, r[0].kind, r[0].payload.data());
    EXPECT_EQ(twin->state.color[1], 0.25f);
    // Colour is no shape field, so neither the bounds nor the marks are touched.
    EXPECT_TRUE(world.bounds.empty());
    EXPECT_TRUE(world.marks.empty());

    // Three records are queued before they are applied. The first lengthens the spot to 20 and
    // gives the one bounds entry; the next two change only the type and give one mark each.
    light.state.falloff_end = 20;
    light.reflect_state();
    light.state.type = LightState::DIRECTIONAL;
    light.reflect_state();
    light.state.type = LightState::OMNI;
    light.reflect_state();
    apply(*twin);
    ASSERT_EQ(world.bounds.size(), 1u) << "type changes alone leave the box";
    EXPECT_EQ(world.bounds[0].light, 5u);
    EXPECT_EQ(world.bounds[0].max.y, 20.0f);
    ASSERT_EQ(world.marks.size(), 2u);
    EXPECT_EQ(world.marks[0].mark, 7u);
    EXPECT_EQ(world.marks[1].mark, 1u);
    make_delete(allocator(), twin);
}

TEST_F(LightTest, MaterialsAreResolvedAgainOnTypeOrShadowChangesOnly) {
    render_globals::init(allocator());
    {
        ShaderManager shaders(allocator());
        world.shaders = &shaders;
        Material::class_id = 5;
        Material material(allocator(), nullptr);
        material.shader = IdString32("lit").id();
        material.defer_shader = 1;
        RenderMaterial *render_material =
            make_new<RenderMaterial>(allocator(), allocator(), material, &shaders);
        // The twin finds its material by id: the record carries 12, and the world maps 12 to this
        // object.
        world.objects[12] = render_material;
        material.reference.id = 12;

        // Starts after the render material exists, so only warnings from the light's own resolves
        // are counted.
        CapturedLog log;
        RenderLight *twin = registered(9);
        light.set_material(&material);
        apply(*twin);
        EXPECT_EQ(twin->material, render_material);
        EXPECT_EQ(resolves(log), 1u);
        ASSERT_EQ(render_material->functions.size(), 2u);
        EXPECT_EQ(render_material->functions[0].name, IdString32("light_type").id());
        // The condition reads the light through user_data, so it works with no argument words.
        EXPECT_EQ(render_material->functions[0].function(nullptr, 0, render_material->functions[0].user_data),
                  IdString32("spot").id());

        // XOR on flags that start at zero sets both. Neither influences the shader choice, so the
        // count stays at 1; CASTS_SHADOWS below does.
        light.state.flags ^= LightState::DISABLED | LightState::BAKED;
        light.reflect_state();
        apply(*twin);
        EXPECT_EQ(resolves(log), 1u);
        light.state.flags ^= LightState::CASTS_SHADOWS;
        light.reflect_state();
        apply(*twin);
        EXPECT_EQ(resolves(log), 2u);
        EXPECT_EQ(render_material->functions[1].function(nullptr, 0, render_material->functions[1].user_data),
                  1u);
        light.state.type = LightState::DIRECTIONAL;
        light.reflect_state();
        apply(*twin);
        EXPECT_EQ(resolves(log), 3u);
        EXPECT_EQ(render_material->functions[0].function(nullptr, 0, render_material->functions[0].user_data),
                  IdString32("").id());

        light.set_material(nullptr);
        apply(*twin);
        EXPECT_EQ(twin->material, nullptr);
        EXPECT_EQ(light.material, nullptr);
        make_delete(allocator(), twin);
        make_delete(allocator(), render_material);
    }
    render_globals::shutdown();
}

TEST_F(LightTest, FlickerValuesComeFromTheSharedGeneratorAndTable) {
    // Words 1 and 5 are integers and the others are float bits. Word 5 is the position_octaves of
    // the table entry.
    const u32 words[9] = {word(0.5f), 2, word(0.2f), word(1), word(0.5f), 3, word(0.4f), word(0.3f), word(2)};
    ASSERT_TRUE(Light::add_flicker_configuration("candle", words));
    RenderLight *twin = registered(9);
    // The name is looked up here, when the record is written, so the configuration must be added
    // beforehand.
    light.set_flicker_type(IdString32("candle").id());
    light.set_flicker_type(IdString32("storm").id());
    const std::vector<RecordingRenderWorld::Record> r = world.take_records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].payload.size(), 12u);
    // The random value sits in the upper 24 bits and the table index in the low byte: 1013904223
    // is 0x3C6EF35F, shifted it is 0x6EF35F00, and entry 0 leaves the last byte at 0.
    const u32 first = 1013904223u << 8;
    EXPECT_EQ(r[0].at<u32>(8), first | 0) << "the generator starts from 0; entry 0";
    EXPECT_EQ(r[1].at<u32>(8), 0xFFFFFFFFu) << "an unknown name";
    RenderLight::apply_record(*twin, world, 5, r[0].kind, r[0].payload.data());
    EXPECT_EQ(twin->flicker, first);

    Vector3 offset = {0, 0, 0};
    // All ones means no flicker and leaves the offset alone.
    light_flicker::offset(offset, 0xFFFFFFFF, 1.5f);
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.z, 0.0f);
    light_flicker::offset(offset, first, 1.5f);
    EXPECT_NE(offset.z, 0.0f);
    EXPECT_LE(fabsf(offset.z), 0.15f);
    EXPECT_LE(sqrtf(offset.x * offset.x + offset.y * offset.y), 0.4f);
    make_delete(allocator(), twin);
}

TEST_F(LightTest, FlickerTableReplacesNamesInPlaceAndRefusesA257thName) {
    u32 words[9] = {};
    words[5] = 1;
    ASSERT_TRUE(Light::add_flicker_configuration("a", words));
    ASSERT_TRUE(Light::add_flicker_configuration("b", words));
    words[5] = 4;
    ASSERT_TRUE(Light::add_flicker_configuration("a", words));
    // Re-adding a name must keep its index, because lights store the index and not the name.
    EXPECT_EQ(light_flicker::count(), 2u);
    EXPECT_EQ(light_flicker::table()[0].position_octaves, 4u);
    EXPECT_EQ(light_flicker::find(IdString32("b").id()), 1u);

    // Indices 2 to 255 fill the table to the 256 entries that a one-byte index can reach.
    for (u32 i = 2; i < light_flicker::TABLE_SIZE; ++i)
        ASSERT_TRUE(Light::add_flicker_configuration(std::to_string(i).c_str(), words));
    CapturedLog log;
    EXPECT_FALSE(Light::add_flicker_configuration("one too many", words));
    EXPECT_TRUE(log.contains("one too many"));
    EXPECT_EQ(light_flicker::count(), 256u);
    EXPECT_EQ(light_flicker::find(IdString32("one too many").id()), light_flicker::NOT_FOUND);
    EXPECT_TRUE(Light::add_flicker_configuration("b", words)) << "replacing still works when full";
}

} // namespace
} // namespace tarrowen::test

/*
 * Runs the clustered shading modifier on hand-placed lights and decodes the buffers it uploads. A
 * test loads the configuration, adds lights to the world's visible list, may register a fake
 * shadow atlas, and runs the generator; run_buffers then picks the uploaded bytes out of the
 * recorded commands. The clusters point into an index of lights, the index points into the light
 * records, and shadowed records point through a lookup table to matrices. The checks follow that
 * chain with numbers small enough to work out by hand.
 */
#include "fake_light_partners.h"
#include "generator_fixture.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/clustered_shading.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <map>

namespace tarrowen::test {
namespace clustered_shading_test {

using namespace resource_generator;
using testing::HasSubstr;

// A 20 x 6 x 4 grid over depths 1 to 41 of a 90-degree camera at the origin looking along +y.
const char *const CONFIG = R"({ g = { modifiers = [{ type = "clustered_shading", cluster_max_depth = 40,
    atlased_shadow_mapping_modifier = "atlas", registry_name = "clusters",
    buffers = [
        { name = "cluster_buffer", content = "cluster_data", width = 20, height = 6, layers = 4 }
        { name = "index_buffer", content = "light_index" }
        { name = "data_buffer", content = "light_data" }
        { name = "matrix_buffer", content = "light_shadow_matrices" }
        { name = "lookup_buffer", content = "light_shadow_lookup" }
        { name = "ignored", content = "something_else" }
    ] }] } })";

class ClusteredShadingTest : public GeneratorFixture {
protected:
    ClusteredShadingTest()
        : world(allocator, nullptr, nullptr, nullptr), environment(allocator),
          camera(CameraProjection{1.0f, 100.0f, 1.5707964f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                 camera::identity()) {
        camera.view = camera::identity();
        camera.projection_matrix = camera::identity();
        camera.projection_matrix.m[2][1] = 1.0f; // screen y = z / depth
        camera.projection.near_range = 1.0f;
        // 200 by 60 pixels over the 20 by 6 grid makes a cluster 10 by 10 pixels.
        camera.width = 200.0f;
        camera.height = 60.0f;
        environment.finalize();
        context.shader_data = &environment;
        context.render_world = &world;
        context.camera = &camera;
        atlas.description.width = 2048;
        atlas.description.height = 1024;
    }
    ~ClusteredShadingTest() override {
        // The modifiers are released first, while the world they were run with has not yet been
        // shut down.
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        world.shutdown_render_thread(nullptr);
    }

    ClusteredShading &load_modifier(const char *text = CONFIG) {
        load(text);
        // The cast relies on the text defining a generator "g" whose first modifier is a
        // clustered_shading one.
        ClusteredShading &m = static_cast<ClusteredShading &>(*generator("g").modifiers[0]);
        // Handles tell the buffers apart in the recording.
        for (u32 c = 0; c < ClusteredShading::CONTENT_COUNT; ++c)
            m.buffers[c].description.resource.handle = 100 + c;
        return m;
    }
    void with_atlas() {
        // The cast to Modifier comes before the one to an integer, so the address stored is that
        // of the Modifier part, even if that part did not lie at the start of the atlas. The name
        // is the one CONFIG gives as its shadow modifier.
        registry.find_or_insert(id("atlas"))->value = reinterpret_cast<u64>(static_cast<Modifier *>(&atlas));
    }

    // The light falls off from 1 to reach, and a spot's inner angle is half its outer one. The
    // pose has no rotation, so a spot points along +y, the way the camera looks.
    RenderLight *add(u32 type, float reach, const Vector3 &at, float angle = 1.0f) {
        LightState s = {};
        s.type = type;
        s.color[0] = 1.0f;
        s.color[1] = 0.5f;
        s.intensity = 2.0f;
        s.volumetric_intensity = 0.25f;
        s.falloff_start = 1.0f;
        s.falloff_end = reach;
        s.spot_angle_start = angle * 0.5f;
        s.spot_angle_end = angle;
        const Light source(nullptr, 0, s, 0);
        // Held by pointer, so that the lights stay in place when the vector grows: the visible
        // list and the shadow fades keep plain pointers to them.
        lights.push_back(std::make_unique<RenderLight>(source, 0));
        RenderLight *l = lights.back().get();
        l->world_pose = camera::identity();
        l->world_pose.m[3][0] = at.x;
        l->world_pose.m[3][1] = at.y;
        l->world_pose.m[3][2] = at.z;
        world.view_lights.visible.push_back(l);
        return l;
    }
    // Call it after the lights are added. It gives a fade to the lights from first to the present
    // end of the list, so a light added later would have none.
    void shadow_casters_from(u32 first, float fade) {
        world.view_lights.first_shadow_caster = first;
        for (u32 i = first; i < world.view_lights.visible.size(); ++i)
            world.view_lights.shadow_fades.push_back({world.view_lights.visible[i], fade});
    }

    // The data each buffer was given in the last run, by content.
    std::map<u32, std::vector<u8>> run_buffers() {
        // A buffer without an upload has no entry here. Tests ask count() for such a buffer, since
        // operator[] would add an empty one.
        std::map<u32, std::vector<u8>> out;
        for (const RecordedEntry &e : run("g", 0))
            for (const RecordedCommand &c : e.commands) {
                if (c.kind != RENDER_COMMAND_FRAME_RAW_DATA) continue;
                // Bytes 4, 8 and 32 of the command hold the handle, the size, and where the data
                // starts in the payload.
                const u32 handle = c.at<u32>(4), size = c.at<u32>(8), offset = c.at<u32>(32);
                out[handle - 100] =
                    std::vector<u8>(c.payload.begin() + offset, c.payload.begin() + offset + size);
            }
        return out;
    }
    // The offset is in bytes, and the caller keeps offset + 4 within the buffer. Copying avoids
    // reading a float through a byte pointer.
    static float f(const std::vector<u8> &b, u32 offset) {
        float v;
        memcpy(&v, b.data() + offset, 4);
        return v;
    }
    static u32 word(const std::vector<u8> &b, u32 offset) {
        u32 v;
        memcpy(&v, b.data() + offset, 4);
        return v;
    }
    std::vector<float> constant(const char *name, u32 klass) {
        const i32 i =
            environment.find(id(name), environment.classes[klass].first, environment.classes[klass].count);
        // An unpublished name gives an empty vector, so a comparison fails plainly instead of
        // reading a value that is not there.
        if (i < 0) return {};
        const float *v = reinterpret_cast<const float *>(environment.value(u32(i)));
        return std::vector<float>(v, v + (klass == SHADER_VECTOR2 ? 2 : 4));
    }
    u32 bound_handle(const char *name) {
        // The context gives the offset of the resource within the shader data, and the word read
        // there is the handle. A name that is not bound gives 0, which differs from the test
        // handles 100 to 104.
        for (const ShaderResourceContext &c : environment.contexts)
            if (c.name == id(name) && c.offset != 0xFFFFFFFF) return word_at(c.offset);
        return 0;
    }
    u32 word_at(u32 offset) {
        u32 v;
        memcpy(&v, environment.buffer + offset, 4);
        return v;
    }

    RenderWorld world;
    ShaderData environment;
    RenderCamera camera;
    FakeShadowAtlas atlas;
    std::vector<std::unique_ptr<RenderLight>> lights;
};

// The sixth buffer in CONFIG has a content the modifier does not know; it is passed over and the
// load still succeeds.
TEST_F(ClusteredShadingTest, LoadTakesTheGridAndBuffersAndMalformedGridsAreFatal) {
    const ClusteredShading &m = load_modifier();
    EXPECT_EQ(m.type, u32(CLUSTERED_SHADING));
    EXPECT_EQ(m.cluster_max_depth, 40.0f);
    EXPECT_EQ(m.shadow_modifier, id("atlas"));
    EXPECT_EQ(m.registry_name, id("clusters"));
    const u32 view_codes[] = {3, 2, 0, 0, 2};
    for (u32 c = 0; c < ClusteredShading::CONTENT_COUNT; ++c) {
        EXPECT_EQ(m.buffers[c].description.element_format, view_codes[c]) << c;
        EXPECT_EQ(m.buffers[c].description.update_mode, 1u) << c;
        EXPECT_EQ(m.buffers[c].description.resource.type, u32(RenderResource::RAW_BUFFER));
    }
    EXPECT_EQ(m.buffers[ClusteredShading::CLUSTER_DATA].width, 20u);
    EXPECT_EQ(m.buffers[ClusteredShading::CLUSTER_DATA].layers, 4u);
    EXPECT_EQ(m.buffers[ClusteredShading::LIGHT_INDEX].layers, 1u) << "layers default to 1";
    EXPECT_EQ(m.buffers[ClusteredShading::LIGHT_DATA].name, id("data_buffer"));
    for (const char *name :
         {"debug_draw_light_cluster_rects", "debug_draw_fullscreen_clusters", "debug_draw_affected_clusters"})
        EXPECT_NE(render_debug::find_switch(id(name)), nullptr) << name;
    // The cases below load a generator of the same name, so this one is released first.
    release_resource_generators(*ri->generators, nullptr, nullptr, device);

    // The grid divides the view: a missing grid buffer or a zero size ends the load.
    for (const char *buffers :
         {"[{ name = \"i\", content = \"light_index\" }]",
          "[{ name = \"c\", content = \"cluster_data\", width = 0, height = 6, layers = 4 }]",
          "[{ name = \"c\", content = \"cluster_data\", width = 20, height = 6, layers = 0 }]",
          "[{ name = \"c\", content = \"cluster_data\", width = 20, layers = 4 }]"}) {
        // A new capture for each case makes reports[0] the report of that case. The four cases
        // lack the cluster buffer, have a zero width, have zero layers, or leave out the height,
        // which has no usable default, unlike layers.
        CrashCapture crash;
        crash.exit_code_of([&] {
            load(std::string("{ g = { modifiers = [{ type = \"clustered_shading\", buffers = ") + buffers +
                 " }] } }");
        });
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        ASSERT_FALSE(crash.reports.empty()) << buffers;
        // Message and details are joined, so the check does not depend on which of them holds the
        // text.
        const std::string report = crash.reports[0].message + crash.reports[0].details;
        EXPECT_THAT(report, HasSubstr("ClusteredShading::load"));
        EXPECT_THAT(report, HasSubstr("buffers"));
    }
    // The grid here is valid, 2 by 2 with the default single layer, so the zero depth is the one
    // thing left to stop the load. The depth is published as an inverse too, which 0 does not
    // have.
    CrashCapture crash;
    crash.exit_code_of([&] {
        load("{ g = { modifiers = [{ type = \"clustered_shading\", cluster_max_depth = 0, buffers = [{ name "
             "= \"c\", "
             "content = \"cluster_data\", width = 2, height = 2 }] }] } }");
    });
    release_resource_generators(*ri->generators, nullptr, nullptr, device);
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("cluster_max_depth"));
}

TEST_F(ClusteredShadingTest, WithoutLightsEveryClusterIsEmptyAndTheConstantsArePublished) {
    ClusteredShading &m = load_modifier();
    std::map<u32, std::vector<u8>> b = run_buffers();
    // A cluster takes 8 bytes: a word with the start of its span in the index, then a word with
    // its light counts.
    ASSERT_EQ(b[ClusteredShading::CLUSTER_DATA].size(), 20u * 6 * 4 * 8);
    for (u32 c = 0; c < 20 * 6 * 4; ++c) {
        EXPECT_EQ(word(b[ClusteredShading::CLUSTER_DATA], c * 8), 0u);
        EXPECT_EQ(word(b[ClusteredShading::CLUSTER_DATA], c * 8 + 4), 0u);
    }
    EXPECT_EQ(b.count(ClusteredShading::LIGHT_INDEX), 0u) << "an empty index has no update";
    EXPECT_EQ(b.count(ClusteredShading::LIGHT_DATA), 0u);
    // 64 bytes are a single matrix of 16 floats.
    EXPECT_EQ(b[ClusteredShading::SHADOW_MATRICES].size(), 64u) << "matrix 0 alone";
    EXPECT_EQ(m.pair_count, 0u);

    // 200 x 60 pixels: clusters of 10 x 10; four slices over 40.
    EXPECT_EQ(constant("cs_cluster_size_in_pixels", SHADER_VECTOR4),
              (std::vector<float>{0.1f, 0.1f, 0.1f, 0.0f}));
    // The depth and its inverse: 1 / 40 = 0.025.
    EXPECT_EQ(constant("cs_cluster_max_depth_inv_max_depth", SHADER_VECTOR2),
              (std::vector<float>{40.0f, 0.025f}));
    // The steps through the grid: 20 clusters to a row and 20 x 6 = 120 to a slice.
    EXPECT_EQ(constant("cs_cluster_sizes", SHADER_VECTOR4), (std::vector<float>{20.0f, 120.0f, 0.0f, 0.0f}));
    EXPECT_EQ(constant("cs_shadow_atlas_size", SHADER_VECTOR4), (std::vector<float>{0, 0, 0, 0}))
        << "no atlas";
    const char *names[] = {"cluster_buffer", "index_buffer", "data_buffer", "matrix_buffer", "lookup_buffer"};
    for (u32 c = 0; c < 5; ++c)
        EXPECT_EQ(bound_handle(names[c]), 100 + c) << names[c];

    // A view smaller than the grid keeps at least a pixel per cluster; the atlas gives its size.
    with_atlas();
    // 10 pixels over 20 columns and 3.5 over 6 rows would both give less than a pixel per cluster,
    // and the inverse size would rise above 1.
    camera.width = 10.0f;
    camera.height = 3.5f;
    run("g", 0);
    EXPECT_EQ(constant("cs_cluster_size_in_pixels", SHADER_VECTOR4)[0], 1.0f);
    EXPECT_EQ(constant("cs_cluster_size_in_pixels", SHADER_VECTOR4)[1], 1.0f);
    EXPECT_EQ(constant("cs_shadow_atlas_size", SHADER_VECTOR4), (std::vector<float>{2048, 1024, 0, 0}));
}

// A plain omni, a plain spot and a shadow-casting spot light one place: the cluster there lists
// them omni, spot, shadowed spot with counts (1, 0, 1, 1).
TEST_F(ClusteredShadingTest, ClustersListTheirLightsByGroupAndTheRecordsHoldEachLight) {
    ClusteredShading &m = load_modifier();
    with_atlas();
    const float angle = 1.2f;
    add(LightState::OMNI, 3.0f, {0.0f, 12.0f, 0.0f});
    add(LightState::SPOT, 6.0f, {0.0f, 8.0f, 0.0f}, angle);
    add(LightState::SPOT, 6.0f, {0.0f, 8.0f, 0.0f}, angle);
    // Covers the third light alone, with a fade of 0.75; the two before it stay plain even though
    // an atlas is present.
    shadow_casters_from(2, 0.75f);
    atlas.cast(2);
    std::map<u32, std::vector<u8>> b = run_buffers();

    // Depth 12 is slice 1; column 10 and row 3 hold the view axis at their corner.
    const u32 c = (1 * 6 + 3) * 20 + 10;
    const std::vector<u8> &clusters = b[ClusteredShading::CLUSTER_DATA];
    // The counts are packed a byte each, from the lowest up: omni, shadowed omni, spot, shadowed
    // spot. This cluster gives 0x01010001.
    EXPECT_EQ(word(clusters, c * 8 + 4), 1u | (0u << 8) | (1u << 16) | (1u << 24));
    const u32 first = word(clusters, c * 8);
    const std::vector<u8> &index = b[ClusteredShading::LIGHT_INDEX];
    // An index entry counts in steps of 16 bytes, not in records. A record is 80 bytes or 5 steps,
    // so lights 0, 1 and 2 are entries 0, 5 and 10.
    EXPECT_EQ(word(index, first * 4), 0u);
    EXPECT_EQ(word(index, first * 4 + 4), 5u);
    EXPECT_EQ(word(index, first * 4 + 8), 10u);
    EXPECT_EQ(index.size(), 4u * m.pair_count);
    // The clusters' spans tile the index without gaps or overlaps.
    std::vector<std::pair<u32, u32>> spans;
    for (u32 k = 0; k < 20 * 6 * 4; ++k) {
        const u32 counts = word(clusters, k * 8 + 4);
        const u32 n = (counts & 0xFF) + (counts >> 8 & 0xFF) + (counts >> 16 & 0xFF) + (counts >> 24);
        // A cluster without lights takes no room in the index, so its offset is left out of the
        // tiling check.
        if (n) spans.push_back({word(clusters, k * 8), n});
    }
    std::sort(spans.begin(), spans.end());
    u32 expected_offset = 0;
    // In order of offset, each span must start where the one before it ended, and the last must
    // end at pair_count. A gap, an overlap or a surplus entry breaks one of these checks.
    for (const auto &[offset, n] : spans) {
        EXPECT_EQ(offset, expected_offset);
        expected_offset = offset + n;
    }
    EXPECT_EQ(expected_offset, m.pair_count);

    const std::vector<u8> &data = b[ClusteredShading::LIGHT_DATA];
    ASSERT_EQ(data.size(), 3u * 80);
    // The omni record.
    EXPECT_EQ(f(data, 4), 12.0f);
    EXPECT_EQ(f(data, 16), 2.0f);
    EXPECT_EQ(f(data, 20), 1.0f);
    EXPECT_EQ(f(data, 32), 1.0f);
    EXPECT_EQ(f(data, 36), 0.5f);
    EXPECT_EQ(f(data, 40), 1.0f);
    // The volumetric intensity given in add.
    EXPECT_EQ(f(data, 68), 0.25f);
    for (u32 o : {48u, 52u, 56u, 60u})
        EXPECT_EQ(f(data, o), 0.0f) << o;
    // The spots: forward +y, the falloff pair, and the shadowed one's lookup index and fade.
    const float outer = std::cos(angle * 0.5f), s = 1.0f / (std::cos(angle * 0.25f) - outer);
    for (u32 r : {1u, 2u}) {
        EXPECT_EQ(f(data, r * 80 + 28), 1.0f) << "direction y";
        EXPECT_NEAR(f(data, r * 80 + 48), s, 1e-4f);
        EXPECT_NEAR(f(data, r * 80 + 52), -s * outer, 1e-4f);
        EXPECT_EQ(f(data, r * 80 + 56), 0.0f);
    }
    // The plain spot holds 0 here as well, so the field cannot tell whether a light has a shadow.
    // The group it is counted in does that.
    EXPECT_EQ(f(data, 80 + 60), 0.0f);
    EXPECT_EQ(f(data, 160 + 60), 0.0f) << "lookup entry 0";
    EXPECT_EQ(f(data, 160 + 64), 0.75f);
    // One word holds two matrix numbers, 1 in the upper half and 2 in the lower. Numbering starts
    // at 1, as matrix 0 is kept apart.
    EXPECT_EQ(word(b[ClusteredShading::SHADOW_LOOKUP], 0), (1u << 16) | 2u);
}

// The plain atlas reports no map count: the shadow areas are sized by the maps the faces have.
TEST_F(ClusteredShadingTest, AShadowedOmniLightLooksUpOnlyTheFacesWithMaps) {
    load_modifier();
    with_atlas();
    add(LightState::OMNI, 3.0f, {0.0f, 12.0f, 0.0f});
    shadow_casters_from(0, 1.0f);
    // Two of the six faces get maps, two kinds each. Every matrix carries face x 10 + kind in its
    // first element, so its origin can be read back from the buffer.
    for (u32 face : {0u, 4u})
        for (u32 kind : {ShadowAtlas::DYNAMIC_MAP, ShadowAtlas::CACHED_MAP})
            atlas.maps[{0, face, kind}] = FakeShadowAtlas::matrix(float(face * 10 + kind));
    std::map<u32, std::vector<u8>> b = run_buffers();
    const std::vector<u8> &data = b[ClusteredShading::LIGHT_DATA];
    // A shadowed omni light has no direction or cone, so its face entries use the record fields
    // that hold those values for a spot.
    const u32 face_offsets[6] = {12, 28, 48, 52, 56, 60};
    // Face 0 gets lookup entry 0 and face 4 gets entry 1, the next one free; -1 marks a face
    // without maps.
    const float expected[6] = {0, -1, -1, -1, 1, -1};
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(f(data, face_offsets[face]), expected[face]) << "face " << face;
    EXPECT_EQ(f(data, 64), 1.0f);
    const std::vector<u8> &lookup = b[ClusteredShading::SHADOW_LOOKUP];
    ASSERT_EQ(lookup.size(), 4u * 8);
    // Entry 0 names matrices 1 and 2 for face 0, and entry 1 names 3 and 4 for face 4.
    EXPECT_EQ(word(lookup, 0), (1u << 16) | 2u);
    EXPECT_EQ(word(lookup, 4), (3u << 16) | 4u);
    const std::vector<u8> &matrices = b[ClusteredShading::SHADOW_MATRICES];
    // Matrix 0 and the four maps: 5 x 64 bytes.
    ASSERT_EQ(matrices.size(), 5u * 64);
    const float numbers[5] = {0, 1, 2, 41, 42}; // matrix n's first element; 0 is never written
    for (u32 n = 1; n < 5; ++n)
        EXPECT_EQ(f(matrices, n * 64), numbers[n]) << "matrix " << n;
}

TEST_F(ClusteredShadingTest, TakenLightsAreListedWhetherOrNotTheyTouchAClusterAndRegistered) {
    ClusteredShading &m = load_modifier();
    RenderLight *behind = add(LightState::OMNI, 1.0f, {0.0f, -20.0f, 0.0f});
    // This light and the next two stand in full view, so what keeps them out is the box type, the
    // baked flag and the material, in that order.
    add(LightState::BOX, 1.0f, {0.0f, 10.0f, 0.0f});
    add(LightState::OMNI, 1.0f, {0.0f, 10.0f, 0.0f})->state.flags |= LightState::BAKED;
    Material source(allocator, nullptr);
    RenderMaterial material(allocator, source, ri->shader_manager);
    add(LightState::SPOT, 1.0f, {0.0f, 10.0f, 0.0f})->material = &material;
    RenderLight *seen = add(LightState::OMNI, 2.0f, {0.0f, 10.0f, 0.0f});
    // No atlas is registered: nothing casts even from the first light on.
    shadow_casters_from(0, 1.0f);
    atlas.cast(0, 6);
    std::map<u32, std::vector<u8>> b = run_buffers();
    const ClusteredLightList *list = find_clustered_lights(context, id("clusters"));
    // The modifier is itself the registered list, found under the registry_name from CONFIG.
    ASSERT_EQ(list, &m);
    const ClusteredLightList::Lights l = list->clustered_lights();
    ASSERT_EQ(l.count, 2u);
    EXPECT_EQ(l.lights[0], behind);
    EXPECT_EQ(l.lights[1], seen);
    // Record 0 belongs to the light behind the camera, since records follow the order in which
    // lights are taken and not whether a cluster sees them.
    EXPECT_EQ(f(b[ClusteredShading::LIGHT_DATA], 4), -20.0f) << "the record of a light out of view";
    EXPECT_EQ(b[ClusteredShading::LIGHT_DATA].size(), 5u * 80) << "sized for every visible light";
    EXPECT_EQ(b[ClusteredShading::SHADOW_MATRICES].size(), 64u);
    EXPECT_EQ(f(b[ClusteredShading::LIGHT_DATA], 12), 0.0f) << "not shadowed: direction x";
    // Without at least one pair the loop below would check nothing.
    EXPECT_GT(m.pair_count, 0u);
    // The light behind the camera would show up as entry 0; the seen one has record 1 and so entry
    // 5.
    for (u32 k = 0; k < m.pair_count; ++k)
        EXPECT_EQ(word(b[ClusteredShading::LIGHT_INDEX], k * 4), 5u) << "only the seen light is in clusters";
}

// 256 plain omni lights over one block: the last is left out of it, with one warning a frame, and
// the index holds exactly what the counts say.
TEST_F(ClusteredShadingTest, AFullBlockLeavesALightOutWithOneWarningAFrame) {
    ClusteredShading &m = load_modifier();
    // The lights share one place and one reach, so they touch the same clusters and overfill them
    // together.
    for (u32 i = 0; i < 256; ++i)
        add(LightState::OMNI, 1.5f, {0.0f, 5.0f, 0.0f});
    std::map<u32, std::vector<u8>> b = run_buffers();
    const char *warning = "more than 255 lights of one kind touch one block of clusters";
    const std::string text = log.text;
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // The first and the last match are at the same position, so the text occurs once.
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << "once a frame";
    u32 listed = 0, most = 0;
    for (u32 c = 0; c < 20 * 6 * 4; ++c) {
        // The omni count has one byte. A count of 256 would not fit in it: the byte would read 0
        // and the carry would land in the next group.
        const u32 omni = word(b[ClusteredShading::CLUSTER_DATA], c * 8 + 4) & 0xFF;
        listed += omni;
        most = omni > most ? omni : most;
    }
    EXPECT_EQ(most, 255u);
    // The light left out must take no place in the index either, or the offsets of later clusters
    // would drift away from the counts.
    EXPECT_EQ(listed, m.pair_count);
    EXPECT_EQ(b[ClusteredShading::LIGHT_INDEX].size(), 4u * m.pair_count);
}

} // namespace clustered_shading_test
} // namespace tarrowen::test

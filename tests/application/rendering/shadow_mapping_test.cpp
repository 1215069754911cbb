/*
 * Runs the cascaded, static, atlased and cached shadow modifiers against a recording device and
 * checks what they leave behind: sort keys, contexts, published shader values and log text. A test
 * loads a short config, places casters and lights in the fixture's render world, runs the single
 * modifier and reads the recordings, which stay available until the next run releases them. The
 * base fixture owns the world, the view and the sun variable, and the fixtures derived from it add
 * the static map's inputs, lights with an atlas, and a second atlas that keeps its tiles from
 * frame to frame.
 */
#include "generator_fixture.h"

#include "application/gui/gui.h"
#include "application/gui/render_gui.h"
#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "application/rendering/callback_object.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/light_partners.h"
#include "application/rendering/resource_generator/shadow_mapping/atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/cached_atlased_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/cascaded_shadow_mapping.h"
#include "application/rendering/resource_generator/shadow_mapping/static_shadow_mapping.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_description.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/particle_effect_writer.h"
#include "support/crash_capture.h"
#include "support/recording_render_world.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <gmock/gmock.h>
#include <map>
#include <mutex>
#include <set>

namespace tarrowen::test {
using namespace game_data;
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::HasSubstr;

// The base key handed to render_modifier, found again in the keys it produces. order_of masks
// these two bits off, so an order number that reached up to them would be read back wrong.
const u64 SHADOW_BASE = u64(3) << 55;
// The key bits of the casters' shader pass; no depth goes into the keys.
const u64 PASS_KEY = 1;

Matrix4x4 identity() {
    return camera::identity();
}

class ShadowMappingTest : public GeneratorFixture {
protected:
    ShadowMappingTest()
        : threads(memory_globals::default_allocator(), "main"), pool(3, threads), jobs(pool),
          world(allocator, nullptr, nullptr, nullptr), environment(allocator),
          view(CameraProjection{0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                CameraProjection::FROM_FOV},
               identity()),
          shader(allocator) {
        // Some tests expect a missing name to be logged exactly once. Starting from a clean slate
        // keeps a name reported in one test from being silent in the next.
        reset_missing_reports();
        RenderCamera::update_frustum(view, 256, 256, 1);
        context.job_manager = &jobs;
        context.render_world = &world;
        context.camera = context.shadow_camera = &view;
        context.caster_view = &view;
        environment.add_variable({SHADER_VECTOR3, 1, id("sun"), ShaderVariable::NO_OFFSET, 0});
        // The variable is declared without an offset, so the set has to be finalized before
        // set_sun can write through value().
        environment.finalize();
        set_sun({0, 0, -1});
        context.shader_data = &environment;
        add_target("shadow", 256, 256);
        // The casters' shader draws in the shadow-caster context.
        ri->shader_manager->context_names.push_back(id("shadow_caster"));
        // The fields left at zero add nothing to a draw's key, so a test can predict the whole key
        // from the base, the order number and PASS_KEY.
        memset(&pass, 0, sizeof pass);
        pass.draw_sort_key[0] = PASS_KEY;
        pass.layer_sort[0] = 2;
        shader.resource = {RenderResource::SHADER, 0x2800000A};
        shader.description.passes = &pass;
        shader.description.pass_count = 1;
    }
    // The world's list points into guis, and the GUIs' slots point at the fixture's shader. Both
    // are emptied while what they point to still exists, and before the world is shut down.
    ~ShadowMappingTest() override {
        world.objects.clear(); // the GUIs are the test's
        for (RenderGui &g : guis)
            g.world_shader.slots.clear();
        world.shutdown_render_thread(nullptr);
    }
    static u32 order_of(u64 key) { return u32((key & ~SHADOW_BASE) >> ORDER_SHIFT); }

    void set_sun(const Vector3 &d) {
        // find gives a negative index for an undeclared name, so the variable has to be declared
        // and finalized before this is called. The 12 bytes are the three floats of the direction.
        memcpy(environment.value(u32(environment.find(id("sun"), environment.classes[SHADER_VECTOR3].first,
                                                      environment.classes[SHADER_VECTOR3].count))),
               &d, 12);
    }
    // A world GUI of `rects` rectangles as a caster box in the shadow-caster set, or among the
    // additional casters; its draws tell it apart by their primitive count, twice `rects`.
    void add_caster(const Vector3 &lo, const Vector3 &hi, bool additional = false, u32 rects = 1) {
        GuiSettings settings = {};
        settings.scale = {1, 1};
        settings.width = settings.height = 1;
        settings.pose = identity();
        settings.shadow_caster = 1;
        // The world keeps this element's address. A deque leaves its elements in place when it
        // grows at the end, which a vector would not do.
        RenderGui &twin = guis.emplace_back(allocator, settings, nullptr);
        {
            // The GUI's calls are recorded and then applied to the twin right here, so the twin
            // has its batches without a render thread taking part.
            RecordingRenderWorld records(allocator);
            Gui gui(allocator, settings, nullptr, nullptr);
            records.attach(gui.reference, 1);
            for (u32 i = 0; i < rects; ++i)
                gui.rect(i, {0, 0, 0, 1, 1, 0, 0xFFFFFFFF});
            for (const RecordingRenderWorld::Record &r : records.take_records())
                twin.apply(r.kind, r.payload.data(), u32(r.payload.size()), records, nullptr);
        }
        // Uploaded already: the jobs of two slices may draw one caster at once.
        for (GuiBatch *b : twin.batches)
            b->dirty = 0;
        twin.world_shader.slots.push_back({&shader, nullptr});

        // A culling record names its object by index, so the index is taken just before the object
        // is added.
        const u32 slot = world.objects.size();
        world.objects.push_back(&twin);
        CullableRecord r = {};
        r.world = identity();
        // Local and world bounds can be the same because the record's world matrix is the
        // identity.
        r.local_min = r.world_min = {lo.x, lo.y, lo.z, 1};
        r.local_max = r.world_max = {hi.x, hi.y, hi.z, 1};
        r.handle = slot;
        r.class_word = render_object_classes::ids[RENDER_CLASS_GUI] | (0x18u << 24);
        // Additional casters bypass the culling. One that lies 500 units away is still drawn into
        // each slice, where the same box in the normal set is dropped.
        if (additional)
            world.unculled_shadow_casters.push_back(r);
        else
            world.shadow_casters.push_record(r);
    }
    // Finds the modifier by fixed names, so each config in these tests calls its generator "g" and
    // puts the modifier to be tested first.
    Modifier &modifier() { return *generator("g").modifiers[0]; }
    // Runs the first modifier straight, from order number `counter`.
    void render_first(u32 &counter) {
        // Dropping the previous run's contexts first means that drawn() and contexts describe the
        // latest run alone. The counter goes in as the first order number and comes back as the
        // next free one. The context allocated here is not in the contexts list, which is why a
        // run that records nothing leaves that list empty.
        release_contexts();
        RenderContext *rc = device->allocate_render_context();
        render_modifier(modifier(), *rc, SHADOW_BASE, &counter, context, 0);
        device->release_render_contexts(&rc, 1);
    }

    struct Draw {
        // Casters have no other name in the recordings, so a test that tells casters apart has to
        // give each a different number of rectangles.
        u32 caster; // its rectangle count
        u64 key;
        RenderContext *context;
    };
    // The casters' draws in the recorded contexts.
    std::vector<Draw> drawn() {
        std::vector<Draw> out;
        for (RenderContext *c : contexts)
            for (const RecordedEntry &e : recorded(*c))
                if (!e.commands.empty() && e.commands[0].kind == RENDER_COMMAND_DRAW) {
                    // The payload is a run of bytes, so the count is copied out and not read
                    // through a cast pointer. A rectangle is two triangles, hence the division by
                    // two: a caster of 3 rectangles shows up as 6 primitives.
                    u32 primitives;
                    memcpy(&primitives, e.commands[0].payload.data() + DRAW_PRIMITIVE_COUNT, 4);
                    out.push_back({primitives / 2, e.key, c});
                }
        return out;
    }
    // Caster -> order numbers it was drawn with.
    std::map<u32, std::set<u32>> draws_by_caster() {
        // The set joins repeated draws with the same order number, so this answers in which slices
        // a caster was drawn and not how often. Tests that count draws use drawn() instead.
        std::map<u32, std::set<u32>> out;
        for (const Draw &d : drawn())
            out[d.caster].insert(order_of(d.key));
        return out;
    }

    // The order of these three matters: the pool is built from the thread manager and the job
    // manager from the pool, and destruction runs the other way round.
    ThreadManager threads;
    ThreadPool pool;
    JobManager jobs;
    RenderWorld world;
    ShaderData environment;
    RenderCamera view;
    std::deque<RenderGui> guis;
    ShaderPassRecord pass;
    ShaderObject shader;
};

// The two slices share one 256 by 256 target, each taking a half of 128 by 256 texels. The second
// has clear = false, so it leaves what the first slice put into the target.
const char *const TWO_SLICES =
    R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "sun"
    padding = 2
    slices = [
        { output = "shadow" depth_start = 0 depth_end = 10.0 viewport = [0, 0, 0.5, 1]
          expose_world_to_shadow = "w2s0" expose_rotation = "rot" expose_vp_min = "vp_min" expose_scale = "scale" expose_bias = "bias" }
        { output = "shadow" depth_start = 10 depth_end = 40 viewport = [0.5, 0, 0.5, 1] clear = false
          expose_world_to_shadow = "w2s1" expose_camera_near_far = "near_far" }
    ] }] } })";

TEST_F(ShadowMappingTest, LoadRefusesWhatTheCullingCannotHold) {
    struct Case {
        const char *slices, *expected;
    } cases[] = {
        {"", "\"slices\" is missing"},
        {"slices = [{ depth_end = 1 }]", "slice 0 has no \"output\""},
        {"slices = [{output = \"a\"} {output = \"a\"} {output = \"a\"} {output = \"a\"} {output = \"a\"}]",
         "5 slices, at most 4"},
    };
    for (const Case &c : cases) {
        // A refused config ends in the crash path, and exit_code_of runs the load so that the test
        // survives it. A capture made anew for each case keeps reports[0] from being the report of
        // an earlier one.
        CrashCapture crash;
        crash.exit_code_of([&] {
            load(std::string("{ g = { modifiers = [{ type = \"cascaded_shadow_mapping\" ") + c.slices +
                 " }] } }");
        });
        ASSERT_FALSE(crash.reports.empty()) << c.slices;
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr(c.expected));
    }
    {
        CrashCapture crash;
        crash.exit_code_of([&] {
            load(R"({ g = { modifiers = [{ type = "static_shadow_mapping" light_direction = "d" }] } })");
        });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("\"output\""));
    }
}

TEST_F(ShadowMappingTest, LoadReadsSlices) {
    load(TWO_SLICES);
    const CascadedShadowMapping &m = static_cast<CascadedShadowMapping &>(modifier());
    EXPECT_EQ(m.light_material, 0u);
    EXPECT_EQ(m.light_variable, id("sun"));
    EXPECT_EQ(m.padding, 2u);
    ASSERT_EQ(m.slices.size(), 2u);
    EXPECT_TRUE(m.slices[0].clear);
    EXPECT_FALSE(m.slices[1].clear);
    EXPECT_EQ(m.slices[1].depth_start, 10.0f);
    EXPECT_EQ(m.slices[1].viewport[0], 0.5f);
    EXPECT_EQ(m.slices[1].camera_near_far, id("near_far"));
    load(
        R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "mat:var:x" slices = [] }] } })");
    // A plain name leaves the material at 0. With colons, the first part is the material and the
    // second the variable. The modifier is fetched again because the second load brought its own.
    const CascadedShadowMapping &two = static_cast<CascadedShadowMapping &>(modifier());
    EXPECT_EQ(two.light_material, id("mat"));
    EXPECT_EQ(two.light_variable, id("var"));
}

TEST(ShadowFitTest, LightDistanceDependsOnHowSteepTheLightIs) {
    RenderCamera view(CameraProjection{0.1f, 50.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                       CameraProjection::FROM_FOV},
                      camera::identity());
    RenderCamera::update_frustum(view, 1, 1, 1);
    struct Case {
        Vector3 d;
        float distance;
    } cases[] = {{{0, 0, -1}, 250.0f}, {{1, 0, 0}, 1500.0f}};
    for (const Case &c : cases) {
        // The slice covers view depths 0 to 10 along +y. The camera stands back from the slice's
        // centre against the light, 250 units for a light straight down and 1500 for a horizontal
        // one.
        const SliceFit f = fit_slice(view, view, c.d, 0, 10);
        const Vector3 p = {f.pose.m[3][0], f.pose.m[3][1], f.pose.m[3][2]};
        const Vector3 back = {f.centre.x - p.x, f.centre.y - p.y, f.centre.z - p.z};
        EXPECT_NEAR(sqrtf(back.x * back.x + back.y * back.y + back.z * back.z), c.distance, 0.01f);
        // The camera looks along the light.
        EXPECT_NEAR(f.pose.m[1][0], c.d.x, 1e-6f);
        EXPECT_NEAR(f.pose.m[1][2], c.d.z, 1e-6f);
    }
}

TEST(ShadowFitTest, SnappedPositionsStayOnWholeTexels) {
    RenderCamera view(CameraProjection{0.1f, 50.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE,
                                       CameraProjection::FROM_FOV},
                      camera::identity());
    // The view moves by fractions of a texel, and the snapped camera must still sit on the texel
    // grid. Without that, static shadow edges would shimmer as the view moves.
    for (float shift : {0.0f, 0.013f, 0.021f, 0.37f}) {
        view.pose.m[3][0] = 3.0f + shift;
        RenderCamera::update_frustum(view, 1, 1, 1);
        SliceFit f = fit_slice(view, view, {0, 0.6f, -0.8f}, 0, 10);
        ASSERT_TRUE(snap_to_texels(f.pose, f.radius, 512, 256));
        // The map spans the fitted sphere's diameter, so a texel is 2 * radius / size. The two
        // sizes differ here, which would show an axis that was snapped with the other axis's
        // texel.
        const float tx = 2 * f.radius / 512, tz = 2 * f.radius / 256;
        const Vector3 p = {f.pose.m[3][0], f.pose.m[3][1], f.pose.m[3][2]};
        const float along_x = p.x * f.pose.m[0][0] + p.y * f.pose.m[0][1] + p.z * f.pose.m[0][2];
        const float along_z = p.x * f.pose.m[2][0] + p.y * f.pose.m[2][1] + p.z * f.pose.m[2][2];
        EXPECT_NEAR(along_x / tx, roundf(along_x / tx), 1e-2f) << shift;
        EXPECT_NEAR(along_z / tz, roundf(along_z / tz), 1e-2f) << shift;
    }
    SliceFit f = fit_slice(view, view, {0, 0, -1}, 0, 10);
    const Matrix4x4 before = f.pose;
    // With a width of 0 a texel would have no finite size. The call has to report this and leave
    // the pose untouched to the last byte, since the caller goes on to use it.
    EXPECT_FALSE(snap_to_texels(f.pose, f.radius, 0, 256));
    EXPECT_EQ(memcmp(&before, &f.pose, sizeof before), 0);
}

TEST(ShadowFitTest, PaddingShrinksTheSliceRectangle) {
    const float viewport[4] = {0.5f, 0, 0.5f, 1};
    const Matrix4x4 t = shadow_space_transform(viewport, 2, 1024, 1024);
    // The rectangle starts at u = 0.5 and is moved in by two of the target's 1024 texels, so clip
    // x = -1 lands on 0.5 + 2 / 1024 = 0.501953. Clip y = 1 is the top and gets the smallest v.
    const Vector4 left = camera::transform({-1, 1, 0, 1}, t), right = camera::transform({1, -1, 0, 1}, t);
    EXPECT_NEAR(left.x, 0.5f + 2.0f / 1024, 1e-6f);
    EXPECT_NEAR(right.x, 1.0f - 2.0f / 1024, 1e-6f);
    EXPECT_NEAR(left.y, 2.0f / 1024, 1e-6f); // v grows downwards
    EXPECT_NEAR(right.y, 1.0f - 2.0f / 1024, 1e-6f);
}

TEST_F(ShadowMappingTest, CastersGoToTheFinestSliceThatHoldsThemWhole) {
    load(TWO_SLICES);
    // Boxes wide enough to cover 4 texels of either slice.
    add_caster({-1, 4, -1}, {1, 6, 1}, false, 1);     // inside slice 0
    add_caster({-1, 2, -1}, {1, 30, 1}, false, 2);    // across the border of slice 0
    add_caster({-1, 25, -1}, {1, 27, 1}, false, 3);   // only in slice 1
    add_caster({-1, 500, -1}, {1, 502, 1}, false, 4); // in neither
    add_caster({-1, 500, -1}, {1, 502, 1}, true, 5);  // additional
    // Each slice takes one order number, so the two slices use 7 and 8 and the counter comes back
    // as 9.
    u32 counter = 7;
    render_first(counter);
    EXPECT_EQ(counter, 9u);
    const auto by_caster = draws_by_caster();
    EXPECT_THAT(by_caster.at(1), ElementsAre(7u));
    EXPECT_THAT(by_caster.at(2), ElementsAre(7u, 8u));
    EXPECT_THAT(by_caster.at(3), ElementsAre(8u));
    EXPECT_EQ(by_caster.count(4), 0u);
    EXPECT_THAT(by_caster.at(5), ElementsAre(7u, 8u));
    // The casters' draws carry the slice's key unchanged.
    for (const Draw &d : drawn())
        EXPECT_EQ(d.key, (u64(order_of(d.key)) << ORDER_SHIFT) | SHADOW_BASE | PASS_KEY) << d.caster;

    // Two set-up contexts, then one job context per slice.
    ASSERT_EQ(contexts.size(), 4u);
    const auto setup0 = recorded(*contexts[0]), setup1 = recorded(*contexts[1]);
    ASSERT_EQ(setup0.size(), 2u);
    EXPECT_EQ(order_numbers(setup0, SHADOW_BASE), (std::vector<u32>{7, 7}));
    // Opening and closing entries share the slice's order number. Bit 45 puts the closing entry
    // behind the caster draws, which have just the pass key, and behind particle systems, which
    // carry bit 44.
    EXPECT_EQ(setup0[1].key, (u64(7) << ORDER_SHIFT) | SHADOW_BASE | (u64(1) << 45));
    const auto kinds = [](const RecordedEntry &e) {
        std::vector<u32> k;
        for (const RecordedCommand &c : e.commands)
            k.push_back(c.kind);
        return k;
    };
    EXPECT_EQ(kinds(setup0[0]), (std::vector<u32>{21, 12, 13, 10, 10, 10, 10, 10, 10, 10, 10, 11, 14}));
    EXPECT_EQ(kinds(setup1[0]).back(), 11u); // "clear": false
    EXPECT_EQ(kinds(setup1[1]), (std::vector<u32>{12, 13, 21}));
    // Draws of different slices must not share a context, as each slice's jobs record into
    // contexts of their own. Collecting the contexts per slice shows a mix-up as a second element.
    std::set<RenderContext *> slice0, slice1;
    for (const Draw &d : drawn())
        (order_of(d.key) == 7 ? slice0 : slice1).insert(d.context);
    EXPECT_THAT(slice0, ElementsAre(contexts[2]));
    EXPECT_THAT(slice1, ElementsAre(contexts[3]));

    // Published: the slices' matrices, transposed, and the rectangle with 0 and 1 in between.
    const auto value = [&](u32 klass, const char *name) {
        // The fixture declared nothing but the sun, so finding these names at all shows that the
        // modifier declared them itself while rendering.
        const ShaderClassRange r = environment.classes[klass];
        const i32 at = environment.find(id(name), r.first, r.count);
        EXPECT_GE(at, 0) << name;
        return reinterpret_cast<const float *>(environment.value(u32(at)));
    };
    const float *vp_min = value(SHADER_VECTOR3, "vp_min");
    EXPECT_EQ(vp_min[0], 0.0f);
    EXPECT_EQ(vp_min[1], 0.0f);
    // The published matrix is transposed, so its first four floats are the factors that give u.
    // For the point (0, 5, 0) only the second factor and the offset count.
    const float *m = value(SHADER_MATRIX4X4, "w2s0");
    // The centre of caster 1 lands inside slice 0's half of the target.
    const float u = m[0] * 0 + m[1] * 5 + m[2] * 0 + m[3];
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 0.5f);
    const float *scale = value(SHADER_VECTOR3, "scale"), *bias = value(SHADER_VECTOR3, "bias");
    // (u, depth, v) from the rotation, scale and bias equals what the matrix gives.
    const auto untransposed = [](const float *s) {
        Matrix4x4 t;
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 4; ++c)
                t.m[c][r] = s[r * 4 + c];
        return t;
    };
    const Matrix4x4 w2s = untransposed(m), rot = untransposed(value(SHADER_MATRIX4X4, "rot"));
    // The point lies off the centre on all three axes, so a swapped axis or a wrong sign cannot
    // cancel out.
    const Vector3 p = {1, 5, -0.5f};
    const Vector4 expected = camera::transform({p.x, p.y, p.z, 1}, w2s);
    float light[3];
    for (u32 j = 0; j < 3; ++j)
        light[j] = p.x * rot.m[0][j] + p.y * rot.m[1][j] + p.z * rot.m[2][j];
    // In light space the second axis runs along the light and the third is the image's up
    // direction, while the matrix gives u, v and depth. That is why indices 1 and 2 are compared
    // crosswise. A scale and a bias are enough because the projection is orthographic and needs no
    // division by w.
    EXPECT_NEAR(light[0] * scale[0] + bias[0], expected.x, 1e-4f);
    EXPECT_NEAR(light[1] * scale[1] + bias[1], expected.z, 1e-4f);
    EXPECT_NEAR(light[2] * scale[2] + bias[2], expected.y, 1e-4f);
    const float *near_far = value(SHADER_VECTOR2, "near_far");
    EXPECT_NEAR(near_far[0], 0.1f, 1e-6f);
    // Names a slice leaves out declare nothing.
    for (u32 klass : {SHADER_MATRIX4X4, SHADER_VECTOR3, SHADER_VECTOR2})
        EXPECT_LT(environment.find(0, environment.classes[klass].first, environment.classes[klass].count), 0);
}

TEST_F(ShadowMappingTest, CasterJobsTakeAtMost128Items) {
    load(R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "sun"
        slices = [{ output = "shadow" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }] }] } })");
    for (u32 i = 0; i < 300; ++i)
        add_caster({0, 0, 0}, {1, 1, 1}, true);
    u32 counter = 1;
    render_first(counter);
    // One set-up context and three job contexts: 300 casters make jobs of 128, 128 and 44.
    // Additional casters are not culled, so the count does not depend on where the boxes lie.
    ASSERT_EQ(contexts.size(), 4u);
    std::map<RenderContext *, u32> per_context;
    for (const Draw &d : drawn())
        ++per_context[d.context];
    EXPECT_EQ(per_context[contexts[1]], 128u);
    EXPECT_EQ(per_context[contexts[2]], 128u);
    EXPECT_EQ(per_context[contexts[3]], 44u);
}

// A visualizer noting the key, context and camera of every draw of its system.
struct NotingFactory : ParticleVisualizerFactory {
    struct Noted {
        u64 key;
        void *context;
        const RenderCamera *camera;
    };
    struct Visualizer : ParticleVisualizer {
        explicit Visualizer(NotingFactory &f) : factory(f) {}
        void draw(const ParticleDrawArgs &a) override {
            const ParticlePassValues &pass = *static_cast<const ParticlePassValues *>(a.pass_values);
            // Particle systems are drawn from pool threads, so several visualizers could note a
            // draw at the same moment.
            std::lock_guard<std::mutex> lock(factory.lock);
            factory.noted.push_back({pass.sort_key, a.render_context, pass.camera});
        }
        NotingFactory &factory;
    };
    ParticleVisualizer *create(u32, const ParticleVisualizerSetup &setup) override {
        // Built in memory from the allocator the setup names and not with plain new, since the
        // factory does not release it.
        return new (setup.allocator->allocate(sizeof(Visualizer), alignof(Visualizer)).pointer)
            Visualizer(*this);
    }
    std::mutex lock;
    std::vector<Noted> noted;
};

TEST_F(ShadowMappingTest, ParticleSystemsDrawWithTheSlicesKeyAndTheParticleBit) {
    load(R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "sun"
        slices = [{ output = "shadow" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }] }] } })");
    NotingFactory factory;
    ParticleEffectWriter effect;
    ParticleEffectWriter::Cloud &cloud = effect.cloud();
    cloud.shadow_caster = 1;
    cloud.visualizer(particle_effect::VISUALIZER_BILLBOARD);
    const std::vector<u8> bytes = effect.bytes();
    RenderParticleWorld particles(allocator, nullptr, &jobs);
    // The system is placed in the particle world's own allocator because it joins that world's
    // active list, and the test does not destroy it itself.
    void *memory = particles.allocator.allocate(sizeof(ParticleSystem), 16).pointer;
    particles.active.push_back(new (memory) ParticleSystem(particles.allocator, bytes.data(), identity(), 1,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, 0, factory));
    // The system's index, and one past the systems as a stale entry would name.
    for (u32 index : {0u, 1u}) {
        CullableRecord r = {};
        r.world = identity();
        r.local_min = r.world_min = {-1, 4, -1, 1};
        r.local_max = r.world_max = {1, 6, 1, 1};
        r.handle = index;
        r.class_word = render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM] | (0x18u << 24);
        // Two records are pushed although there is a single active system. The second record's
        // index lies past the list and has to be skipped, which the later count of one noted draw
        // confirms.
        particles.shadow_culling().push_record(r);
    }
    world.particle_world = &particles;
    u32 counter = 3;
    render_first(counter);
    // The particle world is a local that ends with this test, while the fixture's world lives on
    // into its destructor, so the pointer is taken back first.
    world.particle_world = nullptr;
    ASSERT_EQ(factory.noted.size(), 1u);
    // The key is made of the slice's order number 3, the base and bit 44. Unlike the GUI casters'
    // draws it has no shader pass bits.
    EXPECT_EQ(factory.noted[0].key, (u64(3) << ORDER_SHIFT) | SHADOW_BASE | (u64(1) << 44));
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(factory.noted[0].context, contexts[1]);
    // Just the address is compared. The camera belongs to the finished run and is not to be read
    // any more.
    EXPECT_NE(factory.noted[0].camera, &view) << "drawn with the slice camera";
}

TEST_F(ShadowMappingTest, NoLightDirectionRecordsNothing) {
    load(R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping"
        slices = [{ output = "shadow" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }] }] } })");
    // The caster would be drawn in any slice, so the empty recording is due to the missing
    // direction and not to an empty scene. The untouched counter shows that no order number was
    // spent either.
    add_caster({0, 0, 0}, {1, 1, 1}, true);
    u32 counter = 4;
    render_first(counter);
    EXPECT_EQ(counter, 4u);
    EXPECT_TRUE(contexts.empty());
}

TEST_F(ShadowMappingTest, AnEmptySliceClearsAndRestoresWithoutJobs) {
    load(R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "sun"
        slices = [{ output = "shadow" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }] }] } })");
    u32 counter = 1;
    render_first(counter);
    ASSERT_EQ(contexts.size(), 1u);
    // The two entries are the slice's opening and closing ones. They are needed even without
    // casters, because the target must not keep an older shadow.
    EXPECT_EQ(recorded(*contexts[0]).size(), 2u);
}

TEST_F(ShadowMappingTest, ASliceWhoseNamesAreMissingIsSkippedAndLoggedOnce) {
    load(R"({ g = { modifiers = [{ type = "cascaded_shadow_mapping" light_direction = "sun" slices = [
        { output = "nowhere" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }
        { output = "shadow" depth_range = "no_range" viewport = [0, 0, 1, 1] }
        { output = "shadow" mask_material = "no_material" depth_start = 0 depth_end = 10 viewport = [0, 0, 1, 1] }
        { output = "shadow" depth_start = 0 depth_end = 10 viewport = [0, 0, 0, 1] }
    ] }] } })");
    u32 counter = 1;
    render_first(counter);
    render_first(counter);
    // Skipped slices still use up their order numbers, which keeps the numbering independent of
    // missing names: 1 + 2 runs * 4 slices = 9. The second run is also there to show that the
    // messages are not repeated.
    EXPECT_EQ(counter, 9u);
    // Only the zero-width slice records, unsnapped.
    EXPECT_EQ(contexts.size(), 1u);
    for (const char *name : {"not a render target", "depth range", "material", "covers no texel"}) {
        // The first search proves that the message was logged, the second that it was logged no
        // more than once over both runs.
        const size_t first = log.text.find(name);
        EXPECT_NE(first, std::string::npos) << name << "\n" << log.text;
        EXPECT_EQ(log.text.find(name, first + 1), std::string::npos) << name << " twice";
    }
}

class StaticShadowTest : public ShadowMappingTest {
protected:
    StaticShadowTest() {
        // The request is a global, so it is cleared before and after each test. A request left
        // standing would make another test's first run redraw the map.
        static_shadow_bake_request = 0;
        environment.add_variable({SHADER_SCALAR, 1, id("ssm_enabled"), ShaderVariable::NO_OFFSET, 0});
        environment.add_variable({SHADER_VECTOR3, 1, id("ssm_center"), ShaderVariable::NO_OFFSET, 0});
        environment.add_variable({SHADER_VECTOR2, 1, id("ssm_near_far"), ShaderVariable::NO_OFFSET, 0});
        environment.add_variable({SHADER_SCALAR, 1, id("ssm_radius"), ShaderVariable::NO_OFFSET, 0});
        environment.add_variable({SHADER_SCALAR, 1, id("ssm_rotation"), ShaderVariable::NO_OFFSET, 0});
        // The base constructor has already written the sun's direction. Adding variables calls for
        // another finalize, and this form keeps that value.
        environment.finalize_keeping_values();
        set("ssm_enabled", SHADER_SCALAR, {1});
        set("ssm_center", SHADER_VECTOR3, {0, 0, 0});
        set("ssm_near_far", SHADER_VECTOR2, {10, 20});
        set("ssm_radius", SHADER_SCALAR, {100});
        set("ssm_rotation", SHADER_SCALAR, {0});
        load(
            R"({ g = { modifiers = [{ type = "static_shadow_mapping" light_direction = "sun" output = "shadow"
            expose_rotation = "ssm_matrix" }] } })");
        add_caster({0, 0, 0}, {1, 1, 1});
    }
    ~StaticShadowTest() override { static_shadow_bake_request = 0; }
    void set(const char *name, u32 klass, std::initializer_list<float> v) {
        const ShaderClassRange r = environment.classes[klass];
        // Copies as many floats as the list holds, so the list has to match the variable's class:
        // one for a scalar, two for near and far, three for the centre.
        memcpy(environment.value(u32(environment.find(id(name), r.first, r.count))), v.begin(), 4 * v.size());
    }
    const float *exposed() {
        const ShaderClassRange r = environment.classes[SHADER_MATRIX4X4];
        // The fixture does not declare this matrix. It exists once the modifier has run, so this
        // may be called only after a render, and it looks the place up anew each time.
        return reinterpret_cast<const float *>(
            environment.value(u32(environment.find(id("ssm_matrix"), r.first, r.count))));
    }
};

TEST_F(StaticShadowTest, RedrawsOncePerRequestWhileTheMatrixFollows) {
    u32 counter = 2;
    render_first(counter);
    EXPECT_TRUE(contexts.empty());
    // Element 3 of the transposed matrix is the offset of u, so it has to change when the map's
    // centre moves by 30 along x. It is copied here because the next run overwrites it.
    const float before = exposed()[3];
    set("ssm_center", SHADER_VECTOR3, {30, 0, 0});
    render_first(counter);
    EXPECT_NE(exposed()[3], before);
    EXPECT_TRUE(contexts.empty());

    // A request is held back while the enabling value is not yet exactly 1. At 0.9999 nothing is
    // drawn and the request stays pending for a later frame.
    static_shadow_bake_request = 1;
    set("ssm_enabled", SHADER_SCALAR, {0.9999f});
    render_first(counter);
    EXPECT_TRUE(contexts.empty());
    EXPECT_EQ(static_shadow_bake_request, 1);

    set("ssm_enabled", SHADER_SCALAR, {1});
    render_first(counter);
    EXPECT_EQ(static_shadow_bake_request, 0);
    // Baking the static map takes no order number from the counter, which is still at the 2 it
    // started with.
    EXPECT_EQ(counter, 2u);
    ASSERT_GE(contexts.size(), 2u);
    // GUIs are not among what the static map draws.
    EXPECT_TRUE(drawn().empty());
    // The request was used up by the previous run, so this one has nothing to draw.
    render_first(counter);
    EXPECT_TRUE(contexts.empty());
}

TEST(StaticShadowCameraTest, DirectionLengthScalesTheDistanceOnly) {
    const StaticShadowCamera one = static_shadow_camera({0, 0, 0}, {0, 0, -1}, 10, 20, 100, 0);
    const StaticShadowCamera two = static_shadow_camera({0, 0, 0}, {0, 0, -2}, 10, 20, 100, 0);
    EXPECT_FLOAT_EQ(one.pose.m[3][2], 110.0f);
    EXPECT_FLOAT_EQ(two.pose.m[3][2], 220.0f);
    // The look direction is normalised, while the distance grows with the length of the direction
    // passed in: 110 units for length 1 and 220 for length 2.
    EXPECT_FLOAT_EQ(two.pose.m[1][2], -1.0f);
    // Ninety degrees is a quarter turn around the look direction: the old right axis becomes the
    // up axis, and the right axis becomes the old up axis reversed.
    const StaticShadowCamera turned = static_shadow_camera({0, 0, 0}, {0, 0, -1}, 10, 20, 100, 90);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_NEAR(turned.pose.m[0][k], -one.pose.m[2][k], 1e-6f);
        EXPECT_NEAR(turned.pose.m[2][k], one.pose.m[0][k], 1e-6f);
    }
}

class AtlasedShadowTest : public ShadowMappingTest {
protected:
    AtlasedShadowTest() { add_target("atlas", 1024, 1024); }
    // The lights are members of this class and are destroyed before the base class's world, so the
    // world's pointers to them are dropped first.
    ~AtlasedShadowTest() override { world.view_lights.visible.clear(); }

    void load_atlas(const char *extra = "min_max_resolution = [128, 512]") {
        load(std::string("{ g = { modifiers = [{ type = \"atlased_shadow_mapping\" output = \"atlas\" "
                         "registry_name = \"shadows\" clear = true ") +
             extra + " }] } }");
    }
    // A light at `position`; a spot looks along +y with the view.
    RenderLight *add_light(u32 type, const Vector3 &position, bool casts) {
        LightState s = {};
        s.type = type;
        s.falloff_end = 20;
        s.spot_angle_end = 1.0f;
        s.flags = casts ? LightState::CASTS_SHADOWS : 0;
        // The main-side light is needed just to build the render twin, so it can end with this
        // function. The pose is then set on the twin directly.
        Light main(nullptr, 0, s, 0);
        RenderLight *l = lights.emplace_back(std::make_unique<RenderLight>(main, 0)).get();
        l->world_pose = identity();
        l->world_pose.m[3][0] = position.x;
        l->world_pose.m[3][1] = position.y;
        l->world_pose.m[3][2] = position.z;
        return l;
    }
    // Non-casters first, as the render world orders them.
    void set_lights(std::vector<RenderLight *> plain, std::vector<RenderLight *> casting) {
        world.view_lights.visible.clear();
        for (RenderLight *l : plain)
            world.view_lights.visible.push_back(l);
        for (RenderLight *l : casting)
            world.view_lights.visible.push_back(l);
        // From this index on, the visible list holds casting lights. Shadow queries take an index
        // into the whole list: with one plain light ahead of it, the first casting light is light
        // 1 and not light 0.
        world.view_lights.first_shadow_caster = u32(plain.size());
    }
    // Sub-orders of the modifier's own ranges.
    std::vector<u32> frame() {
        release_contexts();
        RenderContext *rc = device->allocate_render_context();
        u32 counter = 0;
        render_modifier(modifier(), *rc, SHADOW_BASE, &counter, context, 0);
        std::vector<u32> out;
        // These are the entries on the context passed in, so they have to be read before it is
        // released. The sub-order is the 16 bits from bit 30 up, and caster draws recorded by jobs
        // do not show up here.
        for (const RecordedEntry &e : recorded(*rc))
            out.push_back(u32((e.key >> 30) & 0xFFFF));
        device->release_render_contexts(&rc, 1);
        return out;
    }
    const ShadowAtlas &atlas() {
        const ShadowAtlas *a = find_shadow_atlas(context, id("shadows"));
        EXPECT_NE(a, nullptr);
        return *a;
    }
    // Where a world point lands in the atlas.
    static Vector3 in_atlas(const Matrix4x4 &m, const Vector3 &p) {
        const Vector4 c = camera::transform({p.x, p.y, p.z, 1}, m);
        return {c.x / c.w, c.y / c.w, c.z / c.w};
    }
    // Held by pointer so that a light's address stays the same while the vector grows. The visible
    // list stores that address, and the cached modifier uses it as its key.
    std::vector<std::unique_ptr<RenderLight>> lights;
};

TEST_F(AtlasedShadowTest, LoadRefusesAMissingOutputOrResolutionRange) {
    struct Case {
        const char *config, *expected;
    } cases[] = {
        {"min_max_resolution = [128, 512]", "\"output\""},
        {"output = \"atlas\"", "\"min_max_resolution\""},
        {"output = \"atlas\" min_max_resolution = [128]", "\"min_max_resolution\""},
        {"output = \"atlas\" min_max_resolution = [0, 512]", "\"min_max_resolution\""},
        {"output = \"atlas\" min_max_resolution = [512, 128]", "minimum above its maximum"},
        {"output = \"atlas\" min_max_resolution = [128, 1e30]", "past any render target"},
        {"output = \"atlas\" min_max_resolution = [128, 512] padding = -1", "\"padding\""},
        {"output = \"atlas\" min_max_resolution = [128.0, 0.5]", "below 1"},
    };
    for (const Case &c : cases) {
        CrashCapture crash;
        crash.exit_code_of([&] {
            load(std::string("{ g = { modifiers = [{ type = \"atlased_shadow_mapping\" ") + c.config +
                 " }] } }");
        });
        ASSERT_FALSE(crash.reports.empty()) << c.config;
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("atlased_shadow_mapping"));
        EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr(c.expected));
    }
}

TEST_F(AtlasedShadowTest, SpotFaceGetsARegionItsCastersAndAMatrixIntoIt) {
    load_atlas();
    add_caster({-1, 9, -1}, {1, 11, 1});
    RenderLight *plain = add_light(LightState::OMNI, {0, 0, 0}, false);
    RenderLight *spot = add_light(LightState::SPOT, {0, 0, 0}, true);
    set_lights({plain}, {spot});
    // The set-up, then the opening and closing range of the one face, then the end.
    EXPECT_THAT(frame(), ElementsAre(1, 2, 4, 5));
    const auto draws = draws_by_caster();
    ASSERT_EQ(draws.size(), 1u);
    // Sub-order 3 lies between the face's opening range 2 and closing range 4, so the casters draw
    // while the face's region is set up.
    for (const Draw &d : drawn())
        EXPECT_EQ((d.key >> 30) & 0xFFFF, 3u);

    const ShadowAtlas &a = atlas();
    EXPECT_EQ(a.map_count(), 0u);
    EXPECT_EQ(a.atlas_description()->width, 1024u);
    // This atlas has a single map, so has_shadow ignores the mask, even 0, and both map names give
    // the same matrix pointer. map_count stays 0 although a face has a shadow.
    for (u32 mask : {0u, 1u, 2u, 0xFFu})
        EXPECT_TRUE(a.has_shadow(1, 0, mask)) << mask;
    EXPECT_EQ(a.shadow_matrix(1, 0, ShadowAtlas::DYNAMIC_MAP),
              a.shadow_matrix(1, 0, ShadowAtlas::CACHED_MAP));
    const Vector3 p = in_atlas(*a.shadow_matrix(1, 0, 0), {0, 10, 0});
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, 1);
    EXPECT_GT(p.y, 0);
    EXPECT_LT(p.y, 1);
    EXPECT_EQ(a.shadow_pose(1, 0)->m[3][1], 0.0f);
    // Outside this frame's casters: the non-caster, a second face, a light past the list.
    const Matrix4x4 zero = {};
    // Indices out of range, up to ~0u, have to be accepted. The matrix and the pose come back as
    // zeros and not as null pointers, so callers can read them without a check.
    for (auto [light, face] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 0u}, {~0u, 0u}}) {
        EXPECT_FALSE(a.has_shadow(light, face, 1)) << light << " " << face;
        EXPECT_EQ(memcmp(a.shadow_matrix(light, face, 1), &zero, sizeof zero), 0);
        EXPECT_EQ(memcmp(a.shadow_pose(light, face), &zero, sizeof zero), 0);
    }
}

TEST_F(AtlasedShadowTest, OmniFacesWithoutCastersHaveNoShadow) {
    load_atlas();
    add_caster({-1, 4, -1}, {1, 6, 1}); // in the +y face only
    set_lights({}, {add_light(LightState::OMNI, {0, 0, 0}, true)});
    frame();
    const ShadowAtlas &a = atlas();
    for (u32 f = 0; f < 6; ++f)
        EXPECT_EQ(a.has_shadow(0, f, 1), f == 3) << f;
    EXPECT_FALSE(a.has_shadow(0, 6, 1));
    EXPECT_EQ(a.shadow_pose(0, 3)->m[1][1], 1.0f) << "the +y face looks along +y";
}

TEST_F(AtlasedShadowTest, FrameWithoutCastingLightsRecordsNothingAndKeepsTheRecords) {
    load_atlas();
    add_caster({-1, 9, -1}, {1, 11, 1});
    RenderLight *spot = add_light(LightState::SPOT, {0, 0, 0}, true);
    set_lights({}, {spot});
    frame();
    set_lights({add_light(LightState::OMNI, {0, 0, 0}, false)}, {});
    EXPECT_TRUE(frame().empty());
    // Nothing is rewritten in a frame without casting lights. Index 0 now names the omni light,
    // yet the answer is still the one recorded for the spot.
    EXPECT_TRUE(atlas().has_shadow(0, 0, 1)) << "last frame's records stay";
}

TEST_F(AtlasedShadowTest, AtlasTooSmallForAnyFaceLeavesEveryFaceUnshadowedQuietly) {
    add_target("tiny", 64, 64);
    load(R"({ g = { modifiers = [{ type = "atlased_shadow_mapping" output = "tiny" registry_name = "shadows"
             min_max_resolution = [128, 512] }] } })");
    add_caster({-1, 9, -1}, {1, 11, 1});
    set_lights({},
               {add_light(LightState::SPOT, {0, 0, 0}, true), add_light(LightState::OMNI, {0, 0, 0}, true)});
    // The target has 64 texels a side and the smallest face needs 128, so no face is placed. What
    // remains are the set-up and end ranges. A lack of room is an ordinary outcome and is not
    // logged.
    EXPECT_THAT(frame(), ElementsAre(1, 2));
    EXPECT_TRUE(drawn().empty());
    for (u32 f = 0; f < 6; ++f)
        EXPECT_FALSE(atlas().has_shadow(1, f, 1));
    EXPECT_FALSE(atlas().has_shadow(0, 0, 1));
    EXPECT_EQ(log.text.find("atlas"), std::string::npos) << log.text;
}

TEST_F(AtlasedShadowTest, OutputThatNamesNoTargetIsLoggedOnceAndRecordsNothing) {
    load(R"({ g = { modifiers = [{ type = "atlased_shadow_mapping" output = "nowhere"
             min_max_resolution = [128, 512] }] } })");
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());
    const size_t first = log.text.find("nowhere");
    ASSERT_NE(first, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find("nowhere", first + 1), std::string::npos) << log.text;
}

TEST_F(AtlasedShadowTest, RunningOutOfPackingNodesEndsPlacementAndIsLoggedOnce) {
    // Faces of 8 texels in 1024: room for 16384, but the tree's nodes run out after about 2048.
    load_atlas("min_max_resolution = [8, 8]");
    // Each face needs something to draw here. A face without casters would leave its leaf free for
    // the next one, and the nodes would not run out.
    add_caster({-1, 9, -1}, {1, 11, 1}, true); // drawn into every face
    std::vector<RenderLight *> casting;
    for (u32 i = 0; i < 400; ++i)
        casting.push_back(add_light(LightState::OMNI, {0, 0, 0}, true));
    set_lights({}, casting);
    frame();
    frame();
    // The faces placed before the nodes ran out keep their regions; the rest have no shadow.
    const ShadowAtlas &a = atlas();
    u32 shadowed = 0;
    for (u32 l = 0; l < 400; ++l)
        for (u32 f = 0; f < 6; ++f)
            shadowed += a.has_shadow(l, f, 1);
    EXPECT_GT(shadowed, 1000u);
    // The 400 omni lights ask for 2400 faces, so a count below that shows that some were refused.
    EXPECT_LT(shadowed, 2400u);
    const std::string text = "The size of the packing nodes array is too small";
    const size_t first = log.text.find(text);
    ASSERT_NE(first, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(text, first + 1), std::string::npos);
}

TEST_F(AtlasedShadowTest, CastersOfAFaceAreDrawnInJobsOfAtMost128) {
    load_atlas();
    for (u32 i = 0; i < 300; ++i)
        add_caster({-1, 9, -1}, {1, 11, 1});
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    frame();
    std::map<RenderContext *, u32> per_context;
    for (const Draw &d : drawn())
        ++per_context[d.context];
    std::vector<u32> sizes;
    for (const auto &[c, n] : per_context)
        sizes.push_back(n);
    // The map is ordered by context address, which differs from run to run, so the sizes are
    // sorted before they are compared.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_THAT(sizes, ElementsAre(44, 128, 128));
}

// Which of two lights of one level takes the only room goes by their places in the visible list,
// whichever was made first (both executables make them at other addresses).
TEST_F(AtlasedShadowTest, LightsOfOneLevelTakeTheAtlasByTheirPlaceInTheList) {
    // A target of 512 with both resolution limits at 512 has room for exactly one face, so one of
    // the two lights has to lose.
    add_target("one_face", 512, 512);
    load(
        R"({ g = { modifiers = [{ type = "atlased_shadow_mapping" output = "one_face" registry_name = "shadows"
             min_max_resolution = [512, 512] }] } })");
    add_caster({-1, 9, -1}, {1, 11, 1});
    RenderLight *a = add_light(LightState::SPOT, {0, 0, 0}, true);
    RenderLight *b = add_light(LightState::SPOT, {0, 0, 0}, true);
    // Swapping the lights tells place from identity: index 1 wins both times. Packing keys sort in
    // descending order, so at the same level the higher light index goes first.
    for (const auto &[first, second] : {std::pair{a, b}, std::pair{b, a}}) {
        set_lights({}, {first, second});
        frame();
        EXPECT_FALSE(atlas().has_shadow(0, 0, ShadowAtlas::DYNAMIC_MAP)) << (first == a ? "a, b" : "b, a");
        EXPECT_TRUE(atlas().has_shadow(1, 0, ShadowAtlas::DYNAMIC_MAP)) << (first == a ? "a, b" : "b, a");
    }
}

TEST_F(AtlasedShadowTest, CastersUnderFourTexelsOfTheirFaceAreDropped) {
    load_atlas();
    // A flat but wide caster that gives the face a shadow in the first frame. Without it there
    // would be no matrix to measure texels with.
    add_caster({-1, 9.999f, -1}, {1, 10.001f, 1});
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    frame();
    // Thin squares 10 m down the spot's view, sized in the face's texels there.
    const Matrix4x4 m = *atlas().shadow_matrix(0, 0, ShadowAtlas::DYNAMIC_MAP);
    // Projects two points one metre apart at the distance of the test squares and turns the
    // difference into texels of the 1024-wide atlas. The light stays as it is, so the measure
    // still holds in the second frame.
    const float texels_per_metre = std::abs(in_atlas(m, {1, 10, 0}).x - in_atlas(m, {0, 10, 0}).x) * 1024;
    ASSERT_GT(texels_per_metre, 0.0f);
    const float sizes[] = {2.5f, 3.5f, 4.5f, 6.0f};
    for (u32 i = 0; i < 4; ++i) {
        // Half the side in metres. At 50 texels per metre, for example, a square of 4.5 texels
        // would have h = 0.5 * 4.5 / 50 = 0.045. Rectangle counts 2 to 5 tell the squares apart
        // from the first caster.
        const float h = 0.5f * sizes[i] / texels_per_metre;
        add_caster({-h, 9.9999f, -h}, {h, 10.0001f, h}, false, i + 2);
    }
    frame();
    const auto by_caster = draws_by_caster();
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(by_caster.count(i + 2), sizes[i] >= 4.0f ? 1u : 0u) << sizes[i] << " texels";
}

// Static casters go to the cached atlas and dynamic ones to the dynamic atlas, so a caster's draw
// count says which map was drawn. Casters are callback objects that count their draws.
class CachedShadowTest : public AtlasedShadowTest {
protected:
    CachedShadowTest() : clear_description(allocator) {
        // load_cached asks for tiles of 128 texels, so this target holds 4 by 4 tiles. It is
        // entered among the global resources as well as among the targets.
        RenderTargetDescription &cached = add_target("cached", 512, 512);
        ri->global_resources->set(IdString32("cached"), &cached.resource);
        clear_description.name = id("clear_shader");
        clear_description.passes = &pass;
        clear_description.pass_count = 1;
        ri->shader_manager->add_shader(clear_description, clear_description.name, {nullptr, 0},
                                       ri->shader_manager->context_callbacks);
        // The template has one entry, for the "default" context. run_frame has to select that
        // context on its render context, or the lookup of the clear shader would not meet this
        // entry.
        ShaderTemplateOption option = {id("clear_shader"), 0, nullptr, 0};
        ShaderTemplateEntry entry = {id("default"), &option, 1};
        ri->shader_manager->register_template({id("clear"), &entry, 1});
    }
    ~CachedShadowTest() override {
        // Undone in the reverse order of set-up: first the generators, whose modifier uses the
        // template, then the template, which names the shader, and last the shader, whose
        // description is a member of this class.
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        ri->shader_manager->release_template(id("clear"));
        ri->shader_manager->remove_shaders(&clear_description, 1, nullptr);
    }
    void load_cached(const char *extra = "", const char *cached = "cached") {
        load(std::string(
                 "{ g = { modifiers = [{ type = \"cached_atlased_shadow_mapping\" output = [\"atlas\", \"") +
             cached +
             "\"] registry_name = \"shadows\" min_max_resolution = [128, 512] cached_resolution = 128 " +
             extra + " }] } }");
    }
    CachedAtlasedShadow &cached_modifier() { return static_cast<CachedAtlasedShadow &>(modifier()); }

    struct Tag {
        CachedShadowTest *test;
        u32 caster;
    };
    static void note(void *user, const CallbackJobContext &) {
        const Tag &t = *static_cast<const Tag *>(user);
        // Casters are drawn by jobs on several threads, and they all count into the same map.
        std::lock_guard<std::mutex> guard(t.test->draws_lock);
        ++t.test->draws[t.caster];
    }
    // Caster `tag`, a box in the static or the dynamic caster set.
    void add_box(u32 tag, const Vector3 &lo, const Vector3 &hi, bool is_static) {
        RenderCallbackObject &twin = callbacks.emplace_back();
        twin.block.object_render = note;
        // The callback gets just this pointer, so the tag has to stay where it is. That is why
        // tags and callbacks are kept in deques.
        twin.user = &tags.emplace_back(Tag{this, tag});
        const u32 slot = world.objects.size();
        world.objects.push_back(&twin);
        CullableRecord r = {};
        r.world = identity();
        r.local_min = r.world_min = {lo.x, lo.y, lo.z, 1};
        r.local_max = r.world_max = {hi.x, hi.y, hi.z, 1};
        r.handle = slot;
        r.class_word = render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT] | (0x18u << 24);
        (is_static ? world.static_shadow_casters : world.dynamic_shadow_casters).push_record(r);
    }
    // What one frame recorded on the modifier's own context: mask uploads and clear-pass draws.
    struct Frame {
        u32 uploads = 0, clears = 0;
        std::vector<u32> orders;
        bool dynamic_cleared = false;
    };
    Frame run_frame() {
        release_contexts();
        RenderContext *rc = device->allocate_render_context();
        rc->shader_context_index = ri->shader_manager->context_index(id("default")); // as a generator's is
        u32 counter = 0;
        render_modifier(modifier(), *rc, SHADOW_BASE, &counter, context, 0);
        Frame f;
        for (const RecordedEntry &e : recorded(*rc)) {
            f.orders.push_back(u32((e.key >> 30) & 0xFFFF));
            for (const RecordedCommand &c : e.commands) {
                if (c.kind == RENDER_COMMAND_UPDATE_TEXTURE) ++f.uploads;
                // Sub-order 1 is the modifier's first range, which sets up the dynamic atlas. A
                // clear at any other place is not counted as clearing it.
                if (c.kind == RENDER_COMMAND_CLEAR && f.orders.back() == 1) f.dynamic_cleared = true;
            }
            // The casters are callback objects that record nothing, so a draw entry on this
            // context can only come from the pass that clears cached tiles.
            if (e.kind == COMMAND_ENTRY_DRAW) ++f.clears;
        }
        device->release_render_contexts(&rc, 1);
        return f;
    }
    u32 drawn_count(u32 tag) {
        std::lock_guard<std::mutex> guard(draws_lock);
        // A caster that was not drawn has no entry yet, and the index operator adds one with the
        // value 0.
        return draws[tag];
    }
    u32 marked_tiles() {
        const Array<u8> &m = cached_modifier().clear_mask_bytes;
        // The mask has one byte per tile of the cached atlas, and 255 marks a tile that the clear
        // pass has to wipe.
        return u32(std::count(m.begin(), m.end(), u8(255)));
    }

    ShaderDescription clear_description;
    std::deque<RenderCallbackObject> callbacks;
    std::deque<Tag> tags;
    std::mutex draws_lock;
    std::map<u32, u32> draws;
};

TEST_F(CachedShadowTest, LoadRefusesMalformedOutputsAndTileSizes) {
    add_target("wide", 512, 256);
    ri->global_resources->set(IdString32("wide"), &targets.back().resource);
    struct Case {
        const char *config, *key;
    } cases[] = {
        {"output = \"atlas\" min_max_resolution = [128, 512] cached_resolution = 128", "\"output\""},
        {"output = [\"atlas\"] min_max_resolution = [128, 512] cached_resolution = 128", "\"output\""},
        {"output = [\"atlas\", 3] min_max_resolution = [128, 512] cached_resolution = 128", "\"output\""},
        {"output = [\"atlas\", \"wide\"] min_max_resolution = [128, 512] cached_resolution = 128",
         "not square"},
        {"output = [\"atlas\", \"cached\"] min_max_resolution = [128, 512] cached_resolution = 0",
         "\"cached_resolution\""},
        {"output = [\"atlas\", \"cached\"] min_max_resolution = [128, 512]", "\"cached_resolution\""},
        {"output = [\"atlas\", \"cached\"] min_max_resolution = [128, 512] cached_resolution = 1024",
         "above the cached atlas size"},
        {"output = [\"atlas\", \"cached\"] cached_resolution = 128", "\"min_max_resolution\""},
    };
    for (const Case &c : cases) {
        CrashCapture crash;
        crash.exit_code_of([&] {
            load(std::string("{ g = { modifiers = [{ type = \"cached_atlased_shadow_mapping\" ") + c.config +
                 " }] } }");
        });
        ASSERT_FALSE(crash.reports.empty()) << c.config;
        const std::string text = crash.reports[0].message + crash.reports[0].details;
        EXPECT_THAT(text, HasSubstr("cached_atlased_shadow_mapping")) << c.config;
        EXPECT_THAT(text, HasSubstr(c.key)) << c.config;
    }
}

TEST_F(CachedShadowTest, TileGridPastTheNodesIsAConfigurationErrorAndRecordsNothing) {
    RenderTargetDescription &big = add_target("big", 4096, 4096);
    ri->global_resources->set(IdString32("big"), &big.resource);
    // 4096 / 64 makes 64 by 64 = 4096 tiles, and the inner nodes of the splits come on top, which
    // is more than the tree can hold. Unlike malformed keys this does not stop the load: it is
    // logged, and the modifier then records nothing.
    load(R"({ g = { modifiers = [{ type = "cached_atlased_shadow_mapping" output = ["atlas", "big"]
             registry_name = "shadows" min_max_resolution = [128, 512] cached_resolution = 64 shader = "clear" }] } })");
    EXPECT_TRUE(log.contains("cached_resolution")) << log.text;
    EXPECT_TRUE(log.contains("cached_atlased_shadow_mapping")) << log.text;
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    EXPECT_TRUE(run_frame().orders.empty());
    EXPECT_EQ(drawn_count(1), 0u);
}

TEST_F(CachedShadowTest, StillLightDrawsItsCachedMapOnce) {
    load_cached("shader = \"clear\"");
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    const Frame first = run_frame();
    EXPECT_EQ(drawn_count(1), 1u) << log.text;
    EXPECT_EQ(first.uploads, 1u);
    EXPECT_EQ(first.clears, 1u);
    EXPECT_TRUE(first.dynamic_cleared);
    EXPECT_EQ(marked_tiles(), 1u) << "the tile handed out is cleared first";
    const ShadowAtlas &a = atlas();
    EXPECT_TRUE(a.has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    EXPECT_FALSE(a.has_shadow(0, 0, ShadowAtlas::DYNAMIC_MAP)) << "no dynamic casters";
    EXPECT_EQ(a.map_count(), 1u);
    // Taken by value, because the records are written again in each frame and a pointer would
    // compare them with themselves.
    const Matrix4x4 matrix = *a.shadow_matrix(0, 0, ShadowAtlas::CACHED_MAP);
    for (int i = 0; i < 3; ++i) {
        const Frame later = run_frame();
        EXPECT_EQ(later.uploads, 0u);
        EXPECT_EQ(later.clears, 0u);
        EXPECT_TRUE(later.dynamic_cleared) << "the dynamic atlas is cleared every frame";
        EXPECT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
        // A cached map that is merely kept still counts, so a reader of the atlas sees the same
        // number whether or not the tile was redrawn.
        EXPECT_EQ(atlas().map_count(), 1u);
        EXPECT_EQ(memcmp(atlas().shadow_matrix(0, 0, ShadowAtlas::CACHED_MAP), &matrix, sizeof matrix), 0);
    }
    EXPECT_EQ(drawn_count(1), 1u);
    // The cache finds a light by its address, turned into a 64-bit number. Four frames were run,
    // numbered from 0, so the last is 3. It is noted even when the tile is just reused, which is
    // what keeps a still light from looking unused.
    EXPECT_EQ(cached_modifier()
                  .cache.find(u64(reinterpret_cast<uintptr_t>(world.view_lights.visible[0])))
                  ->last_used_frame,
              3u);
}

TEST_F(CachedShadowTest, MovingTheLightClearsAndRedrawsTheSameTile) {
    load_cached("shader = \"clear\"");
    add_box(1, {-2, 9, -2}, {2, 11, 2}, true);
    RenderLight *spot = add_light(LightState::SPOT, {0, 0, 0}, true);
    set_lights({}, {spot});
    run_frame();
    const CachedLightEntry *e = cached_modifier().cache.find(u64(reinterpret_cast<uintptr_t>(spot)));
    ASSERT_NE(e, nullptr);
    const PackingNode *tile = e->tile[0];
    // These are indices into the 16 floats of the pose: 12 is m[3][0] and 1 is m[0][1]. Either
    // kind of change has to make the cached map stale.
    for (u32 element : {12u, 1u}) { // the position's x, then a rotation term
        (&spot->world_pose.m[0][0])[element] += 0.25f;
        const Frame moved = run_frame();
        EXPECT_EQ(moved.uploads, 1u) << element;
        EXPECT_EQ(moved.clears, 1u) << element;
        EXPECT_EQ(marked_tiles(), 1u) << element;
        CachedAtlasedShadow &m = cached_modifier();
        // A tile's corner is a fraction of the atlas, and the mask is stored row by row. With four
        // tiles a row, a tile at x = 0.25, y = 0.5 is column 1 of row 2, so its byte is 1 + 2 * 4
        // = 9.
        const u32 at =
            u32(tile->x * float(m.mask_width)) + u32(tile->y * float(m.mask_height)) * m.mask_width;
        EXPECT_EQ(m.clear_mask_bytes[at], 255) << element;
        EXPECT_EQ(m.cache.find(u64(reinterpret_cast<uintptr_t>(spot)))->tile[0], tile) << element;
        EXPECT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP)) << element;
    }
    // One draw in the first frame and one after each of the two moves. The box is wide enough to
    // stay in the cone after both.
    EXPECT_EQ(drawn_count(1), 3u);
    run_frame();
    EXPECT_EQ(drawn_count(1), 3u) << "still again";
}

TEST_F(CachedShadowTest, ModifiedStaticSetKeepsMapsWhoseCastersAreTheSame) {
    load_cached("shader = \"clear\"");
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    run_frame();
    // This changes the static set as a whole but not the casters this light can see, so its map
    // has to survive. Comparing the whole set would redraw the maps of all lights on any change.
    add_box(2, {-1, -101, -1}, {1, -99, 1}, true); // out of the light's reach
    const Frame far = run_frame();
    EXPECT_EQ(far.uploads, 0u);
    EXPECT_EQ(drawn_count(1), 1u);
    EXPECT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    add_box(3, {-1, 12, -1}, {1, 14, 1}, true); // in the cone
    const Frame near = run_frame();
    EXPECT_EQ(near.uploads, 1u);
    // The tile is cleared before it is redrawn, so the caster that was already in it has to be
    // drawn again together with the new one.
    EXPECT_EQ(drawn_count(1), 2u);
    EXPECT_EQ(drawn_count(3), 1u);
    EXPECT_EQ(drawn_count(2), 0u);
}

TEST_F(CachedShadowTest, RemovedStaticCastersLeaveNoStaleMap) {
    load_cached("shader = \"clear\"");
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    run_frame();
    ASSERT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    world.static_shadow_casters.swap_remove(0);
    // The second round checks that the face stays without a map once the light is known to have no
    // static casters.
    for (int i = 0; i < 2; ++i) {
        run_frame();
        EXPECT_FALSE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP)) << i;
    }
    // The box has the same bounds as the removed one but is another object, so the map has to be
    // drawn anew and not brought back.
    add_box(2, {-1, 9, -1}, {1, 11, 1}, true);
    run_frame();
    EXPECT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    EXPECT_EQ(drawn_count(2), 1u);
}

TEST_F(CachedShadowTest, LightsUnusedThisFrameGiveUpTilesFirst) {
    RenderTargetDescription &small = add_target("small", 256, 256); // 2 x 2 tiles
    ri->global_resources->set(IdString32("small"), &small.resource);
    load_cached("shader = \"clear\"", "small");
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    std::vector<RenderLight *> spots;
    for (u32 i = 0; i < 5; ++i)
        spots.push_back(add_light(LightState::SPOT, {0, 0, 0}, true));
    set_lights({}, spots);
    run_frame();
    u32 cached = 0;
    for (u32 l = 0; l < 5; ++l)
        cached += atlas().has_shadow(l, 0, ShadowAtlas::CACHED_MAP);
    // Four tiles meet five lights. A tile whose light was used in this frame may not be taken
    // away, as that light's shadow is still needed.
    EXPECT_EQ(cached, 4u) << "every light was used this frame, so one goes without";
    RenderLight *without = nullptr;
    for (u32 l = 0; l < 5; ++l)
        if (!atlas().has_shadow(l, 0, ShadowAtlas::CACHED_MAP)) without = spots[l];
    ASSERT_NE(without, nullptr);
    RenderLight *kept = without == spots[0] ? spots[1] : spots[0];
    // Now three of the four lights with tiles are out of view. The light that went without can
    // take over one of theirs, while the kept light must not lose its own.
    set_lights({}, {kept, without});
    run_frame();
    EXPECT_TRUE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    EXPECT_TRUE(atlas().has_shadow(1, 0, ShadowAtlas::CACHED_MAP)) << "an unused light gave up its tile";
    // The entry of the light that gave up its tile goes with it, so there are still four entries
    // and not five.
    EXPECT_EQ(cached_modifier().cache.entries.count, 4u);
}

TEST_F(CachedShadowTest, OmniLightWithBothMapsOnEveryFaceCountsTwelve) {
    load_cached("shader = \"clear\"");
    // The box surrounds the light, so each of the six faces has a part of it in view.
    add_box(1, {-5, -5, -5}, {5, 5, 5}, true);
    add_box(2, {-5, -5, -5}, {5, 5, 5}, false);
    RenderLight *omni = add_light(LightState::OMNI, {0, 0, 0}, true);
    set_lights({}, {omni});
    run_frame();
    const ShadowAtlas &a = atlas();
    // Six faces with a dynamic and a cached map each: 6 * 2 = 12.
    EXPECT_EQ(a.map_count(), 12u);
    for (u32 f = 0; f < 6; ++f) {
        EXPECT_TRUE(a.has_shadow(0, f, ShadowAtlas::DYNAMIC_MAP)) << f;
        EXPECT_TRUE(a.has_shadow(0, f, ShadowAtlas::CACHED_MAP)) << f;
        const Matrix4x4 *cached = a.shadow_matrix(0, f, ShadowAtlas::CACHED_MAP);
        EXPECT_EQ(cached, a.shadow_matrix(0, f, 3)) << "bit 1 picks the cached map";
        EXPECT_NE(cached, a.shadow_matrix(0, f, ShadowAtlas::DYNAMIC_MAP));
        // A point straight ahead of the face lands in the middle of the face's tile.
        const Vector3 ahead = {a.shadow_pose(0, f)->m[1][0] * 3, a.shadow_pose(0, f)->m[1][1] * 3,
                               a.shadow_pose(0, f)->m[1][2] * 3};
        const PackingNode *tile =
            cached_modifier().cache.find(u64(reinterpret_cast<uintptr_t>(omni)))->tile[f];
        const Vector3 p = in_atlas(*cached, ahead);
        // A tile is 128 of 512 texels, or 0.25 of the atlas, so its centre lies 0.125 in from its
        // corner on both axes.
        EXPECT_NEAR(p.x, tile->x + 0.125f, 1e-4f) << f;
        EXPECT_NEAR(p.y, tile->y + 0.125f, 1e-4f) << f;
    }
    EXPECT_EQ(drawn_count(1), 6u);
    EXPECT_EQ(drawn_count(2), 6u);
    run_frame();
    EXPECT_EQ(atlas().map_count(), 12u) << "kept cached maps count too";
    // In the second frame the cached maps are reused and the static box stays at 6 draws. The
    // dynamic box is drawn into six faces again, which makes 12.
    EXPECT_EQ(drawn_count(1), 6u);
    EXPECT_EQ(drawn_count(2), 12u);
}

TEST_F(CachedShadowTest, SmallCastersAreDroppedFromTheDynamicMapOnly) {
    load_cached("shader = \"clear\"");
    // Both boxes are a millimetre wide at a distance of ten metres, far below four texels. Only
    // the dynamic map applies that limit, so the static one is still drawn.
    add_box(1, {0, 10, 0}, {0.001f, 10.001f, 0.001f}, true);
    add_box(2, {0, 10, 0}, {0.001f, 10.001f, 0.001f}, false);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    run_frame();
    EXPECT_EQ(drawn_count(1), 1u);
    EXPECT_EQ(drawn_count(2), 0u);
}

TEST_F(CachedShadowTest, KernelSkipsParticleSystemsWithAWarningAndGuisSilently) {
    RenderContext *rc = device->allocate_render_context();
    ShadowCasterRenderParams p = {};
    Array<u32> scratch(allocator);
    // Neither class reaches the render world, which the params here lack.
    draw_cached_shadow_caster(p, 0, render_object_classes::ids[RENDER_CLASS_GUI], *rc, nullptr, scratch);
    EXPECT_FALSE(log.contains("particle system"));
    draw_cached_shadow_caster(p, 0, render_object_classes::ids[RENDER_CLASS_PARTICLE_SYSTEM], *rc, nullptr,
                              scratch);
    EXPECT_TRUE(log.contains("Attempting to render particle system into static shadow map!")) << log.text;
    EXPECT_TRUE(log.contains("CachedShadowMapping")) << log.text;
    EXPECT_TRUE(recorded(*rc).empty());
    device->release_render_contexts(&rc, 1);
}

TEST_F(CachedShadowTest, MissingClearShaderIsLoggedOnceAndLeavesNoCachedMap) {
    load_cached();
    add_box(1, {-1, 9, -1}, {1, 11, 1}, true);
    set_lights({}, {add_light(LightState::SPOT, {0, 0, 0}, true)});
    run_frame();
    run_frame();
    EXPECT_EQ(drawn_count(1), 0u);
    // A tile that cannot be cleared is not drawn into either, so the face must not claim a cached
    // map. The two frames above make sure that the message comes once and not with each frame.
    EXPECT_FALSE(atlas().has_shadow(0, 0, ShadowAtlas::CACHED_MAP));
    const std::string text = "no clear shader";
    const size_t first = log.text.find(text);
    ASSERT_NE(first, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(text, first + 1), std::string::npos);
}

} // namespace
} // namespace tarrowen::test

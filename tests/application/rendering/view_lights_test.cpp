/*
 * Checks how lights are gathered from culling results, sorted, given shadow fades and measured on
 * the screen. The fixture owns the lights, and the tests hand raw pointers to them to one
 * ViewLights, either through a culling list or by filling `visible` directly. `gather` rebuilds
 * the light lists of a view, and `select` then reorders `visible` in place and sets
 * `first_shadow_caster`. The shadow fades stay in the view between calls to `select`, so tests
 * seed them to start in the middle of a fade. The identity camera keeps the expected bounds and
 * scores simple enough to work out by hand.
 */
#include "application/rendering/view_lights.h"

#include "engine/renderer/settings.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/config/global_allocators.h"

#include <cmath>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;

// The fixture gives this id to `Light::class_id`, and the gathering tests put it in the records'
// class words and in the LightSource, so that all of them agree.
constexpr u32 LIGHT_CLASS = 6;
constexpr float W = 1.0001f; // the clip w of the identity view-projection, with the divide's bias

// Starts from a zeroed state, so the falloff starts at 0 and no flag but the shadow one can be
// set. White at intensity 1 with a positive reach passes `is_renderable`, which lets a test spoil
// one field at a time.
LightState omni(float reach, bool shadows = false) {
    LightState s = {};
    s.color[0] = s.color[1] = s.color[2] = 1.0f;
    s.intensity = 1.0f;
    s.falloff_end = reach;
    s.type = LightState::OMNI;
    s.flags = shadows ? u32(LightState::CASTS_SHADOWS) : 0u;
    return s;
}

LightState spot(float reach, float angle, bool shadows = false) {
    LightState s = omni(reach, shadows);
    s.type = LightState::SPOT;
    s.spot_angle_end = angle;
    return s;
}

// The offset goes in the fourth row, as matrices here transform row vectors; the box test below
// fills its rotation by rows for the same reason.
Matrix4x4 translation(float x, float y, float z) {
    Matrix4x4 m = camera::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Lights seen through a camera whose view-projection is the identity: a world point (x, y) lands at
// (x, y) / 1.0001 on the screen, so an omni light of reach r covers (2r / 1.0001)^2.
class ViewLightsTest : public WithGlobalAllocators {
protected:
    // The class id is static and so outlives a test; setting it here keeps a test from depending
    // on which one ran before. The camera's matrices are overwritten after construction, so its
    // near, far and field-of-view arguments do not shape the projected bounds.
    ViewLightsTest()
        : view(memory_globals::default_allocator()),
          camera({0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0}, camera::identity()) {
        Light::class_id = LIGHT_CLASS;
        camera.view_projection = camera::identity();
        camera.pose = camera::identity();
    }

    // The scene light is a local that is gone on return; what stays is the RenderLight. Holding it
    // by unique_ptr keeps its address fixed while `lights` grows, so pointers from earlier calls
    // remain valid.
    RenderLight *add(const LightState &state, float x = 0.0f) {
        Light main(nullptr, 0, state, 0);
        lights.push_back(std::make_unique<RenderLight>(main, 0));
        lights.back()->world_pose = translation(x, 0, 0);
        return lights.back().get();
    }
    // An omni caster whose screen-area score is `score`.
    RenderLight *caster(float score) { return add(omni(sqrtf(score) * 0.5f * W, true)); }

    // Both fade speeds are 1, so a fade moves by exactly the time step given to `select`.
    ShadowCastingSettings shadows(float max) { return {true, max, 1.0f, 1.0f}; }
    std::vector<float> fades() {
        std::vector<float> out;
        for (const ShadowFade &f : view.shadow_fades)
            out.push_back(f.fade);
        return out;
    }

    ViewLights view;
    RenderCamera camera;
    std::vector<std::unique_ptr<RenderLight>> lights;
};

TEST_F(ViewLightsTest, UnrenderableLightsAreRecognised) {
    struct Case {
        const char *what;
        void (*change)(LightState &);
        bool renderable;
    } cases[] = {
        {"plain omni", [](LightState &) {}, true},
        {"type 3", [](LightState &s) { s.type = LightState::DIRECTIONAL; }, false},
        {"disabled", [](LightState &s) { s.flags |= LightState::DISABLED; }, false},
        {"intensity 0", [](LightState &s) { s.intensity = 0; }, false},
        {"colour sum 0", [](LightState &s) { s.color[0] = 1, s.color[1] = -1, s.color[2] = 0; }, false},
        {"spot angle 0", [](LightState &s) { s.type = LightState::SPOT, s.spot_angle_end = 0; }, false},
        {"spot angle 1", [](LightState &s) { s.type = LightState::SPOT, s.spot_angle_end = 1; }, true},
        {"falloff end 0", [](LightState &s) { s.falloff_start = 0, s.falloff_end = 0; }, false},
        {"start > end", [](LightState &s) { s.falloff_start = 6; }, false},
        {"start == end", [](LightState &s) { s.falloff_start = 5; }, true},
    };
    // The base light has a falloff from 0 to 5. A start of 6 therefore lies past the end and is
    // refused, while a start of 5 equals it and still passes. The colour case adds up to 1 - 1 + 0
    // = 0, which counts as black although single channels are not zero.
    for (const Case &c : cases) {
        LightState s = omni(5.0f);
        c.change(s);
        EXPECT_EQ(view_lights::is_renderable(s), c.renderable) << c.what;
    }
}

TEST_F(ViewLightsTest, GatheringDropsFarCastersAndUnrenderableLights) {
    CullableObjects set(memory_globals::default_allocator());
    void *objects[5] = {};
    struct Entry {
        LightState state;
        float x;
    } entries[] = {
        {omni(1, true), 150}, // a caster 150 units away
        {omni(1, true), 100}, // one at 100
        {omni(1), 150},       // no shadows: distance does not matter
        {spot(1, 0), 1},      // unrenderable
        {omni(1), 2},
    };
    std::vector<u32> indices;
    for (u32 i = 0; i < 5; ++i) {
        // The light itself is left at the origin and x goes into the culling record alone. The
        // distance that drops the first caster thus has to come from the set's pose, not from the
        // light's own.
        RenderLight *l = add(entries[i].state);
        objects[i] = l;
        CullableRecord r = {};
        r.world = translation(entries[i].x, 0, 0);
        r.local_min = {-1, -1, -1, 1};
        r.local_max = {1, 1, 1, 1};
        r.handle = i;
        r.class_word = LIGHT_CLASS | (1u << 24);
        set.add(r, 0xFFFFFFFF, 0);
        indices.push_back(i);
    }
    // The three added zeros lie past the list's count of 5 and name no light. The resize may move
    // the storage, so it has to come before `data()` is taken.
    indices.resize(8, 0);
    CullingList list = {};
    list.indices = indices.data();
    list.objects = &set;
    list.count = 5;
    const view_lights::LightSource source = {&list, objects, LIGHT_CLASS, nullptr};
    view.visible.push_back(lights[0].get()); // a stale entry of the last view
    view_lights::gather(view, &source, 1, {0, 0, 0}, 0.0f);
    EXPECT_THAT(std::vector<RenderLight *>(view.visible.begin(), view.visible.end()),
                ElementsAre(lights[1].get(), lights[2].get(), lights[4].get()));
}

TEST_F(ViewLightsTest, DirectionalLightsAreListedUnculledInSetOrder) {
    CullableObjects set(memory_globals::default_allocator());
    void *objects[4] = {};
    // Lights 0 and 2 are directional. They must be listed although the culling list does not name
    // them, whereas omni light 3, equally unnamed, must stay out of `visible`.
    LightState sun = omni(1);
    sun.type = LightState::DIRECTIONAL;
    const LightState states[4] = {sun, omni(1), sun, omni(1)};
    for (u32 i = 0; i < 4; ++i) {
        objects[i] = add(states[i]);
        CullableRecord r = {};
        r.world = camera::identity();
        r.local_min = {-1, -1, -1, 1};
        r.local_max = {1, 1, 1, 1};
        r.handle = i;
        r.class_word = LIGHT_CLASS | (1u << 24);
        set.add(r, 0xFFFFFFFF, 0);
    }
    std::vector<u32> indices = {1, 0, 0, 0}; // only the first omni light was found visible
    CullingList list = {};
    list.indices = indices.data();
    list.objects = &set;
    list.count = 1;
    const view_lights::LightSource source = {&list, objects, LIGHT_CLASS, nullptr};
    view.directional.push_back(lights[1].get()); // a stale entry of the last view
    view_lights::gather(view, &source, 1, {0, 0, 0}, 0.0f);
    EXPECT_THAT(std::vector<RenderLight *>(view.directional.begin(), view.directional.end()),
                ElementsAre(lights[0].get(), lights[2].get()));
    EXPECT_THAT(std::vector<RenderLight *>(view.visible.begin(), view.visible.end()),
                ElementsAre(lights[1].get()));
}

TEST_F(ViewLightsTest, OmniLightsComeBeforeSpotLightsAndCastersLast) {
    RenderLight *s1 = add(spot(1, 1)), *c = add(omni(0.1f, true)), *o1 = add(omni(1)), *s2 = add(spot(1, 1)),
                *o2 = add(omni(1));
    for (RenderLight *l : {s1, c, o1, s2, o2})
        view.visible.push_back(l);
    // A maximum of 4 leaves room for the one caster, so it goes behind the spot lights although it
    // is an omni light. The others keep their relative order within each type: o1 before o2, s1
    // before s2.
    view_lights::select(view, camera, nullptr, 0.1f, shadows(4));
    EXPECT_THAT(std::vector<RenderLight *>(view.visible.begin(), view.visible.end()),
                ElementsAre(o1, o2, s1, s2, c));
    EXPECT_EQ(view.first_shadow_caster, 4u);
}

TEST_F(ViewLightsTest, WithoutTheSettingNoLightCastsShadows) {
    view.visible.push_back(caster(0.5f));
    // A fade already under way must not survive the setting being off: it is dropped at once
    // rather than faded out. `first_shadow_caster` then equals the size of `visible`, which means
    // that the view has no casters.
    view.shadow_fades.push_back({lights[0].get(), 0.5f});
    view_lights::select(view, camera, nullptr, 0.1f,
                        ShadowCastingSettings::read(render_settings(memory_globals::default_allocator())));
    EXPECT_EQ(view.first_shadow_caster, 1u);
    EXPECT_TRUE(view.shadow_fades.empty());
}

TEST_F(ViewLightsTest, SettingsDefaults) {
    render_settings table(memory_globals::default_allocator());
    ShadowCastingSettings s = ShadowCastingSettings::read(table);
    EXPECT_FALSE(s.enabled);
    EXPECT_LT(s.max_lights, 0.0f);
    EXPECT_EQ(s.fade_in_speed, 1.0f);
    EXPECT_EQ(s.fade_out_speed, 1.0f);
}

TEST_F(ViewLightsTest, TheBestNewCastersFadeIn) {
    RenderLight *a = caster(0.1f), *b = caster(0.5f), *c = caster(0.3f);
    for (RenderLight *l : {a, b, c})
        view.visible.push_back(l);
    // With room for two, scores 0.5 and 0.3 win over 0.1, and the loser stays in front as a light
    // without shadows. The winners come out with the lower score first, and their fades are in the
    // same order as in `visible`. A new fade takes its first step in the same call: 0 + 1 * 0.1 =
    // 0.1.
    view_lights::select(view, camera, nullptr, 0.1f, shadows(2));
    EXPECT_EQ(view.first_shadow_caster, 1u);
    EXPECT_THAT(std::vector<RenderLight *>(view.visible.begin(), view.visible.end()), ElementsAre(a, c, b));
    ASSERT_EQ(view.shadow_fades.size(), 2u);
    EXPECT_EQ(view.shadow_fades[0].light, c);
    EXPECT_EQ(view.shadow_fades[1].light, b);
    EXPECT_THAT(fades(), ElementsAre(testing::FloatEq(0.1f), testing::FloatEq(0.1f)));
}

TEST_F(ViewLightsTest, ACasterGivesWayGraduallyToABetterWaitingLight) {
    RenderLight *old = caster(0.2f), *better = caster(0.6f);
    view.shadow_fades.push_back({old, 0.8f});
    // One caster at most, fading in at speed 1 and out at speed 2. With steps of 0.15 that is 0.15
    // up and 0.3 down a frame.
    const ShadowCastingSettings settings = {true, 1.0f, 1.0f, 2.0f};
    std::vector<float> history;
    for (u32 frame = 0; frame < 5; ++frame) {
        // `select` reorders the list, so it is filled afresh for each frame, while `shadow_fades`
        // must carry over. The old light holds the single place for three frames, and the better
        // one takes it in the fourth, which ends the loop.
        view.visible.clear();
        view.visible.push_back(better);
        view.visible.push_back(old);
        view_lights::select(view, camera, nullptr, 0.15f, settings);
        ASSERT_EQ(view.shadow_fades.size(), 1u);
        if (view.shadow_fades[0].light != old) break;
        history.push_back(view.shadow_fades[0].fade);
    }
    // 0.8 falls by 0.3 a frame and may end below 0 for one frame.
    EXPECT_THAT(history, ElementsAre(testing::FloatNear(0.5f, 1e-6f), testing::FloatNear(0.2f, 1e-6f),
                                     testing::FloatNear(-0.1f, 1e-6f)));
    EXPECT_EQ(view.shadow_fades[0].light, better);
    EXPECT_FLOAT_EQ(view.shadow_fades[0].fade, 0.15f);
    EXPECT_EQ(view.visible[1], better);
}

TEST_F(ViewLightsTest, FadesStopAtOne) {
    RenderLight *l = caster(0.3f);
    view.visible.push_back(l);
    view.shadow_fades.push_back({l, 0.95f});
    // A maximum of -1, negative like the default, does not shut the caster out. The step would
    // take the fade to 0.95 + 0.1 = 1.05, so it is cut to 1.
    view_lights::select(view, camera, nullptr, 0.1f, shadows(-1));
    EXPECT_THAT(fades(), ElementsAre(1.0f));
}

TEST_F(ViewLightsTest, ScreenBoundsOfEachShape) {
    LightScreenBounds b = view_lights::screen_bounds(omni(0.1f), translation(0.2f, 0.1f, 0), camera);
    EXPECT_NEAR(b.x_min, 0.1f / W, 1e-6f);
    EXPECT_NEAR(b.x_max, 0.3f / W, 1e-6f);
    EXPECT_NEAR(b.y_min, 0.0f, 1e-6f);
    EXPECT_NEAR(b.y_max, 0.2f / W, 1e-6f);
    // `w_min` is the plain clip w, without the bias that the x and y bounds are divided by.
    EXPECT_FLOAT_EQ(b.w_min, 1.0f);

    // A 90 degree cone of length 0.5 along y: its rim is a circle of radius 0.5 at y = 0.5 (apex 0).
    b = view_lights::screen_bounds(spot(0.5f, 1.5707964f), translation(0, 0.25f, 0), camera);
    // The pose lifts the apex to y = 0.25 and the rim to y = 0.75. The half angle is 45 degrees,
    // so the rim's radius equals the length, 0.5.
    EXPECT_NEAR(b.x_min, -0.5f / W, 1e-5f);
    EXPECT_NEAR(b.x_max, 0.5f / W, 1e-5f);
    EXPECT_NEAR(b.y_min, 0.25f / W, 1e-6f);
    EXPECT_NEAR(b.y_max, 0.75f / W, 1e-6f);

    // A box light's extents sit in the range and angle fields; turned 90 degrees about z, x becomes y.
    LightState box = omni(0.4f);
    // The reach of 0.4 given to `omni` stays in `falloff_end` and becomes the box's largest x.
    box.type = LightState::BOX;
    box.falloff_start = -0.2f; // x
    box.box_min_y = -0.1f;
    box.spot_angle_end = 0.3f; // y max
    box.spot_angle_start = -0.5f;
    box.box_max_z = 0.5f;
    Matrix4x4 turned = translation(0.1f, 0, 0);
    // Local x now points along world y, and local y along world -x. World x is therefore 0.1 - y,
    // from 0.1 - 0.3 to 0.1 + 0.1, and world y is the local x, from -0.2 to 0.4.
    turned.m[0][0] = 0, turned.m[0][1] = 1, turned.m[1][0] = -1, turned.m[1][1] = 0;
    b = view_lights::screen_bounds(box, turned, camera);
    EXPECT_NEAR(b.x_min, (0.1f - 0.3f) / W, 1e-6f);
    EXPECT_NEAR(b.x_max, (0.1f + 0.1f) / W, 1e-6f);
    EXPECT_NEAR(b.y_min, -0.2f / W, 1e-6f);
    EXPECT_NEAR(b.y_max, 0.4f / W, 1e-6f);

    LightState directional = omni(1);
    directional.type = LightState::DIRECTIONAL;
    b = view_lights::screen_bounds(directional, camera::identity(), camera);
    // A directional light has no extent to project, so its bounds stay zero.
    EXPECT_EQ(b.x_min, 0.0f);
    EXPECT_EQ(b.y_max, 0.0f);
}

TEST_F(ViewLightsTest, PriorityWithoutCullerIsTheClampedScreenArea) {
    EXPECT_NEAR(view_lights::shadow_priority(camera, *caster(0.25f), nullptr), 0.25f, 1e-5f);
    // Half off the right edge: only the part on screen counts.
    RenderLight *edge = add(omni(0.5f), 1.0f);
    // The light spans x from 0.5 to 1.5 and is cut at 1, which leaves 0.5 by 1. Unlike `caster`,
    // this reach does not cancel the divide's bias, hence the wider tolerance. The last light
    // covers the whole screen, from -1 to 1 both ways, so its score stops at 2 * 2 = 4.
    EXPECT_NEAR(view_lights::shadow_priority(camera, *edge, nullptr), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(view_lights::shadow_priority(camera, *add(omni(50.0f)), nullptr), 4.0f);
}

} // namespace
} // namespace tarrowen::test

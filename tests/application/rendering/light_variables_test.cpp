/*
 * Checks which light variables a pass gets and the exact floats written for them. A TestPass plays
 * the pass's constant data; bind_light_variables matches its declarations by name against the
 * variable table and records byte locations, then apply_light_variables writes the values for one
 * LightDrawContext there. The context joins a light with its shadow id, an optional atlas, a
 * shadow intensity and a time. Flicker profiles live in a global table, which the fixture resets
 * around each test.
 */
#include "fake_light_partners.h"

#include "application/rendering/resource_generator/light_variables.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_data_pool.h"
#include "engine/scene/light.h"
#include "engine/scene/light_flicker.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <memory>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::ElementsAreArray;

u32 id(const char *name) {
    return IdString32(name).id();
}

// A pass's constant data: buffers laid out one after the other, each given by its context kind
// and its declarations {class, count, name, offset, stride}.
struct TestPass {
    struct Buffer {
        u32 kind;
        std::vector<ShaderVariableDeclaration> variables;
        u32 size;
    };
    // block holds raw pointers into contexts, views and data, and views points into the variable
    // lists of buffers. These vectors must not grow once the constructor is done, and a copied
    // TestPass would still point into the one it was copied from.
    explicit TestPass(std::vector<Buffer> list) : buffers(std::move(list)) {
        u32 base = 0;
        for (Buffer &b : buffers) {
            // The context and the view of a buffer share an index, so both lists must be filled in
            // the same order. base is the buffer's start within data: two buffers of 32 and 16
            // bytes start at 0 and 32.
            contexts.push_back({id("cb"), b.kind, 0, 0});
            views.push_back({b.variables.data(), u32(b.variables.size()), b.size, base});
            base += b.size;
        }
        // The fill byte is neither zero nor part of an expected value, so a test can tell a
        // written zero from an untouched byte. The block is told the size without the guard.
        data.assign(base + 64, 0xAB); // with a guard after the last buffer
        block = {contexts.data(), u32(contexts.size()), data.data(), base, u32(views.size()), views.data()};
    }
    // The offset is in bytes from the start of all data, not of one buffer; n counts floats. The
    // caller keeps the range inside data, since nothing is checked here.
    std::vector<float> floats(u32 offset, u32 n) const {
        std::vector<float> out(n);
        memcpy(out.data(), data.data() + offset, 4 * n);
        return out;
    }

    std::vector<Buffer> buffers;
    std::vector<ShaderResourceContext> contexts;
    std::vector<ShaderConstantBufferVariables> views;
    std::vector<u8> data;
    ShaderDataBlock block;
};

// Every light variable in one buffer, at these offsets.
enum : u32 {
    // The arrays of six matrices take 6 * 64 = 384 bytes, hence 144 + 384 = 528 and 592 + 384 =
    // 976. A variable that overran its place would land in its neighbour's.
    POSITION = 0,
    PROXY_SCALE = 16,
    COLOR = 32,
    FALLOFF = 48,
    SPOT_FALLOFF = 64,
    SHADOW_MAP = 80,
    SHADOW_MAPS = 144,
    STATIC_SHADOW_MAP = 528,
    STATIC_SHADOW_MAPS = 592,
    BOX_MIN = 976,
    BOX_MAX = 992,
    INTENSITY = 1008,
    RESOLUTION = 1024,
    ALL_SIZE = 1040,
};
// An array's class is the class of its element shifted by SHADER_FIRST_ARRAY.
const u32 MATRIX_ARRAY = SHADER_FIRST_ARRAY + SHADER_MATRIX4X4;

// The class of the spot falloff is left to the caller because it decides how much is written: two
// floats, three, or nothing. The declarations stand in the order of the variable table, so
// light_color is entry 2 and shadow_intensity entry 11.
TestPass all_variables(u32 spot_falloff_class) {
    return TestPass({{ShaderResourceContext::CONSTANT_BUFFER,
                      {{SHADER_VECTOR3, 1, id("light_position"), POSITION, 0},
                       {SHADER_VECTOR3, 1, id("light_proxy_scale"), PROXY_SCALE, 0},
                       {SHADER_VECTOR3, 1, id("light_color"), COLOR, 0},
                       {SHADER_VECTOR3, 1, id("light_falloff"), FALLOFF, 0},
                       {spot_falloff_class, 1, id("light_spot_falloff"), SPOT_FALLOFF, 0},
                       {SHADER_MATRIX4X4, 1, id("world_to_shadow_map"), SHADOW_MAP, 0},
                       {MATRIX_ARRAY, 6, id("world_to_shadow_maps"), SHADOW_MAPS, 64},
                       {SHADER_MATRIX4X4, 1, id("world_to_static_shadow_map"), STATIC_SHADOW_MAP, 0},
                       {MATRIX_ARRAY, 6, id("world_to_static_shadow_maps"), STATIC_SHADOW_MAPS, 64},
                       {SHADER_VECTOR3, 1, id("light_box_min"), BOX_MIN, 0},
                       {SHADER_VECTOR3, 1, id("light_box_max"), BOX_MAX, 0},
                       {SHADER_SCALAR, 1, id("shadow_intensity"), INTENSITY, 0},
                       {SHADER_VECTOR4, 1, id("shadow_map_resolution"), RESOLUTION, 0}},
                      ALL_SIZE}});
}

class LightVariablesTest : public testing::Test {
protected:
    // Profiles are addressed by their index in the global table, so one left over from another
    // test would shift the indices used here.
    LightVariablesTest() { light_flicker::reset(); }
    ~LightVariablesTest() override { light_flicker::reset(); }

    // The colour and the intensity are powers of two, so their product 2, 1, 4 is exact and can be
    // compared with ==. Each light has its own allocation, so a returned reference stays valid
    // while more lights are added.
    RenderLight &light(u32 type, float falloff_start, float falloff_end, float angle_start = 0.0f,
                       float angle_end = 0.0f) {
        LightState s = {};
        s.type = type;
        s.color[0] = 0.5f;
        s.color[1] = 0.25f;
        s.color[2] = 1.0f;
        s.intensity = 4.0f;
        s.falloff_start = falloff_start;
        s.falloff_end = falloff_end;
        s.spot_angle_start = angle_start;
        s.spot_angle_end = angle_end;
        const Light source(nullptr, 0, s, 0);
        lights.push_back(std::make_unique<RenderLight>(source, 0));
        return *lights.back();
    }
    // Binds the pass and writes the light's variables into its data.
    static u32 apply(TestPass &pass, const LightDrawContext &c) {
        LightVariableBinding b[LIGHT_VARIABLE_COUNT];
        const u32 n = bind_light_variables(b, pass.block);
        // Just the first n bindings are filled in, so n has to be passed on.
        apply_light_variables(pass.data.data(), b, n, c);
        return n;
    }

    std::vector<std::unique_ptr<RenderLight>> lights;
};

TEST_F(LightVariablesTest, BindingsFollowTheTableAndOnlyThePassesOwnBuffers) {
    // "light_position" lives only in a shared buffer, "light_color" in both own buffers.
    TestPass pass(
        {{ShaderResourceContext::CONSTANT_BUFFER,
          {{SHADER_SCALAR, 1, id("shadow_intensity"), 0, 0}, {SHADER_VECTOR3, 1, id("light_color"), 16, 0}},
          32},
         {ShaderResourceContext::SHARED_CONSTANT_BUFFER,
          {{SHADER_VECTOR3, 1, id("light_position"), 0, 0}},
          16},
         {ShaderResourceContext::CONSTANT_BUFFER_ALT, {{SHADER_VECTOR3, 1, id("light_color"), 0, 0}}, 16}});
    LightVariableBinding b[LIGHT_VARIABLE_COUNT];
    ASSERT_EQ(bind_light_variables(b, pass.block), 2u);
    EXPECT_EQ(b[0].setter, light_variable_table()[2].setter) << "table order: the colour first";
    // Locations are absolute: the second light_color is at offset 0 of a buffer that starts at 32
    // + 16 = 48. Unused places hold 0xFFFFFFFF.
    EXPECT_THAT(b[0].locations, ElementsAre(16u, 48u, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(b[1].setter, light_variable_table()[11].setter);
    EXPECT_THAT(b[1].locations, ElementsAre(0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));

    const LightDrawContext c = make_light_draw_context(light(LightState::OMNI, 1, 10), 0, nullptr, 0.5f, 0);
    apply(pass, c);
    EXPECT_THAT(pass.floats(16, 3), ElementsAre(2.0f, 1.0f, 4.0f)) << "colour x intensity";
    EXPECT_THAT(pass.floats(48, 3), ElementsAre(2.0f, 1.0f, 4.0f)) << "the same in the second buffer";
    // The context was given an intensity of 0.5, and the bytes held 0xAB before, so this zero was
    // really written.
    EXPECT_THAT(pass.floats(0, 1), ElementsAre(0.0f)) << "no atlas: no shadow intensity";

    TestPass none({{ShaderResourceContext::CONSTANT_BUFFER, {{SHADER_VECTOR3, 1, id("tint"), 0, 0}}, 16}});
    EXPECT_EQ(bind_light_variables(b, none.block), 0u);
}

TEST_F(LightVariablesTest, ShapeValuesByLightType) {
    const float pi = 3.14159265f;
    RenderLight &omni = light(LightState::OMNI, 2, 10);
    RenderLight &spot = light(LightState::SPOT, 1, 8, pi / 3, pi / 2);
    RenderLight &narrow = light(LightState::SPOT, 1, 8, 0.5f, 0.5f);
    // A box light keeps its extent in fields that other types use differently: falloff_start and
    // falloff_end are its min x and max x, and the spot angles hold min z and max y.
    RenderLight &box = light(LightState::BOX, -1, 3);
    box.state.box_min_y = -2;
    box.state.spot_angle_start = -4; // min z
    box.state.spot_angle_end = 5;    // max y
    box.state.box_max_z = 6;
    // The translation is in row 3 of the pose; the light's position at the end of this test is
    // read from it.
    omni.world_pose.m[3][0] = 7;
    omni.world_pose.m[3][2] = -1;

    // The angles are full cone angles, so the formulas take half: pi / 2 gives tan(pi / 4) = 1,
    // and a reach of 8 makes the proxy 2 * 1 * 8 = 16 wide in x and z, and 8 long in y.
    const float w = 2.0f * tanf(pi / 4) * 8.0f;
    // Scale and offset turn the cosine of an angle into a fade: cos * s - s * outer is 0 at the
    // outer half angle and 1 at the inner one. Floats are compared with ==, so these expressions
    // must keep the order of operations that the setter uses.
    const float outer = cosf(pi / 4), s = 1.0f / (cosf(pi / 6) - outer);
    struct Case {
        RenderLight *light;
        u32 spot_class;
        // An empty list means the value is not compared in that case. Falloff is {start, 1 / (end
        // - start), 1}, so the omni light's 2 to 10 gives 1 / 8 = 0.125. The narrow spot has equal
        // angles, where the difference of cosines is 0; its scale is 10000 instead of a division
        // by zero. The box measures 3 - -1 = 4, 5 - -2 = 7 and 6 - -4 = 10.
        std::vector<float> proxy_scale, falloff, spot_falloff;
    } cases[] = {
        {&omni, SHADER_VECTOR2, {21.48f, 21.48f, 21.48f}, {2.0f, 0.125f, 1.0f}, {}},
        {&spot, SHADER_VECTOR2, {w, 8.0f, w}, {1.0f, 1.0f / 7.0f, 1.0f}, {s, -s * outer}},
        {&spot,
         SHADER_VECTOR3,
         {w, 8.0f, w},
         {1.0f, 1.0f / 7.0f, 1.0f},
         {s, -s * outer, 1.0f / tanf(pi / 4)}},
        {&narrow, SHADER_VECTOR2, {}, {}, {10000.0f, -10000.0f * cosf(0.25f)}},
        {&box, SHADER_VECTOR2, {4.0f, 7.0f, 10.0f}, {}, {}},
        {&box, SHADER_SCALAR, {}, {}, {}}, // a spot falloff of another class is not written
    };
    for (const Case &c : cases) {
        TestPass pass = all_variables(c.spot_class);
        apply(pass, make_light_draw_context(*c.light, 0, nullptr, 0, 0));
        const u32 type = c.light->state.type;
        if (!c.proxy_scale.empty()) {
            EXPECT_THAT(pass.floats(PROXY_SCALE, 3), ElementsAreArray(c.proxy_scale)) << type;
        }
        if (!c.falloff.empty()) {
            EXPECT_THAT(pass.floats(FALLOFF, 3), ElementsAreArray(c.falloff)) << type;
        }
        const u32 n = c.spot_class == SHADER_VECTOR3 ? 3 : 2;
        if (!c.spot_falloff.empty()) {
            EXPECT_THAT(pass.floats(SPOT_FALLOFF, n), ElementsAreArray(c.spot_falloff)) << type;
        } else if (c.spot_class == SHADER_SCALAR) {
            u32 untouched;
            memcpy(&untouched, pass.data.data() + SPOT_FALLOFF, 4);
            // Compared as an integer, because the point is that the four fill bytes are still
            // there.
            EXPECT_EQ(untouched, 0xABABABABu);
        }
    }

    TestPass pass = all_variables(SHADER_VECTOR2);
    apply(pass, make_light_draw_context(box, 0, nullptr, 0, 0));
    EXPECT_THAT(pass.floats(BOX_MIN, 3), ElementsAre(-1.0f, -2.0f, -4.0f));
    EXPECT_THAT(pass.floats(BOX_MAX, 3), ElementsAre(3.0f, 5.0f, 6.0f));
    apply(pass, make_light_draw_context(omni, 0, nullptr, 0, 0));
    EXPECT_THAT(pass.floats(POSITION, 3), ElementsAre(7.0f, 0.0f, -1.0f));
}

TEST_F(LightVariablesTest, ShadowValuesComeFromTheAtlasMapsItHas) {
    RenderLight &omni = light(LightState::OMNI, 1, 10), &spot = light(LightState::SPOT, 1, 10, 1, 1);
    FakeShadowAtlas atlas;
    atlas.description.width = 2048;
    atlas.description.height = 1024;
    atlas.cast(4, 6);
    atlas.maps.erase({4, 2, ShadowAtlas::DYNAMIC_MAP}); // face 2 has only its cached map
    atlas.cast(5, 6);                                   // a spot light reads face 0 only
    // Matrices reach the shader data transposed: the second float written is m[1][0], not m[0][1].
    const auto transposed = [](const Matrix4x4 &m) {
        std::vector<float> out;
        for (u32 c = 0; c < 4; ++c)
            for (u32 r = 0; r < 4; ++r)
                out.push_back(m.m[r][c]);
        return out;
    };
    const std::vector<float> zero(16, 0.0f);

    TestPass pass = all_variables(SHADER_VECTOR2);
    apply(pass, make_light_draw_context(omni, 4, &atlas, 0.75f, 0));
    EXPECT_THAT(pass.floats(SHADOW_MAP, 16), ElementsAreArray(transposed(atlas.maps[{4, 0, 1}])));
    EXPECT_THAT(pass.floats(STATIC_SHADOW_MAP, 16), ElementsAreArray(transposed(atlas.maps[{4, 0, 2}])));
    for (u32 f = 0; f < 6; ++f) {
        // The missing dynamic map of face 2 must come out as zeros without moving the faces after
        // it, and its static map is still written.
        EXPECT_THAT(pass.floats(SHADOW_MAPS + 64 * f, 16),
                    ElementsAreArray(f == 2 ? zero : transposed(atlas.maps[{4, f, 1}])))
            << f;
        EXPECT_THAT(pass.floats(STATIC_SHADOW_MAPS + 64 * f, 16),
                    ElementsAreArray(transposed(atlas.maps[{4, f, 2}])))
            << f;
    }
    EXPECT_THAT(pass.floats(INTENSITY, 1), ElementsAre(0.75f));
    // Width and height are written twice to fill the four components.
    EXPECT_THAT(pass.floats(RESOLUTION, 4), ElementsAre(2048.0f, 1024.0f, 2048.0f, 1024.0f));

    apply(pass, make_light_draw_context(spot, 5, &atlas, 0.75f, 0));
    EXPECT_THAT(pass.floats(SHADOW_MAPS, 16), ElementsAreArray(transposed(atlas.maps[{5, 0, 1}])));
    // Light 5 has maps for six faces in the atlas, so it is the spot type that limits it to face
    // 0. The omni light's matrices were here from the call before, so the zeros must be written,
    // not just left out.
    EXPECT_THAT(pass.floats(SHADOW_MAPS + 64, 16), ElementsAreArray(zero)) << "other faces stay zero";

    // Without an atlas every matrix, the intensity and the resolution are zero.
    apply(pass, make_light_draw_context(omni, 4, nullptr, 0.75f, 0));
    // The pass still holds the spot light's values, so skipping the write would show up here as
    // well.
    EXPECT_THAT(pass.floats(SHADOW_MAP, 16), ElementsAreArray(zero));
    for (u32 f = 0; f < 6; ++f)
        EXPECT_THAT(pass.floats(STATIC_SHADOW_MAPS + 64 * f, 16), ElementsAreArray(zero)) << f;
    EXPECT_THAT(pass.floats(INTENSITY, 1), ElementsAre(0.0f));
    EXPECT_THAT(pass.floats(RESOLUTION, 4), ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(LightVariablesTest, FlickerScalesTheColourByItsProfile) {
    const u32 words[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Six profiles are added so that index 5 exists. Their words are zero, which leaves profile 4
    // without octaves for the last case; profile 5 is filled in by hand below, after the last one
    // is added.
    for (u32 i = 0; i < 6; ++i)
        Light::add_flicker_configuration(("profile" + std::to_string(i)).c_str(), words);
    light_flicker::Config &p = light_flicker::table()[5];
    p.intensity_persistence = 0.5f;
    p.intensity_octaves = 3;
    p.min_intensity = 0.25f;
    p.intensity_frequency = 2.0f;
    RenderLight &l = light(LightState::OMNI, 1, 10);
    const float time = 1.3f;

    struct Case {
        u32 flicker;
        float factor;
    } cases[] = {
        {0, 1.0f},
        {0x1200 | 5, math::fractal_noise(time * 2.0f, 0.5f, 3, 0x1205) * 0.75f + 0.25f},
        {0x1200 | 4, 1.0f}, // a profile without octaves leaves the colour plain
    };
    for (const Case &c : cases) {
        l.flicker = c.flicker;
        TestPass pass = all_variables(SHADER_VECTOR2);
        apply(pass, make_light_draw_context(l, 0, nullptr, 0, time));
        // Multiplying by 2, 1 and 4 only changes the exponent, so the order in which colour,
        // intensity and factor are multiplied cannot cause a rounding difference.
        EXPECT_THAT(pass.floats(COLOR, 3), ElementsAre(2.0f * c.factor, 1.0f * c.factor, 4.0f * c.factor))
            << c.flicker;
    }
    // Were the noise to give exactly 1 at this time, the flickering case would also pass without
    // any flicker.
    EXPECT_NE(cases[1].factor, 1.0f);
}

TEST_F(LightVariablesTest, AVariableDeclaredSmallerThanItsValueIsWrittenOnlyThatFar) {
    // Six matrices' worth for a single matrix at the end of the data, twice.
    TestPass pass({{ShaderResourceContext::CONSTANT_BUFFER,
                    {{MATRIX_ARRAY, 6, id("world_to_shadow_maps"), 0, 64},
                     {SHADER_VECTOR2, 1, id("light_color"), 384, 0}},
                    392},
                   {ShaderResourceContext::CONSTANT_BUFFER,
                    {{SHADER_MATRIX4X4, 1, id("world_to_shadow_maps"), 0, 0}},
                    64}});
    apply(pass, make_light_draw_context(light(LightState::OMNI, 1, 10), 0, nullptr, 0, 0));
    EXPECT_THAT(pass.floats(384, 2), ElementsAre(2.0f, 1.0f));
    // The second buffer starts at 392 and the data ends at 392 + 64 = 456. The value has six
    // matrices, 384 bytes, so writing it in full here would run to 776, beyond even the guard.
    EXPECT_THAT(pass.floats(392, 16), ElementsAreArray(std::vector<float>(16, 0.0f)));
    // One size serves both locations of a variable, the smallest declared. The first buffer has
    // room for six matrices but gets one, and bytes 64 to 384 keep their fill.
    EXPECT_TRUE(std::all_of(pass.data.begin() + 64, pass.data.begin() + 384, [](u8 b) { return b == 0xAB; }))
        << "both locations get what the smaller declaration holds";
    EXPECT_TRUE(std::all_of(pass.data.begin() + 456, pass.data.end(), [](u8 b) { return b == 0xAB; }))
        << "nothing past the data";
}

} // namespace
} // namespace tarrowen::test

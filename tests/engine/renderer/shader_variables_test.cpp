/*
 * Checks that shader variables and resource handles land at the right bytes of a shader's data
 * block and that nothing else is touched. Values come from three sources: the draw context's
 * matrices and box, a store of named values, and the view record together with the render
 * settings. The tests prefill a block with a marker byte, run one or more apply steps on it, then
 * read floats or handles back and look for the marker where no write is due. Object and store
 * tests share a hand-built shader, while the view test binds its own table.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/resources/shader_object_bindings.h"
#include "engine/renderer/resources/shader_view_variables.h"
#include "engine/renderer/settings.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "render_config_text.h"
#include "support/recording_render_device.h"
#include "support/test_allocator.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {
namespace {

u32 id(const char *name) {
    return IdString32(name).id();
}

// Copies the bytes out instead of casting the pointer, so the offset needs no float alignment.
std::vector<float> floats(const u8 *p, u32 n) {
    std::vector<float> out(n);
    memcpy(out.data(), p, n * 4);
    return out;
}

// Walks column by column, so m[r][c] lands at index 4 * c + r. The x, y and z of a translation,
// held in row 3, come out at indices 3, 7 and 11.
std::vector<float> transposed(const Matrix4x4 &m) {
    std::vector<float> out;
    for (u32 c = 0; c < 4; ++c)
        for (u32 r = 0; r < 4; ++r)
            out.push_back(m.m[r][c]);
    return out;
}

Matrix4x4 translation(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

const u8 MARKER = 0xCD;

// A shader described by hand: one constant buffer of the given variables at base 64 and a few
// resource contexts; its data block is `data`, filled with a marker byte.
struct HandShader {
    // The buffer keeps a raw pointer into the variables vector, so that vector must not be resized
    // after this, and a copied HandShader would still point into the original.
    HandShader(Allocator &a, std::vector<ShaderVariableDeclaration> vars)
        : variables(std::move(vars)), bindings(a) {
        // The resource slots at 24, 32 and 40 lie below the constant buffer's base of 64, so
        // writes to slots and writes to variables can be told apart.
        contexts = {{id("constants"), ShaderResourceContext::CONSTANT_BUFFER, 0, 0},
                    {id("diffuse"), ShaderResourceContext::RESOURCE, 24, 0},
                    {id("shadow"), ShaderResourceContext::RESOURCE, 32, 0},
                    {id("nowhere"), ShaderResourceContext::RESOURCE, 40, 0}};
        buffer = {variables.data(), u32(variables.size()), 1024, 64};
        bindings.build({contexts.data(), u32(contexts.size()), &buffer, 1});
        // The buffer spans bytes 64 to 1087 of the block, so 1200 bytes leave marked space on both
        // sides of it.
        data.assign(1200, MARKER);
    }
    // Takes an offset inside the constant buffer. Resource slots lie outside it and are read from
    // the data directly.
    const u8 *at(u32 offset) const { return data.data() + 64 + offset; }

    std::vector<ShaderVariableDeclaration> variables;
    std::vector<ShaderResourceContext> contexts;
    ShaderConstantBufferVariables buffer;
    ShaderObjectBindings bindings;
    std::vector<u8> data;
};

class ShaderVariablesTest : public WithRenderConfig {
protected:
    ShaderVariablesTest() {
        render_globals::init(allocator);
        // Scales by 2, 3 and 4, then moves by 1, 2 and 3. The inverse therefore has 1/2, 1/3 and
        // 1/4 on the diagonal and -1/2, -2/3 and -3/4 in the last row, which the object test
        // writes out by hand.
        world = {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}};
        view = translation(0, 0, -5);
        view.m[0][1] = 0.5f;
        projection = {{{2, 0, 0, 0}, {0, 0, 1, 1}, {0, 4, 0, 0}, {0, 0, -0.1f, 0}}};
        view_projection = math::multiply(view, projection);
        last_world = translation(9, 9, 9);
    }
    ~ShaderVariablesTest() override { render_globals::shutdown(); }

    // Fills the context with pointers into the fixture and the given shader, so both must outlive
    // it. Material bindings, resource set and store start out zeroed, and a test that needs them
    // sets them afterwards.
    ShaderDrawContext draw(HandShader &s) {
        ShaderDrawContext c = {};
        c.device = nullptr;
        c.block_contexts = s.contexts.data();
        c.block_context_count = u32(s.contexts.size());
        c.data = s.data.data();
        c.box_min = {-1, -2, -3};
        c.box_max = {1, 2, 5};
        c.world = &world;
        c.view = &view;
        c.projection = &projection;
        c.view_projection = &view_projection;
        c.last_world = &last_world;
        return c;
    }

    TestAllocator allocator;
    Matrix4x4 world, view, projection, view_projection, last_world;
};

TEST_F(ShaderVariablesTest, ObjectBuiltInsWriteTransposedMatrices) {
    HandShader s(allocator, {{SHADER_MATRIX4X4, 1, id("world_view_proj"), 0, 0},
                             {SHADER_MATRIX4X4, 1, id("inv_world"), 64, 0},
                             {SHADER_MATRIX4X4, 1, id("bounding_volume"), 128, 0},
                             {SHADER_MATRIX4X4, 1, id("last_world"), 192, 0},
                             {SHADER_MATRIX4X4, 1, id("world_view"), 256, 0},
                             {SHADER_MATRIX4X4, 1, id("last_bones"), 320, 0},
                             {SHADER_SCALAR, 1, id("not_built_in"), 400, 0}});
    EXPECT_EQ(s.bindings.bones_offset, 0xFFFFFFFFu);
    // Recorded offsets count from the start of the data block, so the buffer's base of 64 is
    // already included.
    EXPECT_EQ(s.bindings.last_bones_offset, 64 + 320u);
    EXPECT_EQ(s.bindings.names.size(), 1u) << "only the other variables are kept";
    EXPECT_EQ(s.bindings.variables[0].offset, 64 + 400u);

    const ShaderDrawContext c = draw(s);
    shader_helper::apply_object_variables(s.bindings, c);
    EXPECT_EQ(floats(s.at(0), 16), transposed(math::multiply(world, view_projection)));
    const Matrix4x4 inverse_world = {
        {{0.5f, 0, 0, 0}, {0, 1.0f / 3, 0, 0}, {0, 0, 0.25f, 0}, {-0.5f, -2.0f / 3, -0.75f, 1}}};
    const std::vector<float> got = floats(s.at(64), 16), want = transposed(inverse_world);
    // The inverse is compared with a tolerance because thirds have no exact float form. The
    // products are compared exactly, since the expected values come from the same multiply
    // function.
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
    // The rows are the box minimum, the maximum, the size and zeros. The size is maximum minus
    // minimum: 1 - -1 = 2, 2 - -2 = 4 and 5 - -3 = 8.
    const Matrix4x4 box = {{{-1, -2, -3, 0}, {1, 2, 5, 0}, {2, 4, 8, 0}, {0, 0, 0, 0}}};
    EXPECT_EQ(floats(s.at(128), 16), transposed(box));
    EXPECT_EQ(floats(s.at(192), 16), transposed(last_world));
    EXPECT_EQ(floats(s.at(256), 16), transposed(math::multiply(world, view)));
    EXPECT_EQ(s.at(320)[0], MARKER) << "bones are written elsewhere";
    EXPECT_EQ(s.at(400)[0], MARKER);
}

TEST_F(ShaderVariablesTest, ResourcesBindFromTheMaterialTheSetOrNothing) {
    HandShader s(allocator, {});
    RecordingRenderDevice device(allocator);
    RenderTargetDescription shadow;
    init_render_target_description(shadow, RenderResource::RENDER_TARGET);
    shadow.resource.handle = 1u << 26 | 9;
    device.register_render_target(shadow);
    TextureDescription diffuse(allocator);
    diffuse.resource.handle = 3;
    RenderResourceSet set(allocator);
    set.set(IdString32("diffuse"), &diffuse.resource);
    set.set(IdString32("shadow"), &shadow.resource);
    // "diffuse" is in both the material and the set, and the material's 7 wins over the set's 3.
    // For "shadow" the material holds 0xFFFFFFFF, which counts as unbound, so the set's handle is
    // used. "nowhere" is in neither and ends up as 0xFFFFFFFF.
    const ShaderMaterialBinding material[] = {{id("diffuse"), 7}, {id("shadow"), 0xFFFFFFFF}};

    ShaderDrawContext c = draw(s);
    c.device = &device;
    c.material_bindings = material;
    c.material_binding_count = 2;
    c.resources = &set;
    shader_helper::apply_object_variables(s.bindings, c);
    auto word = [&](u32 offset) {
        u32 w;
        memcpy(&w, s.data.data() + offset, 4);
        return w;
    };
    EXPECT_EQ(word(24), 7u);
    EXPECT_EQ(word(32), shadow.resource.handle);
    EXPECT_EQ(word(40), 0xFFFFFFFFu);
    device.unregister_render_target(shadow);
}

TEST_F(ShaderVariablesTest, StoreValuesReachExactlyTheirVariables) {
    ShaderData store(allocator);
    for (const char *name : {"a", "b", "c", "d"})
        store.add_variable({SHADER_SCALAR, 1, id(name), 0, 0});
    store.add_variable({SHADER_VECTOR2, 1, id("only"), 0, 0});
    store.add_variable({SHADER_VECTOR3 + SHADER_FIRST_ARRAY, 3, id("lights"), 0, 0});
    store.add_variable({SHADER_VECTOR4 + SHADER_FIRST_ARRAY, 2, id("packed"), 0, 0});
    // Values are written only after this call, because the lambda below finds each variable
    // through the range of its class.
    store.finalize();
    auto set_floats = [&](u32 klass, const char *name, std::vector<float> values) {
        const i32 i = store.find(id(name), store.classes[klass].first, store.classes[klass].count);
        // A failed assertion here leaves only the lambda, not the test, but it does stop a
        // negative index from being used for the copy.
        ASSERT_GE(i, 0);
        memcpy(store.value(u32(i)), values.data(), values.size() * 4);
    };
    set_floats(SHADER_SCALAR, "a", {1});
    set_floats(SHADER_SCALAR, "b", {2});
    set_floats(SHADER_SCALAR, "c", {3});
    set_floats(SHADER_SCALAR, "d", {4});
    set_floats(SHADER_VECTOR2, "only", {5, 6});
    set_floats(SHADER_VECTOR3 + SHADER_FIRST_ARRAY, "lights", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    set_floats(SHADER_VECTOR4 + SHADER_FIRST_ARRAY, "packed", {1, 2, 3, 4, 5, 6, 7, 8});

    // Several scalars (the merge), one vector2, a strided array longer than the store's and a
    // packed one shorter.
    HandShader s(allocator, {{SHADER_SCALAR, 1, id("d"), 0, 0},
                             {SHADER_SCALAR, 1, id("b"), 4, 0},
                             {SHADER_SCALAR, 1, id("x"), 8, 0},
                             {SHADER_VECTOR2, 1, id("only"), 16, 0},
                             {SHADER_VECTOR3 + SHADER_FIRST_ARRAY, 4, id("lights"), 32, 16},
                             {SHADER_VECTOR4 + SHADER_FIRST_ARRAY, 1, id("packed"), 112, 16}});
    ShaderDrawContext c = draw(s);
    c.store = &store;
    // The shader lists "d" before "b" and asks for an "x" the store lacks. The values must
    // therefore be matched by id: 4 goes to offset 0, 2 to offset 4, and offset 8 stays as it was.
    shader_helper::apply_store_variables(s.bindings, c);
    shader_helper::apply_store_arrays(s.bindings, c);

    EXPECT_EQ(floats(s.at(0), 2), (std::vector<float>{4, 2}));
    EXPECT_EQ(s.at(8)[0], MARKER);
    EXPECT_EQ(floats(s.at(16), 2), (std::vector<float>{5, 6}));
    // The store holds the vectors tightly, three floats each, while the shader places them 16
    // bytes apart. Element 1 is read from floats 3 to 5 and written at 32 + 16 = 48 as 4, 5, 6,
    // leaving the four bytes at 60 alone.
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(floats(s.at(32 + 16 * i), 3),
                  (std::vector<float>{1.0f + 3 * i, 2.0f + 3 * i, 3.0f + 3 * i}))
            << i;
        EXPECT_EQ(s.at(32 + 16 * i + 12)[0], MARKER) << "padding between elements stays";
    }
    EXPECT_EQ(s.at(80)[0], MARKER) << "the fourth element has no store value";
    EXPECT_EQ(floats(s.at(112), 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(s.at(128)[0], MARKER) << "nothing beyond the shader's one element";
    // This has to run before the resource step below, which writes into these first 64 bytes.
    for (u32 i = 0; i < 64; ++i)
        ASSERT_EQ(s.data[i], MARKER) << "outside the buffer at " << i;

    // Resource slots of the store reach the same-named contexts of the data block.
    store.contexts.push_back({id("shadow"), ShaderResourceContext::RESOURCE, 0, 0});
    // The context was pushed with offset 0, so its offset is read only after this call has laid
    // the store out again. The read below uses index 1 and so relies on one other context standing
    // before it.
    store.finalize_keeping_values();
    const u32 handle = 0x55;
    memcpy(store.buffer + store.contexts[1].offset, &handle, 4);
    shader_helper::apply_store_resources(s.bindings, c);
    u32 w;
    memcpy(&w, s.data.data() + 32, 4);
    EXPECT_EQ(w, handle);
}

TEST_F(ShaderVariablesTest, ViewBuiltInsFollowTheViewRecord) {
    ConfigText settings("s = { bloom = true, strength = 0.5, quality = \"high\" }");
    render_settings::load(render_globals::settings(), settings["s"]);
    // The table takes its setting names when it is built, so the order matters: "later" arrives
    // with the second load and gets no entry.
    ShaderViewVariables table(allocator);
    ConfigText reloaded("s = { bloom = true, strength = 0.5, quality = \"high\", later = 1.0 }");
    render_settings::load(render_globals::settings(), reloaded["s"]);

    const ShaderVariableDeclaration vars[] = {
        {SHADER_VECTOR3, 1, id("camera_unprojection"), 0, 0},
        {SHADER_VECTOR4, 1, id("viewport"), 16, 0},
        {SHADER_SCALAR, 1, id("bloom"), 32, 0},
        {SHADER_SCALAR, 1, id("strength"), 36, 0},
        {SHADER_SCALAR, 1, id("quality"), 40, 0},
        {SHADER_SCALAR, 1, id("later"), 44, 0},
        {SHADER_SCALAR, 1, id("time"), 48, 0},
        {SHADER_MATRIX4X4, 1, id("camera_inv_view"), 64, 0},
        {SHADER_VECTOR3, 1, id("camera_pos"), 128, 0},
        {SHADER_SCALAR, 1, id("frame_number"), 140, 0},
    };
    // The declared buffer is 144 bytes at base 16, and the last variable ends exactly at its end,
    // 140 + 4.
    table.bind({vars, 10, 144, 16});

    ShaderViewRecord v = {};
    v.projection.m[0][0] = 2;
    v.projection.m[2][1] = 4;
    v.view = translation(1, 2, 3);
    // World and view hold unrelated translations on purpose of the check: the camera position must
    // come from the world matrix, 4, 5, 6, and the inverse view from the view matrix, -1, -2, -3.
    v.world = translation(4, 5, 6);
    v.output_rt_size[0] = 100;
    v.output_rt_size[1] = 50;
    v.viewport[0] = 0.255f;
    v.viewport[2] = 0.5f;
    v.viewport[3] = 1.0f;
    // The float step just above 1 is about 1.2e-7, so the extra 1e-9 vanishes and the shader reads
    // exactly 1.
    v.time = 1.0 + 1e-9;
    v.frame_number = 12;
    std::vector<u8> data(16 + 144, MARKER);
    table.apply(data.data(), v);
    const u8 *d = data.data() + 16;
    // The first and last components are the reciprocals of the 2 and the 4 set in the projection.
    EXPECT_EQ(floats(d, 3), (std::vector<float>{0.5f, 1.0f, 0.25f}));
    // The viewport is snapped down to whole pixels: 0.255 of 100 is 25.5, which becomes 25 and is
    // written as 0.25. The other entries already fall on whole pixels and keep their values.
    EXPECT_EQ(floats(d + 16, 4), (std::vector<float>{0.25f, 0.0f, 0.5f, 1.0f}));
    // A true boolean setting reaches the shader as 1.0, next to the plain number 0.5.
    EXPECT_EQ(floats(d + 32, 2), (std::vector<float>{1.0f, 0.5f}));
    EXPECT_EQ(d[40], MARKER) << "string settings are no view variable";
    EXPECT_EQ(d[44], MARKER) << "a setting added after the table was built";
    EXPECT_EQ(floats(d + 48, 1)[0], 1.0f);
    EXPECT_EQ(floats(d + 64, 16), transposed(translation(-1, -2, -3)));
    EXPECT_EQ(floats(d + 128, 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(floats(d + 140, 1)[0], 12.0f);
    for (u32 i = 0; i < 16; ++i)
        ASSERT_EQ(data[i], MARKER);
}

} // namespace
} // namespace tarrowen::test

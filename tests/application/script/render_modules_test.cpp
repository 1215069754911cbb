/*
 * Runs short script chunks against the render-side script modules and checks both what the script
 * gets back and what the C++ objects hold afterwards. A chunk that is run gives its error text, or
 * an empty string on success, while an evaluated one gives its result as text. The fixtures build
 * the native objects by hand and publish them as script globals, so a test can change an object
 * from a script and read it from C++. Most tests walk tables of calls in order on one shared
 * object, so a row may rely on what an earlier row left behind. The last fixture covers the
 * renderer module, first without a render thread and then with one swapped in for a single test.
 */
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/resource_generator/shadow_mapping/static_shadow_mapping.h"
#include "application/rendering/shading_environment.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/shader_pass_flags.h"
#include "render_object_script_test.h"
#include "support/script_handles.h"

#include <gmock/gmock.h>

// The Material, DisplayAdapter, BakedLighting and ShadingEnvironment modules.
namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The render globals list the pass flags "shadow_caster" (bit 0) and "outline" (bit 1); `wood` is a
// material that a test attaches to the recording render world.
class MaterialModuleTest : public RenderObjectScriptTest {
protected:
    // The pass flags are global to the process, so the previous list is saved before it is
    // replaced. The push order matters: a flag's position in the list is its bit in a material's
    // mask.
    MaterialModuleTest() {
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        saved_flags = std::vector<IdString32>(flags.begin(), flags.end());
        flags.clear();
        flags.push_back(IdString32("shadow_caster"));
        flags.push_back(IdString32("outline"));
        resources.register_type("texture");
        // Color and Vector4 are both the four-element quaternion constructor, because scripts pass
        // colours and four-component vectors as quaternion values.
        EXPECT_EQ(
            run("Material = tarrowen.Material Color = tarrowen.Quaternion.from_elements Vector4 = Color"),
            "");
    }
    // Puts the flags back in their old order, since tests that run later in the same process read
    // the same global list and depend on the positions.
    ~MaterialModuleTest() override {
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        flags.clear();
        for (IdString32 f : saved_flags)
            flags.push_back(f);
        // The adapters are freed here rather than in the test that adds them, so they go back even
        // when a fatal assertion ends that test early. In the other tests the list has nothing of
        // theirs to free.
        free_display_adapters(*application.render_interface, application.render_interface->adapters);
    }
    // The same object that scripts know as the global `wood`, so a check through this reference
    // sees what a script call changed.
    Material &wood() { return *mesh->materials[0]; }

    // The global flag list as it was before the test, kept from constructor to destructor.
    std::vector<IdString32> saved_flags;
};

// The first call is valid but the material has no link to a render world yet, so nothing may be
// recorded. The same call after the attach heads the table and must then produce a record.
TEST_F(MaterialModuleTest, SettersSendTheirValuesOnlyFromARenderWorld) {
    ASSERT_EQ(run("Material.set_color(wood, 'tint', Color(255, 255, 0, 0))"), "");
    EXPECT_TRUE(records().empty()) << "a material without a render world records nothing";
    attach(wood().reference, 12);
    struct Case {
        const char *code;
        u32 kind;
        std::vector<float> values;
    } cases[] = {
        {"Material.set_color(wood, 'tint', Color(255, 255, 0, 0))", Material::SET_VECTOR4, {1, 0, 0, 1}},
        {"Material.set_color(wood, 'tint', Color(128, 255, 0, 0))",
         Material::SET_VECTOR4,
         {1, 0, 0, 0.50196f}},
        {"Material.set_vector4(wood, 'tint', Vector4(1, 2, 3, 4))", Material::SET_VECTOR4, {1, 2, 3, 4}},
        {"Material.set_vector3(wood, 'tint', Vector3(1, 2, 3))", Material::SET_VECTOR3, {1, 2, 3}},
        {"Material.set_vector2(wood, 'tint', Vector3(5, 6, 7))", Material::SET_VECTOR2, {5, 6}},
        {"Material.set_scalar(wood, 'tint', 0.5)", Material::SET_SCALAR, {0.5f}},
    };
    // Colours arrive alpha first in the range 0 to 255 and are sent as red, green, blue, alpha in
    // the range 0 to 1: Color(128, 255, 0, 0) becomes 1, 0, 0, 0.50196, as 128 / 255 = 0.50196.
    // Only the listed floats are compared, so the row for set_vector2 checks 5 and 6 and says
    // nothing about the 7.
    for (const Case &c : cases) {
        ASSERT_EQ(run(c.code), "") << c.code;
        // Taking the records also empties the recorder, which is why each round can expect exactly
        // one.
        const std::vector<RecordingRenderWorld::Record> r = records();
        ASSERT_EQ(r.size(), 1u) << c.code;
        EXPECT_EQ(r[0].kind, c.kind) << c.code;
        // In a record the hashed variable name is at byte 8 and the values follow from byte 12,
        // four bytes apart, so the fourth component is read at 12 + 4 * 3 = 24.
        EXPECT_EQ(r[0].at<u32>(8), IdString32("tint").id()) << c.code;
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(r[0].at<float>(12 + 4 * u32(i)), c.values[i], 1e-5f) << c.code;
    }
    struct Error {
        const char *code, *error;
    } errors[] = {
        {"Material.set_scalar(wood, 'tint', -math.huge)", "Invalid float in get_float."},
        {"Material.set_scalar(mesh, 'tint', 1)", "Material expected"},
        {"Material.set_texture(wood, 'diffuse', 'textures/none')", "Can't find a texture 'textures/none'."},
    };
    for (const Error &e : errors)
        EXPECT_THAT(run(e.code), HasSubstr(e.error)) << e.code;
    records();
    // A render target of the renderer binds as the texture; any other light userdata is refused.
    ASSERT_EQ(run("target = tarrowen.Renderer.create_resource('render_target', 'R8G8B8A8', 4, 4)"), "");
    lua_getglobal(env->L, "target");
    // The native pointer behind the script value, kept to compare with what the material stores
    // once the target is bound.
    const void *target = script_object_at(env->L, -1);
    lua_pop(env->L, 1);
    u32 stranger[8] = {1, 0xFFFFFFFF}; // a render resource's head, which no script was given
    // A light userdata carries nothing but the address, so the array has to stay alive for as long
    // as a call may be given this global.
    lua_pushlightuserdata(env->L, stranger);
    lua_setglobal(env->L, "stranger");
    EXPECT_THAT(
        run("Material.set_resource(wood, 'diffuse', stranger)"),
        HasSubstr("bad argument #3 to 'set_resource' (RenderResource expected, got unknown light userdata)"));
    // The refusal has to come before anything is stored, so the material still has no texture
    // slot.
    EXPECT_EQ(wood().textures.size(), 0u);
    ASSERT_EQ(run("Material.set_resource(wood, 'diffuse', target)"), "");
    ASSERT_EQ(wood().textures.size(), 1u);
    EXPECT_EQ(wood().textures[0].texture, target);
    EXPECT_THAT(run("Material.set_texture(wood, 'other', 'textures/none')"),
                HasSubstr("Can't find a texture"));
    EXPECT_EQ(wood().textures.size(), 1u) << "nothing bound";
}

// Flag names turn into bits by their position: "shadow_caster" is 1 << 0 = 1 and "outline" is 1 <<
// 1 = 2. An unknown name is an error even while the material has no render world, although a known
// one is then silently ignored.
TEST_F(MaterialModuleTest, PassFlagsAndIdsFollowTheRenderGlobals) {
    EXPECT_EQ(run("Material.set_shader_pass_flag(wood, 'outline', true)"), "");
    EXPECT_EQ(wood().pass_flags, 0u) << "no render world: the mask stays";
    EXPECT_THAT(run("Material.set_shader_pass_flag(wood, 'glow', true)"),
                HasSubstr("Shader pass flag \"glow\" not found in render globals."));
    attach(wood().reference, 12);
    EXPECT_EQ(run("Material.set_shader_pass_flag(wood, 'outline', true)"), "");
    EXPECT_EQ(wood().pass_flags, 2u);
    // Starts from mask 2: setting "shadow_caster" gives 3, and clearing "outline" leaves 1, so
    // each call touches only its own bit.
    EXPECT_EQ(run("Material.set_shader_pass_flag(wood, 'shadow_caster', true) "
                  "Material.set_shader_pass_flag(wood, 'outline', false)"),
              "");
    EXPECT_EQ(wood().pass_flags, 1u);
    EXPECT_THAT(run("Material.set_shader_pass_flag(wood, 'outline', 1)"), HasSubstr("boolean expected"));
    // The id reads back as the material's name in decimal, except that 0xFFFFFFFF reads as 1.
    for (const auto &[name, id] : std::vector<std::pair<u32, const char *>>{{0xFFFFFFFF, "1"}, {77, "77"}}) {
        wood().name = name;
        EXPECT_EQ(eval("return Material.id(wood)"), id);
    }
}

TEST_F(MaterialModuleTest, DisplayAdaptersAndBakedLighting) {
    // The render interface is itself the allocator. The adapters must come from it because the
    // fixture's destructor frees them through it.
    Allocator &a = *application.render_interface;
    DisplayAdapterInfo *adapter = make_new<DisplayAdapterInfo>(a, a);
    adapter->name = "Adapter A";
    DisplayOutputInfo *output = make_new<DisplayOutputInfo>(a, a);
    output->modes.push_back({640, 480});
    output->modes.push_back({1920, 1080});
    adapter->outputs.push_back(output);
    application.render_interface->adapters.push_back(adapter);
    ASSERT_EQ(run("D = tarrowen.DisplayAdapter"), "");
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return D.num_adapters()", "1"},
        {"return D.num_outputs(1)", "1"},
        {"return D.num_modes(1, 1)", "2"},
        {"return table.concat({D.mode(1, 1, 2)}, ' ')", "1920 1080"},
        {"return D.name(1)", "Adapter A"},
        {"return select('#', tarrowen.BakedLighting.is_loaded(1, 'x')) .. "
         "select('#', tarrowen.BakedLighting.has_baker_context())",
         "00"},
    };
    // Script indices start at 1, so mode(1, 1, 2) is modes[1], the 1920 by 1080 one. The last row
    // counts return values: both BakedLighting functions return none at all, not nil, which gives
    // "0" twice.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    struct Error {
        const char *code, *error;
    } errors[] = {
        {"D.num_outputs(0)", "index 0 is less than minimal index value 1"},
        {"D.num_outputs(2)", "'1' is not a valid adapter index, it must be less than '1'"},
        {"D.name(2)", "'1' is not a valid adapter index"},
        {"D.num_modes(1, 2)", "index 2 is greater than maximal index value 1"},
        {"D.mode(1, 1, 3)", "index 3 is greater than maximal index value 2"},
    };
    // The messages count differently. A bad adapter index is quoted from zero, so num_outputs(2)
    // complains about '1' with one adapter present, while output and mode indices are quoted as
    // the script passed them.
    for (const Error &e : errors)
        EXPECT_THAT(run(e.code), HasSubstr(e.error)) << e.code;
}

// Shading environments over resources of a vector3 "fog" (bytes 0-11) and a scalar array "levels"
// of 2 (bytes 12-19), each with the settings "default" and "night", every factor 1.
struct EnvironmentResource {
    EnvironmentResource(Allocator &a, const Vector3 &day, const Vector3 &night) : r(a) {
        r.variables.push_back({SHADING_SCALAR + 2, 1, IdString32("fog").id(), 0});
        r.variables.push_back({SHADING_SCALAR + 5, 2, IdString32("levels").id(), 12});
        // 12 bytes for "fog" plus two 4-byte floats for "levels".
        r.block_size = 20;
        std::vector<std::pair<u32, Vector3>> settings = {{IdString32("default").id(), day},
                                                         {IdString32("night").id(), night}};
        // The settings are stored in order of their hashed names, so the place of "default" isn't
        // known in advance and the loop below has to look for it.
        std::sort(settings.begin(), settings.end(), [](auto &x, auto &y) { return x.first < y.first; });
        // Two settings of one 20-byte block each. The zero fill leaves "levels" at 0 in both, as
        // only "fog" is written afterwards.
        r.values.resize(40);
        memset(r.values.data(), 0, 40);
        for (u32 i = 0; i < 2; ++i) {
            r.setting_names.push_back(settings[i].first);
            memcpy(r.block(i), &settings[i].second, 12);
            if (settings[i].first == IdString32("default").id()) r.default_setting = i;
        }
        for (int i = 0; i < 4; ++i)
            r.weights.push_back(1);
    }
    ShadingEnvironmentResource r;
};

class ShadingEnvironmentModuleTest : public ScriptWorldTest {
protected:
    // The "fog" values are chosen so that results tell their source: 1 is the default of a, 0 its
    // "night", 5 the default of b and 9 its "night".
    ShadingEnvironmentModuleTest()
        : a(allocator, {1, 1, 1}, {0, 0, 0}), b(allocator, {5, 5, 5}, {9, 9, 9}), se(allocator, nullptr) {
        resources.register_type("shading_environment");
        resources.register_type("texture");
        add_resource("shading_environment", "environments/a", &a.r);
        add_resource("shading_environment", "environments/b", &b.r);
        // The environment is put together by hand: it points at the resource of a and starts with
        // a copy of its default block, so `fog()` reads 1 1 1 before a test changes anything.
        se.resource = &a.r;
        se.buffer.resize(20);
        memcpy(se.buffer.data(), a.r.default_block(), 20);
        push_script_object(env->L, &se, "ShadingEnvironment");
        lua_setglobal(env->L, "se");
        EXPECT_EQ(run("S = tarrowen.ShadingEnvironment V = tarrowen.Vector3 "
                      "function fog() local v = S.vector3(se, 'fog') "
                      "return string.format('%g %g %g', V.x(v), V.y(v), V.z(v)) end"),
                  "");
    }
    // Declared before `se`, which points into a, so that the environment is destroyed first.
    EnvironmentResource a, b;
    ShadingEnvironment se;
};

TEST_F(ShadingEnvironmentModuleTest, BlendsMoveTheValuesFromResourcesOrSettings) {
    struct Case {
        const char *code, *fog;
    } cases[] = {
        {"S.blend(se, {'environments/a', 1.0, 'environments/b', 0.25})", "2 2 2"},
        {"S.blend(se, {'night', 1.0})", "0 0 0"},
        {"S.blend(se, {'nowhere', 1.0, 'default', 0.5})", "0.5 0.5 0.5"},
        {"S.blend(se, {'default', 1.0}, {'night', 'fog'})", "0 0 0"},
    };
    // Each entry moves the value towards its own by its factor: a at 1.0 gives 1, then b at 0.25
    // gives 1 * 0.75 + 5 * 0.25 = 2. A setting that doesn't exist is skipped without an error. In
    // the last row the override replaces the blended 1 of "fog" with the 0 of "night".
    for (const Case &c : cases) {
        ASSERT_EQ(run(c.code), "") << c.code;
        EXPECT_EQ(eval("return fog()"), c.fog) << c.code;
    }
    struct Error {
        const char *code, *error;
    } errors[] = {
        {"S.blend(se, {'environments/a', 1.0, 'night', 1.0})",
         "Trying to blend non-valid shader environment resource night"},
        {"S.blend(se, {'default', 1.0}, {'night'})", "You have not passed any variable names to override."},
        {"S.blend(se, {'default', 1.0}, {'dusk', 'fog'})",
         "Failed looking up shading environment override setting: 'dusk'"},
        {"S.blend(se, {'environments/b', -math.huge})", "Invalid float in get_float."},
    };
    // The last successful blend left "fog" at 0 0 0, and that is the value each failing call must
    // preserve. The first row shows that a list starting with a resource can't go on with a
    // setting name.
    for (const Error &e : errors) {
        EXPECT_THAT(run(e.code), HasSubstr(e.error)) << e.code;
        EXPECT_EQ(eval("return fog()"), "0 0 0") << "a failed blend changes nothing: " << e.code;
    }
}

TEST_F(ShadingEnvironmentModuleTest, VariablesReadBackWhatWasSet) {
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"S.set_vector4(se, 'fog', 1, 2, 3, 4) return fog()", "1 2 3"},
        {"S.set_vector3(se, 'fog', V(7, 8, 9)) return fog()", "7 8 9"},
        {"S.set_vector2(se, 'fog', V(4, 5, 6)) return V.z(S.vector2(se, 'fog')) .. ' ' .. fog()", "0 4 5 9"},
        {"S.set_scalar(se, 'fog', 3) return S.scalar(se, 'fog')", "3"},
        {"S.set_array_scalar(se, 'levels', 2, 0.5) return S.array_scalar(se, 'levels', 2)", "0.5"},
        {"return S.array_elements(se, 'levels') .. S.array_elements(se, 'none')", "20"},
        {"S.set_scalar(se, 'none', 3) return S.scalar(se, 'none') .. V.x(S.vector3(se, 'none'))", "00"},
        {"return tostring(S.material(se, 'none'))", "nil"},
    };
    // The rows depend on their order: set_vector2 writes just x and y, so the 9 in "4 5 9" comes
    // from the set_vector3 before it. Unknown names are no error: writes to them are dropped,
    // reads give 0, and their element count is 0.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    struct Error {
        const char *code, *error;
    } errors[] = {
        {"S.set_array_scalar(se, 'levels', 3, 1)", "index 3 is greater than maximal index value 2"},
        {"S.array_scalar(se, 'levels', 0)", "index 0 is less than minimal index value 1"},
        {"S.set_texture(se, 'sky', 'textures/none')", "Can't find a texture 'textures/none'."},
        {"S.scalar(V(0, 0, 0), 'fog')", "ShadingEnvironment expected"},
    };
    for (const Error &e : errors)
        EXPECT_THAT(run(e.code), HasSubstr(e.error)) << e.code;
    // The 0.5 was written by the table above and must survive the refused write to index 3.
    EXPECT_EQ(eval("return S.array_scalar(se, 'levels', 2)"), "0.5") << "a refused index writes nothing";
    EXPECT_EQ(run("S.update(se) S.update(se)"), "");
    EXPECT_EQ(eval("return fog()"), "1 1 1") << "update resets to the default setting";
    // Exactly two lines also means that the earlier accesses to unknown names logged nothing here.
    EXPECT_EQ(lines("Lua").size(), 2u) << "a warning on every call";
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The renderer without rendering: no render thread, waits return at once.
class RendererModuleTest : public ScriptWorldTest {
protected:
    // `crate` is a live unit and `dead` a reference to a destroyed one, so tests can tell a stale
    // unit from a value of the wrong type.
    RendererModuleTest() {
        add_unit("units/crate");
        set_unit("crate", spawn("units/crate"));
        const UnitReference gone = spawn("units/crate");
        world->destroy_unit(&unit(gone));
        set_unit("dead", gone);
        EXPECT_EQ(run("R = tarrowen.Renderer"), "");
    }
    // The cast is unchecked, so the global must hold a render target, and the reference must not
    // be used once a script has destroyed that target.
    RenderTargetDescription &target(const char *global) {
        lua_getglobal(env->L, global);
        auto *d = static_cast<RenderTargetDescription *>(script_object_at(env->L, -1));
        lua_pop(env->L, 1);
        return *d;
    }
};

TEST_F(RendererModuleTest, RenderTargetsAreMadeAndReleasedWithoutRendering) {
    ASSERT_EQ(run("wide = R.create_resource('render_target', 'R16G16B16A16F', 256, 128) "
                  "plain = R.create_resource('render_target', 'R8G8B8A8', 4, 2)"),
              "");
    const RenderTargetDescription &wide = target("wide");
    EXPECT_EQ(wide.resource.type, u32(RenderResource::RENDER_TARGET));
    EXPECT_EQ(wide.format, 29u);
    EXPECT_EQ(wide.width, 256u);
    EXPECT_EQ(wide.height, 128u);
    // The script passes no layer or mip count, and both come out as 1.
    EXPECT_EQ(wide.layers, 1u);
    EXPECT_EQ(wide.mip_levels, 1u);
    EXPECT_EQ(target("plain").format, 0u);
    EXPECT_THAT(run("R.create_resource('render_target', 'R8G8B8A8', 'wide', 2)"),
                HasSubstr("number expected"));
    // A target in the resources table goes into the job's set; a number there is refused.
    EXPECT_EQ(
        run("R.run_resource_generator('probe_clear', {probe = wide}) R.run_resource_generator('other')"), "");
    EXPECT_THAT(run("R.run_resource_generator('probe_clear', {probe = 5})"),
                HasSubstr("RenderResource expected, got number"));
    EXPECT_EQ(run("R.destroy_resource(wide) R.destroy_resource(plain)"), "");
    // What is not a live target of create_resource is refused, never freed: a destroyed one as
    // released, anything else by name.
    EXPECT_THAT(run("R.destroy_resource(wide)"), HasSubstr("Accessing a released RenderResource."));
    // The match stops after "got " because the rest of the message depends on the value passed.
    for (const char *value : {"crate", "dead", "5"})
        EXPECT_THAT(run(std::string("R.destroy_resource(") + value + ")"),
                    HasSubstr("bad argument #1 to 'destroy_resource' (RenderResource expected, got "))
            << value;
    EXPECT_THAT(run("R.create_resource('texture', 'R8G8B8A8', 4, 4)"),
                HasSubstr("unknown resource type: texture"));
}

TEST_F(RendererModuleTest, DeviceNameBakeRequestAndStreamingFlags) {
    // The request is a global, so it is cleared first; the 1 expected below can then only come
    // from this test's bake call.
    static_shadow_bake_request = 0;
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return R.render_device_string()", "dx12"},
        {"R.bake_static_shadows() return 'baked'", "baked"},
        {"R.set_automatic_streaming(false) return tostring(R.get_automatic_streaming())", "false"},
        {"R.set_automatic_streaming(true) return tostring(R.get_automatic_streaming())", "true"},
        {"return tostring(R.is_all_mips_loaded_for_unit(dead))", "false"},
        {"return tostring(R.is_all_mips_loaded_for_unit(crate))", "true"},
        {"R.request_to_stream_all_mips_for_unit(dead) R.request_to_stream_all_mips_for_unit(crate) "
         "R.set_texture_requested_mip_level('textures/a', 2) R.request_textures_to_highest_mip_level() "
         "R.flush_streamed_textures() R.flush_intermediate_texture_buffer() R.immediate_streaming(true) "
         "R.override_texture_pool_size(true) return 'asked'",
         "asked"},
    };
    // A destroyed unit is accepted by the streaming calls and counts as not loaded, whereas a
    // number in its place is refused further down.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    EXPECT_EQ(static_shadow_bake_request, 1);
    EXPECT_THAT(run("R.immediate_streaming(1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("R.is_all_mips_loaded_for_unit(5)"), HasSubstr("Unit"));
    render_device_kind = RENDER_DEVICE_D3D11;
    EXPECT_EQ(eval("return R.render_device_string()"), "dx11");
    // The device kind is global too, so it is set back for later tests. The check in between isn't
    // fatal, so this line is reached even when it fails.
    render_device_kind = RENDER_DEVICE_D3D12;
}

// With rendering: a render thread runs the posted work.
TEST_F(RendererModuleTest, GeneratorJobsAreFreedOnceTheRenderThreadRanThem) {
    TestRenderInterface on(allocator, true);
    RenderInterface *off = application.render_interface;
    // The script module finds its renderer through the application, so swapping this pointer is
    // enough to make the calls below use the render thread.
    application.render_interface = on.render_interface;
    RenderInterface &ri = *on.render_interface;
    // Lets the work already posted finish, so that the size taken next is a steady baseline.
    RenderInterface::sync_render_thread(&ri);
    const u64 before = ri.total_size();
    EXPECT_EQ(run("t = R.create_resource('render_target', 'R8G8B8A8', 8, 8) "
                  "for i = 1, 1000 do R.run_resource_generator('nothing', {probe = t}) end"),
              "");
    // The device handle is filled in by the render thread, so it can't be checked before that
    // thread has caught up.
    RenderInterface::sync_render_thread(&ri);
    EXPECT_NE(target("t").resource.handle, u32(render_resource_handle::NONE))
        << "the device knows the target";
    EXPECT_EQ(run("R.destroy_resource(t)"), "");
    // Destroying the target also posts work, and its memory counts in the total, so the size is
    // compared only after another wait.
    RenderInterface::sync_render_thread(&ri);
    EXPECT_EQ(ri.total_size(), before) << "every job's arena went back";
    // Must happen before `on` goes out of scope, or the application would keep a pointer to a
    // destroyed interface. The test uses no fatal assertions, which would return early and skip
    // this.
    application.render_interface = off;
}

} // namespace
} // namespace tarrowen::test

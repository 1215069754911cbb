/*
 * Loads fullscreen passes from settings text, runs them into render contexts and checks the
 * recorded commands, constants and vertices. The fixture registers one hand-built shader under the
 * template name "fs", with a known offset for each variable, so a test can read a constant
 * straight out of a draw's payload. Passes come from pass_of and are run either alone at a chosen
 * mip level or through their whole generator. Generators have to be released before the template
 * and shader they draw with. Bad settings are run under a crash capture, and the report's text is
 * compared.
 */
#include "generator_fixture.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/resource_generator/fullscreen_pass.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "foundation/utility/error_context.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::HasSubstr;

// Sort key the runs start from, with bit 56 set. A pass adds its order number from bit 46 up, so
// number 1 gives (1 << 46) | BASE.
const u64 BASE = u64(2) << 55;
// Handle expected in a render target slot that has nothing bound.
const u32 NONE = 0xFFFFFFFF;

// Where the test shader keeps its variables: one constant block at BLOCK, the input slot at 24.
enum : u32 {
    // Counted from the start of the draw's constant data, like BLOCK. The offsets from MIP_LEVEL
    // on are counted from the start of the block, so INPUT_SIZE lies at byte 32 + 8 = 40 of the
    // constant data.
    INPUT_SLOT = 24,
    BLOCK = 32,
    MIP_LEVEL = 0,
    MIP_MINUS_ONE = 4,
    INPUT_SIZE = 8,
    INVERSE_INPUT_SIZE = 16,
    INPUT_BASE_SIZE = 24,
    OUTPUT_SIZE = 32,
    OUTPUT_BASE_SIZE = 40,
    MAPPED = 48,
    // Sixteen floats from byte 64 end at 128, the size given for the whole constant block.
    MATRIX = 64,
};

class FullscreenPassTest : public GeneratorFixture {
protected:
    FullscreenPassTest() : description(allocator), sd(allocator) {
        variables = {{SHADER_SCALAR, 1, id("output_mip_level"), MIP_LEVEL, 0},
                     {SHADER_SCALAR, 1, 0x6f31d069, MIP_MINUS_ONE, 0},
                     {SHADER_VECTOR2, 1, id("input_texture0_size"), INPUT_SIZE, 0},
                     {SHADER_VECTOR2, 1, id("inv_input_texture0_size"), INVERSE_INPUT_SIZE, 0},
                     {SHADER_VECTOR2, 1, id("input_texture0_base_size"), INPUT_BASE_SIZE, 0},
                     {SHADER_VECTOR2, 1, id("output_target_size"), OUTPUT_SIZE, 0},
                     {SHADER_VECTOR2, 1, id("output_target_base_size"), OUTPUT_BASE_SIZE, 0},
                     {SHADER_VECTOR4, 1, id("mapped"), MAPPED, 0},
                     {SHADER_MATRIX4X4, 1, id("matrix_var"), MATRIX, 0}};
        description.name = id("fs_shader");
        description.contexts.push_back({id("material"), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
        description.contexts.push_back(
            {id("input_texture0"), ShaderResourceContext::RESOURCE, INPUT_SLOT, 0});
        // Hands over a raw pointer into variables, so the vector must not grow after this.
        description.buffers.push_back({variables.data(), u32(variables.size()), 128, BLOCK});
        // 32 bytes in front of the block plus 128 in it make 160 bytes of constant data per draw.
        description.data_size = BLOCK + 128;
        // Clears the plain record before the few fields that matter are set; whatever is not named
        // below stays zero.
        memset(&pass, 0, sizeof pass);
        pass.draw_sort_key[0] = 1;
        pass.layer_sort[0] = 2;
        description.passes = &pass;
        description.pass_count = 1;
        ri->shader_manager->add_shader(description, description.name, {nullptr, 0},
                                       ri->shader_manager->context_callbacks);
        // The template's single "default" entry leads to the shader above, which is what shader =
        // "fs" resolves to in the settings.
        ShaderTemplateOption option = {id("fs_shader"), 0, nullptr, 0};
        ShaderTemplateEntry entry = {id("default"), &option, 1};
        ri->shader_manager->register_template({id("fs"), &entry, 1});
    }
    ~FullscreenPassTest() override {
        // Goes from user to used: the generators' passes refer to the shader, so they are released
        // before the template and the shader are taken away.
        resource_generator::release_resource_generators(*ri->generators, nullptr, nullptr, device);
        ri->shader_manager->release_template(id("fs"));
        ri->shader_manager->remove_shaders(&description, 1, nullptr);
    }

    // A generator "g" of one fullscreen pass with these settings.
    FullscreenPass &pass_of(const std::string &settings) {
        // The settings are pasted right after the type, so a non-empty text has to begin with a
        // comma. Each call loads "g" anew, and the tests stop using an earlier pass once they ask
        // for the next.
        load("{ g = { modifiers = [{ type = \"fullscreen_pass\" " + settings + " }] } }");
        return static_cast<FullscreenPass &>(*generator("g").modifiers[0]);
    }
    // Runs the pass alone at a mip level; the order counter starts at 1.
    std::vector<RecordedEntry> render_pass(FullscreenPass &p, u32 mip) {
        // Empties the context list first, so that contexts[0] is the one allocated here and holds
        // this run's commands alone.
        release_contexts();
        contexts.push_back(device->allocate_render_context());
        u32 counter = 1;
        render_modifier(p, *contexts[0], BASE, &counter, context, mip);
        return recorded(*contexts[0]);
    }
    // Runs the generator of the last pass_of.
    std::vector<RecordedEntry> run_and_record(FullscreenPass &) { return run("g", BASE); }
    // Gives the first command of the first draw entry, or null if nothing was drawn. The pointer
    // leads into the given entries, so they must be kept alive while it is used; a temporary lasts
    // just to the end of its statement.
    static const RecordedCommand *draw_of(const std::vector<RecordedEntry> &entries) {
        for (const RecordedEntry &e : entries)
            if (e.kind == COMMAND_ENTRY_DRAW) return &e.commands[0];
        return nullptr;
    }
    // Reads n floats of the constant block from a draw. The payload stores where its constants
    // begin; OUTPUT_SIZE, for example, is then found 32 + 32 = 64 bytes further on.
    static std::vector<float> floats(const RecordedCommand &draw, u32 offset, u32 n) {
        std::vector<float> out(n);
        const u32 constants = draw.at<u32>(DRAW_CONSTANT_OFFSET);
        memcpy(out.data(), draw.payload.data() + constants + BLOCK + offset, 4 * n);
        return out;
    }
    // A vertex is five floats, 20 bytes: position x, y, z and texture u, v. They are read from the
    // helper's own copy, not from the device.
    static std::vector<float> vertex(const FullscreenPass &p, u32 i) {
        std::vector<float> out(5);
        memcpy(out.data(), p.helper.vertex_data.data() + 20 * i, 20);
        return out;
    }

    // The description points into this vector. Being declared first, it is destroyed after the
    // description.
    std::vector<ShaderVariableDeclaration> variables;
    ShaderDescription description;
    ShaderPassRecord pass;
    ShaderData sd;
};

TEST_F(FullscreenPassTest, LoadReadsFlagsAndNameLists) {
    struct Case {
        const char *clear;
        u32 flags;
    } cases[] = {{"\"SURFACE|DEPTH\"", 3}, {"[\"STENCIL\"]", 4}, {"[\"SURFACE\", \"STENCIL\"]", 5}};
    // The expected sums follow from SURFACE = 1, DEPTH = 2 and STENCIL = 4: surface with depth
    // gives 3, surface with stencil 5. Names may come as one string joined by bars or as an array.
    for (const Case &c : cases)
        EXPECT_EQ(pass_of(std::string(", clear_flags = ") + c.clear).clear_flags, c.flags) << c.clear;

    FullscreenPass &p =
        pass_of(", input = \"x y z\", output = [\"o\"], shader = \"fs\", instances = \"count\","
                " respect_src_viewport = false, variable_map = { a = \"b\", skipped = 3 }");
    EXPECT_THAT(std::vector<u32>(p.inputs.begin(), p.inputs.end()), ElementsAre(id("x"), id("y"), id("z")));
    EXPECT_THAT(std::vector<u32>(p.outputs.begin(), p.outputs.end()), ElementsAre(id("o")));
    EXPECT_EQ(p.draw_mode, u32(FullscreenPass::DRAW_SHADER));
    EXPECT_EQ(p.shader.name, id("fs"));
    EXPECT_EQ(p.instances, id("count"));
    // The settings don't mention the destination viewport, so this is the default; the source
    // viewport was switched off by name.
    EXPECT_EQ(p.respect_destination_viewport, 1);
    EXPECT_EQ(p.respect_source_viewport, 0);
    // The entry skipped = 3 has no name as its value, so it is dropped without an error.
    ASSERT_EQ(p.variable_map.size(), 1u);
    EXPECT_EQ(p.variable_map[0].pass_variable, id("a"));
    EXPECT_EQ(p.helper.batch->vertex_count, 3u) << "a triangle unless asked for a quad";
}

TEST_F(FullscreenPassTest, MalformedSettingsAreFatalAtLoad) {
    // Seventeen inputs and nine outputs, each one more than a pass takes. The last name in each
    // list is followed by the closing quote instead of a space.
    std::string many_inputs = "input = \"", many_outputs = "output = \"";
    for (u32 i = 0; i < 17; ++i)
        many_inputs += "i" + std::to_string(i) + (i < 16 ? " " : "\"");
    for (u32 i = 0; i < 9; ++i)
        many_outputs += "o" + std::to_string(i) + (i < 8 ? " " : "\"");
    struct Case {
        std::string settings, message;
    } cases[] = {
        {"clear_flags = 3", "clear_flags parameter not array or string"},
        {"clear_flags = \"SURFACE|COLOR\"", "Unknown clear flag 'COLOR'"},
        {"input = 5", "input parameter not array or string"},
        {"output = { a = 1 }", "output parameter not array or string"},
        {many_inputs, "input names 17 resources; a pass takes at most 16"},
        {many_outputs, "output names 9 resources; a pass takes at most 8"},
        {"variable_map = 3", "const data is not an object"},
    };
    // The report is made while the pass's error-context entry is on the stack.
    const bool own_context = !error_context::has_thread_error_context();
    // The thread may already have an error context. One is made, and shut down at the end, just
    // when there was none, so an existing one is left in place.
    if (own_context) error_context::make_thread_error_context(allocator);
    // Static, so the report function below can write to it without capturing anything; that
    // function also finds the active capture through current().
    static std::string context_text;
    for (const Case &c : cases) {
        ConfigText text("p = { material = \"post\", " + c.settings + " }");
        FullscreenPass p(allocator);
        CrashCapture crash;
        error_handler::crash_services().write_report = [](u32 kind, const char *m, const char *d, void **,
                                                          u32, void *) {
            LogLine line(LOG_ERROR);
            ErrorReport r = {nullptr, &line, LOG_ERROR, "", nullptr, 0};
            error_context::print_error_context(&r, nullptr);
            context_text.assign(line.text, line.length);
            // The replaced function must add the report itself, or the check for exactly one
            // report would fail.
            CrashCapture::current()->reports.push_back({kind, m, d});
        };
        crash.exit_code_of([&] { p.load(text["p"], *ri->shader_manager, nullptr); });
        // The load ended partway, yet the pass is still released before it goes out of scope.
        p.release(nullptr);
        ASSERT_EQ(crash.reports.size(), 1u) << c.settings;
        EXPECT_THAT(context_text, HasSubstr("Shader/Material: \tpost"));
        // Message and details are joined, so the checks don't depend on which of the two holds the
        // text.
        const std::string report = crash.reports[0].message + crash.reports[0].details;
        EXPECT_THAT(report, HasSubstr(c.message));
        EXPECT_THAT(report, HasSubstr("runtime/application/rendering/resource_generator/resource_generator"));
        EXPECT_THAT(report, HasSubstr("tarrowen::resource_generator::FullscreenPass::load"));
    }
    if (own_context) error_context::shutdown_thread(allocator);
}

TEST_F(FullscreenPassTest, APassWithoutMaterialOrShaderBindsClearsAndSetsTheViewportOnly) {
    // No target named "gone" is added, so that output's slot is expected to be bound to NONE.
    const RenderTargetDescription &a = add_target("a", 64, 32), &ds = add_target("ds", 64, 32);
    FullscreenPass &p =
        pass_of(", output = \"a gone\", depth_stencil_target = \"ds\", clear_flags = \"SURFACE|DEPTH\"");
    context.viewport[0] = 0.5f;
    context.viewport[2] = 0.5f;
    const std::vector<RecordedEntry> entries = render_pass(p, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, (u64(1) << 46) | BASE);
    const std::vector<RecordedCommand> &c = entries[0].commands;
    // Eight render targets, one depth stencil, one clear, one viewport and one scissor make
    // twelve. All eight slots are written even though one has a target.
    ASSERT_EQ(c.size(), 12u);
    for (u32 slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(c[slot].kind, u32(RENDER_COMMAND_SET_RENDER_TARGET));
        EXPECT_EQ(c[slot].at<u32>(0), slot);
        EXPECT_EQ(c[slot].at<u32>(4), slot == 0 ? a.resource.handle : NONE) << slot;
    }
    EXPECT_EQ(c[8].kind, u32(RENDER_COMMAND_SET_DEPTH_STENCIL));
    EXPECT_EQ(c[8].at<u32>(0), ds.resource.handle);
    EXPECT_EQ(c[9].kind, u32(RENDER_COMMAND_CLEAR));
    EXPECT_EQ(c[9].at<u32>(0), 3u);
    EXPECT_EQ(c[10].kind, u32(RENDER_COMMAND_SET_VIEWPORTS));
    EXPECT_EQ(c[10].at<ViewportRect>(8).x, 0.5f) << "the context's viewport";
    EXPECT_EQ(c[11].kind, u32(RENDER_COMMAND_SET_SCISSOR));
}

TEST_F(FullscreenPassTest, MipLevelsBindSizeAndLimitThePass) {
    // Four mip levels, 0 to 3, so 3 is the last level the pass can draw to.
    const RenderTargetDescription &a = add_target("a", 64, 32, 4);
    const RenderTargetDescription &src = add_target("src", 128, 64);
    FullscreenPass &p = pass_of(", shader = \"fs\", input = \"src\", output = \"a\"");

    const std::vector<RecordedEntry> at3 = render_pass(p, 3);
    EXPECT_EQ(at3[0].commands[0].at<u32>(16), 3u) << "outputs bind at the mip level";
    EXPECT_EQ(at3[0].commands[8].at<u32>(12), 3u);
    const RecordedCommand *draw = draw_of(at3);
    ASSERT_NE(draw, nullptr);
    EXPECT_THAT(floats(*draw, MIP_LEVEL, 1), ElementsAre(3.0f));
    EXPECT_THAT(floats(*draw, MIP_MINUS_ONE, 1), ElementsAre(2.0f));
    // Sizes are halved once per level: at level 3 the 128 by 64 input becomes 16 by 8 and the 64
    // by 32 output 8 by 4. The base sizes stay those of level 0.
    EXPECT_THAT(floats(*draw, INPUT_SIZE, 2), ElementsAre(16.0f, 8.0f));
    EXPECT_THAT(floats(*draw, INVERSE_INPUT_SIZE, 2), ElementsAre(1.0f / 16, 1.0f / 8));
    EXPECT_THAT(floats(*draw, INPUT_BASE_SIZE, 2), ElementsAre(128.0f, 64.0f));
    EXPECT_THAT(floats(*draw, OUTPUT_SIZE, 2), ElementsAre(8.0f, 4.0f));
    EXPECT_THAT(floats(*draw, OUTPUT_BASE_SIZE, 2), ElementsAre(64.0f, 32.0f));
    u32 input_handle;
    // The input's handle lies in front of the constant block, so it is read at INPUT_SLOT without
    // adding BLOCK.
    memcpy(&input_handle, draw->payload.data() + draw->at<u32>(DRAW_CONSTANT_OFFSET) + INPUT_SLOT, 4);
    EXPECT_EQ(input_handle, src.resource.handle);
    EXPECT_EQ(draw->at<u32>(DRAW_INSTANCE_COUNT), 1u);

    // Kept in a variable because draw_of returns a pointer into it.
    const std::vector<RecordedEntry> level0 = render_pass(p, 0);
    const RecordedCommand *at0 = draw_of(level0);
    ASSERT_NE(at0, nullptr);
    // The level minus one is worked out unsigned, so at level 0 it wraps round to 4294967295
    // before it is stored as a float.
    EXPECT_THAT(floats(*at0, MIP_MINUS_ONE, 1), ElementsAre(float(4294967295u)));
    EXPECT_TRUE(render_pass(p, 4).empty()) << "a level past the target's mips records nothing";
    (void)a;
}

TEST_F(FullscreenPassTest, OrderNumbersDestinationRectangleAndInstances) {
    add_target("a", 64, 32);
    // Respecting the destination viewport takes two numbers; otherwise a third restores it.
    EXPECT_THAT(order_numbers(run_and_record(pass_of(", shader = \"fs\", output = \"a\"")), BASE),
                ElementsAre(1, 2));
    FullscreenPass &rect = pass_of(", shader = \"fs\", output = \"a\", dest_rect = [0.25, 0.25, 0.5, 0.5],"
                                   " respect_src_viewport = false");
    context.viewport[0] = context.viewport[1] = 0.125f;
    const std::vector<RecordedEntry> e = run_and_record(rect);
    EXPECT_THAT(order_numbers(e, BASE), ElementsAre(1, 2, 3));
    // The viewport is command 9 here, not 10 as in the pass that clears, because no clear flags
    // are set.
    EXPECT_EQ(e[0].commands[9].at<ViewportRect>(8).x, 0.0f) << "the quad's pass uses the whole target";
    EXPECT_EQ(e[0].commands[9].at<ViewportRect>(8).width, 1.0f);
    EXPECT_EQ(e[2].commands[0].at<ViewportRect>(8).x, 0.125f) << "later modifiers get the context's viewport";
    // The rectangle is x, y, width, height from the top left. Its right and lower edges are 0.25 +
    // 0.5 = 0.75, which gives x = 2 * 0.75 - 1 = 0.5 and y = 1 - 2 * 0.75 = -0.5. The texture
    // corner stays at 1, 1 because the source viewport is ignored.
    EXPECT_THAT(vertex(rect, 0), ElementsAre(0.5f, -0.5f, 0.0f, 1.0f, 1.0f));
    EXPECT_THAT(vertex(rect, 2), ElementsAre(-0.5f, 0.5f, 0.0f, 0.0f, 0.0f));

    FullscreenPass &four = pass_of(", shader = \"fs\", output = \"a\", instances = 4");
    EXPECT_EQ(draw_of(run_and_record(four))->at<u32>(DRAW_INSTANCE_COUNT), 4u);
    // The number 4 also serves as a registry key. While nothing is stored there, 4 itself is the
    // count; once a value exists its low 32 bits are used, so 0x100000007 gives 7.
    registry.find_or_insert(4u)->value = 0x100000007ull;
    EXPECT_EQ(draw_of(run_and_record(four))->at<u32>(DRAW_INSTANCE_COUNT), 7u);
}

TEST_F(FullscreenPassTest, TextureCoordinatesFollowTheSourceViewportOnlyWhenItChanges) {
    add_target("a", 64, 32);
    FullscreenPass &p = pass_of(", shader = \"fs\", output = \"a\"");
    // Counts the update entries that begin with a vertex buffer update, which is how new texture
    // coordinates reach the device.
    const auto updates = [](const std::vector<RecordedEntry> &entries) {
        u32 n = 0;
        for (const RecordedEntry &e : entries)
            n += e.kind == COMMAND_ENTRY_UPDATE && e.commands[0].kind == RENDER_COMMAND_UPDATE_VERTEX_BUFFER;
        return n;
    };
    context.viewport[2] = context.viewport[3] = 0.5f;
    EXPECT_EQ(updates(render_pass(p, 0)), 1u);
    // The triangle reaches past the target, from -1 to 3 in x. With u running from 0 to 1 over
    // that span, it is 0.5 at the target's right edge, x = 1: just the viewport's half of the
    // source is read.
    EXPECT_THAT(vertex(p, 0), ElementsAre(-1.0f, -3.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_THAT(vertex(p, 1), ElementsAre(3.0f, 1.0f, 0.0f, 1.0f, 0.0f));
    // The same viewport again leaves the vertices as they are; below, a change of the width alone
    // is enough for a new update.
    EXPECT_EQ(updates(render_pass(p, 0)), 0u);
    context.viewport[2] = 1.0f;
    EXPECT_EQ(updates(render_pass(p, 0)), 1u);
}

TEST_F(FullscreenPassTest, VariableMapCopiesShadingEnvironmentValues) {
    add_target("a", 64, 32);
    sd.add_variable({SHADER_VECTOR4, 1, id("env_color"), 0, 0});
    sd.add_variable({SHADER_MATRIX4X4, 1, id("env_matrix"), 0, 0});
    sd.finalize();
    // The lookup searches one class of variables, given by its first index and count, so it comes
    // after finalize.
    const ShaderClassRange v4 = sd.classes[SHADER_VECTOR4];
    const float color[4] = {1, 2, 3, 4};
    memcpy(sd.value(u32(sd.find(id("env_color"), v4.first, v4.count))), color, sizeof color);

    // The key names the pass shader's variable and the value names the one in the shading
    // environment.
    FullscreenPass &p =
        pass_of(", shader = \"fs\", output = \"a\", variable_map = { mapped = \"env_color\" }");
    render_pass(p, 0);
    EXPECT_TRUE(log.contains("without a shading environment")) << "no shader data: logged, not mapped";
    context.shader_data = &sd;
    EXPECT_THAT(floats(*draw_of(render_pass(p, 0)), MAPPED, 4), ElementsAre(1.0f, 2.0f, 3.0f, 4.0f));

    FullscreenPass &m =
        pass_of(", shader = \"fs\", output = \"a\", variable_map = { matrix_var = \"env_matrix\" }");
    CrashCapture crash;
    // Loading accepts the matrix mapping; the fatal report comes when the pass is rendered and the
    // value has to be copied.
    crash.exit_code_of([&] { render_pass(m, 0); });
    ASSERT_EQ(crash.reports.size(), 1u);
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_THAT(report, HasSubstr("Type 4 is not yet supported"));
    EXPECT_THAT(report, HasSubstr("runtime/application/rendering/resource_generator/fullscreen_helper"));
    EXPECT_THAT(report, HasSubstr("tarrowen::fullscreen_helper::render"));
    // The report cuts the render short, which can leave the context open, so its commands are
    // ended here.
    if (contexts[0]->open) contexts[0]->end_commands();
}

TEST_F(FullscreenPassTest, AShaderMissingAtLoadIsFoundAgainWhenShadersAreRebound) {
    add_target("a", 64, 32);
    // No template called "late" exists yet. The pass still loads, and it runs without a draw.
    FullscreenPass &p = pass_of(", shader = \"late\", output = \"a\"");
    EXPECT_EQ(draw_of(render_pass(p, 0)), nullptr);
    ShaderTemplateOption option = {id("fs_shader"), 0, nullptr, 0};
    ShaderTemplateEntry entry = {id("default"), &option, 1};
    ri->shader_manager->register_template({id("late"), &entry, 1});
    // Rebinds the pass already loaded, so the same p draws afterwards without its settings being
    // read again.
    reload_shaders(generator("g"), *ri->shader_manager);
    EXPECT_NE(draw_of(render_pass(p, 0)), nullptr);
    // The destructor knows nothing of "late", so the test removes it itself, again after the
    // generators that use it.
    release_resource_generators(*ri->generators, nullptr, nullptr, device);
    ri->shader_manager->release_template(id("late"));
}

TEST_F(FullscreenPassTest, AMissingMaterialOrInputIsLoggedAndSkipped) {
    add_target("a", 64, 32);
    // A missing material drops the whole pass, with not even its targets bound, while a missing
    // input below is just logged and the draw goes ahead.
    EXPECT_TRUE(render_pass(pass_of(", material = \"nowhere\", output = \"a\""), 0).empty());
    EXPECT_TRUE(log.contains("material #ID[") && log.contains("pass skipped"));
    EXPECT_NE(draw_of(render_pass(pass_of(", shader = \"fs\", input = \"gone\", output = \"a\""), 0)),
              nullptr)
        << "the pass still draws";
    EXPECT_TRUE(log.contains("is not in the resource set"));
}

} // namespace
} // namespace tarrowen::test

/*
 * Checks the modifiers of a resource generator by loading small text configurations, running the
 * generator "g" and reading back the recorded entries: their sort keys, command lists and draw
 * payloads. ModifierTest supplies the shader "k", a shading environment and the "mark" kind; the
 * fixtures derived from it add a unit with a mesh, plug-ins or lights. The usual path is to build
 * the generator with only or load, set fields of the fixture's context, and pass the result of run
 * to helpers such as draw_of and floats. The context holds plain pointers, so what they refer to
 * must live through the run. The last two tests need no fixture and call helper functions
 * directly.
 */
#include "generator_fixture.h"

#include "application/plugin/plugin_manager.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/branch_modifiers.h"
#include "application/rendering/resource_generator/compute_kernel.h"
#include "application/rendering/resource_generator/find_global_light.h"
#include "application/rendering/resource_generator/fullscreen_pass.h"
#include "application/rendering/resource_generator/generate_mips.h"
#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/mesh_renderer.h"
#include "application/rendering/resource_generator/modifier_constructors.h"
#include "application/rendering/resource_generator/plugin_modifier.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_data.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/settings.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/resource/resource_manager.h"
#include "support/crash_capture.h"

#include <array>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::HasSubstr;

// Leaves the bits below 55 clear, so the running number that starts at bit 46 can be told apart:
// the first range of a run has the key (1 << 46) | MODIFIER_BASE.
const u64 MODIFIER_BASE = u64(5) << 55;
// All bits set, -1 when read as signed. The tests expect it as the handle of an unbound render
// target and as the level binding of mip level 0.
const u32 MODIFIER_NONE = 0xFFFFFFFF;

// What the "mark" kind saw each time it ran: the mip level and the level binding of the shading
// environment (-2 without one).
struct Mark {
    u32 mip;
    // Holds MODIFIER_NONE for a level without predecessor, and MODIFIER_NONE - 1, the -2 named
    // above, when no binding was found. The two must stay distinct or a missing binding would pass
    // for level 0.
    u32 level_binding;
};
// Points at the seen list of the running fixture, which sets it in its constructor and nulls it in
// its destructor. It is a global because the lambdas of mark_type capture nothing. A mark that
// runs without a ModifierTest would write through null.
std::vector<Mark> *marks = nullptr;

// "mark": an empty range at its key, and a note of what it saw.
ModifierTypeRecord mark_type() {
    // The kind keeps no state: it is created as a null instance, its destroy and load steps do
    // nothing, and so a configuration needs no setting beyond the type.
    return {[] { return "mark"; },
            [](Allocator &) -> void * { return nullptr; },
            [](Allocator &, void *) {},
            [](ExtensionLoadParams *) {},
            nullptr,
            [](ExtensionRenderParams *p) {
                // Opening and closing a range without commands still records an entry under the
                // sort key. That entry is what lets order_numbers show where in a run the mark
                // came.
                p->render_context->begin_commands(p->sort_key);
                p->render_context->end_commands();
                u32 binding = MODIFIER_NONE - 1;
                // The binding is looked up by name and read at its byte offset in the data buffer.
                // The initial value survives both a run without shading environment and one whose
                // data lacks this name.
                if (const ShaderData *d = p->context->shader_data)
                    for (const ShaderResourceContext &c : d->contexts)
                        if (c.name == id("sampler_input_mip_level"))
                            memcpy(&binding, d->buffer + c.offset, 4);
                marks->push_back({p->mip_level, binding});
            }};
}

// Where the kernel and mesh shader keep their values: one constant block at MODIFIER_CONSTANT_BLOCK,
// the input slot at MODIFIER_INPUT_SLOT.
enum : u32 {
    // All values are byte offsets, but from two origins: the first two count from the start of the
    // shader data, the others from the start of the constant block. The environment scalar thus
    // lies at 32 + 96 = 128 of the data, directly behind the matrix, which fills bytes 32 to 95 of
    // the block.
    MODIFIER_INPUT_SLOT = 24,
    MODIFIER_CONSTANT_BLOCK = 32,
    MODIFIER_INPUT_SIZE = 0,
    MODIFIER_INVERSE_SIZE = 16,
    MODIFIER_WORLD_VIEW_PROJ = 32,
    MODIFIER_ENV = 96
};

class ModifierTest : public GeneratorFixture {
protected:
    // Builds a one-pass shader "k_shader", then the template "k" whose default entry names it. The
    // variable list is filled before its data pointer goes into the description and must not grow
    // later, since that could move the elements the description points to.
    ModifierTest() : description(allocator), environment(allocator) {
        marks = &seen;
        reset_missing_reports();
        register_modifier_type(mark_type());
        variables = {{SHADER_VECTOR4, 1, id("input_texture0_size"), MODIFIER_INPUT_SIZE, 0},
                     {SHADER_VECTOR4, 1, id("inv_input_texture0_size"), MODIFIER_INVERSE_SIZE, 0},
                     {SHADER_MATRIX4X4, 1, id("world_view_proj"), MODIFIER_WORLD_VIEW_PROJ, 0},
                     {SHADER_SCALAR, 1, id("env_scalar"), MODIFIER_ENV, 0}};
        description.name = id("k_shader");
        description.contexts.push_back({id("material"), ShaderResourceContext::CONSTANT_BUFFER, 0, 0});
        description.contexts.push_back(
            {id("input_texture0"), ShaderResourceContext::RESOURCE, MODIFIER_INPUT_SLOT, 0});
        description.buffers.push_back(
            {variables.data(), u32(variables.size()), 128, MODIFIER_CONSTANT_BLOCK});
        // 32 bytes in front for the resource slots and 128 for the constants, 160 in all. Adding a
        // variable behind the scalar means checking it against the 128 given twice here.
        description.data_size = MODIFIER_CONSTANT_BLOCK + 128;
        memset(&pass, 0, sizeof pass);
        pass.draw_sort_key[0] = 1;
        pass.layer_sort[0] = 2;
        description.passes = &pass;
        description.pass_count = 1;
        ri->shader_manager->add_shader(description, description.name, {nullptr, 0},
                                       ri->shader_manager->context_callbacks);
        ShaderTemplateOption option = {id("k_shader"), 0, nullptr, 0};
        ShaderTemplateEntry entry = {id("default"), &option, 1};
        ri->shader_manager->register_template({id("k"), &entry, 1});
        // The environment has its own layout: the scalar is declared at offset 0 here and at 96 in
        // the shader's block, so the name is what links the two. finalize comes after the last
        // variable and before anything looks one up.
        environment.add_variable({SHADER_SCALAR, 1, id("env_scalar"), 0, 0});
        environment.finalize();
    }
    // Takes things down in the reverse order of use: the generators, whose modifiers use the
    // shader, then the template, then the shader it names. The marks pointer goes last, just
    // before the list it refers to is destroyed.
    ~ModifierTest() override {
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        ri->shader_manager->release_template(id("k"));
        ri->shader_manager->remove_shaders(&description, 1, nullptr);
        marks = nullptr;
    }

    // Loads "g" with exactly one modifier and returns that modifier. The cast is unchecked, so T
    // has to match the type string in the settings. Another call loads "g" anew, so take a fresh
    // reference then and do not go on with the old one.
    template <typename T> T &only(const std::string &settings) {
        load("{ g = { modifiers = [{ " + settings + " }] } }");
        return static_cast<T &>(*generator("g").modifiers[0]);
    }
    // Lookup runs within the range that the scalar class occupies, given by its first index and
    // count. The variable has to be declared; FindGlobalLightTest resets the environment and
    // declares other names, so this helper does not fit there.
    void set_environment(float v) {
        const ShaderClassRange s = environment.classes[SHADER_SCALAR];
        memcpy(environment.value(u32(environment.find(id("env_scalar"), s.first, s.count))), &v, 4);
    }
    // The result points into the given entries, so they must outlive it. Tests that read the draw
    // keep the vector in a local; those that pass the temporary from run only compare the pointer
    // with null within the same expression.
    static const RecordedCommand *draw_of(const std::vector<RecordedEntry> &entries) {
        for (const RecordedEntry &e : entries)
            if (e.kind == COMMAND_ENTRY_DRAW) return &e.commands[0];
        return nullptr;
    }
    // Reads n constants of a draw. The payload itself tells where the shader data starts; the
    // constant block and the variable's offset are added to that. For the matrix this is start +
    // 32 + 32.
    static std::vector<float> floats(const RecordedCommand &draw, u32 offset, u32 n) {
        std::vector<float> out(n);
        memcpy(out.data(),
               draw.payload.data() + draw.at<u32>(DRAW_CONSTANT_OFFSET) + MODIFIER_CONSTANT_BLOCK + offset,
               4 * n);
        return out;
    }
    // Gives the text of the first report raised while loading the settings, or an empty string if
    // loading raised none. What the broken load left behind is released here, so that the next
    // case of a table starts without it.
    std::string fatal_of(const std::string &settings) {
        CrashCapture crash;
        crash.exit_code_of([&] { load("{ g = { modifiers = [{ " + settings + " }] } }"); });
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        return crash.reports.empty() ? "" : crash.reports[0].message + crash.reports[0].details;
    }

    std::vector<ShaderVariableDeclaration> variables;
    ShaderDescription description;
    ShaderPassRecord pass;
    ShaderData environment;
    std::vector<Mark> seen;
};

// ---- Compute kernel ----

TEST_F(ModifierTest, ComputeGroupCountsCoverTheSizesAndUnbindTheTargetsFirst) {
    // The size has to exist before the kernel is loaded with "screen" as a thread count: x then
    // takes the width and y the height, giving 1280 / 16 = 80 and 720 / 16 = 45 groups.
    add_target("screen", 1280, 720);
    // Group counts are thread counts divided by the divider and rounded up, so a partly filled
    // group is still dispatched: 1921 / 8 gives 241 and 9 / 8 gives 2. Without a divider the
    // counts stay as written. The last field is the expected dispatch flags, 1 normally and 3 with
    // async.
    struct Case {
        const char *settings;
        std::array<u32, 3> groups;
        u32 kind;
    } cases[] = {
        {"thread_count_x = 1920, thread_count_y = 1, thread_count_z = 1, thread_count_divider = [8, 8, 1]",
         {240, 1, 1},
         1},
        {"thread_count_x = 1921, thread_count_y = 9, thread_count_z = 1, thread_count_divider = [8, 8, 1]",
         {241, 2, 1},
         1},
        {"thread_count_x = \"screen\", thread_count_y = \"screen\", thread_count_z = 1,"
         " thread_count_divider = [16, 16, 1], async = true",
         {80, 45, 1},
         3},
        {"thread_count_x = 7, thread_count_y = 5, thread_count_z = 3", {7, 5, 3}, 1},
    };
    for (const Case &c : cases) {
        only<ComputeKernel>(std::string("type = \"compute_kernel\", shader = \"k\", ") + c.settings);
        const std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
        // An ASSERT, since the lines below index both entries: first the range that unbinds the
        // targets, then the dispatch.
        ASSERT_EQ(e.size(), 2u) << c.settings;
        EXPECT_THAT(order_numbers(e, MODIFIER_BASE), ElementsAre(1, 1))
            << "one key for the range and the dispatch";
        ASSERT_EQ(e[0].commands.size(), 8u) << "eight unbinds and no depth stencil";
        for (u32 slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(e[0].commands[slot].kind, u32(RENDER_COMMAND_SET_RENDER_TARGET));
            // The handle sits at byte 4 of the command.
            EXPECT_EQ(e[0].commands[slot].at<u32>(4), MODIFIER_NONE);
        }
        const RecordedCommand &d = e[1].commands[0];
        EXPECT_EQ(d.at<u32>(DRAW_DISPATCH_FLAGS), c.kind) << c.settings;
        EXPECT_EQ((std::array<u32, 3>{d.at<u32>(DRAW_GROUP_COUNT), d.at<u32>(DRAW_GROUP_COUNT + 4),
                                      d.at<u32>(DRAW_GROUP_COUNT + 8)}),
                  c.groups)
            << c.settings;
    }
}

// An input reaches the shader in three places: its handle in the slot, its size and its inverse
// size among the constants. The sizes are powers of two, so the inverses are exact and can be
// compared without tolerance.
TEST_F(ModifierTest, ComputeInputsBindTheirHandleAndSize) {
    RenderTargetDescription &flat = add_target("flat", 64, 32);
    // The layer count is set on the record the device returns for the target, before the run that
    // reads it. With 4 layers and this image kind the size gains a third component, where the flat
    // target leaves a zero.
    RenderTargetDescription *volume = device->find_render_target(add_target("volume", 16, 8), NO_SWAP_CHAIN);
    volume->image_kind = 1;
    volume->layers = 4;
    const std::string counts = "thread_count_x = 1, thread_count_y = 1, thread_count_z = 1";
    only<ComputeKernel>("type = \"compute_kernel\", shader = \"k\", input = \"flat\", " + counts);
    std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
    const RecordedCommand *d = draw_of(e);
    ASSERT_NE(d, nullptr);
    EXPECT_THAT(floats(*d, MODIFIER_INPUT_SIZE, 4), ElementsAre(64.0f, 32.0f, 0.0f, 0.0f))
        << "two components";
    EXPECT_THAT(floats(*d, MODIFIER_INVERSE_SIZE, 2), ElementsAre(1.0f / 64, 1.0f / 32));
    // The slot counts from the start of the shader data, not from the constant block, so floats
    // cannot be used for it.
    EXPECT_EQ(d->at<u32>(d->at<u32>(DRAW_CONSTANT_OFFSET) + MODIFIER_INPUT_SLOT), flat.resource.handle);

    // The same setting is given as an array this time; a plain string and a list of strings are
    // both accepted.
    only<ComputeKernel>("type = \"compute_kernel\", shader = \"k\", input = [\"volume\"], " + counts);
    // Assigning to e drops the entries that d pointed into, so the draw has to be looked up again.
    e = run("g", MODIFIER_BASE);
    d = draw_of(e);
    ASSERT_NE(d, nullptr);
    EXPECT_THAT(floats(*d, MODIFIER_INPUT_SIZE, 4), ElementsAre(16.0f, 8.0f, 4.0f, 0.0f))
        << "the depth third";
    EXPECT_THAT(floats(*d, MODIFIER_INVERSE_SIZE, 3), ElementsAre(1.0f / 16, 1.0f / 8, 1.0f / 4));
}

TEST_F(ModifierTest, MalformedKernelsAndListsAreFatalAtLoad) {
    const std::string counts = "thread_count_x = 1, thread_count_y = 1, thread_count_z = 1";
    // Builds strings of names separated by blanks, one more than each limit: i0 to i16 makes 17
    // inputs against 16, and o0 to o8 makes 9 outputs against 8. The closing quote comes with the
    // last name.
    std::string many_inputs = "input = \"", many_outputs = "output = \"";
    for (u32 i = 0; i < 17; ++i)
        many_inputs += "i" + std::to_string(i) + (i < 16 ? " " : "\"");
    for (u32 i = 0; i < 9; ++i)
        many_outputs += "o" + std::to_string(i) + (i < 8 ? " " : "\"");
    // The texts are owned strings because many are put together from temporaries, which a plain
    // pointer would outlive. An element that is absent, like the third divider in [8, 8], is
    // reported in the same words as a zero or a fraction.
    struct Case {
        std::string settings, message, function;
    } cases[] = {
        {"type = \"compute_kernel\", " + counts + ", thread_count_divider = [8, 0, 1]",
         "thread_count_divider element 1 is not a positive integer", "ComputeKernel::load"},
        {"type = \"compute_kernel\", " + counts + ", thread_count_divider = [1.5, 1, 1]",
         "thread_count_divider element 0 is not a positive integer", "ComputeKernel::load"},
        {"type = \"compute_kernel\", " + counts + ", thread_count_divider = [8, 8]",
         "thread_count_divider element 2 is not a positive integer", "ComputeKernel::load"},
        {"type = \"compute_kernel\", thread_count_x = 1, thread_count_y = 1.5, thread_count_z = 1",
         "thread_count_y is neither an integer nor the name of a render target", "ComputeKernel::load"},
        {"type = \"compute_kernel\", thread_count_x = 1, thread_count_y = 1",
         "thread_count_z is neither an integer nor the name of a render target", "ComputeKernel::load"},
        {"type = \"compute_kernel\", " + counts + ", " + many_inputs,
         "input names 17 resources; a pass takes at most 16", "ComputeKernel::load"},
        {"type = \"compute_kernel\", " + counts + ", input = 3", "input parameter not array or string",
         "ComputeKernel::load"},
        {"type = \"mesh_renderer\", " + many_outputs, "output names 9 resources; a pass takes at most 8",
         "MeshRenderer::load"},
        {"type = \"mesh_renderer\", output = 2", "output parameter not array or string",
         "MeshRenderer::load"},
        {"type = \"find_global_light\", write_found = \"f\", write_direction = \"d\", write_color = \"c\"",
         "write_shadows_enabled is missing or not a string", "FindGlobalLight::load"},
    };
    for (const Case &c : cases) {
        const std::string report = fatal_of(c.settings);
        EXPECT_THAT(report, HasSubstr(c.message)) << c.settings;
        // Besides the message, the report has to name the load function that refused the setting
        // and the source path it was raised from.
        EXPECT_THAT(report, HasSubstr("tarrowen::resource_generator::" + c.function));
        EXPECT_THAT(report, HasSubstr("runtime/application/rendering/resource_generator/resource_generator"));
    }
}

// ---- Branches, swaps and aliases ----

TEST_F(ModifierTest, ADynamicBranchChoosesAtEveryRunOnTheSharedCounter) {
    // The numbering covers both levels of the list: the first mark is 1, the marks inside the
    // branch go on from 2, and the branch then uses up a number of its own. With two marks in the
    // pass list the final mark is therefore 5, with one in the fail list it is 4.
    load("{ g = { modifiers = [{ type = \"mark\" }, { type = \"dynamic_branch\","
         "  shading_environment = { env_scalar = true },"
         "  pass_modifiers = [{ type = \"mark\" }, { type = \"mark\" }], fail = [{ type = \"mark\" }] },"
         "  { type = \"mark\" }] } }");
    // The environment is attached after loading, and the value changes between runs without a
    // reload; the branch has to read it afresh each time.
    context.shader_data = &environment;
    set_environment(0.5f);
    EXPECT_THAT(order_numbers(run("g", MODIFIER_BASE), MODIFIER_BASE), ElementsAre(1, 2, 3, 5))
        << "pass list";
    // The condition true is not a test against exact zero: 0.00005 is small enough to count as
    // off, while 0.5 counts as on.
    set_environment(0.00005f);
    EXPECT_THAT(order_numbers(run("g", MODIFIER_BASE), MODIFIER_BASE), ElementsAre(1, 2, 4)) << "fail list";

    // A setting the store lacks, a number that differs, a variable that is missing and a run
    // without shading environment all take the fail list.
    struct Case {
        const char *condition;
        bool with_environment;
        bool passes;
    } cases[] = {
        {"shading_environment = { env_scalar = 2 }", true, true},
        {"shading_environment = { env_scalar = 3 }", true, false},
        {"shading_environment = { other = true }", true, false},
        {"shading_environment = { env_scalar = 2 }", false, false},
        {"render_settings = { no_such_setting = true }", true, false},
        {"render_caps = { }", true, true},
    };
    // The cases below compare this 2 with the number in the condition. An empty condition block,
    // as in the last case, asks for nothing and therefore holds.
    set_environment(2.0f);
    for (const Case &c : cases) {
        // Calls holds directly rather than through run, so no lists are needed in the
        // configuration.
        DynamicBranch &b = only<DynamicBranch>(std::string("type = \"dynamic_branch\", ") + c.condition);
        context.shader_data = c.with_environment ? &environment : nullptr;
        EXPECT_EQ(b.holds(context), c.passes) << c.condition;
    }
    EXPECT_TRUE(log.contains("in a run without shading environment; fail list taken"));
}

TEST_F(ModifierTest, SwapsExchangeCurrentResourcesInMemberOrderUntilTheLayerEnds) {
    // The swaps build on each other. After a with b, a holds the second target and b the first;
    // after b with c, b holds the third and c the first. In the opposite order a would end with
    // the third target, so the checks below also prove the order.
    RenderTargetDescription &a = add_target("a", 4, 4), &b = add_target("b", 4, 4),
                            &c = add_target("c", 4, 4);
    ResourceSwap &swap =
        only<ResourceSwap>("type = \"resource_swap\", swaps = { a = \"b\", b = \"c\", x = \"a\" }");
    // The pair naming the unknown x is kept at load and skipped when the swap runs, since names
    // are looked up in the resource set of the run.
    ASSERT_EQ(swap.pairs.size(), 3u);
    // The modifier is run by hand on a copy of the resource set, which shows that the exchange
    // touches just the set found in the context.
    RenderResourceSet copy(allocator);
    copy.copy(*resources);
    context.resource_set = &copy;
    // run is bypassed here, so the test has to provide the render context and the counter itself.
    contexts.push_back(device->allocate_render_context());
    u32 counter = 1;
    render_modifier(swap, *contexts[0], MODIFIER_BASE, &counter, context, 0);
    EXPECT_EQ(copy.find(IdString32("a")), &b.resource);
    EXPECT_EQ(copy.find(IdString32("b")), &c.resource);
    EXPECT_EQ(copy.find(IdString32("c")), &a.resource);
    EXPECT_TRUE(log.contains("a resource_swap names #ID[")) << "the pair with x is skipped";
    EXPECT_EQ(resources->find(IdString32("a")), &a.resource) << "the caller's set is untouched";
    // The copy is a local; the context must not keep pointing at it once the test body ends.
    context.resource_set = resources.get();
}

TEST_F(ModifierTest, AliasesReplaceOrAddNames) {
    RenderTargetDescription &a = add_target("a", 4, 4), &b = add_target("b", 4, 4);
    // The alias for "fresh" names "a" after "a" itself has been redirected, so it ends at the
    // second target and not the first. "gone" exists nowhere: "late" is not added and the log says
    // so.
    ResourceAlias &alias = only<ResourceAlias>(
        "type = \"resource_alias\", alias = { a = \"b\", fresh = \"a\", late = \"gone\" }");
    RenderResourceSet copy(allocator);
    copy.copy(*resources);
    context.resource_set = &copy;
    alias.render(context);
    EXPECT_EQ(copy.find(IdString32("a")), &b.resource) << "an existing name is replaced";
    EXPECT_EQ(copy.find(IdString32("fresh")), &b.resource) << "pairs run in member order";
    EXPECT_EQ(copy.find(IdString32("late")), nullptr);
    EXPECT_TRUE(log.contains("a resource_alias names #ID["));
    context.resource_set = resources.get();
    (void)a;
}

// ---- Mesh renderer ----

class MeshRendererTest : public ModifierTest {
protected:
    // Fills a unit "sky" with one mesh "dome" by hand: 4 vertices and 6 indices, which makes the 2
    // primitives the tests expect. The unit goes straight into the manager's table, so nothing has
    // to be read from disk.
    MeshRendererTest() : manager(nullptr, nullptr, allocator), unit(allocator), geometry(allocator) {
        manager.register_type("unit");
        geometry.streams.push_back(MeshVertexStream(allocator));
        geometry.streams[0].description.resource = {RenderResource::VERTEX_BUFFER, 10};
        geometry.streams[0].description.vertex_count = 4;
        geometry.indices.description.resource = {RenderResource::INDEX_BUFFER, 20};
        geometry.indices.description.index_count = 6;
        geometry.channels.resource = {RenderResource::VERTEX_DESCRIPTION, 30};
        mesh.name = id("dome");
        mesh.geometry = &geometry;
        unit.meshes.push_back(&mesh);
        {
            // The table is changed under the manager's lock; the block ends the lock before the
            // setup receives the manager.
            ScopedLock l(manager.lock);
            manager.find_type(IdString64("unit").id())->resources[IdString64("sky")] = {&unit, 1};
        }
        ri->setup.resource_manager = &manager;
    }
    // The generators are released here although the base destructor does it too: by then the
    // manager, unit and geometry, members of this class, would already be gone. The mesh is a
    // member as well, and the unit and the manager's table hold plain pointers, so both entries
    // are removed before the members are destroyed.
    ~MeshRendererTest() override {
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        unit.meshes.clear();
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("unit").id())->resources.remove(IdString64("sky"));
        ri->setup.resource_manager = nullptr;
    }

    ResourceManager manager;
    UnitResource unit;
    MeshGeometry geometry;
    UnitMeshResource mesh;
};

TEST_F(MeshRendererTest, EveryRenderIsOneRangeOfTenCommandsAndOneDrawUnderOneKey) {
    const RenderTargetDescription &a = add_target("a", 8, 8), &b = add_target("b", 8, 8);
    // Outputs may be a string with names separated by a blank. They are kept as ids in order, and
    // the unused places up to eight stay 0.
    MeshRenderer &m = only<MeshRenderer>("type = \"mesh_renderer\", unit_resource = \"sky\", mesh = "
                                         "\"dome\", shader = \"k\", output = \"a b\"");
    EXPECT_THAT(std::vector<u32>(m.outputs, m.outputs + 8), ElementsAre(id("a"), id("b"), 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(m.mesh_index, 0u);
    EXPECT_EQ(m.batch.batch.primitive_count, 2u);
    // One off-diagonal value in an otherwise identity matrix is enough to recognise the matrix in
    // the payload.
    Matrix4x4 view_projection = camera::identity();
    view_projection.m[3][0] = 0.25f;
    RenderCamera camera({0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                        camera::identity());
    // Set directly on the camera, so the expected matrix does not depend on any projection the
    // camera would work out itself.
    camera.view_projection = view_projection;
    context.camera = &camera;
    context.shader_data = &environment;
    set_environment(0.75f);

    // The second pass shows that a run leaves nothing behind in the modifier: the key is again
    // number 1 and the bindings do not pile up.
    for (u32 run_number = 0; run_number < 2; ++run_number) {
        const std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].key, (u64(1) << 46) | MODIFIER_BASE);
        EXPECT_THAT(order_numbers(e, MODIFIER_BASE), ElementsAre(1, 1)) << "the draw under the range's key";
        ASSERT_EQ(e[0].commands.size(), 9u)
            << "eight targets and the depth stencil (the range opens and closes)";
        EXPECT_EQ(e[0].commands[0].at<u32>(4), a.resource.handle);
        EXPECT_EQ(e[0].commands[1].at<u32>(4), b.resource.handle);
        EXPECT_EQ(e[0].commands[2].at<u32>(4), MODIFIER_NONE);
        EXPECT_EQ(e[0].commands[8].kind, u32(RENDER_COMMAND_SET_DEPTH_STENCIL));
        EXPECT_EQ(e[0].commands[8].at<u32>(0), MODIFIER_NONE) << "no depth-stencil target";
        const RecordedCommand &d = e[1].commands[0];
        // m[3][0] is the 13th float in memory but is found at byte 12, the 4th float, so the
        // matrix is stored transposed among the constants.
        EXPECT_EQ(floats(d, MODIFIER_WORLD_VIEW_PROJ + 12, 1)[0], 0.25f)
            << "identity world under the view camera";
        EXPECT_EQ(floats(d, MODIFIER_ENV, 1)[0], 0.75f) << "the shading environment's values";
    }
    // The camera is a local of this test, while the context belongs to the fixture and outlives
    // it.
    context.camera = nullptr;
}

TEST_F(MeshRendererTest, AMaterialWinsOverAShaderAndMissingNamesAreReportedOnce) {
    // With both settings given the shader is not even bound, so there is no fallback to it: while
    // the material cannot be found, the modifier draws nothing.
    MeshRenderer &m = only<MeshRenderer>("type = \"mesh_renderer\", unit_resource = \"sky\", mesh = "
                                         "\"dome\", material = \"mat\", shader = \"k\"");
    EXPECT_EQ(m.material, id("mat"));
    EXPECT_EQ(m.shader.name, 0u) << "no shader bound at load";
    EXPECT_EQ(m.drawn_material_or_shader, id("mat"));
    EXPECT_TRUE(run("g", MODIFIER_BASE).empty());
    EXPECT_TRUE(run("g", MODIFIER_BASE).empty());
    const std::string text = log.text;
    // The first and the last place of the message agree unless it was logged again, and two runs
    // came before.
    EXPECT_EQ(text.find("material #ID["), text.rfind("material #ID[")) << "reported once: " << text;

    // A material of the table, else of the registry, draws; the fullscreen pass finds it alike.
    Material source(allocator, nullptr);
    source.shader = id("k");
    RenderMaterial material(allocator, source, ri->shader_manager);
    // The registry stores plain 64-bit values, so the material goes in as its address.
    registry.find_or_insert(id("mat"))->value = reinterpret_cast<u64>(&material);
    EXPECT_NE(draw_of(run("g", MODIFIER_BASE)), nullptr);
    // Emptied so that the next draw can only get its material through the table.
    registry.clear();
    // The table is an opaque pointer with a lookup function. Here the pointer is the material
    // itself, handed out for the id of "mat" and null for other names.
    const MaterialTable table = {&material, [](const void *t, u32 name) {
                                     return name == id("mat")
                                                ? static_cast<RenderMaterial *>(const_cast<void *>(t))
                                                : nullptr;
                                 }};
    context.materials = &table;
    EXPECT_NE(draw_of(run("g", MODIFIER_BASE)), nullptr);
    add_target("a", 8, 8);
    only<FullscreenPass>("type = \"fullscreen_pass\", material = \"mat\", output = \"a\"");
    EXPECT_NE(draw_of(run("g", MODIFIER_BASE)), nullptr);
    context.materials = nullptr;

    // The unit is loaded but has no such mesh. Unlike a missing unit this is not fatal: it is
    // logged, the index stays at NO_MESH and runs record nothing.
    MeshRenderer &missing = only<MeshRenderer>(
        "type = \"mesh_renderer\", unit_resource = \"sky\", mesh = \"moon\", shader = \"k\"");
    EXPECT_EQ(missing.mesh_index, u32(MeshRenderer::NO_MESH));
    EXPECT_TRUE(log.contains("unit resource sky holds no mesh moon"));
    EXPECT_TRUE(run("g", MODIFIER_BASE).empty());
}

// A game's unit loads after the render configuration: the mesh waits for it, also inside a branch,
// draws nothing meanwhile, and is drawn once the units are resolved. Still missing then, the unit is
// fatal, named.
TEST_F(MeshRendererTest, AUnitLoadedAfterTheConfigurationIsTakenWhenTheUnitsAreResolved) {
    // Plays the loading and unloading of the unit by adding and removing its table entry, under
    // the same lock as in the fixture.
    const auto set_sky = [&](bool loaded) {
        ScopedLock l(manager.lock);
        auto &units = manager.find_type(IdString64("unit").id())->resources;
        if (loaded)
            units[IdString64("sky")] = {&unit, 1};
        else
            units.remove(IdString64("sky"));
    };
    const std::string config =
        "{ g = { modifiers = [{ type = \"dynamic_branch\", render_caps = { }, pass_modifiers = [{ type = "
        "\"mesh_renderer\", unit_resource = \"sky\", mesh = \"dome\", shader = \"k\" }] }] } }";
    set_sky(false);
    load(config);
    // An empty render_caps block always holds, so the mesh renderer in the pass list is the one
    // that runs. Both casts rely on the types given in config.
    MeshRenderer &m =
        static_cast<MeshRenderer &>(*static_cast<DynamicBranch &>(*generator("g").modifiers[0]).pass[0]);
    EXPECT_TRUE(m.unit_pending);
    EXPECT_EQ(m.mesh_index, u32(MeshRenderer::NO_MESH));
    EXPECT_EQ(draw_of(run("g", MODIFIER_BASE)), nullptr);
    // Waiting for the unit must not be mistaken for a unit without the mesh, which would log this
    // text.
    EXPECT_FALSE(log.contains("holds no mesh")) << log.text;

    set_sky(true);
    // Works on the generators already loaded and reaches the renderer inside the branch; m stays
    // the same object, which now has its mesh index and its 2 primitives.
    resolve_units(*ri->generators, manager);
    EXPECT_FALSE(m.unit_pending);
    EXPECT_EQ(m.mesh_index, 0u);
    EXPECT_EQ(m.batch.batch.primitive_count, 2u);
    EXPECT_NE(draw_of(run("g", MODIFIER_BASE)), nullptr);

    set_sky(false);
    CrashCapture crash;
    // The load alone gets through without the unit, as shown above; resolve_units is the step that
    // has to fail.
    crash.exit_code_of([&] {
        load(config);
        resolve_units(*ri->generators, manager);
    });
    release_resource_generators(*ri->generators, nullptr, nullptr, device);
    // Put back before the ASSERT, which leaves the test on failure, so that the fixture's
    // destructor finds the entry it removes.
    set_sky(true);
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("Resource not loaded"));
}

// ---- Generate mips ----

TEST_F(ModifierTest, NestedModifiersRunOncePerLevelSeeingThePreviousLevel) {
    // Both ends of the range count: [1, 4] gives four runs, for levels 1 to 4, and each takes the
    // next number of the counter. Level 1 is bound to level 0, level 2 to level 1, and so on.
    load("{ g = { modifiers = [{ type = \"generate_mips\", output_mip_range = [1, 4],"
         "  modifiers = [{ type = \"mark\" }] }] } }");
    // This environment declares just env_scalar, so the level binding the marks find is supplied
    // by generate_mips. The pointer check after the run needs a known environment to compare with.
    context.shader_data = &environment;
    EXPECT_THAT(order_numbers(run("g", MODIFIER_BASE), MODIFIER_BASE), ElementsAre(1, 2, 3, 4));
    ASSERT_EQ(seen.size(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].mip, i + 1);
        EXPECT_EQ(seen[i].level_binding, i);
    }
    EXPECT_EQ(context.shader_data, &environment) << "the shading environment comes back";

    seen.clear();
    // A range whose start lies behind its end is no error: it means no runs at all.
    load("{ g = { modifiers = [{ type = \"generate_mips\", output_mip_range = [3, 2],"
         "  modifiers = [{ type = \"mark\" }] }] } }");
    EXPECT_TRUE(run("g", MODIFIER_BASE).empty());
    EXPECT_TRUE(seen.empty());

    // The range with a single level still runs once. The binding is then MODIFIER_NONE and not the
    // value mark starts with, so a binding was written even though there is no level to read.
    load("{ g = { modifiers = [{ type = \"generate_mips\", output_mip_range = [0, 0],"
         "  modifiers = [{ type = \"mark\" }] }] } }");
    run("g", MODIFIER_BASE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level_binding, MODIFIER_NONE) << "level 0 has no previous level";
}

TEST_F(ModifierTest, ARenderTargetOnlyAsksTheDeviceForItsMips) {
    // 64 by 64 with 7 mips is the full chain: 64, 32, 16, 8, 4, 2, 1.
    const RenderTargetDescription &t = add_target("t", 64, 64, 7);
    // The nested list is never loaded: an unknown type there would be fatal.
    GenerateMips &g = only<GenerateMips>(
        "type = \"generate_mips\", render_target = \"t\", modifiers = [{ type = \"bogus\" }]");
    EXPECT_TRUE(g.modifiers.empty());
    const std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
    // One entry with one command: this form neither binds targets nor draws.
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0].commands.size(), 1u);
    EXPECT_EQ(e[0].commands[0].kind, u32(RENDER_COMMAND_GENERATE_MIPS));
    EXPECT_EQ(e[0].commands[0].at<u32>(0), t.resource.handle);
    EXPECT_EQ(e[0].key, (u64(1) << 46) | MODIFIER_BASE);

    // A name the resource set does not know is accepted at load; the run then records nothing and
    // logs it.
    only<GenerateMips>("type = \"generate_mips\", render_target = \"gone\"");
    EXPECT_TRUE(run("g", MODIFIER_BASE).empty());
    EXPECT_TRUE(log.contains("generate_mips names #ID["));
}

// ---- Plug-in ----

struct HookCall {
    // A copy of the parameters, not the pointer the hook receives, so that a test can look at them
    // after the call has returned.
    PluginRenderParams params;
};
// Global for the same reason as the list of marks: the hook in plugin_record captures nothing. The
// fixture's constructor empties it for each test.
std::vector<HookCall> hook_calls;

class PluginModifierTest : public ModifierTest {
protected:
    PluginModifierTest() {
        // The directories do not exist, so the plug-ins the tests meet are the ones they register
        // themselves.
        PluginManager::load_plugins(nullptr, nullptr, false, "/nonexistent", "/nonexistent");
        hook_calls.clear();
    }
    ~PluginModifierTest() override {
        PluginManager::unload_plugins();
        // The manager's state is static and would otherwise carry over into the next test.
        PluginManager::state = {};
    }
    // Runs the recorded callback as the device does when it executes the command.
    static void execute_callback(const RecordedEntry &e, u64 a, u64 b, u64 c) {
        // An ASSERT needs a function without result and leaves just this helper, so the caller
        // goes on; callers therefore check the number of hook calls afterwards.
        ASSERT_EQ(e.commands[0].kind, u32(RENDER_COMMAND_CALLBACK));
        const RenderCallback f = reinterpret_cast<RenderCallback>(e.commands[0].at<u64>(0));
        // The command's payload begins with the 8-byte function address, and the plug-in
        // parameters follow it. The three device values are passed on as opaque pointers, and the
        // test finds them again in device_values.
        f(reinterpret_cast<void *>(a), reinterpret_cast<void *>(b), reinterpret_cast<void *>(c),
          const_cast<u8 *>(e.commands[0].payload.data() + 8));
    }
};

// Makes a plug-in with or without a render hook and render data; a function left out stays null.
PluginApi plugin_record(const char *name, bool hook, bool data) {
    PluginApi api = {};
    static const char *current;
    // The name is one static shared by all records, because the lambda reading it captures
    // nothing. An older record therefore answers with the newest name too, so create the next
    // record only when the runs that use the earlier one are over.
    current = name;
    api.get_name_id = [] { return IdString32(current).id(); };
    if (hook) api.render = [](const PluginRenderParams *p) { hook_calls.push_back({*p}); };
    if (data) api.get_render_data = []() -> uint64_t { return 0x1234; };
    return api;
}

TEST_F(PluginModifierTest, TheHookRunsWhenTheCallbackExecutesWithTheTargetsResources) {
    RenderTargetDescription &rt = add_target("rt", 16, 16), &ds = add_target("ds", 16, 16);
    // Static because the manager gets a pointer to it and unloads in the fixture's destructor,
    // after the locals of the test are gone.
    static PluginApi drawing = plugin_record("drawer", true, true);
    ASSERT_TRUE(PluginManager::register_plugin(&drawing, nullptr, nullptr));
    only<PluginModifier>(
        "type = \"plugin\", plugin_name = \"drawer\", render_target = \"rt\", depth_stencil = \"ds\"");
    context.viewport[0] = 0.5f;
    const std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key, e[1].key);
    const std::vector<RecordedCommand> &c = e[0].commands;
    // Eight render targets, the depth stencil, the viewport and the scissor, at places 0 to 7, 8,
    // 9 and 10.
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].at<u32>(4), rt.resource.handle);
    EXPECT_EQ(c[7].at<u32>(4), MODIFIER_NONE);
    EXPECT_EQ(c[8].at<u32>(0), ds.resource.handle);
    EXPECT_EQ(c[9].kind, u32(RENDER_COMMAND_SET_VIEWPORTS));
    EXPECT_EQ(c[9].at<ViewportRect>(8).x, 0.5f);
    EXPECT_EQ(c[10].kind, u32(RENDER_COMMAND_SET_SCISSOR));
    EXPECT_TRUE(hook_calls.empty()) << "not before the command executes";
    // The values 1, 2 and 3 are arbitrary but different, so a change in the order of the three
    // would show.
    execute_callback(e[1], 1, 2, 3);
    ASSERT_EQ(hook_calls.size(), 1u);
    const PluginRenderParams &p = hook_calls[0].params;
    EXPECT_THAT(std::vector<u64>(p.device_values, p.device_values + 3), ElementsAre(1, 2, 3));
    EXPECT_EQ(p.render_data, 0x1234u);
    EXPECT_EQ(p.render_target, &rt.resource) << "the set's resource, not the resolved target";
    EXPECT_EQ(p.depth_stencil, &ds.resource);
}

TEST_F(PluginModifierTest, WithoutPlugInOrHookNothingIsRecorded) {
    static PluginApi hookless = plugin_record("hookless", false, true);
    ASSERT_TRUE(PluginManager::register_plugin(&hookless, nullptr, nullptr));
    // Two ways to have nothing to call: a registered plug-in without the hook, and a name that is
    // not registered. In both cases not even the target bindings are recorded.
    for (const char *name : {"hookless", "absent"}) {
        only<PluginModifier>(std::string("type = \"plugin\", render_target = \"rt\", plugin_name = \"") +
                             name + "\"");
        EXPECT_TRUE(run("g", MODIFIER_BASE).empty()) << name;
    }

    // The opposite mix: a hook but no render data function, for which the hook sees 0. No target
    // is named either, so the range shrinks to viewport and scissor and the target pointer is
    // null.
    static PluginApi plain = plugin_record("plain", true, false);
    ASSERT_TRUE(PluginManager::register_plugin(&plain, nullptr, nullptr));
    only<PluginModifier>("type = \"plugin\", plugin_name = \"plain\"");
    const std::vector<RecordedEntry> e = run("g", MODIFIER_BASE);
    ASSERT_EQ(e.size(), 2u);
    ASSERT_EQ(e[0].commands.size(), 2u) << "no targets, but the viewport and scissor";
    EXPECT_EQ(e[0].commands[0].kind, u32(RENDER_COMMAND_SET_VIEWPORTS));
    execute_callback(e[1], 0, 0, 0);
    ASSERT_EQ(hook_calls.size(), 1u);
    EXPECT_EQ(hook_calls[0].params.render_data, 0u);
    EXPECT_EQ(hook_calls[0].params.render_target, nullptr);
}

// ---- Find global light ----

class FindGlobalLightTest : public ModifierTest {
protected:
    FindGlobalLightTest() : world(allocator, nullptr, nullptr, nullptr) {
        // The base constructor has already declared env_scalar and finalized the environment, so
        // it is reset first and finalized again after the four variables the modifier writes.
        environment.reset();
        for (const char *name : {"found", "shadows"})
            environment.add_variable({SHADER_SCALAR, 1, id(name), 0, 0});
        for (const char *name : {"dir", "col"})
            environment.add_variable({SHADER_VECTOR3, 1, id(name), 0, 0});
        environment.finalize();
        context.shader_data = &environment;
        context.render_world = &world;
    }
    ~FindGlobalLightTest() override { world.shutdown_render_thread(nullptr); }

    // Creates a directional light whose second pose row is (0, 3, 4) times row_y. That row has
    // length 5 for the default, so its normalized direction is (0, 0.6, 0.8), while row_y = 0
    // gives a row that cannot be normalized. The intensity is 2, so the colour written should be
    // twice red.
    RenderLight *add(u32 flags, float row_y = 1.0f, float red = 1.0f) {
        LightState s = {};
        s.type = LightState::DIRECTIONAL;
        s.flags = flags;
        s.color[0] = red;
        s.intensity = 2.0f;
        Light source(nullptr, 0, s, 0);
        lights.push_back(std::make_unique<RenderLight>(source, 0));
        lights.back()->world_pose.m[1][0] = 0.0f;
        lights.back()->world_pose.m[1][1] = 3.0f * row_y;
        lights.back()->world_pose.m[1][2] = 4.0f * row_y;
        // The pointer stays good when the list grows, because the list owns each light through its
        // own heap allocation.
        return lights.back().get();
    }
    // Reads n floats of a variable by class and name; the name must be one of the four declared in
    // the constructor.
    std::vector<float> value(u32 klass, const char *name, u32 n) {
        const ShaderClassRange r = environment.classes[klass];
        std::vector<float> out(n);
        memcpy(out.data(), environment.value(u32(environment.find(id(name), r.first, r.count))), 4 * n);
        return out;
    }
    // Overwrites all four results with a value the modifier would not produce, so that a test can
    // tell what was written from what was left alone. Class 0 holds the two scalars and class 2
    // the two vectors, hence 4 and 12 bytes.
    void preset(float v) {
        for (const char *name : {"found", "shadows"})
            memcpy(environment.value(u32(environment.find(id(name), environment.classes[0].first,
                                                          environment.classes[0].count))),
                   &v, 4);
        const float three[3] = {v, v, v};
        for (const char *name : {"dir", "col"})
            memcpy(environment.value(u32(environment.find(id(name), environment.classes[2].first,
                                                          environment.classes[2].count))),
                   three, 12);
    }

    RenderWorld world;
    std::vector<std::unique_ptr<RenderLight>> lights;
};

TEST_F(FindGlobalLightTest, ACasterBeatsAnEarlierNonCasterAndWinsAtOnce) {
    FindGlobalLight &f = only<FindGlobalLight>("type = \"find_global_light\", write_found = \"found\","
                                               " write_direction = \"dir\", write_color = \"col\","
                                               " write_shadows_enabled = \"shadows\"");
    const u32 CASTS = LightState::CASTS_SHADOWS;
    // The differing red values identify the chosen light by the colour written. The disabled and
    // the baked light also cast shadows, so they would win if their flags were not heeded.
    RenderLight *plain = add(0, 1.0f, 0.5f), *caster = add(CASTS, 1.0f, 0.25f), *second = add(CASTS),
                *disabled = add(CASTS | LightState::DISABLED), *baked = add(CASTS | LightState::BAKED),
                *flat = add(0, 0.0f);
    struct Case {
        std::vector<RenderLight *> lights;
        RenderLight *chosen;
    } cases[] = {
        {{plain, caster}, caster},
        {{caster, second}, caster},
        {{disabled, plain, baked}, plain},
        {{plain, flat}, plain},
    };
    // The first caster wins, wherever it stands. Without one it is the first light that is neither
    // disabled nor baked, so a later plain light does not replace an earlier one.
    for (const Case &c : cases) {
        world.view_lights.directional.clear();
        for (RenderLight *l : c.lights)
            world.view_lights.directional.push_back(l);
        preset(7.0f);
        f.render(context);
        EXPECT_THAT(value(SHADER_SCALAR, "found", 1), ElementsAre(1.0f));
        const bool casts = c.chosen->state.flags & CASTS;
        EXPECT_THAT(value(SHADER_SCALAR, "shadows", 1), ElementsAre(casts ? 1.0f : 0.0f));
        EXPECT_THAT(value(SHADER_VECTOR3, "col", 3),
                    ElementsAre(2.0f * c.chosen->state.color[0], 0.0f, 0.0f));
        // The length of the row is divided out: (0, 3, 4) / 5.
        EXPECT_THAT(value(SHADER_VECTOR3, "dir", 3), ElementsAre(0.0f, 0.6f, 0.8f));
    }

    // Without an eligible light only "found" changes; a zero row writes a zero direction.
    world.view_lights.directional.clear();
    world.view_lights.directional.push_back(disabled);
    preset(7.0f);
    f.render(context);
    EXPECT_THAT(value(SHADER_SCALAR, "found", 1), ElementsAre(0.0f));
    EXPECT_THAT(value(SHADER_SCALAR, "shadows", 1), ElementsAre(7.0f));
    EXPECT_THAT(value(SHADER_VECTOR3, "dir", 3), ElementsAre(7.0f, 7.0f, 7.0f));
    world.view_lights.directional.clear();
    // There is no new preset: the direction still holds the 7s checked above, so the zeros must
    // come from this run.
    world.view_lights.directional.push_back(flat);
    f.render(context);
    EXPECT_THAT(value(SHADER_VECTOR3, "dir", 3), ElementsAre(0.0f, 0.0f, 0.0f));
}

// ---- Constructors and helpers ----

TEST_F(ModifierTest, ConstructorsGiveTheInitialStates) {
    // Declared first so that it outlives the modifiers, which keep a pointer to it.
    ResourceGenerator owner(allocator);
    DynamicBranch *b = make_dynamic_branch(allocator, &owner);
    EXPECT_EQ(b->type, u32(DYNAMIC_BRANCH));
    EXPECT_EQ(b->generator, &owner);
    EXPECT_TRUE(b->pass.empty() && b->fail.empty());
    MeshRenderer *m = make_mesh_renderer(allocator);
    EXPECT_EQ(m->type, u32(MESH_RENDERER));
    EXPECT_EQ(m->mesh_index, u32(MeshRenderer::NO_MESH));
    EXPECT_EQ(m->material, 0u);
    EXPECT_EQ(m->batch.batch.resource_count, 0u);
    GenerateMips *g = make_generate_mips(allocator, &owner, allocator);
    EXPECT_EQ(g->type, u32(GENERATE_MIPS));
    EXPECT_EQ(g->generator, &owner);
    EXPECT_TRUE(g->modifiers.empty());
    EXPECT_EQ(g->level_data.allocator, &static_cast<Allocator &>(allocator));
    // These modifiers were made directly and belong to no generator's list, so the test releases
    // them itself, through the common base type.
    for (Modifier *x : {static_cast<Modifier *>(b), static_cast<Modifier *>(m), static_cast<Modifier *>(g)})
        release_modifier(x, allocator, nullptr, nullptr, device);
}

TEST(CountKey, CountsTheRecordsOfAKey) {
    TestAllocator a;
    Array<u64> records(a);
    EXPECT_EQ(count_key(records, 3), 0u);
    // The key is the low half of a record. The high half carries other bits here, which must not
    // disturb the count, and the records go in by ascending key.
    for (u64 key : {2, 2, 5, 5, 5, 9})
        records.push_back(key | (u64(0xAB) << 32));
    EXPECT_EQ(count_key(records, 5), 3u);
    EXPECT_EQ(count_key(records, 3), 0u) << "between two keys";
    EXPECT_EQ(count_key(records, 1), 0u) << "below the first";
    Array<u64> same(a);
    // One run of equal keys that fills the whole array, so the count has to reach both ends.
    for (u32 i = 0; i < 4; ++i)
        same.push_back(7);
    EXPECT_EQ(count_key(same, 7), 4u);
}

TEST(LightScreenRect, ClampsToTheScreenAndCollapsesAtAnEdge) {
    TestAllocator a;
    LightState s = {};
    s.type = LightState::OMNI;
    s.falloff_end = 0.5f;
    Light source(nullptr, 0, s, 0);
    RenderLight light(source, 0);
    RenderCamera camera({0.1f, 100.0f, 1.0f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                        camera::identity());
    // With identity matrices world units equal clip units. The light with radius 0.5 at the origin
    // spans -0.5 to 0.5, which maps to 0.25 to 0.75 of the screen: x is 0.25 and the width 0.5.
    camera.view_projection = camera::identity();
    camera.pose = camera::identity();
    GeneratorContext context = {};
    LightRect r;
    light.world_pose.m[3][0] = 0.0f;
    light_screen_rect(r, light, camera, context);
    EXPECT_NEAR(r.x, 0.25f, 1e-4f);
    EXPECT_NEAR(r.width, 0.5f, 1e-4f);
    // The span 4.5 to 5.5 is clamped to the right edge on both sides, so x becomes 1 and the width
    // 0. The height is worked out separately and keeps its 0.5.
    light.world_pose.m[3][0] = 5.0f; // wholly right of the screen
    light_screen_rect(r, light, camera, context);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_NEAR(r.height, 0.5f, 1e-4f);
    // Below the screen collapses to y = 0, so the rectangle counts y from the bottom upwards.
    light.world_pose.m[3][1] = -5.0f; // and below it
    light_screen_rect(r, light, camera, context);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.height, 0.0f);

    float empty[4];
    // The changed state is passed on its own; light is not used here. A directional light gives 1
    // and -1 in each pair, a lower bound above the upper one, which is an empty range.
    s.type = LightState::DIRECTIONAL;
    project_light_volume(empty, s, camera::identity(), camera);
    EXPECT_THAT(std::vector<float>(empty, empty + 4), ElementsAre(1.0f, -1.0f, 1.0f, -1.0f));
}

} // namespace
} // namespace tarrowen::test

/*
 * Loads shader blocks, built in memory by a writer, into a live render interface and removes them
 * again. The fixture turns a short configuration text into a running interface, loads the block
 * and hands the resource back for destruction. Tests then read the shader manager's own lists to
 * see what was added or taken away. Removal of an active resource finishes on the render thread,
 * so a test syncs between destroying it and looking. Others call the preparation step on hand-made
 * templates, or damage the bytes and read the captured crash report.
 */
#include "render_config_fixture.h"

#include "application/rendering/shader_resource.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/renderer/shader_pass_flags.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/id_names.h"
#include "game_data/shader_block_writer.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using Writer = ShaderBlockWriter;

u32 shader_id32(const char *name) {
    return IdString32(name).id();
}

class ShaderResourceTest : public RenderConfigTest {
protected:
    // The order matters: the text has to be in place before the interface starts, and the
    // configuration is loaded before a block can refer to its layers and flags.
    void start_with(const char *compatible_with, bool rendering = true) {
        config =
            ConfigText(std::string("compatible_with = \"") + compatible_with +
                       "\" shader_pass_flags = [\"opaque\", \"shadow\"] layer_configs = { main = [{ name = "
                       "\"gbuffer\" }, { name = \"transparent\", sort = \"BACK_FRONT\" }] }");
        start(rendering);
        load(RenderInterface::CONFIG_FIRST_LOAD);
        raw = ri.get();
    }
    // A block compatible with "d3d12" whose shaders "a" and "b" are chosen by one entry.
    Writer basic() {
        // Shader "a" takes the set's first program list and "b" the second, so the set needs a
        // list for each template. The final 1 in the templates and in the set is their render
        // backend; with 0 the loader would drop them.
        Writer w;
        w.selection_id = shader_id32("selection");
        w.compatible = {IdString64("d3d11").id(), IdString64("d3d12").id()};
        w.templates = {{shader_id32("a"), {{}}, 0, 1}, {shader_id32("b"), {{}}, 0, 1}};
        w.sets = {{{{{}}, {{}}}, 1}};
        w.records = {{0, 1, {{shader_id32("a"), {}}, {shader_id32("b"), {}}}}};
        return w;
    }
    // Runs the real loader over exactly the given bytes, so offsets in a damaged block can be
    // judged against that size. The caller owns the result and gives it to destroy().
    ShaderResource *load_block(const std::vector<u8> &bytes) {
        Allocator &a = memory_globals::default_allocator();
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, bytes.data(), u32(bytes.size()));
        InputArchive archive(buffer, 0, bytes.size(), a);
        buffer.release();
        const IdString64 name("shaders/test");
        return static_cast<ShaderResource *>(shader_resource::load(&raw, &name, archive, a, nullptr));
    }
    // For an active resource the shaders leave the manager later, on the render thread, so call
    // sync() before checking its lists.
    void destroy(ShaderResource *r) {
        shader_resource::destroy(&raw, r, memory_globals::default_allocator(), nullptr);
    }
    bool has_shader(const char *name) {
        ShaderManager &m = *ri->shader_manager;
        for (const ShaderManager::ShaderEntry &e : m.shaders)
            if (e.name == shader_id32(name)) return true;
        return false;
    }
    bool has_selection(u32 id) {
        for (const ShaderManager::TemplateEntry &e : ri->shader_manager->templates)
            if (e.name == id) return true;
        return false;
    }

    // Borrowed from ri and taken anew by start_with(); it dangles once ri is reset.
    RenderInterface *raw = nullptr;
};

// Each round gives one reason to stay out: first rendering is on but "d3d13" is not in the block's
// list, then "d3d12" matches but rendering is off. Either way the resource still loads, inactive
// and without templates, and has to be destroyed.
TEST_F(ShaderResourceTest, AnIncompatibleBlockOrRenderingOffNeverReachesTheShaderManager) {
    for (bool rendering : {true, false}) {
        SCOPED_TRACE(rendering);
        start_with(rendering ? "d3d13" : "d3d12", rendering);
        ShaderResource *r = load_block(basic().write());
        EXPECT_EQ(r->active, 0);
        EXPECT_TRUE(r->templates.empty());
        EXPECT_TRUE(ri->shader_manager->shaders.empty());
        destroy(r); // frees on this thread: the allocator's leak check sees the rest
        ri.reset();
    }
}

// Checks the shaders and the selection together. The selection stays only if an option was really
// added, so a block whose options are refused or name a missing template leaves nothing in the
// manager.
TEST_F(ShaderResourceTest, OptionsAreTakenByTheirConditionsAndTheSelectionFollows) {
    struct Case {
        const char *what;
        std::vector<Writer::Option> options;
        std::vector<const char *> added;
        bool selection;
    } cases[] = {
        {"no condition is taken", {{shader_id32("a"), {}}}, {"a"}, true},
        {"a false condition is not",
         {{shader_id32("a"), Writer::constant_program(false)},
          {shader_id32("b"), Writer::constant_program(true)}},
         {"b"},
         true},
        {"a missing template adds nothing", {{shader_id32("missing"), {}}}, {}, false},
        {"none taken releases the selection",
         {{shader_id32("a"), Writer::constant_program(false)}},
         {},
         false},
    };
    start_with("d3d12");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Writer w = basic();
        // The kind 2 record offers "b" without a condition. Were it read like kind 1, the first
        // case would add "b" although it expects "a" alone.
        w.records = {{7, 1, c.options}, {8, 2, {{shader_id32("b"), {}}}}}; // kind 2 is stepped over
        ShaderResource *r = load_block(w.write());
        EXPECT_EQ(r->active, 1);
        for (const char *name : {"a", "b"})
            EXPECT_EQ(has_shader(name),
                      std::find_if(c.added.begin(), c.added.end(),
                                   [&](const char *n) { return strcmp(n, name) == 0; }) != c.added.end())
                << name;
        EXPECT_EQ(has_selection(shader_id32("selection")), c.selection);
        destroy(r);
        sync();
        EXPECT_TRUE(ri->shader_manager->shaders.empty());
        EXPECT_FALSE(has_selection(shader_id32("selection")));
    }
}

// Positions are counted after backend 0 has been dropped. "old" and the first set go, which moves
// "a" to template 0 and the second set to set 0; "a" then takes that set's list 0 and "b" its list
// 1. Linking before the drop would pair "a", still at position 1, with the wrong list.
TEST_F(ShaderResourceTest, OtherBackendsAreDroppedBeforeLinkingAndStagesReadInOrder) {
    start_with("d3d12");
    Writer w = basic();
    Writer::PassProgram tagged;
    // Each stage gets two programs: one of backend 0, then one of backend 1 whose single byte is
    // the stage's number. A reader that mixed up the stages would return the wrong byte, for
    // example 3 in stage 2.
    for (u8 s = 0; s < 6; ++s)
        tagged.stages[s] = {{{u8(0xD1), s}, 0}, {{s}, 1}};
    Writer::PassProgram other;
    other.stages[0] = {{{0xEE}, 1}};
    w.templates = {
        {shader_id32("old"), {{}}, 0, 0}, {shader_id32("a"), {{}}, 0, 1}, {shader_id32("b"), {{}, {}}, 0, 1}};
    w.sets = {{{{other}, {other}}, 0}, {{{tagged}, {other, tagged}}, 1}, {{{other}, {other}}, 1}};
    ShaderResource *r = load_block(w.write());
    ASSERT_EQ(r->templates.size(), 2u);
    ASSERT_EQ(r->program_sets.size(), 2u);
    EXPECT_EQ(r->templates[0]->name, shader_id32("a"));
    ASSERT_NE(r->templates[1]->programs, nullptr);
    EXPECT_EQ(r->templates[0]->programs, r->program_sets[0]->lists[0]);
    EXPECT_EQ(r->templates[1]->programs, r->program_sets[0]->lists[1]);
    const ShaderPassProgram &p = *(*r->templates[1]->programs)[1];
    for (u32 s = 0; s < ShaderPassProgram::STAGE_COUNT; ++s) {
        // Both entries stay: the backend filter works on templates and sets, not on the programs
        // inside a stage.
        ASSERT_EQ(p.stages[s].size(), 2u);
        EXPECT_EQ(p.stages[s][1]->render_backend, 1u);
        EXPECT_EQ(p.stages[s][1]->bytecode[0], s) << "stage " << s;
    }
    destroy(r);
}

// A pass is resolved once per layer configuration, into arrays indexed by the configuration's
// slot. The same pass can therefore have a full key under "main" and a zero key under "shadows",
// which lacks its layer.
TEST_F(ShaderResourceTest, PassesResolvePerLayerConfigurationSlot) {
    config = ConfigText(
        "shader_pass_flags = [\"opaque\", \"shadow\"] layer_configs = { main = [{ name = \"gbuffer\" "
        "}, { name = \"transparent\", sort = \"BACK_FRONT\" }], shadows = [{ name = \"depth\" }] }");
    start();
    load(RenderInterface::CONFIG_FIRST_LOAD);
    const LayerManager &layers = *ri->layer_manager;
    const LayerManager::LayerConfig &main = *layers.find(IdString32("main"));
    const LayerManager::LayerConfig &shadows = *layers.find(IdString32("shadows"));
    // The hash part of the expected key: eight bytes, the layer id followed by the flag id, hashed
    // and moved up three bits. An absent layer or flag is hashed as 0.
    auto pearson = [](u32 layer, u32 flag) {
        const u32 ids[2] = {layer, flag};
        return u64(pearson_hash8(ids, 8)) << 3;
    };
    const u64 transparent_key = main.layers[1].sort_key;

    struct Case {
        const char *what;
        Writer::Pass pass;
        u32 pass_key_mode;
        u64 main_key, shadows_key;
        u32 main_sort, shadows_sort;
        // Bit n stands for the name at position n in shader_pass_flags: "shadow" gives 1 << 1 = 2
        // and "opaque" 1 << 0 = 1. A pass without a flag gets 0.
        u64 main_mask;
    } cases[] = {
        {"no layer: index 2, key = base", {0, 0, 0}, 0, pearson(0, 0), pearson(0, 0), 2, 2, 0},
        {"known layer with key bit",
         {shader_id32("transparent"), 1, shader_id32("shadow")},
         0,
         transparent_key | pearson(shader_id32("transparent"), shader_id32("shadow")) | (u64(1) << 27),
         0,
         u32(LayerManager::BACK_FRONT),
         0,
         2},
        {"pass key mode",
         {shader_id32("transparent"), 0, shader_id32("opaque")},
         1,
         (u64(0) << 52) | transparent_key | pearson(shader_id32("transparent"), shader_id32("opaque")),
         0,
         u32(LayerManager::BACK_FRONT),
         0,
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Array<ShaderTemplate *> templates(memory_globals::default_allocator());
        Array<ShaderProgramSet *> sets(memory_globals::default_allocator());
        ShaderTemplate *t = make_new<ShaderTemplate>(memory_globals::default_allocator(),
                                                     memory_globals::default_allocator());
        t->render_backend = 1;
        t->pass_key_mode = c.pass_key_mode;
        // The pass under test is the second: its index shows in the key.
        t->passes.resize(2);
        t->passes[0] = {};
        t->passes[1] = {};
        t->passes[1].layer = c.pass.layer;
        t->passes[1].sort_last = c.pass.key_bit;
        t->passes[1].flag = c.pass.pass_flag;
        templates.push_back(t);
        shader_block::prepare(memory_globals::default_allocator(), templates, sets, layers);
        const ShaderPassRecord &p = t->passes[1];
        // The pass index, here 1, is placed from bit 52 upward in pass key mode and in the lowest
        // bits otherwise, so the base is 1 << 52 or 1.
        const u64 base = c.pass_key_mode ? u64(1) << 52 : 1;
        EXPECT_EQ(p.draw_sort_key[main.slot], c.main_key | base);
        EXPECT_EQ(p.layer_sort[main.slot], c.main_sort);
        EXPECT_EQ(p.flag_mask[main.slot], c.main_mask);
        // An unknown layer zeroes only the slot whose configuration lacks it.
        EXPECT_EQ(p.draw_sort_key[shadows.slot], c.pass.layer ? 0 : c.shadows_key | base);
        EXPECT_EQ(p.layer_sort[shadows.slot], c.shadows_sort);
        if (c.pass.layer) {
            EXPECT_EQ(p.flag_mask[shadows.slot], 0u);
        }
        // The device picks passes by the same mode: the description it receives carries it.
        ShaderDescription *d =
            shader_block::make_descriptions(memory_globals::default_allocator(), templates);
        EXPECT_EQ(d->pass_key_mode, c.pass_key_mode);
        shader_block::free_descriptions(memory_globals::default_allocator(), d, 1);
        shader_block::free_templates(memory_globals::default_allocator(), templates);
    }

    CrashCapture crash;
    Array<ShaderTemplate *> templates(memory_globals::default_allocator());
    Array<ShaderProgramSet *> sets(memory_globals::default_allocator());
    ShaderTemplate *t =
        make_new<ShaderTemplate>(memory_globals::default_allocator(), memory_globals::default_allocator());
    t->render_backend = 1;
    t->passes.resize(1);
    t->passes[0] = {};
    // The pass names no layer, yet its unknown flag is still looked up and is fatal.
    t->passes[0].flag = shader_id32("nope");
    templates.push_back(t);
    crash.exit_code_of(
        [&] { shader_block::prepare(memory_globals::default_allocator(), templates, sets, layers); });
    ASSERT_FALSE(crash.reports.empty());
    EXPECT_THAT(crash.reports[0].message, testing::HasSubstr("Trying to lookup unknown shader pass flag"));
    shader_block::free_templates(memory_globals::default_allocator(), templates);
}

// Removal follows from what was done at load, not from the configuration at the time of
// destruction. The name changes to one the block does not list; a fresh compatibility check would
// answer no and leave "a" behind in the manager.
TEST_F(ShaderResourceTest, AnActiveResourceIsRemovedOnTheRenderThreadEvenAfterTheConfigurationChanged) {
    start_with("d3d12");
    ShaderResource *r = load_block(basic().write());
    ASSERT_EQ(r->active, 1);
    EXPECT_TRUE(has_shader("a"));
    ri->compatible_with = "something else";
    destroy(r);
    sync();
    EXPECT_TRUE(ri->shader_manager->shaders.empty()) << "the shaders went with the resource";
}

// Each case overwrites one 32-bit word of a good block so that a count or position leads past its
// end, and expects a message naming the damaged part and the resource.
TEST_F(ShaderResourceTest, OffsetsOutsideTheBlockAreFatalNamingTypeAndResource) {
    start_with("d3d12");
    struct Case {
        const char *what;
        // The offset is the word's byte position in the written block, the value its replacement.
        // Two values lie near the 32-bit limit, where a sum can wrap: 0xFFFFFFF0 + 16 is 0, so a
        // bounds check adding in 32 bits could accept them.
        u32 offset, value;
        const char *message;
    } cases[] = {
        {"compatibility list", 0x1C, 1000, "the compatibility list lies outside it"},
        {"templates", 0x24, 100000, "the templates lie outside it"},
        {"program sets", 0x28, 0xFFFFFFF0, "the program sets lie outside it"},
        {"selection count", 0x0C, 50, "a selection record lies outside it"},
        {"condition", 0x10, 0xFFFFFF00, "a condition program lies outside it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Writer w = basic();
        // Gives the first option a condition, so that there is a condition program whose position
        // can be damaged.
        w.records[0].options[0].condition = Writer::constant_program(true);
        std::vector<u8> bytes = w.write();
        memcpy(bytes.data() + c.offset, &c.value, 4);
        CrashCapture crash;
        crash.exit_code_of([&] { load_block(bytes); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message,
                    testing::HasSubstr(std::string("shader ") + IdString64("shaders/test").to_string() +
                                       " is damaged: " + c.message));
    }
}

// The devices index the declarations with a binding's variable and copy a constant buffer's size
// from its block: a binding beyond either is damaged data naming the shader, not a read past them.
TEST_F(ShaderResourceTest, BindingsBeyondTheTemplateAreFatalNamingTheShader) {
    start_with("d3d12");
    // The block holds ids, not names; the messages below quote the name "a", so its id has to be
    // known.
    id_names::remember("a", 1);
    // Valid variables are 0 and 1, and the layout is 64 bytes. 0x40000000 is printed as 1073741824
    // and 64 + 0x8000 as 32832. Variable 1 is within the count but belongs to a texture, so a
    // constant buffer may not use it, though the message has the same wording.
    struct Case {
        const char *what;
        Writer::ConstantBuffer constant_buffer;
        Writer::Resource resource;
        const char *message; // null: loads
    } cases[] = {
        {"within", {7, 0, 64, 0, 0}, {8, 1, 0, 0, 0}, nullptr},
        {"constant buffer of a variable past the declarations",
         {7, 0x40000000, 64, 0, 0},
         {8, 1, 0, 0, 0},
         "shader `a` has a constant-buffer binding whose variable (1073741824) is beyond 2"},
        {"constant buffer of a texture's declaration",
         {7, 1, 64, 0, 0},
         {8, 1, 0, 0, 0},
         "shader `a` has a constant-buffer binding whose variable (1) is beyond 2"},
        {"constant buffer larger than its layout",
         {7, 0, 64 + 0x8000, 0, 0},
         {8, 1, 0, 0, 0},
         "shader `a` has a constant-buffer binding whose size (32832) is beyond 64"},
        {"texture of a variable past the declarations",
         {7, 0, 64, 0, 0},
         {8, 3, 0, 0, 0},
         "shader `a` has a shader-resource binding whose variable (3) is beyond 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Writer w = basic();
        w.templates[0].data_size = 96;
        // Bindings refer to declarations by position: 0 is the constant buffer's and 1 the
        // texture's.
        w.templates[0].declarations = {{shader_id32("values"), 0, 0}, {shader_id32("texture"), 3, 16}};
        w.templates[0].layouts = {{{}, 64, 32}};
        Writer::PassProgram program;
        program.stages[ShaderPassProgram::STAGE_VERTEX] = {{{1, 2, 3, 4}}};
        program.stages[ShaderPassProgram::STAGE_VERTEX][0].constant_buffers = {c.constant_buffer};
        program.stages[ShaderPassProgram::STAGE_VERTEX][0].resources = {c.resource};
        // Replaces just the list used by "a", which is why the messages name that shader.
        w.sets[0].lists[0] = {program};
        if (!c.message) {
            destroy(load_block(w.write()));
            continue;
        }
        CrashCapture crash;
        crash.exit_code_of([&] { load_block(w.write()); });
        ASSERT_FALSE(crash.reports.empty());
        EXPECT_THAT(crash.reports[0].message, testing::HasSubstr(c.message));
    }
}

} // namespace
} // namespace tarrowen::test

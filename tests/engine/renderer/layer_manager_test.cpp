/*
 * Loads layer configurations from text and checks the layers that result, the errors for data past
 * the limits, and the commands written when a layer's targets are bound. layers() loads a
 * one-configuration text into the manager and hands back its layer list, which the binding tests
 * pass on to bind(). That runs the binding against a recording device and reads the context's
 * command stream back as records of a kind and u32 words. Command kinds appear as bare numbers,
 * and the tests fix their order too.
 */
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/viewport.h"
#include "render_config_text.h"
#include "support/crash_capture.h"
#include "support/recording_render_device.h"
#include "support/test_allocator.h"

#include <cstring>

namespace tarrowen::test {
namespace {

class LayerManagerTest : public WithRenderConfig {
protected:
    LayerManagerTest() { render_globals::init(allocator); }
    ~LayerManagerTest() override { render_globals::shutdown(); }

    // The layers of a one-configuration "layer_configs" whose "main" is the given list.
    const Array<LayerManager::Layer> &layers(const std::string &list) {
        config = std::make_unique<ConfigText>("layer_configs = { main = " + list + " }");
        manager.load((*config)["layer_configs"]);
        // The returned reference leads into the manager, so do not keep using it after another
        // load.
        return manager.find(IdString32("main"))->layers;
    }

    TestAllocator allocator;
    LayerManager manager{allocator};
    std::unique_ptr<ConfigText> config;
};

TEST_F(LayerManagerTest, LayerFieldsAndTheirDefaults) {
    // The first two layers give the same targets in two notations, a string split at spaces and an
    // array.
    const auto &l =
        layers("[{ name = \"a\", sort = \"BACK_FRONT\", render_targets = \"x y z\", clear_flags = "
               "\"SURFACE|DEPTH\", max_resolve_count = 2, invalidate_targets = true,"
               "  depth_stencil_target = \"ds\", resource_generator = \"gen\" },"
               " { name = \"b\", sort = \"nope\", render_targets = [\"x\", \"y\", \"z\"], clear_flags = "
               "\"SURFACE | DEPTH\" },"
               " { name = \"c\", sort = \"\", clear_flags = [\"STENCIL\", \"DEPTH\"] }]");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].sort, 1u);
    // Sort names that are unknown or empty fall back to 0, without an error.
    EXPECT_EQ(l[1].sort, 0u);
    EXPECT_EQ(l[2].sort, 0u);
    EXPECT_EQ(l[0].clear_flags, 3u);
    // Spaces around the bar keep the flag text from matching: the result is 0, where
    // "SURFACE|DEPTH" gives 3.
    EXPECT_EQ(l[1].clear_flags, 0u);
    // The flags are single bits, SURFACE 1, DEPTH 2 and STENCIL 4, so the array form gives 4 | 2.
    EXPECT_EQ(l[2].clear_flags, 6u);
    for (u32 slot = 0; slot < 8; ++slot) {
        const IdString32 expected =
            slot < 3 ? IdString32(std::string(1, char('x' + slot)).c_str()) : IdString32();
        EXPECT_EQ(l[0].render_targets[slot], expected) << slot;
        EXPECT_EQ(l[1].render_targets[slot], expected) << slot;
    }
    EXPECT_EQ(l[0].max_resolve_count, 2u);
    EXPECT_EQ(l[1].max_resolve_count, 0xFFFFFFFFu);
    EXPECT_EQ(l[0].invalidate_targets, 1);
    EXPECT_EQ(l[0].depth_stencil_target, IdString32("ds"));
    EXPECT_EQ(l[0].resource_generator, IdString32("gen"));
    EXPECT_EQ(l[2].depth_stencil_target, IdString32());
    // The key holds the position, counted from 1, in the bits from 55 up, so keys rise in text
    // order and the first layer's key is not 0.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(l[i].sort_key, u64(i + 1) << 55);
}

TEST_F(LayerManagerTest, InheritanceExclusionAndBranchesKeepPositionsDense) {
    ConfigText text("layer_configs = {"
                    "  base = [{ name = \"one\" }, { name = \"two\" }, { name = \"three\" }],"
                    "  less = { inherit = \"base\", exclude = [\"two\"] },"
                    "  no_exclude = { inherit = \"base\" },"
                    "  branched = [{ name = \"first\" }, { type = \"static_branch\", platform = \"win32\","
                    "    pass = [{ name = \"inner\" }] }, { name = \"last\" }] }");
    manager.load(text["layer_configs"]);

    const auto &less = manager.find(IdString32("less"))->layers;
    ASSERT_EQ(less.size(), 2u);
    EXPECT_EQ(less[0].name, IdString32("one"));
    EXPECT_EQ(less[1].name, IdString32("three"));
    EXPECT_EQ(less[0].sort_key, u64(1) << 55);
    // "three" moves up to position 2; a gap left by the excluded layer would give 3.
    EXPECT_EQ(less[1].sort_key, u64(2) << 55);
    // Inheriting without an exclude list yields no layers at all, not a copy of the base.
    EXPECT_TRUE(manager.find(IdString32("no_exclude"))->layers.empty());

    const auto &branched = manager.find(IdString32("branched"))->layers;
    // The branch adds its inner layer in its own place, so "last" gets position 3 and the branch
    // itself takes none.
    ASSERT_EQ(branched.size(), 3u);
    EXPECT_EQ(branched[1].name, IdString32("inner"));
    EXPECT_EQ(branched[2].sort_key, u64(3) << 55);

    // Slots follow the name ids, not the text order.
    for (u32 i = 0; i < manager.configurations.size(); ++i) {
        EXPECT_EQ(manager.configurations[i].slot, i);
        if (i) {
            EXPECT_LT(manager.configurations[i - 1].name.id(), manager.configurations[i].name.id());
        }
    }
}

TEST_F(LayerManagerTest, DataBeyondTheLimitsIsFatal) {
    std::string nine = "layer_configs = {";
    for (char c = 'a'; c < 'a' + 9; ++c)
        nine += std::string(" ") + c + " = [],";
    nine += " }";
    struct Case {
        std::string config, message;
    } cases[] = {
        {"layer_configs = { main = [{ name = \"n\", clear_flags = 3 }] }",
         "A clear flag has to be any (or an array) of the strings 'SURFACE', 'DEPTH' or 'STENCIL'."},
        {"layer_configs = { main = [{ name = \"wide\", render_targets = \"a b c d e f g h i\" }] }",
         "Layer 'wide' names more than 8 render targets."},
        {"layer_configs = { main = [{ name = \"wide\", render_targets = [\"a\", \"b\", \"c\", \"d\", \"e\", "
         "\"f\", "
         "\"g\", \"h\", \"i\"] }] }",
         "Layer 'wide' names more than 8 render targets."},
        {nine, "\"layer_configs\" holds 9 layer configurations"},
    };
    for (const Case &c : cases) {
        ConfigText text(c.config);
        CrashCapture crash;
        // The load ends in a crash, which the capture turns into a report, so the loop can go on
        // with the next case.
        crash.exit_code_of([&] { manager.load(text["layer_configs"]); });
        ASSERT_EQ(crash.reports.size(), 1u) << c.config;
        const std::string report = crash.reports[0].message + crash.reports[0].details;
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
        EXPECT_NE(report.find("runtime/engine/renderer/layer_manager"), std::string::npos) << report;
    }
}

class BindLayerTargetsTest : public LayerManagerTest {
protected:
    BindLayerTargetsTest()
        : device(allocator), context(allocator, nullptr), resources(allocator), view(allocator) {
        // Fills in the description first; the handle set after it is the value that the tests look
        // for in the command words.
        init_render_target_description(color, RenderResource::RENDER_TARGET);
        color.resource.handle = 1u << 26 | 5;
        device.register_render_target(color);
        resources.set(IdString32("color"), &color.resource);
        // The other two rect values keep their defaults, which the viewport test expects to be 0
        // and 1.
        view.rect[0] = 0.25f;
        view.rect[2] = 0.5f;
    }
    ~BindLayerTargetsTest() override { device.unregister_render_target(color); }

    struct Command {
        u32 kind;
        std::vector<u32> words;
    };
    // Wraps the template in a viewport, binds the layers, then decodes the stream from its start.
    // Each test calls this once, on a fresh context.
    std::vector<Command> bind(const Array<LayerManager::Layer> &list) {
        Viewport v(view, allocator);
        RenderViewport rv(v, allocator);
        LayerManager::bind_layer_targets(context, device, resources, list, rv);
        std::vector<Command> out;
        context.stream.read_position = 0;
        CommandRecord r;
        while (context.stream.next_record(r)) {
            std::vector<u32> words(r.payload_size / 4);
            memcpy(words.data(), r.payload, words.size() * 4);
            out.push_back({r.kind, words});
        }
        return out;
    }
    static std::vector<u32> kinds(const std::vector<Command> &commands) {
        std::vector<u32> out;
        for (const Command &c : commands)
            out.push_back(c.kind);
        return out;
    }

    RecordingRenderDevice device;
    RenderContext context;
    RenderResourceSet resources;
    ViewportTemplate view;
    RenderTargetDescription color;
};

TEST_F(BindLayerTargetsTest, ALayerWithoutTargetsBindsNothing) {
    const auto commands = bind(layers("[{ name = \"empty\" }]"));
    // Even a layer without targets writes all eight color slots (kind 10) and the depth slot (kind
    // 11), with 0xFFFFFFFF for no target, so a target bound by an earlier layer is replaced. The
    // viewport kinds 12 and 13 are left out.
    EXPECT_EQ(kinds(commands), (std::vector<u32>{10, 10, 10, 10, 10, 10, 10, 10, 11, 17}));
    for (u32 slot = 0; slot < 8; ++slot)
        EXPECT_EQ(commands[slot].words, (std::vector<u32>{slot, 0xFFFFFFFF, 0, 0, 0}));
    EXPECT_EQ(commands[8].words, (std::vector<u32>{0xFFFFFFFF, 0, 0, 0}));
    ASSERT_EQ(context.entries.size(), 1u);
    EXPECT_EQ(context.entries[0].kind, u32(COMMAND_ENTRY_RANGE));
    EXPECT_EQ(context.entries[0].sort_key, u64(1) << 55);
    EXPECT_EQ(context.entries[0].size, context.stream.size);
    EXPECT_EQ(context.open, 0);
}

TEST_F(BindLayerTargetsTest, ALayerWithTargetsBindsThemAndSetsTheViewport) {
    const auto commands =
        bind(layers("[{ name = \"l\", render_targets = \"color unknown\", max_resolve_count = 4,"
                    "  depth_stencil_target = \"color\", clear_flags = \"DEPTH\", invalidate_targets "
                    "= true }]"));
    // The order counts as well as the set: targets are bound first, then the viewport is set, and
    // the clear (kind 14) comes last, since a clear acts on whatever is bound at that moment.
    EXPECT_EQ(kinds(commands), (std::vector<u32>{10, 10, 10, 10, 10, 10, 10, 10, 11, 12, 13, 17, 15, 14}));
    EXPECT_EQ(commands[0].words, (std::vector<u32>{0, color.resource.handle, 0, 0, 0}));
    // A name missing from the resource set leaves its slot empty, the same as a slot that was not
    // named.
    EXPECT_EQ(commands[1].words, (std::vector<u32>{1, 0xFFFFFFFF, 0, 0, 0}));
    EXPECT_EQ(commands[8].words[0], color.resource.handle);
    // Payload words hold raw float bits, so the expected floats are converted the same way and
    // compared exactly.
    auto bits = [](float f) {
        u32 u;
        memcpy(&u, &f, 4);
        return u;
    };
    EXPECT_EQ(commands[9].words, (std::vector<u32>{1, 8, bits(0.25f), bits(0.0f), bits(0.5f), bits(1.0f),
                                                   bits(0.0f), bits(1.0f)}));
    EXPECT_EQ(commands[10].words, (std::vector<u32>{1, 8, bits(0.25f), bits(0.0f), bits(0.5f), bits(1.0f)}));
    EXPECT_EQ(commands[11].words, (std::vector<u32>{4}));
    EXPECT_EQ(commands[12].words, (std::vector<u32>{0xBEEFF00D}));
    EXPECT_EQ(commands[13].words, (std::vector<u32>{2}));
    ASSERT_EQ(context.entries.size(), 1u);
    EXPECT_EQ(context.entries[0].size, context.stream.size);
}

} // namespace
} // namespace tarrowen::test

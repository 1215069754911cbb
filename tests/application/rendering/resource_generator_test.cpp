/*
 * Runs resource generators built from small config texts and checks the keys of the commands they
 * record, the resources they find and how often their user data is destroyed. Four test kinds are
 * registered as extensions, and their callbacks report through one global pointer to the fixture's
 * Seen, so it has to stay set until the last modifier is released. A test loads a text, runs a
 * generator by name, by layer or through the render thread, then reads back recorded entries, the
 * log or the device's command list. The mesh batch test at the end stands apart and needs no
 * fixture.
 */
#include "generator_fixture.h"

#include "application/rendering/render_interface.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;
using testing::HasSubstr;

// What the test kinds saw: the resource each "probe" found under its "look" name, and how often
// user data was destroyed.
struct Seen {
    std::vector<const RenderResource *> resources;
    u32 destroyed = 0;
    u32 unloaded = 0;
};
// The callbacks are lambdas without captures, so they reach the running test through this global.
// The fixture points it at its own member and clears it again, which allows one live fixture at a
// time.
Seen *seen = nullptr;

// "probe": records an empty range at its key and notes the resource its "look" name has.
struct Probe {
    // Id of the resource to look up while rendering; zero skips the lookup.
    u32 look;
};
// "nest": runs two probes of its own, taking numbers from the shared counter.
struct Nest {
    // Owned by the nest: made in load and released in unload. The destroy callback frees just the
    // struct, so unload has to come first.
    Modifier *inner[2];
};

// The record is filled by position: name, create, destroy, load, unload, render. Destroy and
// unload are counted apart because a kind can lack an unload and still have user data to free.
ModifierTypeRecord probe_type() {
    return {[] { return "probe"; },
            [](Allocator &a) -> void * { return make_new<Probe>(a); },
            [](Allocator &a, void *p) {
                ++seen->destroyed;
                make_delete(a, static_cast<Probe *>(p));
            },
            [](ExtensionLoadParams *p) {
                static_cast<Probe *>(p->user_data)->look = IdString32((*p->item)["look"].c_str()).id();
            },
            [](ExtensionUnloadParams *) { ++seen->unloaded; },
            [](ExtensionRenderParams *p) {
                p->render_context->begin_commands(p->sort_key);
                // One four-byte clear gives the range a command, so the render thread test has
                // something to see executed.
                const u32 flags = 1;
                memcpy(p->render_context->stream.write(RENDER_COMMAND_CLEAR, 4, 4), &flags, 4);
                p->render_context->end_commands();
                const Probe &probe = *static_cast<Probe *>(p->user_data);
                // The lookup happens at render time, so it sees what earlier modifiers of the same
                // run did to the set, such as a swap.
                if (probe.look)
                    seen->resources.push_back(p->context->resource_set->find(IdString32(probe.look)));
            }};
}

ModifierTypeRecord nest_type() {
    return {[] { return "nest"; },
            [](Allocator &a) -> void * { return make_new<Nest>(a); },
            [](Allocator &a, void *p) { make_delete(a, static_cast<Nest *>(p)); },
            [](ExtensionLoadParams *p) {
                Nest &n = *static_cast<Nest *>(p->user_data);
                // Both probes read the nest's own config node and so share its "look". The kind is
                // passed by name because the node's own "type" says "nest".
                for (Modifier *&m : n.inner)
                    m = create_extension_modifier("probe", *p->item, p->resource_context, p->render_interface,
                                                  *modifier_type_allocator());
            },
            [](ExtensionUnloadParams *p) {
                // Release goes through the same allocator that load created the probes with.
                for (Modifier *m : static_cast<Nest *>(p->user_data)->inner)
                    release_modifier(m, *modifier_type_allocator(), p->resource_context, p->resource_manager,
                                     p->device);
            },
            [](ExtensionRenderParams *p) {
                // Clears the order number the nest itself was given, along with all higher bits,
                // so that it does not mix with the numbers of the inner probes.
                const u64 base = p->sort_key & ((u64(1) << ORDER_SHIFT) - 1);
                for (Modifier *m : static_cast<Nest *>(p->user_data)->inner) {
                    render_modifier(*m, *p->render_context, base, p->order_counter, *p->context, 0);
                    // The code that runs a modifier steps the counter, not render_modifier.
                    // Stepping after the second probe too means that the nest uses up one number
                    // no command carries.
                    ++*p->order_counter;
                }
            }};
}

// "swap": exchanges the resources of "a" and "b" in the run's set.
ModifierTypeRecord swap_type() {
    // Keeps no user data, hence the null from create and the empty destroy.
    return {[] { return "swap"; },
            [](Allocator &) -> void * { return nullptr; },
            [](Allocator &, void *) {},
            [](ExtensionLoadParams *) {},
            nullptr,
            [](ExtensionRenderParams *p) {
                // Only the pointers in the set's entries change places; the targets themselves
                // stay untouched. The set must hold both names, since a missing one would leave
                // its pointer null at the swap.
                RenderResourceSet::Entry *a = nullptr, *b = nullptr;
                for (RenderResourceSet::Entry &e : p->context->resource_set->entries) {
                    if (e.name == IdString32("a")) a = &e;
                    if (e.name == IdString32("b")) b = &e;
                }
                std::swap(a->resource, b->resource);
            }};
}

// "bare": neither render nor unload.
ModifierTypeRecord bare_type() {
    return {[] { return "bare"; },
            [](Allocator &a) -> void * { return make_new<Probe>(a); },
            [](Allocator &a, void *p) {
                ++seen->destroyed;
                make_delete(a, static_cast<Probe *>(p));
            },
            [](ExtensionLoadParams *) {},
            nullptr,
            nullptr};
}

class ResourceGeneratorTest : public GeneratorFixture {
protected:
    ResourceGeneratorTest() {
        seen = &observed;
        // The order matters: LoadingNodes recognises a probe by record index 0, so probe_type()
        // has to be registered first.
        for (const ModifierTypeRecord &r : {probe_type(), nest_type(), swap_type(), bare_type()})
            register_modifier_type(r);
    }
    ~ResourceGeneratorTest() override {
        // Destroying a probe or a bare writes through the global, so the release must come before
        // it is cleared. The member it points to is still alive while this body runs.
        release_resource_generators(*ri->generators, nullptr, nullptr, device);
        seen = nullptr;
    }

    Seen observed;
};

// Sets bits 55 and 56. Order numbers start at bit 46, so any number below 512 stays clear of the
// base.
const u64 GENERATOR_BASE = u64(3) << 55;

TEST_F(ResourceGeneratorTest, ModifiersTakeOrderNumbersDepthFirstFromOneCounter) {
    load("{ three = { modifiers = [{ type = \"probe\" }, { type = \"probe\" }, { type = \"probe\" }] },"
         "  nested = { modifiers = [{ type = \"probe\" }, { type = \"nest\" }, { type = \"probe\" }] },"
         "  empty = {} }");
    const std::vector<RecordedEntry> three = run("three", GENERATOR_BASE);
    ASSERT_EQ(three.size(), 3u);
    // The counter starts at 1, which makes the first key (1 << 46) | GENERATOR_BASE.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(three[i].key, (u64(i + 1) << 46) | GENERATOR_BASE);
    // The first probe takes 1. The nest starts at 2, gives 2 and 3 to its own probes and leaves
    // the counter at 4; the outer step after the nest makes it 5 for the last probe.
    EXPECT_THAT(order_numbers(run("nested", GENERATOR_BASE), GENERATOR_BASE), ElementsAre(1, 2, 3, 5));
    EXPECT_TRUE(run("empty", GENERATOR_BASE).empty()) << "a generator without \"modifiers\" records nothing";
}

TEST_F(ResourceGeneratorTest, ARunRecordsIntoTheCallersFirstContextOrMakesOneForTheDefaultPasses) {
    load("{ g = { modifiers = [{ type = \"probe\" }] } }");
    RenderContext *mine = device->allocate_render_context();
    contexts.push_back(mine);
    // The list already holds a context, so the run records into that one and the list does not
    // grow.
    render(generator("g"), GENERATOR_BASE, context);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(recorded(*mine).size(), 1u);

    // Without a "default" shader context the new context draws no pass set (-1).
    release_contexts();
    render(generator("g"), GENERATOR_BASE, context);
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0]->shader_context_index, -1);

    ShaderTemplateOption option = {id("some_shader"), 0, nullptr, 0};
    // "default" stands second, so the expected index 1 can be told apart from both -1 and a plain
    // zero.
    ShaderTemplateEntry entries[] = {{id("shadow_caster"), &option, 1}, {id("default"), &option, 1}};
    ri->shader_manager->register_template({id("t"), entries, 2});
    release_contexts();
    render(generator("g"), GENERATOR_BASE, context);
    EXPECT_EQ(contexts[0]->shader_context_index, 1);
}

TEST_F(ResourceGeneratorTest, LoadingNodes) {
    // Both deferred names make one kind; every built-in kind loads a working modifier (without a
    // render world and camera these record nothing).
    const char *deferred = "proxy_geometry = \"p\", light_types = []";
    const char *clustered = "buffers = [{ name = \"c\", content = \"cluster_data\", width = 2, height = 2 }]";
    load(std::string("{ g = { modifiers = [{ type = \"deferred_shading\", ") + deferred +
         " }, { type = \"shadow_masked_deferred_shading\", " + deferred +
         " }, { type = \"clustered_shading\", " + clustered + " }] } }");
    const Array<Modifier *> &m = generator("g").modifiers;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0]->type, u32(DEFERRED_SHADING));
    EXPECT_EQ(m[1]->type, u32(DEFERRED_SHADING));
    EXPECT_EQ(m[2]->type, u32(CLUSTERED_SHADING));
    EXPECT_TRUE(run("g", GENERATOR_BASE).empty());
    EXPECT_FALSE(log.contains("not supported yet")) << log.text;

    // A static branch loads its chosen list in its place; "pass_modifiers" wins over "pass".
    struct Case {
        const char *branch;
        u32 expected; // probes loaded
    } cases[] = {
        {"platform = \"win32\", pass_modifiers = [{ type = \"probe\" }, { type = \"probe\" }], pass = "
         "[{ type = \"probe\" }]",
         2},
        {"platforms = [\"win32\"], pass = [{ type = \"probe\" }], fail = [{ type = \"bare\" }]", 0},
        {"pass = [{ type = \"probe\" }]", 1},
    };
    // The outer probe is always loaded, hence the 1 added to each count. The first case gives 1 +
    // 2 = 3; adding "pass" as well would give 4. In the second, a "bare" taken from "fail" is not
    // counted, so the total stays at 1.
    for (const Case &c : cases) {
        load(std::string("{ g = { modifiers = [{ type = \"probe\" }, { type = \"static_branch\", ") +
             c.branch + " }] } }");
        u32 probes = 0;
        // The type check comes first because the cast is valid only for extension modifiers.
        for (Modifier *x : generator("g").modifiers)
            probes += x->type == EXTENSION && static_cast<ExtensionModifier *>(x)->record == 0;
        EXPECT_EQ(probes, 1 + c.expected) << c.branch;
    }

    // A "type" that is not a string costs just that node: it is logged, and the probe after it
    // still loads.
    load("{ g = { modifiers = [{ type = 3 }, { type = \"probe\" }] } }");
    EXPECT_EQ(generator("g").modifiers.size(), 1u);
    EXPECT_TRUE(log.contains("a modifier has no \"type\" string; skipped"));

    // An unknown kind name, unlike a missing one, is fatal, so the load runs inside the crash
    // capture.
    CrashCapture crash;
    crash.exit_code_of([&] { load("{ g = { modifiers = [{ type = \"bogus\" }] } }"); });
    ASSERT_EQ(crash.reports.size(), 1u);
    // Joined so that the checks hold whichever of the two parts carries the text.
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_THAT(report, HasSubstr("Unknown modifier type bogus"));
    EXPECT_THAT(report, HasSubstr("runtime/application/rendering/resource_generator/resource_generator"));
    EXPECT_THAT(report, HasSubstr("tarrowen::resource_generator::ResourceGenerator::load_node"));
}

TEST_F(ResourceGeneratorTest, ExtensionKindsWithoutRenderOrUnloadRecordNothingAndAreDestroyed) {
    load("{ g = { modifiers = [{ type = \"bare\" }, { type = \"probe\" }] } }");
    // The bare modifier records nothing but still uses up number 1, so the probe gets 2.
    EXPECT_EQ(order_numbers(run("g", GENERATOR_BASE), GENERATOR_BASE), std::vector<u32>{2});
    // Releasing here lets the test read the counts; the call in the fixture's destructor then
    // finds no entries left.
    release_resource_generators(*ri->generators, nullptr, nullptr, device);
    EXPECT_EQ(observed.destroyed, 2u);
    EXPECT_EQ(observed.unloaded, 1u) << "only the probe has an unload";
    EXPECT_TRUE(ri->generators->entries.empty());
}

TEST_F(ResourceGeneratorTest, EachLayerRunsAgainstItsOwnCopyOfTheResourceSet) {
    RenderTargetDescription &a = add_target("a", 4, 4), &b = add_target("b", 4, 4);
    load("{ swapper = { modifiers = [{ type = \"swap\" }, { type = \"probe\", look = \"a\" }] },"
         "  looker = { modifiers = [{ type = \"probe\", look = \"a\" }] } }");
    // Four cases in one pass: a run that changes its set, a layer without a generator, a run that
    // must not see the change, and a generator name that does not exist.
    ConfigText layers_text("layer_configs = { main = [{ name = \"one\", resource_generator = \"swapper\" },"
                           "  { name = \"none\" }, { name = \"two\", resource_generator = \"looker\" },"
                           "  { name = \"three\", resource_generator = \"missing\" }] }");
    LayerManager layers(allocator);
    layers.load(layers_text["layer_configs"]);
    const LayerManager::LayerConfig &config = *layers.find(IdString32("main"));
    context.layer_configuration = &config;

    release_contexts();
    render_layer_generators(config.layers, *ri->generators, context);
    // The swapper's probe asks for "a" after the swap and gets b's resource. The looker asks for
    // the same name and gets a's, which it could not if both layers shared one set.
    EXPECT_THAT(observed.resources, ElementsAre(&b.resource, &a.resource));
    // The caller's context must point to the original set again, with its entries unswapped.
    EXPECT_EQ(context.resource_set, resources.get());
    EXPECT_EQ(resources->find(IdString32("a")), &a.resource);
    EXPECT_TRUE(log.contains("names resource generator #ID["));
    // Both runs recorded into one context under their layers' keys.
    std::vector<u64> keys;
    for (const RecordedEntry &e : recorded(*contexts[0]))
        keys.push_back(e.key);
    // The swap takes number 1 without recording, so its probe has 2. The counter starts over for
    // the next run, so the looker's probe has 1, under the key of layer index 2.
    EXPECT_THAT(keys, ElementsAre((u64(2) << 46) | config.layers[0].sort_key,
                                  (u64(1) << 46) | config.layers[2].sort_key));

    EXPECT_FALSE(render_generator_by_name(*ri->generators, id("nope"), GENERATOR_BASE, context));
    EXPECT_TRUE(log.contains("no resource generator #ID["));
}

TEST_F(ResourceGeneratorTest, TheRenderThreadRunsAGeneratorByNameAndDispatchesIt) {
    load("{ lut = { modifiers = [{ type = \"probe\" }, { type = \"probe\" }] } }");
    ri->send(RENDER_COMMAND_RUN_GENERATOR, RunGeneratorPayload{id("lut")});
    ri->send(RENDER_COMMAND_RUN_GENERATOR, RunGeneratorPayload{id("missing")});
    // Both messages have to be handled before the device and the log are read; the fence makes the
    // test wait for that.
    ri->wait_for_fence(ri->create_fence(), false, false);
    // One line for each of the two probes; the missing generator adds none and is just logged.
    EXPECT_THAT(device->executed, ElementsAre("command 14 handle ffffffff", "command 14 handle ffffffff"));
    EXPECT_TRUE(log.contains("no resource generator #ID["));
    EXPECT_TRUE(device->free_render_contexts.size() >= 1u) << "the contexts went back to the pool";
}

TEST(MeshBatch, DrawsAMeshAsATriangleListOfItsStreamsIndicesAndDeclaration) {
    TestAllocator a;
    MeshGeometry g(a);
    for (u32 i = 0; i < 2; ++i) {
        g.streams.push_back(MeshVertexStream(a));
        g.streams[i].description.resource = {RenderResource::VERTEX_BUFFER, 10 + i};
        // The streams get different counts, 24 and 25, so the check below shows that the first
        // stream's count is the one used.
        g.streams[i].description.vertex_count = 24 + i;
    }
    g.indices.description.resource = {RenderResource::INDEX_BUFFER, 20};
    g.indices.description.index_count = 36;
    g.channels.resource = {RenderResource::VERTEX_DESCRIPTION, 30};
    MeshBatch b;
    b.batch.resource_count = 5; // a refill starts empty
    b.fill(g);
    ASSERT_EQ(b.batch.resource_count, 4u);
    // The order is part of the check: vertex streams first, then the index buffer, then the vertex
    // declaration.
    const u32 handles[] = {10, 11, 20, 30};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(b.batch.resources[i].handle, handles[i]);
    // 36 indices at three to a triangle make 12 primitives.
    EXPECT_EQ(b.batch.primitive_count, 12u);
    EXPECT_EQ(b.batch.vertex_count, 24u);
    EXPECT_EQ(b.batch.instance_count, 1u);
    EXPECT_EQ(b.batch.dispatch_flags, 0u) << "a draw, not a dispatch";
}

} // namespace
} // namespace tarrowen::test

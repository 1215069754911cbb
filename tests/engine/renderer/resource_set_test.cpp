/*
 * Loads lists of resource nodes, written as config text, into a RenderResourceSet and inspects the
 * descriptions found there by name. Nodes may read the global render settings, so the fixture
 * starts render_globals first and the tests fill its settings before they load a list. A set owns
 * the descriptions it creates but can also hold references to a caller's, and this difference
 * decides what copying, unloading and GPU allocation do with an entry. The last test follows
 * resources from a viewport template into two render viewports, whose copies must be independent.
 * The fixture ends by checking that its allocator is empty.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/viewport.h"
#include "render_config_text.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <memory>

namespace tarrowen::test {
namespace {

class ResourceSetTest : public WithRenderConfig {
protected:
    // The settings table that use_settings fills belongs to render_globals, so this has to run
    // before any list is loaded.
    ResourceSetTest() { render_globals::init(allocator); }
    // The globals draw on the same allocator as the set, so the check for leftover blocks can come
    // only after both have let go: unload() for the descriptions, a capacity of 0 for the entry
    // array, then shutdown().
    ~ResourceSetTest() override {
        set.unload();
        set.entries.set_capacity(0);
        render_globals::shutdown();
        EXPECT_TRUE(allocator.blocks.empty()) << "descriptions leak";
    }
    // The config exists only during this call, so nothing in the set may point into its text. The
    // outer set is a second place to look for the targets that nodes depend on.
    void load(const std::string &list, const RenderResourceSet *outer = nullptr) {
        ConfigText config("list = " + list);
        set.load_resources(config["list"], nullptr, nullptr, outer);
    }
    // The cast relies on a description beginning with its RenderResource. A dependent target in
    // turn begins with a plain target description, which is why both types are accepted here.
    const RenderTargetDescription &target(const char *name) {
        const RenderResource *r = set.find(IdString32(name));
        EXPECT_TRUE(r && (r->type == RenderResource::RENDER_TARGET ||
                          r->type == RenderResource::DEPENDENT_RENDER_TARGET))
            << name;
        return *reinterpret_cast<const RenderTargetDescription *>(r);
    }
    // Takes the members without their braces. Loading replaces the whole table, so a second call
    // does not add to the first.
    void use_settings(const std::string &text) {
        ConfigText config("s = {" + text + "}");
        render_settings::load(render_globals::settings(), config["s"]);
    }

    // Has to outlive the set, hence it is declared first.
    TestAllocator allocator;
    RenderResourceSet set{allocator};
};

TEST_F(ResourceSetTest, StaticBranchesPickTheirList) {
    use_settings("quality = \"high\"");
    // The two platform keys use different names: "platform" matches "win32", while the "platforms"
    // list matches "win" and not "win32". An empty list matches nothing, but a branch with no test
    // at all passes. Unknown settings or caps make a branch fail without an error.
    struct Case {
        const char *tests;
        bool passes;
    } cases[] = {
        {"platform = \"win32\"", true},
        {"platform = \"linux\"", false},
        {"platforms = [\"win32\"]", false},
        {"platforms = [\"win\"]", true},
        {"platforms = []", false},
        {"", true},
        {"render_settings = { quality = \"high\" }", true},
        {"render_settings = { quality = \"low\" }", false},
        {"render_settings = { missing = true }", false},
        {"render_caps = { missing = true }", false},
    };
    for (const Case &c : cases) {
        // Starts from an empty set, so the one entry counted below belongs to this case.
        set.unload();
        // The comma is added only after a test, because the case without one would otherwise leave
        // an empty member in the object.
        load(std::string("[{ type = \"static_branch\", ") + c.tests + (c.tests[0] ? ", " : "") +
             "pass = [{ type = \"other\", name = \"p\" }], fail = [{ type = \"other\", name = \"f\" }] }]");
        // The branch itself leaves no entry; the nodes of the chosen list take its place.
        ASSERT_EQ(set.entries.size(), 1u) << c.tests;
        EXPECT_EQ(set.entries[0].name, IdString32(c.passes ? "p" : "f")) << c.tests;
    }

    set.unload();
    // The platform matches, so the missing "pass" list is the chosen one, and "fail" is not used
    // instead.
    load("[{ type = \"static_branch\", platform = \"win32\", fail = [{ type = \"other\", name = \"f\" }] }]");
    EXPECT_TRUE(set.entries.empty()) << "a missing list adds nothing";
}

TEST_F(ResourceSetTest, NodesMakeDescriptionsWithTheirDefaults) {
    load("[{ type = \"render_target\", name = \"a\", width = 64, height = 32, format = \"R16G16F\", "
         "clear_color = [1, 0.25, 0.5, 0.75] "
         "},"
         " { type = \"texture\", name = \"t\", format = \"R16G16F\", width = 16 },"
         " { type = \"render_target\", name = \"u\", width = 8, height = 8, format = \"NOT_A_FORMAT\", "
         "image_type = \"image_cube\" },"
         " { type = \"render_target\", name = \"c\", width = 8, height = 8, image_type = \"image_cube\", "
         "layers = 2 },"
         " { type = \"render_target\", name = \"d\", depends_on = \"a\", w_scale = 0.5, h_scale = 2 },"
         " { type = \"render_target\", name = \"e\", depends_on = \"a\", format = \"R32F\" },"
         " { type = \"device_fence\", name = \"fence\" },"
         " { type = \"something\", name = \"x\" }]");

    const RenderTargetDescription &a = target("a");
    EXPECT_EQ(a.format, 20u);
    // The config gives the colour with its first number belonging last: [1, 0.25, 0.5, 0.75] is
    // stored as 0.25, 0.5, 0.75, 1.
    EXPECT_EQ(std::vector<float>(a.clear_color, a.clear_color + 4),
              (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(a.width, 64u);
    EXPECT_EQ(a.height, 32u);
    // Neither layers nor mip levels are in the node, so both fall back to 1.
    EXPECT_EQ(a.layers, 1u);
    EXPECT_EQ(a.mip_levels, 1u);
    // The description carries the 64-bit id of the name, while the set looks entries up by the
    // 32-bit one.
    EXPECT_EQ(a.name, IdString64("a").id());

    const RenderResource *t = set.find(IdString32("t"));
    ASSERT_TRUE(t && t->type == RenderResource::TEXTURE);
    // A texture node takes its width from the config but not its format, which stays 0 although
    // the same name gives 20 on a render target.
    EXPECT_EQ(reinterpret_cast<const TextureDescription *>(t)->format, 0u);
    EXPECT_EQ(reinterpret_cast<const TextureDescription *>(t)->width, 16u);

    // An unknown format name is no error; it gives format 0.
    EXPECT_EQ(target("u").format, 0u);
    // A cube gets six layers by default, but a count in the node wins, as the 2 of "c" shows.
    EXPECT_EQ(target("u").layers, 6u);
    EXPECT_EQ(target("c").layers, 2u);

    const auto &d = reinterpret_cast<const DependentRenderTargetDescription &>(target("d"));
    EXPECT_EQ(d.target.resource.type, RenderResource::DEPENDENT_RENDER_TARGET);
    // The source is a pointer to the description of "a" itself, not a copy of it.
    EXPECT_EQ(d.source, &a);
    // Without a format of its own a dependent target takes that of its source. "e" names one and
    // keeps it.
    EXPECT_EQ(d.target.format, 20u);
    EXPECT_EQ(d.scale_x, 0.5f);
    EXPECT_EQ(d.scale_y, 2.0f);
    // There is no depth scale in the node, so it stays at 1.
    EXPECT_EQ(d.scale_z, 1.0f);
    EXPECT_EQ(target("e").format, 1u);

    EXPECT_EQ(set.find(IdString32("fence"))->type, RenderResource::DEVICE_FENCE);
    // A node of unknown type does get an entry, as the loop below relies on, but has no resource
    // behind it and is not managed by the set.
    EXPECT_EQ(set.find(IdString32("x")), nullptr);
    for (const RenderResourceSet::Entry &e : set.entries)
        EXPECT_EQ(RenderResourceSet::managed(e), e.name != IdString32("x"));
}

TEST_F(ResourceSetTest, TargetsTakeTheirSizeAndFormatFromRenderSettings) {
    // The three numbers become width, height and layers. Fractions are cut off, not rounded, so
    // 256.9 gives 256.
    use_settings("shadow_size = [512, 256.9, 4], fmt = \"R32F\"");
    load("[{ type = \"render_target\", name = \"s\", image_type = \"image_3d\", size_from_render_setting = "
         "\"shadow_size\", format_from_render_setting = \"fmt\" }]");
    EXPECT_EQ(target("s").width, 512u);
    EXPECT_EQ(target("s").height, 256u);
    EXPECT_EQ(target("s").layers, 4u);
    EXPECT_EQ(target("s").format, 1u);
}

TEST_F(ResourceSetTest, AnAliasNamesItsTarget) {
    // Has to exist before the load, which writes the warning checked at the end.
    CapturedLog log;
    load("[{ type = \"render_target\", name = \"a\", width = 8, height = 8 },"
         " { type = \"render_target\", name = \"b\", width = 8, height = 8 },"
         " { type = \"alias\", name = \"to_b\", aliased_resource = \"b\" },"
         " { type = \"alias\", name = \"to_none\", aliased_resource = \"none\" }]");
    // The alias leads to the very description of "b", not to a copy.
    EXPECT_EQ(set.find(IdString32("to_b")), set.find(IdString32("b")));
    // Makes the check above mean something: two targets with equal sizes still have separate
    // descriptions.
    EXPECT_NE(set.find(IdString32("b")), set.find(IdString32("a")));
    // An alias without a target is logged and finds nothing, but loading goes on.
    EXPECT_EQ(set.find(IdString32("to_none")), nullptr);
    EXPECT_TRUE(log.contains("Alias 'to_none' names no resource of its set: 'none'")) << log.text;
}

TEST_F(ResourceSetTest, BrokenNodesAreFatalNamingThem) {
    // Cut to an integer, 0.5 becomes a width of 0, so the size check has to look at the converted
    // numbers.
    use_settings("tiny = [0.5, 8]");
    RenderResourceSet outer(allocator);
    ConfigText outer_list(
        "list = [{ type = \"render_target\", name = \"global\", width = 8, height = 8, format = \"R8\" }]");
    outer.load_resources(outer_list["list"], nullptr, nullptr, nullptr);
    load("[{ type = \"render_target\", name = \"local\", depends_on = \"global\" }]", &outer);
    // The node gives no format, so 21 can only come from "global", which loads as R8 in the outer
    // set.
    EXPECT_EQ(target("local").format, 21u) << "the source may be in the outer set";

    // A size with a missing side is reported as no size, while one that is given but out of range
    // is printed with its numbers. 16385 is the first value above the limit, and -1 layers appear
    // as 4294967295 because the count is unsigned. Several cases quote just the start of the
    // message, as the check looks for a part of the text.
    struct Case {
        const char *list, *message;
    } cases[] = {
        {"[{ type = \"render_target\", name = \"d\", depends_on = \"nowhere\" }]",
         "Render target 'd' depends on 'nowhere', which is no render target of its set."},
        {"[{ type = \"render_target\", name = \"c\", clear_color = [1, 0, 0] }]",
         "Render target 'c': \"clear_color\" needs four numbers"},
        {"[{ type = \"render_target\", name = \"s\", size_from_render_setting = \"nope\" }]",
         "Can't set size from render setting 'nope'. The setting is not found."},
        {"[{ type = \"render_target\", name = \"f\", format_from_render_setting = \"nope\" }]",
         "Can't set format from render setting 'nope'. The setting is not found."},
        // Sizes the driver would be handed as they are.
        {"[{ type = \"render_target\", name = \"n\", format = \"R8\" }]", "Render target 'n' has no size"},
        {"[{ type = \"render_target\", name = \"h\", width = 64 }]", "Render target 'h' has no size"},
        {"[{ type = \"render_target\", name = \"z\", width = 0, height = 64 }]",
         "Render target 'z' of 0 x 64 with 1 layers: its sizes must be 1 to 16384"},
        {"[{ type = \"render_target\", name = \"w\", width = 64, height = 16385 }]",
         "Render target 'w' of 64 x 16385 with 1 layers"},
        {"[{ type = \"render_target\", name = \"l\", image_type = \"image_3d\", width = 4, height = 4, "
         "layers = -1 }]",
         "Render target 'l' of 4 x 4 with 4294967295 layers"},
        {"[{ type = \"render_target\", name = \"t\", size_from_render_setting = \"tiny\" }]",
         "Render target 't' of 0 x 8 with 1 layers"},
    };
    for (const Case &c : cases) {
        CrashCapture crash;
        // The outer set is passed here too, so "nowhere" has to be missing from both sets before
        // the load fails.
        crash.exit_code_of([&] { load(c.list, &outer); });
        ASSERT_EQ(crash.reports.size(), 1u) << c.list;
        const std::string text = crash.reports[0].message + crash.reports[0].details;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // No position follows the name here, since the cases fail at different places in that
        // source.
        EXPECT_NE(text.find("runtime/engine/renderer/resources/resource_set"), std::string::npos) << text;
    }
    // This set is local, so the fixture does not unload it; its description of "global" has to be
    // freed here for the leak check to pass.
    outer.unload();
}

TEST_F(ResourceSetTest, SetCopyAndUnload) {
    load("[{ type = \"render_target\", name = \"a\", width = 8, height = 8 }, { type = \"texture\", name = "
         "\"t\" }]");
    // Lives on the stack, so the set may hold it by reference but must never free it.
    RenderTargetDescription mine = {};
    set.set(IdString32("b"), &mine.resource);
    EXPECT_EQ(set.entries.size(), 3u);
    // set() has to insert at the right place, as the entries stay sorted by id.
    EXPECT_TRUE(std::is_sorted(set.entries.begin(), set.entries.end(),
                               [](auto &x, auto &y) { return x.name.id() < y.name.id(); }));

    RenderResourceSet copy(allocator);
    copy.copy(set);
    copy.copy(set);
    // Three entries copied twice make six; equal names are not merged.
    EXPECT_EQ(copy.entries.size(), 6u) << "copy appends";
    EXPECT_NE(copy.find(IdString32("a")), set.find(IdString32("a"))) << "managed descriptions are duplicated";
    EXPECT_EQ(copy.find(IdString32("b")), &mine.resource) << "references are shared";
    auto *texture_copy = reinterpret_cast<TextureDescription *>(copy.find(IdString32("t")));
    EXPECT_NE(&texture_copy->resource, set.find(IdString32("t")));
    // The copied texture has no surfaces of its own to begin with.
    EXPECT_TRUE(texture_copy->surfaces.empty());

    // Replacing a managed entry makes it a reference; its description is the caller's to free.
    RenderResource *old = set.find(IdString32("a"));
    // After this call the set no longer knows the old description. That is why its pointer was
    // fetched first and is freed by hand below.
    set.set(IdString32("a"), &mine.resource);
    EXPECT_EQ(set.entries.size(), 3u);
    for (const RenderResourceSet::Entry &e : set.entries) {
        if (e.name != IdString32("a")) continue;
        EXPECT_EQ(e.resource, &mine.resource);
        // Both flags at 0 mark an entry as a reference.
        EXPECT_EQ(e.created + e.external, 0);
    }
    allocator.deallocate(old);

    RenderResourceHandleAllocator handles(allocator);
    RenderResourceContext context({&allocator, &allocator}, handles, nullptr);
    copy.allocate_resources(context);
    // The copy has its own description of "a", made while "a" was still managed by the set, so it
    // gets a GPU resource whatever happened to the original since.
    EXPECT_NE(copy.find(IdString32("a"))->handle, render_resource_handle::NONE);
    EXPECT_EQ(mine.resource.handle, 0u) << "references get no GPU resources";
    // Runs before unload(), which frees the descriptions that hold the handles.
    copy.deallocate_resources(context);
    copy.unload();
    EXPECT_TRUE(copy.entries.empty());
    copy.copy(set);
    // Exactly three entries show that unload() left nothing of the six from before.
    EXPECT_EQ(copy.entries.size(), 3u) << "an unloaded set is reusable";
    copy.unload();
}

TEST_F(ResourceSetTest, ViewportsOwnTheirCopiesOfTheTemplatesResources) {
    ConfigText config("v = { resources = [{ type = \"render_target\", name = \"a\", width = 8, height = 8 "
                      "}], layer_config = \"main\","
                      " output_rt = \"back_buffer\", output_dst = \"\" }");
    ViewportTemplate t(allocator);
    // The outer set is passed along so that nodes of the template could depend on its targets.
    ViewportTemplate::load(t, config["v"], &set);
    EXPECT_EQ(t.layer_config, IdString32("main"));
    EXPECT_EQ(t.output_rt, IdString32("back_buffer"));

    Viewport v(t, allocator);
    EXPECT_EQ(v.type_tag, u32(Viewport::TYPE_TAG));
    EXPECT_EQ(v.render_handle, 0xFFFFFFFFu);
    // On the heap, so that it can be destroyed while the second viewport made from the same source
    // is still in use.
    auto one = std::make_unique<RenderViewport>(v, allocator);
    RenderViewport two(v, allocator);
    RenderResource *a1 = one->resources.find(IdString32("a"));
    RenderResource *a2 = two.resources.find(IdString32("a"));
    ASSERT_TRUE(a1 && a2);
    EXPECT_NE(a1, a2);
    // The viewport's target is not the template's either: the description is duplicated on the
    // way.
    EXPECT_NE(a1, t.resources.find(IdString32("a")));
    one.reset();
    // Reading the second copy after the first is gone would go wrong if they shared a description.
    // The node names no format, and 29 is what a render target then gets, unlike the 0 for an
    // unknown name.
    EXPECT_EQ(reinterpret_cast<RenderTargetDescription *>(a2)->format, 29u) << "the other copy is intact";

    ViewportTemplate empty(allocator);
    ConfigText no_resources(
        "v = { resources = [], layer_config = \"x\", output_rt = \"y\", output_dst = \"z\" }");
    ViewportTemplate::load(empty, no_resources["v"], &set);
    Viewport ve(empty, allocator);
    // An empty resource list is valid all the way through: template, viewport and render viewport.
    EXPECT_TRUE(RenderViewport(ve, allocator).resources.entries.empty());
}

} // namespace
} // namespace tarrowen::test

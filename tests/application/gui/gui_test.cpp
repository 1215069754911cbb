/*
 * Checks the records a GUI writes to the render world, and how it finds, loads and clones
 * materials. Each test builds a GUI attached to the recording world, calls it, drains the records
 * with take_records and reads fields at fixed byte offsets in the payload. A drained batch holds
 * just what was written since the previous drain, so index 0 is the first new record. The material
 * tests look at the GUI's own lists and the proxy's update stream instead.
 */
#include "application/gui/gui.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/unaligned.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using Records = std::vector<RecordingRenderWorld::Record>;

struct GuiFixture : testing::Test {
    // Primitive records open with this class id; the tests expect 8 back at byte 0 and the
    // attached id 5 at byte 4.
    GuiFixture() { render_object_classes::ids[RENDER_CLASS_GUI] = 8; }
    // A registered screen GUI (id 5) writing into the recording world's buffer.
    std::unique_ptr<Gui> make(bool immediate, bool legacy = false) {
        GuiSettings s = {};
        s.is_screen = 1;
        s.scale = {1, 1};
        s.immediate = immediate;
        s.legacy = legacy;
        // Resource manager and proxy are null here, so a test that loads materials sets both on
        // the GUI afterwards.
        auto g = std::make_unique<Gui>(a, s, nullptr, nullptr);
        world.attach(g->reference, 5);
        return g;
    }
    // The vertex count is at byte 16 and vertices start at byte 28, 36 bytes apart: position,
    // normal at +12, colour at +24, texture coordinates at +28. The second position is thus read
    // from byte 64.
    static std::vector<Vector3> positions(const RecordingRenderWorld::Record &r) {
        std::vector<Vector3> out;
        for (u32 i = 0; i < r.at<u32>(16); ++i)
            out.push_back(r.at<Vector3>(28 + 36 * i));
        return out;
    }
    TestAllocator a;
    RecordingRenderWorld world{a};
};

MATCHER_P3(At, x, y, z, "") {
    return arg.x == x && arg.y == y && arg.z == z;
}

TEST_F(GuiFixture, ATransparentRectIsSkippedOnlyByAnImmediateGui) {
    for (bool immediate : {true, false}) {
        auto g = make(immediate);
        // The top byte of the colour is its alpha, zero here. An immediate GUI returns null and
        // writes nothing, while a retained one still writes six vertices.
        GuiVertex *v = g->rect(3, {0, 0, 0, 10, 10, 2, 0x00FFFFFF});
        const Records r = world.take_records();
        if (immediate) {
            EXPECT_EQ(v, nullptr);
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].kind, u32(GUI_PRIMITIVE));
            EXPECT_EQ(r[0].at<u32>(16), 6u);
            EXPECT_EQ(r[0].at<u32>(28 + 5 * 36 + 24), 0x00FFFFFFu) << "the last vertex's colour";
        }
    }
}

TEST_F(GuiFixture, RectPositionsRunXDepthYAndTheIdentity3DFormIsTheSame) {
    auto g = make(false);
    // Width and height are added to the corner, so x runs from 10 to 40 and y from 20 to 60. The
    // 2D y lands in the z component, with the depth of 0.5 in the middle.
    g->rect(1, {10, 20, 0.5f, 30, 40, 7, 0xFF102030});
    g->rect_3d(1, {10, 20, 0.5f, 30, 40, 7, 0xFF102030},
               {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
    const Records r = world.take_records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_THAT(positions(r[0]), testing::ElementsAre(At(10, 0.5f, 20), At(40, 0.5f, 20), At(10, 0.5f, 60),
                                                      At(10, 0.5f, 60), At(40, 0.5f, 20), At(40, 0.5f, 60)));
    EXPECT_EQ(r[0].payload, r[1].payload);
    EXPECT_EQ(r[0].at<u32>(0), 8u);
    EXPECT_EQ(r[0].at<u32>(4), 5u);
    EXPECT_EQ(r[0].at<u32>(12), 7u) << "layer";
    EXPECT_EQ(r[0].at<u32>(24), 0xFFFFFFFFu) << "no material";
    EXPECT_EQ(r[0].at<Vector3>(28 + 12).y, -1.0f) << "normal";

    // A bitmap's (ua, va) lands top-left, (ub, vb) bottom-right.
    g->bitmap(2, {{0, 0, 0, 1, 1, 0, 0xFFFFFFFF}, nullptr, {0, 0}, {1, 1}});
    const Records b = world.take_records();
    // Vertex 0 has the smallest x and y and vertex 5 the largest, so v falls from 1 to 0 as y
    // grows.
    EXPECT_EQ(b[0].at<Vector2>(28 + 28).y, 1.0f) << "bottom-left v";
    EXPECT_EQ(b[0].at<Vector2>(28 + 5 * 36 + 28).x, 1.0f) << "top-right u";
    EXPECT_EQ(b[0].at<Vector2>(28 + 5 * 36 + 28).y, 0.0f) << "top-right v";

    // A 3D form moves positions and turns normals.
    g->rect_3d(3, {1, 2, 0, 1, 1, 0, 0xFFFFFFFF},
               {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {5, 6, 7, 1}}});
    const Records t = world.take_records();
    // Points are row vectors: the corner (1, 0, 2) gives 1 * (0, 0, 1) + 2 * (-1, 0, 0) + (5, 6,
    // 7) = (3, 6, 8).
    EXPECT_THAT(positions(t[0])[0], At(5 - 2, 6, 7 + 1));
}

TEST_F(GuiFixture, RemovalsVisibilityAndMoves) {
    auto g = make(true);
    g->destroy_primitive(4);
    g->destroy_text(4);
    g->set_hidden(0); // already visible
    g->set_hidden(1);
    g->move({{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 3, 4);
    const Records r = world.take_records();
    // Five calls give four records, because setting the visibility it already has writes nothing.
    ASSERT_EQ(r.size(), 4u);
    // A removal is a primitive record with a vertex count of zero, so just the 28 bytes ahead of
    // the vertices remain.
    EXPECT_EQ(r[0].payload.size(), 28u);
    EXPECT_EQ(r[0].at<u32>(16), 0u);
    EXPECT_EQ(r[1].kind, u32(GUI_GLYPHS));
    EXPECT_EQ(r[1].payload.size(), 96u);
    EXPECT_EQ(r[1].at<u32>(16), 0u);
    EXPECT_EQ(r[2].kind, u32(GUI_VISIBILITY));
    EXPECT_EQ(r[2].at<u32>(8), 1u);
    EXPECT_EQ(r[3].kind, u32(GUI_MOVE));
    EXPECT_EQ(r[3].payload.size(), 128u) << "always the whole settings";
    EXPECT_EQ(r[3].payload_offset % 8, 0u);
    const GuiSettings s = r[3].at<GuiSettings>(8);
    EXPECT_EQ(s.position.x, 3.0f);
    EXPECT_EQ(s.pose.m[0][0], 2.0f);
    EXPECT_EQ(s.immediate, 1);
}

TEST_F(GuiFixture, MaterialFailuresAreTexts) {
    // Without a resource manager no name can be resolved, and the caller gets an error text
    // instead of a material.
    auto loaded = make(false);
    EXPECT_STREQ(loaded->material(IdString64("x").id()).error, "Material not found.");
    EXPECT_STREQ(loaded->clone_material_from_template(IdString64("a").id(), IdString64("t").id()).error,
                 "Template material not found.");
    auto legacy = make(false, true);
    EXPECT_STREQ(legacy->material(IdString64("x").id()).error, "Cannot clone material for legacy mode GUIs.");
    EXPECT_STREQ(legacy->clone_set_material(1, 2).error, "Template material not found.");
}

TEST_F(GuiFixture, LegacyClonesStaySortedAndOnePerKey) {
    auto g = make(false, true);
    const u32 slug = gui_text_material_key(0, 0);
    Material *t = make_new<Material>(a, a, nullptr);
    // Legacy clones take their template from set_materials, so one is placed there by hand under
    // the key they ask for.
    g->settings.set_materials->push_back({slug, t});
    // Two fonts: two clones of the one template.
    Material *one = g->clone_set_material(100, slug).material;
    Material *two = g->clone_set_material(200, slug).material;
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(g->clone_set_material(100, slug).material, one);
    // The keys arrive out of order, so appending each at the end would not keep the list sorted.
    const u32 keys[] = {30, 10, 20};
    for (u32 k : keys)
        g->clone_material_from_template(k, slug);
    for (u32 k : keys)
        EXPECT_NE(g->find_set_material(k), nullptr) << k;
    // A clone's key is the font value plus the template key, cut to 32 bits. The three later
    // insertions leave its pointer unchanged.
    EXPECT_EQ(g->find_set_material(u32(100 + slug)), one);
    // 15 would sort between 10 and 20; the search has to report a miss, not a neighbour.
    EXPECT_EQ(g->find_set_material(15), nullptr);
}

TEST_F(GuiFixture, LoadedMaterialsAreLoadedOnceAndClonesKeepTheirName) {
    ResourceManager resources(nullptr, nullptr, a);
    resources.register_type("material");
    Material kept(a, nullptr);
    SingleMaterialResource single(&kept);
    MaterialSetResource set(nullptr);
    {
        ScopedLock l(resources.lock);
        auto &table = resources.find_type(IdString64("material").id())->resources;
        table[IdString64("gui/icon")] = {&single, 1};
        table[IdString64("gui/set")] = {&set, 1};
    }
    RenderWorldProxy proxy(a, nullptr, false);
    StateReflectionBuffer buffer(a);
    proxy.current = &buffer;
    {
        auto g = make(false);
        g->resource_manager = &resources;
        g->proxy = &proxy;
        const u64 icon = IdString64("gui/icon").id();
        Material *m = g->material(icon).material;
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(g->material(icon).material, m);
        EXPECT_EQ(proxy.next_id, 1u) << "registered once";
        // Once registered, the material's render state goes out once: no conditions, its template.
        CommandStream &updates = buffer.update_stream(0);
        CommandRecord r;
        ASSERT_TRUE(updates.next_record(r));
        EXPECT_EQ(r.kind, u32(Material::SET_CONDITION_FUNCTIONS));
        const u8 *p = static_cast<const u8 *>(r.payload);
        EXPECT_EQ(load_unaligned<u32>(p, 4), m->reference.id);
        EXPECT_EQ(load_unaligned<u32>(p, 24), 0u) << "no condition functions";
        EXPECT_EQ(load_unaligned<const MaterialTemplate *>(p, 40), m->material_template);
        // The second lookup of the icon added no further record.
        EXPECT_FALSE(updates.next_record(r));
        EXPECT_EQ(g->clone_material_from_template(icon, IdString64("gui/set").id()).material, m)
            << "a present name wins over any template";
        Material *c = g->clone_material_from_template(IdString64("copy").id(), icon).material;
        ASSERT_NE(c, nullptr);
        EXPECT_NE(c, m);
        // No resource is called "copy"; the lookup succeeds because the clone was stored under
        // that name.
        EXPECT_EQ(g->material(IdString64("copy").id()).material, c);
        EXPECT_STREQ(g->material(IdString64("gui/set").id()).error,
                     "Material sets are not supported for GUIs.");
        EXPECT_EQ(g->settings.loaded_materials->size(), 2u);
    }
    // The entries point at locals that are destroyed before the manager, so they are taken out
    // while both still exist. The GUI is already gone by then.
    resources.find_type(IdString64("material").id())->resources.remove(IdString64("gui/icon"));
    resources.find_type(IdString64("material").id())->resources.remove(IdString64("gui/set"));
}

TEST(GuiTextMaterials, NamesFollowTheFlags) {
    EXPECT_EQ(gui_text_material_name(1 | 4, 32),
              IdString64("core/materials/slug_text_weight_multi_color_masked").id());
    // The depth name wins: neither 64 nor 128 adds anything to it.
    EXPECT_EQ(gui_text_material_name(8, 128 | 64), IdString64("core/materials/slug_text_depth").id());
    EXPECT_EQ(gui_text_material_key(8, 128), IdString32("slug_text_super").id())
        << "legacy has no depth variant";
    EXPECT_EQ(gui_text_material_key(0, 64), IdString32("slug_text_write_mask").id());
}

} // namespace
} // namespace tarrowen::test

/*
 * Runs short Lua snippets against one immediate screen GUI and compares the values they return,
 * the errors they raise and the records they send. The fixture registers a font, a plain material
 * and the text materials, creates the GUI from Lua as g and turns its output to render. A test
 * then calls run for effects or eval for values and takes the records, reading primitives at fixed
 * byte offsets: layer at 12, vertex count at 16, first vertex at 28. Taking the records empties
 * them, so old ones have to be taken or dropped before new ones are counted.
 */
#include "application/gui/glyph_font.h"
#include "application/gui/gui.h"
#include "application/gui/gui_text.h"
#include "application/gui/text_style.h"
#include "application/rendering/render_interface.h"
#include "application/world/gui_world.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/viewport.h"
#include "engine/scene/material.h"
#include "game_data/glyph_font_writer.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

#include <algorithm>

// The `Gui` and `VideoPlayer` modules on a screen GUI of a world without rendering, whose records
// go to a recording render world; text uses a small written glyph font.
namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;
using Records = std::vector<RecordingRenderWorld::Record>;

GlyphFontWriter small_font() {
    // The letters a to z and the space share glyph 1, so the width of a line in these tests
    // follows from how many characters it has, not from which.
    GlyphFontWriter w;
    w.glyphs.resize(2);
    for (u32 c = 'a'; c <= 'z'; ++c)
        w.characters[c] = 1;
    w.characters[' '] = 1;
    return w;
}

class GuiModuleTest : public ScriptWorldTest {
protected:
    GuiModuleTest()
        : render(allocator), material(memory_globals::default_allocator(), nullptr), single(&material) {
        render_object_classes::ids[RENDER_CLASS_GUI] = 8;
        resources.register_type("slug");
        // The font borrows its header from font_bytes, just past the resource header, so those
        // bytes have to stay in place as long as the font is used. They are filled by their member
        // initialiser, which runs before this body.
        font = {
            reinterpret_cast<const GlyphFontHeader *>(font_bytes.data() + GLYPH_FONT_RESOURCE_HEADER_BYTES),
            1, nullptr, nullptr, nullptr};
        add_resource("slug", "fonts/small", &font);
        add_resource("material", "gui/plain", &single);
        // One material stands behind all three text materials; only the names differ. The flags
        // 128 | 32 also serve text with 128 alone, since both give the same name.
        for (u8 flags : {u8(0), u8(32), u8(128 | 32)}) {
            texts.push_back(gui_text_material_name(0, flags));
            ScopedLock l(resources.lock);
            resources.find_type(IdString64("material").id())->resources[IdString64(texts.back())] = {&single,
                                                                                                     1};
        }
        EXPECT_EQ(run("Gui, World, VideoPlayer = tarrowen.Gui, tarrowen.World, tarrowen.VideoPlayer "
                      "Vector3, Matrix4x4, Color = tarrowen.Vector3, tarrowen.Matrix4x4, tarrowen.Color "
                      "g = World.create_screen_gui(world, 'immediate')"),
                  "");
        gui = world->gui_world->guis[0];
        kept = gui->reference;
        render.attach(gui->reference, 5);
    }
    ~GuiModuleTest() override {
        // Done while render still exists: members are destroyed after this body and the base class
        // after them, and neither should meet a GUI that still points at the recording world.
        gui->reference = kept;
        ScopedLock l(resources.lock);
        for (u64 name : texts)
            resources.find_type(IdString64("material").id())->resources.remove(IdString64(name));
        // This is global state and outlives the fixture, so it is left at 1 for the next test.
        script_index_offset = 1;
    }

    Records records() { return render.take_records(); }
    // The vertex positions of a primitive record, in GUI order (x, y) with the depth dropped.
    static std::vector<float> corners(const RecordingRenderWorld::Record &r) {
        std::vector<float> out;
        for (u32 i = 0; i < r.at<u32>(16); ++i) {
            // Vertices are 36 bytes apart from byte 28 on, so the sixth, i = 5, starts at 28 + 180
            // = 208. The GUI's y is stored in z, and the y dropped here is the depth.
            const Vector3 p = r.at<Vector3>(28 + 36 * i);
            out.insert(out.end(), {p.x, p.z});
        }
        return out;
    }
    // The components of a returned Vector3, as text.
    std::string v3(const std::string &expression) {
        // The expression becomes the argument of a Lua function, so it is evaluated once although
        // three components are read.
        return eval("return (function(v) return string.format('%g %g %g', Vector3.x(v), Vector3.y(v), "
                    "Vector3.z(v)) end)(" +
                    expression + ")");
    }
    bool loaded(u64 name) const {
        for (const GuiMaterialEntry &e : *gui->settings.loaded_materials)
            if (e.key == name) return true;
        return false;
    }

    RecordingRenderWorld render;
    Gui *gui;
    RenderObjectReference kept;
    std::vector<u8> font_bytes = small_font().bytes();
    GlyphFont font;
    Material material;
    // Points at material, so it is declared after it: built later and destroyed earlier.
    SingleMaterialResource single;
    std::vector<u64> texts;
};

TEST_F(GuiModuleTest, ItemsTakeTheirPlacementLayerAndColour) {
    // The layer is the integer part of z, so 3.9 gives 3 and -0.5 gives 0; rect_3d takes a
    // one-based layer instead, so 1 gives 0. Without a size a rect is 100 by 100, hence 110, 120
    // from 10, 20. Three colour numbers mean full alpha; four are alpha, red, green, blue, each
    // cut to its low byte: 128, 256, -1, 7 become 80, 00, FF, 07 in hex.
    struct Case {
        const char *call;
        u32 layer, colour;
        float x0, y0, x1, y1; // first and last corner
    } cases[] = {
        {"Gui.rect(g, Vector3(10, 20, 3.9))", 3, 0xFFFFFFFF, 10, 20, 110, 120},
        {"Gui.rect(g, Vector3(10, 20, -0.5))", 0, 0xFFFFFFFF, 10, 20, 110, 120},
        {"Gui.rect(g, Vector3(10, 20, 0), Color(255, 0, 0))", 0, 0xFFFF0000, 10, 20, 110, 120},
        {"Gui.rect(g, Vector3(1, 2, 0), Vector3(5, 6, 0), Color(128, 256, -1, 7))", 0, 0x8000FF07, 1, 2, 6,
         8},
        {"Gui.rect_3d(g, Matrix4x4.identity(), Vector3(0, 0, 2), 1)", 0, 0xFFFFFFFF, 0, 0, 100, 100},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.call), "") << c.call;
        const Records r = records();
        ASSERT_EQ(r.size(), 1u) << c.call;
        EXPECT_EQ(r[0].at<u32>(12), c.layer) << c.call;
        EXPECT_EQ(r[0].at<u32>(28 + 24), c.colour) << c.call;
        const std::vector<float> p = corners(r[0]);
        // Two triangles of three corners with two coordinates each, checked before p[10] and
        // p[11], the last corner, are read.
        ASSERT_EQ(p.size(), 12u);
        EXPECT_EQ((std::vector<float>{p[0], p[1], p[10], p[11]}),
                  (std::vector<float>{c.x0, c.y0, c.x1, c.y1}))
            << c.call;
    }
    // Ids count up over every kind; an invisible rect of an immediate GUI still takes one, and a
    // failing call none.
    gui->next_primitive = 0;
    // The counter was just set to 0, so this rect takes 0, the three failing calls below take
    // nothing and the triangle gets 1.
    EXPECT_EQ(eval("return Gui.rect(g, Vector3(0, 0, 0), Color(0, 0, 0, 0))"), "0");
    EXPECT_TRUE(records().empty());
    EXPECT_THAT(run("Gui.rect_3d(g, Matrix4x4.identity(), Vector3(0, 0, 0), 0)"),
                HasSubstr("index 0 is less than minimal index value 1"));
    EXPECT_THAT(run("Gui.bitmap(g, 'gui/absent', Vector3(0, 0, 0))"),
                HasSubstr("Failed to load material `gui/absent`, Material not found."));
    EXPECT_THAT(run("Gui.rect(g, 5)"), HasSubstr("Vector3 expected"));
    EXPECT_EQ(eval("return Gui.triangle(g, Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), 1, "
                   "Color(1, 2, 3), Vector3(1, 1, 0))"),
              "1");
    const Records r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at<u32>(28 + 24), 0xFF010203u);
    EXPECT_EQ(r[0].at<Vector2>(28 + 28).x, 0.0f) << "one trailing Vector3 is no uv set";
    EXPECT_THAT(run("Gui.rect(nil, Vector3(0, 0, 0))"), HasSubstr("Gui expected"));
    // Id 1 is the triangle's: destroy_rect goes by the id and not by the kind, and sends a record
    // with no vertices.
    EXPECT_EQ(run("Gui.destroy_rect(g, 1)"), "");
    EXPECT_EQ(records()[0].at<u32>(16), 0u) << "destroy empties the item";
}

TEST_F(GuiModuleTest, MoveRotationResolutionAndConstructors) {
    // A mark in the pose's translation row. Two numbers must go to position and leave the pose
    // alone, while a matrix replaces the pose, which turns the mark into 1.
    gui->settings.pose.m[3][0] = 7;
    EXPECT_EQ(run("Gui.move(g, 5, 6)"), "");
    EXPECT_EQ(gui->settings.pose.m[3][0], 7.0f);
    EXPECT_EQ(gui->settings.position.x, 5.0f);
    EXPECT_EQ(run("Gui.move(g, Matrix4x4.from_translation(Vector3(1, 2, 3)), 9)"), "");
    EXPECT_EQ(gui->settings.pose.m[3][0], 1.0f);
    EXPECT_EQ(gui->settings.position.y, 6.0f) << "one number is no offset";
    // A quarter turn takes (x, y) to (y, -x). With the origin as the pivot, (4, 6) lands on (6,
    // -4), printed as x, depth, z; without a pivot the position itself stays put.
    EXPECT_EQ(
        v3("Matrix4x4.translation(tarrowen.Rotation2D(Vector3(4, 6, 0), math.pi / 2, Vector3(0, 0, 0)))"),
        "6 0 -4");
    // The local point (1, 0) about the position itself.
    EXPECT_EQ(eval("local p = Matrix4x4.transform(tarrowen.Rotation2D(Vector3(10, 20, 0), math.pi / 2), "
                   "Vector3(1, 0, 0)) return string.format('%.3f %.3f', Vector3.x(p), Vector3.z(p))"),
              "10.000 19.000");
    EXPECT_EQ(eval("return table.concat({Gui.resolution()}, ' ')"), "1280 720");
    EXPECT_EQ(v3("tarrowen.Vector2(1, 2)"), "1 2 0");
    // A colour travels as a quaternion whose elements are alpha, red, green, blue; the alpha left
    // out here was filled in as 255.
    EXPECT_EQ(eval("return string.format('%g %g %g %g', tarrowen.Quaternion.to_elements(Color(10, 20, 30)))"),
              "255 10 20 30");
    EXPECT_EQ(run("Gui.set_visible(g, false)"), "");
    EXPECT_EQ(eval("return Gui.is_visible(g)"), "false");
    EXPECT_THAT(run("Gui.set_visible(g, 1)"), HasSubstr("boolean expected"));
    EXPECT_EQ(eval("return Gui.has_video_player()"), "IVF");
}

TEST_F(GuiModuleTest, ViewportResolutionIsThatOfItsOutputTarget) {
    // Templates whose outputs are a fixed target, a back buffer and a half-size dependent of it;
    // the descriptions are the test's own (unmanaged entries).
    RenderTargetDescription fixed, back_buffer;
    init_render_target_description(fixed, RenderResource::RENDER_TARGET);
    fixed.width = 320;
    fixed.height = 200;
    init_render_target_description(back_buffer, RenderResource::BACK_BUFFER);
    DependentRenderTargetDescription half;
    init_render_target_description(half.target, RenderResource::DEPENDENT_RENDER_TARGET);
    half.source = &back_buffer;
    // Half of 801 is 400.5 and the test expects 401, so the fraction is not simply cut off.
    half.scale_x = half.scale_y = 0.5f;
    RenderInterface &ri = *application.render_interface;
    ViewportTemplate templates[4] = {ViewportTemplate(allocator), ViewportTemplate(allocator),
                                     ViewportTemplate(allocator), ViewportTemplate(allocator)};
    const char *names[4] = {"fixed", "main", "half", "no_output"};
    RenderResource *outputs[4] = {&fixed.resource, &back_buffer.resource, &half.target.resource, nullptr};
    for (u32 i = 0; i < 4; ++i) {
        templates[i].output_rt = IdString32("out");
        // The fourth template names an output it does not have; its viewport then falls back to
        // the size of the window.
        if (outputs[i]) templates[i].resources.set(IdString32("out"), outputs[i]);
        ri.viewport_templates.push_back({IdString32(names[i]).id(), &templates[i]});
    }
    std::sort(ri.viewport_templates.begin(), ri.viewport_templates.end(),
              [](const auto &a, const auto &b) { return a.name < b.name; });
    win32::Window window(allocator, true, false, false, false);
    window.width = 801;
    window.height = 600;
    application.main_window = &window;

    const auto resolution = [&](const char *name) {
        return eval(std::string("local v = tarrowen.Application.create_viewport(world, '") + name +
                    "') return table.concat({Gui.resolution(v)}, ' ')");
    };
    EXPECT_EQ(resolution("fixed"), "320 200");
    EXPECT_EQ(resolution("main"), "801 600");
    EXPECT_EQ(resolution("half"), "401 300");
    EXPECT_EQ(resolution("no_output"), "801 600");
    // A window without any area still gives 1 by 1, and so does the target of half its size: no
    // side comes out as 0.
    window.width = window.height = 0;
    EXPECT_EQ(resolution("main"), "1 1");
    EXPECT_EQ(resolution("half"), "1 1");

    // The application and the template list hold plain pointers to locals of this test, which are
    // gone by the time the fixture is taken down.
    application.main_window = nullptr;
    ri.viewport_templates.clear();
}

TEST_F(GuiModuleTest, MaterialsAreFoundLoadedOrCloned) {
    EXPECT_EQ(eval("return Gui.material(g, 'gui/plain') == Gui.material(g, 'gui/plain')"), "true");
    EXPECT_THAT(run("Gui.material(g, 'gui/absent')"),
                HasSubstr("Error loading material 'gui/absent'. Reason: 'Material not found.'"));
    // The name gui/plain already exists, so the absent template does not matter; only a new name,
    // as in the next call, needs it.
    EXPECT_EQ(eval("return Gui.clone_material_from_template(g, 'gui/plain', 'gui/absent') == "
                   "Gui.material(g, 'gui/plain')"),
              "true");
    EXPECT_THAT(run("Gui.clone_material_from_template(g, 'gui/new', 'gui/absent')"),
                HasSubstr("Error loading material 'gui/new'. Reason: 'Template material not found.'"));
}

TEST_F(GuiModuleTest, TextPlacementOptionsAndMaterials) {
    // The first glyph's bottom-left corner, which screen text places a pixel left of and below the
    // glyph's box.
    const auto glyph_start = [](const RecordingRenderWorld::Record &r) {
        return std::vector<float>{r.at<float>(GuiGlyphRecord::VERTEX_OFFSET),
                                  r.at<float>(GuiGlyphRecord::VERTEX_OFFSET + 4), float(r.at<u32>(12))};
    };
    // The nil holds the fifth place, which slug_text does not have; leaving it out further down
    // moves the position there and makes #6 the missing argument.
    EXPECT_EQ(run("Gui.text(g, 'ab', 'fonts/small', 20, nil, Vector3(10, 30, 2))"), "");
    Records r = records();
    ASSERT_EQ(r.size(), 1u);
    // The screen is 720 high: y 30 from the top is 720 - 30 = 690 from the bottom, and the corner
    // lies 1 higher, just as slug_text turns 30 into 31 below.
    EXPECT_EQ(glyph_start(r[0]), (std::vector<float>{9, 691, 2})) << "measured from the top";
    EXPECT_EQ(run("Gui.slug_text(g, 'ab', 'fonts/small', 20, Vector3(10, 30, 2))"), "");
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(glyph_start(r[0]), (std::vector<float>{9, 31, 2}));
    EXPECT_THAT(run("Gui.text(g, 'ab', 'fonts/small', 20, Vector3(10, 30, 2))"), HasSubstr("#6"));

    // Options: the effect, its colour and the masked variant.
    EXPECT_EQ(run("Gui.slug_text(g, 'ab', 'fonts/small', 20, Vector3(0, 0, 0), 'shadow', "
                  "Color(255, 0, 0, 255), Gui.Masked, {})"),
              "");
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at<u32>(16), 24u) << "a shadow doubles the glyphs";
    // The shadow's glyphs come first, in the effect colour 0xFF0000FF: red, green, blue, alpha bytes.
    EXPECT_EQ(r[0].at<u32>(GuiGlyphRecord::VERTEX_OFFSET + 56), 0xFFFF0000u);
    const u64 font = IdString64("fonts/small").id();
    EXPECT_TRUE(loaded(gui_font_text_material_key(gui_text_material_name(0, 32), font)));
    EXPECT_EQ(run("Gui.slug_text(g, 'ab', 'fonts/small', 20, Vector3(0, 0, 0), 128 + Gui.Masked)"), "");
    EXPECT_TRUE(loaded(gui_font_text_material_key(gui_text_material_name(0, 128), font)));
    EXPECT_EQ(gui_text_material_name(0, 128), gui_text_material_name(0, 128 | 32)) << "_depth alone";

    // Empty texts take an id and draw nothing.
    records();
    // Read before the call, because the call itself moves the counter on.
    const u32 next = gui->next_primitive;
    EXPECT_EQ(eval("return Gui.slug_text(g, '', 'fonts/small', 20, Vector3(0, 0, 0))"), std::to_string(next));
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(v3("Gui.text_extents(g, '', 'fonts/small', 20)"), "0 0 0");
    EXPECT_EQ(run("Gui.destroy_text(g, 3)"), "");
    EXPECT_EQ(records()[0].kind, u32(GUI_GLYPHS));
}

TEST_F(GuiModuleTest, WordWrapReturnsLinesOffsetsAndReusedTables) {
    // The offsets are running ends: 3 characters, then 3 + 3 = 6, then 6 + 2 = 8. The space at
    // which a line breaks stays on that line, so joining the lines gives back the text.
    EXPECT_EQ(eval("local lines, offsets = Gui.word_wrap(g, 'ab cd ef', 'fonts/small', 12, 20, nil, ' ', '', "
                   "false, 'return_linebreak_indices') "
                   "return table.concat(lines, '|') .. ' ' .. table.concat(offsets, ',')"),
              "ab |cd |ef 3,6,8");
    EXPECT_EQ(eval("return select('#', Gui.word_wrap(g, 'ab', 'fonts/small', 12, 14, nil, ' ', '', false))"),
              "1");
    // Narrower than a glyph: a glyph a line (the space too), nothing dropped.
    EXPECT_EQ(
        eval("return table.concat(Gui.word_wrap(g, 'ab c', 'fonts/small', 12, 1, nil, ' ', '', false), '|') "
             ".. ' ' .. table.concat(Gui.slug_word_wrap(g, 'ab c', 'fonts/small', 12, 1, ' ', '', false), "
             "'|')"),
        "a|b| |c a|b| |c");
    // With true the same table comes back from both calls. The second text has one line, so
    // entries that the first left after it have to be cleared, or b[2] would still hold an old
    // line.
    EXPECT_EQ(eval("local a = Gui.slug_word_wrap(g, 'ab cd ef', 'fonts/small', 12, 20, ' ', '', true, 1) "
                   "local b = Gui.slug_word_wrap(g, 'ab', 'fonts/small', 12, 14, ' ', '', true) "
                   "return tostring(a == b) .. ' ' .. #b .. ' ' .. tostring(b[2])"),
              "true 1 nil");
    EXPECT_THAT(run("Gui.slug_word_wrap(g, 'ab', 'fonts/small', 12, 14, ' ', '', 1)"),
                HasSubstr("boolean expected"));
    // A capacity past the lines a text can have is bounded by them, not allocated.
    for (const char *capacity : {"-1", "2^31", "2^32 - 1"})
        EXPECT_EQ(
            eval(std::string("return table.concat(Gui.slug_word_wrap(g, 'ab cd', 'fonts/small', 12, 20, "
                             "' ', '', false, ") +
                 capacity + "), '|')"),
            "ab |cd")
            << capacity;
}

TEST_F(GuiModuleTest, VideoPlayersAnswerAndRefuseOtherValues) {
    EXPECT_EQ(run("p = World.create_video_player(world, 'videos/intro')"), "");
    EXPECT_EQ(
        eval("VideoPlayer.set_playback_speed(p, 2) VideoPlayer.reset(p) "
             "return string.format('%s %d %d %d', tostring(VideoPlayer.has_audio(p)), "
             "VideoPlayer.current_frame(p), VideoPlayer.times_looped(p), VideoPlayer.number_of_frames(p))"),
        "false 0 0 1");
    EXPECT_THAT(run("VideoPlayer.set_loop(p, 1)"), HasSubstr("boolean expected"));
    EXPECT_THAT(run("VideoPlayer.reset(g)"), HasSubstr("VideoPlayer expected"));
    EXPECT_THAT(run("VideoPlayer.reset({})"), HasSubstr("VideoPlayer expected"));
    // A video quad binds the player's textures to its material; the null player has none.
    EXPECT_EQ(eval("return Gui.video(g, 'gui/plain', p, Vector3(0, 0, 0))"),
              std::to_string(gui->next_primitive - 1));
    EXPECT_EQ(records().size(), 1u);
    EXPECT_EQ(run("Gui.video_3d(g, 'gui/plain', Matrix4x4.identity(), Vector3(0, 0, 0), 1)"), "");
    EXPECT_EQ(run("World.destroy_video_player(world, p)"), "");
    // Lua still holds p after the player is destroyed, so a stale handle has to be recognised and
    // refused.
    EXPECT_THAT(run("VideoPlayer.reset(p)"), HasSubstr("VideoPlayer expected"));
}

} // namespace
} // namespace tarrowen::test

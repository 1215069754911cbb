// The resource types the engine registers against the kinds a game's sources can make, and the
// line errors of the small kinds (strings, cursors, bitmap fonts, blend sets, material sets) and of
// a render configuration's `compatible_with`. tests/release_runs/resource_kinds plays them.
#include "application/application/application_resource_types.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/game_writer.h"
#include "game_data/source_file.h"
#include "support/test_file_system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace tarrowen::test {
namespace {

namespace fs = std::filesystem;

// Holds two checks on the game compiler. The first compares three lists by type name: the types
// the engine registers, those the writer can make, and those the document excuses. The second
// sends small games through kinds_error, which lays changed files over a working base game,
// compiles the folder and hands back the error text, so a case is just a file name, its text and
// the message expected. The tests share only the global memory set up for the suite.
class ResourceKindsTest : public testing::Test {
protected:
    // gtest runs this pair once around the whole suite, not around each test, so the allocators
    // outlive every test body.
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

// The types the section "Resource types a game does not write" of docs/game_sources.md lists, one
// "- `type`: why" line each.
std::set<std::string> documented_without_source() {
    // The path climbs out of the sample folder to the document. If it cannot be opened, the loop
    // reads nothing and the set stays empty, which the caller asserts against.
    std::ifstream in(fs::path(ULM_SAMPLE_FOLDER) / "../docs/game_sources.md");
    std::set<std::string> out;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Each second-level heading sets the flag anew, so the next such heading ends the list. A
        // "### " heading does not match the prefix and leaves the flag as it is. The title must
        // match the whole line exactly.
        if (line.rfind("## ", 0) == 0) inside = line == "## Resource types a game does not write";
        // The name starts at index 3, after "- `". For "- `abc`: why" the closing backtick is at
        // 6, so substr(3, 3) gives "abc".
        if (inside && line.rfind("- `", 0) == 0) out.insert(line.substr(3, line.find('`', 3) - 3));
    }
    return out;
}

TEST_F(ResourceKindsTest, EveryTypeTheEngineRegistersIsWrittenOrDocumentedAsNot) {
    const std::vector<std::string> written = game_data::written_resource_types();
    const std::set<std::string> without = documented_without_source();
    // Stops here when the section was renamed or not found; otherwise each unwritten type would
    // fail below with a misleading message.
    ASSERT_FALSE(without.empty()) << "docs/game_sources.md lists no types a game does not write";
    for (const ApplicationResourceType &type : APPLICATION_RESOURCE_TYPES) {
        const bool writes = std::count(written.begin(), written.end(), type.name) != 0;
        const bool listed = without.count(type.name) != 0;
        EXPECT_TRUE(writes || listed) << "the engine reads `" << type.name
                                      << "`, which no source kind makes and docs/game_sources.md does not "
                                         "list as one a game does not write";
        // Together with the check above, this requires exactly one of the two lists to hold the
        // type, so an entry must leave the document once the writer learns to make that type.
        EXPECT_FALSE(writes && listed) << "docs/game_sources.md lists `" << type.name
                                       << "` as one a game does not write, but the writer makes it";
    }
}

// The smallest PNG: one opaque white pixel.
const unsigned char ONE_PIXEL_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
    0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0x0f, 0x04, 0x00, 0x09, 0xfb, 0x03,
    0xfd, 0xfb, 0x5e, 0x6b, 0x2b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The first source error of a small game of a GUI material, a cursor image and the changed files.
std::string kinds_error(const std::map<std::string, std::string> &changes) {
    TempDirectory folder;
    // The cases refer to these files by name, so renaming one changes what they test. The PNG
    // string is built with an explicit size because its bytes contain zeros, and a plain character
    // pointer would end at the first one.
    std::map<std::string, std::string> game = {
        {"materials/panel.material", "color = [0, 1, 0] layer = \"gui\" gui = true\n"},
        {"cursors/hand.png",
         std::string(reinterpret_cast<const char *>(ONE_PIXEL_PNG), sizeof ONE_PIXEL_PNG)},
        {"cursors/broken.img", "not an image"},
    };
    // A change with a base file's name replaces that file; any other name adds one.
    for (const auto &[name, text] : changes)
        game[name] = text;
    for (const auto &[name, text] : game) {
        // Existing folders are accepted, and a file without a folder, such as
        // render.render_config, resolves to the game folder itself.
        fs::create_directories((fs::path(folder.path) / name).parent_path());
        // Binary mode keeps the PNG bytes as they are. The unnamed stream closes at the end of the
        // statement, so the text is on disk before the compiler reads it.
        std::ofstream(fs::path(folder.path) / name, std::ios::binary) << text;
    }
    try {
        game_data::compile_game(folder.path);
    } catch (const game_data::SourceError &e) {
        // Only source errors become a result; another exception type would leave this function and
        // fail the test.
        return e.message;
    }
    // An empty string means that the game compiled.
    return "";
}

TEST_F(ResourceKindsTest, DamagedSmallKindsNameTheirFileLineAndExpectedForm) {
    const struct {
        const char *file, *text, *error;
    } cases[] = {
        {"text/menu.strings", "",
         "text/menu.strings: line 1: the strings hold no text (expected <key> = \"<text>\")"},
        {"text/menu.strings", "start = \"Go\"\nquit = 3\n",
         "text/menu.strings: line 2: string `quit` is a number (expected quit = \"<text>\")"},
        {"cursors/hand.mouse_cursor", "hot_spot = [0, 0]\n",
         "cursors/hand.mouse_cursor: line 1: the mouse cursor has no `image` (expected image = \"<PNG file "
         "beside "
         "the source>\")"},
        {"cursors/hand.mouse_cursor", "\nimage = \"missing.png\"\n",
         "cursors/hand.mouse_cursor: line 2: the mouse cursor's image `missing.png` is no file (expected a "
         "PNG "
         "file)"},
        {"cursors/hand.mouse_cursor", "image = \"broken.img\"\n",
         "cursors/hand.mouse_cursor: line 1: the mouse cursor's image `broken.img`: not an image stb_image "
         "reads"},
        {"cursors/hand.mouse_cursor", "image = \"hand.png\"\nhot_spot = [1, 0]\n",
         "cursors/hand.mouse_cursor: line 2: the mouse cursor's `hot_spot` is not a pixel of its 1 x 1 "
         "image"},
        {"textures/wall.texture", "image = \"missing.png\"\nstreamed = 1\n",
         "textures/wall.texture: line 1: the texture's image `missing.png` is no file (expected a PNG file)"},
        {"textures/wall.texture", "image = \"../cursors/broken.img\"\nstreamed = 1\n",
         "textures/wall.texture: line 1: the texture's image `../cursors/broken.img`: not an image stb_image "
         "reads"},
        {"textures/wall.texture", "image = \"../cursors/hand.png\"\nstreamed = 1\n",
         "textures/wall.texture: line 1: the texture's image is 1 x 1 pixels (expected 2 or more a side"},
        {"textures/wall.texture", "image = \"../cursors/hand.png\"\nsize = [2, 2]\n",
         "textures/wall.texture: line 2: the texture has an unknown member `size` (known: image, streamed)"},
        {"fonts/pixel.font", "glyphs = [{ code = 65 }]\n",
         "fonts/pixel.font: line 1: glyph 0 of the font has no `size`"},
        {"fonts/pixel.font", "glyphs = [{ size = [8, 8] }]\n",
         "fonts/pixel.font: line 1: glyph 0 of the font needs one of `code` and `range`"},
        {"fonts/pixel.font", "glyphs = [{ range = [70, 60] size = [8, 8] }]\n",
         "fonts/pixel.font: line 1: glyph 0 of the font: `range` ends before it starts"},
        {"fonts/pixel.font", "glyphs = [{ range = [60, 70] size = [8, 8] }\n { code = 65 size = [9, 9] }]\n",
         "fonts/pixel.font: line 2: the font gives code point 65 twice (on lines 1 and 2)"},
        {"anim/arm.blend_set", "entries = [1, -2]\n",
         "anim/arm.blend_set: line 1: entry 1 of the blend set is not a whole number from 0 to 2147483647"},
        {"materials/hud.material_set", "slots = []\n",
         "materials/hud.material_set: line 1: the material set has "
         "no `slots`"},
        {"materials/hud.material_set", "slots = [{ name = \"panel\"\n material = \"materials/wood\" }]\n",
         "materials/hud.material_set: line 2: slot `panel` names material `materials/wood`, which the game "
         "does "
         "not hold as a .material file"},
        {"materials/hud.material_set",
         "slots = [{ name = \"panel\" material = \"materials/panel\" }\n { name = \"panel\" material = "
         "\"materials/panel\" }]\n",
         "materials/hud.material_set: line 2: the material set has two slots `panel`"},
        {"render.render_config", "\ncompatible_with = \"d3d12\"\n",
         "render.render_config: line 2: the render configuration's `compatible_with` is not \"sample\", "
         "which the "
         "game's materials and shader libraries are compiled for (leave it out or write compatible_with = "
         "\"sample\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        const std::string error = kinds_error({{c.file, c.text}});
        // A substring match lets a case give just the start of a message, as the "2 or more a
        // side" one does. A game that compiles by mistake returns an empty string, which fails
        // here, and the trace tells which case it was.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The counterpart to the failures: valid sources of three of the kinds compile together on the
    // same base game, so the errors above come from the changed file and not from the base. It
    // also shows that a cursor may leave out `hot_spot`.
    EXPECT_EQ(kinds_error({{"materials/hud.material_set", "slots = [{ name = \"panel\" material = "
                                                          "\"materials/panel\" }]\n"},
                           {"cursors/hand.mouse_cursor", "image = \"hand.png\"\n"},
                           {"render.render_config", "shader_libraries = []\n"}}),
              "");
}

} // namespace
} // namespace tarrowen::test

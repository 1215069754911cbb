// Compiles arbitrary bytes as a source of the small kinds a game writes by hand, the first byte
// picking the kind: strings, a bitmap font, a blend set, a material set of the material "m", a
// render configuration, or a mouse cursor or streamed texture whose image must be "c.png" (a 2 x 2
// PNG this target writes, so that no input names another file). A source either compiles or fails with a
// message that begins with its file; what compiles passes the engine's own readers.
#include "application/gui/gui_text.h"
#include "application/script/strings_resource.h"
#include "engine/scene/material_manager.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "support/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace tarrowen;

namespace {

using test::fuzz_check;

// A 2 x 2 image of opaque white pixels.
const unsigned char TWO_BY_TWO_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0x0f, 0x05, 0x0c, 0x30, 0x06, 0x00, 0x8f, 0x82, 0x0f, 0xf1, 0x3c, 0xa5, 0x56, 0x51, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string image_folder;
std::map<std::string, std::string> materials;

u32 word(const std::string &bytes, size_t at) {
    u32 v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    char folder[] = "/tmp/game_source_kinds_XXXXXX";
    fuzz_check(mkdtemp(folder) != nullptr);
    image_folder = folder;
    std::FILE *png = std::fopen((image_folder + "/c.png").c_str(), "wb");
    fuzz_check(png && std::fwrite(TWO_BY_TWO_PNG, 1, sizeof TWO_BY_TWO_PNG, png) == sizeof TWO_BY_TWO_PNG);
    std::fclose(png);
    std::atexit([] {
        std::remove((image_folder + "/c.png").c_str());
        rmdir(image_folder.c_str());
    });
    const game_data::SourceFile m("m.material", "color = [0, 1, 0] layer = \"gui\" gui = true\n");
    materials["m"] = game_data::compile_material(m, "m", {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const u8 kind = data[0] % 7;
    static const char *const FILES[] = {"s.strings",       "f.font",         "b.blend_set", "m.material_set",
                                        "r.render_config", "c.mouse_cursor", "t.texture"};
    try {
        const game_data::SourceFile f(FILES[kind],
                                      std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        switch (kind) {
        case 0: {
            const std::string strings = game_data::compile_strings(f);
            for (auto it = f.root().begin(); it != f.root().end(); ++it)
                fuzz_check(strings_resource::find_text(strings.data(), strings.size(),
                                                       IdString32(it.key().c_str()).id()) != nullptr);
            break;
        }
        case 1: {
            const std::string font = game_data::compile_bitmap_font(f);
            FontGlyphTable table;
            fuzz_check(table.read(reinterpret_cast<const u8 *>(font.data()), font.size()) ==
                       FontGlyphTable::OK);
            break;
        }
        case 2: {
            const std::string set = game_data::compile_blend_set(f);
            fuzz_check(set.size() == 4 + 4 * u64(word(set, 0)));
            break;
        }
        case 3: {
            const std::string set = game_data::compile_material_set(f, materials);
            MaterialManager manager(memory_globals::default_allocator());
            fuzz_check(manager.read_slots(set.data() + word(set, 8), word(set, 12)) == nullptr);
            break;
        }
        case 4:
            game_data::compile_render_config(f);
            break;
        default: {
            const ConfigValue &image = f.root().get("image");
            if (image.type() != ConfigValue::STRING || strcmp(image.c_str(), "c.png") != 0) return 0;
            if (kind == 5) {
                const std::string cursor = game_data::compile_mouse_cursor(f, image_folder);
                fuzz_check(cursor.size() == 20 + 2 * 2 * 4 && word(cursor, 16) == 2 * 2 * 4);
            } else {
                // 2 x 2 streamed, the 1 x 1 level below it resident.
                const game_data::StreamedTexture texture =
                    game_data::compile_streamed_texture(f, image_folder);
                fuzz_check(texture.stream.size() == 2 * 2 * 4 && texture.data.size() > 4 + 144 + 4);
            }
            break;
        }
        }
    } catch (const game_data::SourceError &e) {
        fuzz_check(e.message.rfind(std::string(FILES[kind]) + ": ", 0) == 0);
    }
    return 0;
}

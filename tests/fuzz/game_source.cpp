// Compiles arbitrary bytes as a game source of the kind the first byte picks (the last kind: a PNG
// image). A source either
// compiles or fails with a message that names its file and line; nothing may leak or crash.
#include "foundation/memory/memory_globals.h"
#include "game_data/game_sources.h"

#include <string>

using namespace tarrowen;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The names a source may refer to.
game_data::GameIndex index() {
    game_data::GameIndex game;
    game.resources = {{"material", "m"}, {"unit", "u"}, {"level", "l"}};
    game.actor_templates = {"dynamic", "static"};
    game.shape_templates = {"default"};
    game.physics_materials = {"default"};
    return game;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static const game_data::GameIndex game = index();
    const u8 kind = data[0] % 9;
    static const char *const FILES[] = {"u.unit",
                                        "l.level",
                                        "n.network_config",
                                        "m.material",
                                        "s.shading_environment",
                                        "s.shader_library",
                                        "global.physics_properties",
                                        "t.png",
                                        "e.entity"};
    try {
        if (kind == 7) {
            game_data::compile_png_texture(FILES[kind],
                                           std::string(reinterpret_cast<const char *>(data + 1), size - 1));
            return 0;
        }
        const game_data::SourceFile f(FILES[kind],
                                      std::string(reinterpret_cast<const char *>(data + 1), size - 1));
        switch (kind) {
        case 0:
            game_data::compile_unit(f, game);
            break;
        case 1:
            game_data::compile_level(f, game);
            break;
        case 2:
            game_data::compile_network_config(f);
            break;
        case 3:
            game_data::compile_material(f, "m", game);
            break;
        case 4:
            game_data::compile_shading_environment(f);
            break;
        default:
            game_data::compile_shader_library(f);
            break;
        }
    } catch (const game_data::SourceError &e) {
        check(e.message.rfind(std::string(FILES[kind]) + ": ", 0) == 0);
    }
    return 0;
}

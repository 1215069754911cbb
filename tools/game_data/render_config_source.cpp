// A "render_config" from a .render_config source: the settings tree as the renderer reads it
// (render targets, layers, resource generators, viewports). Its `compatible_with` picks the shaders
// the engine takes: every material and shader library the writer makes is compatible with "sample",
// so the writer fills that in where the configuration leaves it out and refuses any other value,
// which would leave every material without its shaders.

#include "game_data/game_sources.h"
#include "game_data/render_data.h"

namespace game_data {

std::string compile_render_config(const SourceFile &f) {
    const ConfigValue &compatible = f.root().get("compatible_with");
    if (compatible.is_nil()) {
        ConfigValue tree = f.root();
        tree["compatible_with"].set_string(COMPATIBLE_WITH);
        return render_config_resource(tree);
    }
    if (compatible.type() != ConfigValue::STRING || std::string(compatible.c_str()) != COMPATIBLE_WITH)
        f.fail(compatible,
               std::string("the render configuration's `compatible_with` is not \"") + COMPATIBLE_WITH +
                   "\", which the game's materials and shader libraries are compiled for (leave it "
                   "out or write compatible_with = \"" +
                   COMPATIBLE_WITH + "\")");
    return render_config_resource(f.root());
}

} // namespace game_data

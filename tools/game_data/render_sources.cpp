// The drawable kinds from their sources:
//   .material             color = [0.8, 0.5, 0.2] layer = "objects" depth_test = false
//                         texture = "textures/crate" (the depth test needs a depth_stencil_target
//                         in the layer; a texture multiplies the colour, sampled at the mesh's
//                         uvs: on a box it repeats every unit)
//                         (the colour is the material's vector4 shader variable "color", which
//                         scripts may change)
//                         shadow_caster = true (its meshes with cast_shadows draw into shadow maps)
//                         light = true (a unit light's material: the deferred-shading modifier of
//                         the layer's generator adds the light's colour times `color` where the
//                         light's proxy mesh covers; with shadow_atlas = "<target>", positions =
//                         "<target>" and light_type = "spot" | "omni", only where the atlas sees the
//                         receiver)
//                         world_position = true (a receiver: its world position to the second target)
//                         vertex_colors = true (lit times the mesh's vertex colours: for triangle
//                         or OBJ meshes whose vertices are coloured)
//                         skinned = true (its vertices move with the bones of the mesh's skin: for
//                         meshes with a `skin`)
//                         clustered = true (lit forward by the lights of a "clustered_shading"
//                         generator, whose buffers keep their content names; shadow_atlas =
//                         "<target>" names the atlas its shadow-casting spot lights read, and
//                         cached_shadow_atlas = "<target>" a cached atlas's second target;
//                         sun_shadow_map = "<target>" a cascaded slice's map, exposing
//                         "world_to_shadow", which shades the own colour where it sees nearer)
//                         gui = true (a material GUIs draw with: the GUI vertex's colour times
//                         `color`, textured times the texel at the vertex's coordinate)
//                         atlas = [4, 2] (a material particle billboards draw with: the texture
//                         cut into columns by rows, each particle showing the cell of its frame,
//                         read along the rows from the top left, times its colour and `color`)
//                         terrain = true (a material unit terrains draw with: the height map
//                         raises the grid, the sun lights it; `color`, times `texture`'s texels
//                         where the terrain's x and y repeat every unit, where its blend mask is
//                         black, layers = [[0.4, 0.3, 0.2], "textures/rock", ...] up to three
//                         colours or textures laid over it by the mask's red, green and blue;
//                         depth_test as above)
//                         ribbon = true (a material particle ribbons draw with: their colour
//                         times `color`, textured times the texel at the distance along the
//                         ribbon, newest 0 to oldest 1, across and the side down)
//   .shading_environment  sun_direction = [-0.3, -0.5, 0.8] sun_color = [1, 1, 1]
//                         light_direction_variable = "light_direction" (a vector3 of the way the
//                         sunlight travels, for a shadow generator's light_direction)
//   .shader_library       shaders = [{ name = "line_object" layer = "lines" }] (line shaders, each
//                         drawing in that layer of the render configuration)
//                         { name = "gui" layer = "gui" program = "gui" depth_test = false }
//                         (a GUI's default shader: its untextured triangles, alpha-blended)
//                         { name = "billboard:VERTEX_COLOR" layer = "objects" program = "billboard" }
//                         (the built-in shader of particle billboards without a material)
//                         { name = "ribbon" layer = "objects" program = "ribbon" }
//                         (the shader of particle ribbons)
//                         { name = "box_light" layer = "lights" program = "light" }
//                         (a light's deferred shading: the light's colour added where its proxy
//                         mesh covers, for a deferred_shading light type's `lighting_shader`, which
//                         draws the lights of that type without a material of their own)
//                         { name = "tint" program = "compute_kernel" writes = 1 reads = 0
//                           code = ["cs_5_0", "dcl_uav_typed_texture2d (float,float,float,float) u0", ...] }
//                         (a compute program, one string a line of our assembler's text, that a
//                         render configuration's "compute_kernel" generator runs by its name: its
//                         first `writes` inputs are u0, u1, ..., the next `reads` t0, t1, ...)
//                         { name = "clear_tiles" program = "fullscreen" reads = 1 depth_write = true
//                           code = ["ps_5_0", ...] }
//                         (a pixel program a generator's fullscreen pass draws over its target: its
//                         `reads` inputs are t0, t1, ... with their sizes in cb0[0], cb0[1], ...;
//                         depth_write: its oDepth replaces the depth target's, test or not)

#include "dxbc/tpf_assembler.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/clustered_material.h"
#include "game_data/game_sources.h"
#include "game_data/light_material.h"
#include "game_data/render_data.h"
#include "game_data/terrain_material.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace game_data {

std::string compile_material(const SourceFile &f, const std::string &name, const GameIndex &game) {
    f.only(f.root(), "the material",
           {"color",
            "layer",
            "depth_test",
            "texture",
            "shadow_caster",
            "light",
            "gui",
            "world_position",
            "shadow_atlas",
            "positions",
            "light_type",
            "clustered",
            "cached_shadow_atlas",
            "sun_shadow_map",
            "atlas",
            "ribbon",
            "vertex_colors",
            "skinned",
            "terrain",
            "layers"});
    const auto colour = f.numbers<3>(f.root(), "color", "the material");
    const std::string layer =
        f.text(f.root(), "layer", "the material", "\"<layer of the render configuration>\"");
    const std::string texture = f.text_or(f.root(), "texture", "the material", "");
    if (!texture.empty() && !game.holds("texture", texture))
        f.fail(f.root().get("texture"), "the material names texture " + quoted(texture) +
                                            ", which the game does not hold (a .png or .texture file)");
    if (f.flag_or(f.root(), "light", "the material", false)) {
        LightShadows shadows;
        shadows.atlas = f.text_or(f.root(), "shadow_atlas", "the material", "");
        shadows.positions = f.text_or(f.root(), "positions", "the material", "positions");
        shadows.omni = f.text_or(f.root(), "light_type", "the material", "spot") == "omni";
        const std::string light = light_material_resource(name, colour.data(), layer, shadows);
        if (light.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return light;
    }
    if (f.flag_or(f.root(), "clustered", "the material", false)) {
        const std::string atlas = f.text_or(f.root(), "shadow_atlas", "the material", "shadow_atlas");
        const std::string cached = f.text_or(f.root(), "cached_shadow_atlas", "the material", "");
        const std::string sun = f.text_or(f.root(), "sun_shadow_map", "the material", "");
        const std::string clustered =
            clustered_material_resource(name, colour.data(), layer, atlas, cached, sun);
        if (clustered.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return clustered;
    }
    if (f.flag_or(f.root(), "terrain", "the material", false)) {
        std::vector<std::array<float, 3>> colours = {colour};
        std::array<std::string, 4> textures = {texture};
        const ConfigValue &layers = f.list(f.root(), "layers", "the terrain material", false);
        if (layers.size() > 3)
            f.fail(layers,
                   "the terrain material has more than 3 layers (the blend mask's red, green and blue)");
        for (tarrowen::u32 i = 0; i < layers.size(); ++i) {
            const ConfigValue &c = layers.element(i);
            const std::string what = "the terrain material's layer " + std::to_string(i + 1);
            if (c.type() == ConfigValue::STRING) {
                textures[i + 1] = c.c_str();
                if (!game.holds("texture", textures[i + 1]))
                    f.fail(c, what + " names texture " + quoted(textures[i + 1]) +
                                  ", which the game does not hold (a .png or .texture file)");
                colours.push_back({1, 1, 1});
                continue;
            }
            std::array<float, 3> rgb;
            bool read = c.size() == 3;
            for (tarrowen::u32 k = 0; read && k < 3; ++k) {
                const bool number =
                    c.element(k).type() == ConfigValue::INTEGER || c.element(k).type() == ConfigValue::FLOAT;
                rgb[k] = number ? number_of(c.element(k)) : -1.0f;
                read = rgb[k] >= 0 && rgb[k] <= 1;
            }
            if (!read)
                f.fail(c, what + " is neither [<red>, <green>, <blue>], each from 0 to 1, nor "
                                 "\"<texture name>\"");
            colours.push_back(rgb);
        }
        const std::string terrain = terrain_material_resource(
            name, colours, textures, layer, f.flag_or(f.root(), "depth_test", "the material", false));
        if (terrain.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return terrain;
    }
    if (!f.root().get("atlas").is_nil()) {
        const auto cells = f.numbers<2>(f.root(), "atlas", "the material");
        for (float n : cells)
            if (!(n >= 1 && n <= 64 && n == std::floor(n)))
                f.fail(f.root().get("atlas"), "the material's `atlas` is not [columns, rows], each 1 to 64");
        if (texture.empty())
            f.fail(f.root().get("atlas"), "the material has an `atlas` but no `texture` to cut into cells");
        const std::string billboard = billboard_material_resource(
            name, colour.data(), layer, texture, tarrowen::u32(cells[0]), tarrowen::u32(cells[1]));
        if (billboard.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return billboard;
    }
    if (f.flag_or(f.root(), "ribbon", "the material", false)) {
        const std::string ribbon = ribbon_material_resource(name, colour.data(), layer, texture);
        if (ribbon.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return ribbon;
    }
    if (f.flag_or(f.root(), "gui", "the material", false)) {
        const std::string gui = gui_material_resource(name, colour.data(), layer, texture);
        if (gui.empty()) f.fail(f.root(), "the material's shaders do not assemble");
        return gui;
    }
    const std::string bytes = material_resource(
        name, colour.data(), layer, f.flag_or(f.root(), "depth_test", "the material", false), texture,
        f.flag_or(f.root(), "shadow_caster", "the material", false),
        f.flag_or(f.root(), "world_position", "the material", false),
        f.flag_or(f.root(), "vertex_colors", "the material", false),
        f.flag_or(f.root(), "skinned", "the material", false));
    if (bytes.empty()) f.fail(f.root(), "the material's shaders do not assemble");
    return bytes;
}

std::string compile_shading_environment(const SourceFile &f) {
    f.only(f.root(), "the shading environment", {"sun_direction", "sun_color", "light_direction_variable"});
    const auto direction = f.numbers<3>(f.root(), "sun_direction", "the shading environment");
    const auto colour = f.numbers<3>(f.root(), "sun_color", "the shading environment");
    const std::string bytes = shading_environment_resource(
        direction.data(), colour.data(),
        f.text_or(f.root(), "light_direction_variable", "the shading environment", ""));
    if (bytes.empty())
        f.fail(f.root().get("sun_direction"), "the shading environment: `sun_direction` is zero");
    return bytes;
}

namespace {

// A program's `code`: one string a line of our assembler's text, of the profile; its errors
// point at the line.
std::vector<tarrowen::u8> assembled_kernel(const SourceFile &f, const ConfigValue &shader,
                                           const std::string &owner, const char *profile = "cs_5_0") {
    const ConfigValue &code = f.list(shader, "code", owner, false);
    if (code.size() == 0)
        f.fail(SourceFile::place(shader, "code"),
               owner + " has no `code` (expected code = [\"" + profile + "\", \"<instruction>\", ...])");
    std::string text;
    for (tarrowen::u32 i = 0; i < code.size(); ++i) {
        if (code.element(i).type() != ConfigValue::STRING)
            f.fail(code.element(i), owner + ": a line of `code` is not a string");
        text += code.element(i).c_str();
        text += '\n';
    }
    tarrowen::Array<tarrowen::u8> out(tarrowen::memory_globals::default_allocator());
    char error[160] = {};
    if (!tarrowen::dxbc::assemble(text.c_str(), out, error, sizeof error)) {
        // The assembler counts lines from 1: "line N: ...".
        unsigned at = 0;
        const ConfigValue *place = &code;
        if (sscanf(error, "line %u", &at) == 1 && at >= 1 && at <= code.size()) place = &code.element(at - 1);
        const char *what = strchr(error, ':');
        f.fail(*place, owner + "'s code does not assemble: " + (what && at ? what + 2 : error));
    }
    if (strncmp(text.c_str(), profile, 6) != 0)
        f.fail(code.element(0), owner + "'s code is no " + (profile[0] == 'c' ? "compute" : "pixel") +
                                    " program (expected \"" + profile + "\" first)");
    return std::vector<tarrowen::u8>(out.begin(), out.end());
}

} // namespace

std::string compile_shader_library(const SourceFile &f) {
    f.only(f.root(), "the shader library", {"shaders"});
    const ConfigValue &list = f.list(f.root(), "shaders", "the shader library", false);
    std::vector<LineShader> shaders;
    for (tarrowen::u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &shader = list.element(i);
        if (shader.type() != ConfigValue::OBJECT)
            f.fail(shader,
                   "the shader library: a shader is not a { name = \"<shader name>\" layer = \"<layer>\" }");
        const std::string program = f.text_or(shader, "program", "a shader", "lines");
        if (program == "compute_kernel") {
            f.only(shader, "a shader", {"name", "program", "code", "writes", "reads"});
            LineShader s;
            s.name = f.text(shader, "name", "a shader", "\"<shader name>\"");
            const std::string owner = "compute kernel " + quoted(s.name);
            s.program = LineShader::COMPUTE_KERNEL;
            const float writes = f.number_or(shader, "writes", owner, 1),
                        reads = f.number_or(shader, "reads", owner, 0);
            if (writes != std::floor(writes) || reads != std::floor(reads) || writes < 0 || reads < 0 ||
                writes + reads > 16)
                f.fail(SourceFile::place(shader, "writes"),
                       owner + ": `writes` and `reads` are not whole numbers of 16 inputs at most");
            s.writes = tarrowen::u32(writes);
            s.reads = tarrowen::u32(reads);
            s.kernel = assembled_kernel(f, shader, owner);
            shaders.push_back(s);
            continue;
        }
        if (program == "fullscreen") {
            f.only(shader, "a shader", {"name", "program", "code", "reads", "depth_write"});
            LineShader s;
            s.name = f.text(shader, "name", "a shader", "\"<shader name>\"");
            const std::string owner = "fullscreen shader " + quoted(s.name);
            s.program = LineShader::FULLSCREEN;
            const float reads = f.number_or(shader, "reads", owner, 0);
            if (reads != std::floor(reads) || reads < 0 || reads > 16)
                f.fail(SourceFile::place(shader, "reads"),
                       owner + ": `reads` is not a whole number of 16 inputs at most");
            s.reads = tarrowen::u32(reads);
            s.depth_write = f.flag_or(shader, "depth_write", owner, false);
            s.kernel = assembled_kernel(f, shader, owner, "ps_5_0");
            shaders.push_back(s);
            continue;
        }
        f.only(shader, "a shader", {"name", "layer", "program", "depth_test"});
        LineShader s = {f.text(shader, "name", "a shader", "\"<shader name>\""),
                        f.text(shader, "layer", "a shader", "\"<layer of the render configuration>\"")};
        if (program != "lines" && program != "gui" && program != "billboard" && program != "ribbon" &&
            program != "light")
            f.fail(shader.get("program"),
                   "a shader's `program` is not \"lines\", \"gui\", \"billboard\", \"ribbon\", \"light\", "
                   "\"compute_kernel\" or \"fullscreen\"");
        s.program = program == "gui"         ? LineShader::GUI
                    : program == "billboard" ? LineShader::BILLBOARD
                    : program == "ribbon"    ? LineShader::RIBBON
                    : program == "light"     ? LineShader::LIGHT
                                             : LineShader::LINES;
        s.depth_test = f.flag_or(shader, "depth_test", "a shader", false);
        shaders.push_back(s);
    }
    if (shaders.empty())
        f.fail(f.root(), "the shader library has no shaders (expected shaders = [{ name = \"<name>\" layer = "
                         "\"<layer>\" }, ...])");
    const std::string bytes = shader_library_resource(shaders);
    if (bytes.empty()) f.fail(f.root(), "the shader library's line shaders do not assemble");
    return bytes;
}

} // namespace game_data

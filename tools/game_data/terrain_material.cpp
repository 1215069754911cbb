#include "game_data/terrain_material.h"

#include "engine/renderer/resources/shader_data.h"
#include "game_data/name_ids.h"
#include "game_data/render_data.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_text.h"
#include "game_data/terrain_shaders.h"

#include <cstdio>

namespace game_data {

namespace {

using namespace tarrowen;

// The per-object buffer: the transform, the sun, then what the terrain's draw sets.
enum : u32 {
    SUN_DIRECTION_AT = 64,
    SUN_COLOUR_AT = 80,
    TERRAIN_SIZE_AT = 96,
    HMAP_SIZE_AT = 112,
    LOD_CAMERA_AT = 128,
    BUFFER_SIZE = 144,
    // The draw's patch buffer, by the id it binds it as.
    PATCH_BUFFER = 0xF2DE3925,
};

} // namespace

std::string terrain_material_resource(const std::string &name,
                                      const std::vector<std::array<float, 3>> &colours,
                                      const std::array<std::string, 4> &textures, const std::string &layer,
                                      bool depth_test) {
    const std::string shader_name = "terrain:" + name;
    const u32 shader = id32(shader_name);
    ShaderBlockWriter w = material_block(name.c_str(), shader);
    std::array<bool, 4> textured = {};
    for (u32 i = 0; i < 4; ++i)
        textured[i] = !textures[i].empty();
    OnePassShader terrain =
        one_pass_shader(shader, id32(layer), BUFFER_SIZE,
                        {{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
                         {SHADER_VECTOR4, 1, id32("sun_direction"), SUN_DIRECTION_AT, 0},
                         {SHADER_VECTOR4, 1, id32("sun_color"), SUN_COLOUR_AT, 0},
                         {SHADER_VECTOR3, 1, id32("terrain_size"), TERRAIN_SIZE_AT, 0},
                         {SHADER_VECTOR2, 1, id32("hmap_size"), HMAP_SIZE_AT, 0},
                         {SHADER_VECTOR3, 1, id32("lod_camera_pos"), LOD_CAMERA_AT, 0}},
                        {{STATE_CULL, 0, CULL_BACK, 0}, {STATE_DEPTH_TEST, 0, depth_test ? 1u : 0u, 0}},
                        TERRAIN_VS, terrain_ps(colours, textured));
    if (!terrain.assembled()) return {};
    // The height map and the patch buffer for the vertices, the blend mask and the layers' textures
    // for the pixels; the draw sets the first three's handles, the material's textures the rest.
    ShaderBlockWriter::Template &t = terrain.shader_template;
    const u32 hmap = id32("hmap"), mask = id32("blend_mask");
    const u32 bindings[3] = {hmap, PATCH_BUFFER, mask};
    for (u32 i = 0; i < 3; ++i)
        t.declarations.push_back(
            {bindings[i], ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + BUFFER_SIZE + 16 * i});
    std::vector<std::array<u32, 5>> pixel_resources = {{mask, 3, 0, 0, 0}};
    std::vector<std::pair<u32, u64>> material_textures;
    for (u32 i = 0; i < 4; ++i) {
        if (!textured[i]) continue;
        char variable[16];
        snprintf(variable, sizeof variable, "layer_map_%u", i);
        const u32 id = id32(variable), reg = u32(pixel_resources.size());
        pixel_resources.push_back({id, u32(t.declarations.size()), reg, 0, 0});
        t.declarations.push_back(
            {id, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + BUFFER_SIZE + 16 * (2 + reg)});
        material_textures.push_back({id, IdString64(textures[i].c_str()).id()});
    }
    t.data_size = SHADER_BINDINGS_AT + BUFFER_SIZE + 16 * (2 + u32(pixel_resources.size()));
    terrain.vertex_stage().resources = {{hmap, 1, 0, 0, 0}, {PATCH_BUFFER, 2, 1, 0, 0}};
    terrain.pixel_stage().resources = pixel_resources;
    // Point-sampled, as the mask's texels are; the layers' textures share the sampler.
    terrain.pass.samplers = {{mask, {{SAMPLER_FILTER, 0, POINT_FILTER, 0}}}};
    terrain.pixel_stage().samplers = {{mask, 0, 0}};
    return single_shader_material(std::move(w), terrain, material_textures);
}

} // namespace game_data

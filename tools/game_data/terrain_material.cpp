#include "game_data/terrain_material.h"

#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "game_data/render_data.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_text.h"
#include "game_data/terrain_shaders.h"

#include <cstdio>

namespace game_data {

namespace {

using namespace tarrowen;

u32 terrain_id(const char *name) {
    return IdString32(name).id();
}

// The per-object buffer: the transform, the sun, then what the terrain's draw sets.
enum : u32 {
    SUN_DIRECTION_AT = 64,
    SUN_COLOUR_AT = 80,
    TERRAIN_SIZE_AT = 96,
    HMAP_SIZE_AT = 112,
    LOD_CAMERA_AT = 128,
    BUFFER_SIZE = 144,
    BINDING_AT = 32,
    // The draw's patch buffer, by the id it binds it as.
    PATCH_BUFFER = 0xF2DE3925,
};

} // namespace

std::string terrain_material_resource(const std::string &name,
                                      const std::vector<std::array<float, 3>> &colours,
                                      const std::array<std::string, 4> &textures, const std::string &layer,
                                      bool depth_test) {
    enum : u32 { CULL_BACK = 3, STATE_CULL = 1, STATE_DEPTH_TEST = 10 };
    const std::string shader_name = "terrain:" + name;
    const u32 shader = terrain_id(shader_name.c_str());
    test::ShaderBlockWriter w = material_block(name.c_str(), shader);
    test::ShaderBlockWriter::Template t;
    t.name = shader;
    t.passes = {{terrain_id(layer.c_str()), 0, 0}};
    t.declarations = {{terrain_id("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, terrain_id("world_view_proj"), 0, 0},
                   {SHADER_VECTOR4, 1, terrain_id("sun_direction"), SUN_DIRECTION_AT, 0},
                   {SHADER_VECTOR4, 1, terrain_id("sun_color"), SUN_COLOUR_AT, 0},
                   {SHADER_VECTOR3, 1, terrain_id("terrain_size"), TERRAIN_SIZE_AT, 0},
                   {SHADER_VECTOR2, 1, terrain_id("hmap_size"), HMAP_SIZE_AT, 0},
                   {SHADER_VECTOR3, 1, terrain_id("lod_camera_pos"), LOD_CAMERA_AT, 0}},
                  BUFFER_SIZE,
                  BINDING_AT}};
    // The height map and the patch buffer for the vertices, the blend mask and the layers' textures
    // for the pixels; the draw sets the first three's handles, the material's textures the rest.
    const u32 hmap = terrain_id("hmap"), mask = terrain_id("blend_mask");
    const u32 bindings[3] = {hmap, PATCH_BUFFER, mask};
    for (u32 i = 0; i < 3; ++i)
        t.declarations.push_back(
            {bindings[i], ShaderResourceContext::RESOURCE, BINDING_AT + BUFFER_SIZE + 16 * i});
    std::vector<std::array<u32, 5>> pixel_resources = {{mask, 3, 0, 0, 0}};
    std::vector<std::pair<u32, u64>> material_textures;
    std::array<bool, 4> textured = {};
    for (u32 i = 0; i < 4; ++i) {
        if (textures[i].empty()) continue;
        textured[i] = true;
        char variable[16];
        snprintf(variable, sizeof variable, "layer_map_%u", i);
        const u32 id = terrain_id(variable), reg = u32(pixel_resources.size());
        pixel_resources.push_back({id, u32(t.declarations.size()), reg, 0, 0});
        t.declarations.push_back(
            {id, ShaderResourceContext::RESOURCE, BINDING_AT + BUFFER_SIZE + 16 * (2 + reg)});
        material_textures.push_back({id, IdString64(textures[i].c_str()).id()});
    }
    t.data_size = BINDING_AT + BUFFER_SIZE + 16 * (2 + u32(pixel_resources.size()));
    test::ShaderBlockWriter::PassProgram pass;
    pass.states = {{STATE_CULL, 0, CULL_BACK, 0}, {STATE_DEPTH_TEST, 0, depth_test ? 1u : 0u, 0}};
    const test::ShaderBlockWriter::ConstantBuffer buffer = {terrain_id("per_object"), 0, BUFFER_SIZE, 0, 0};
    pass.stages[0] = {
        {assembled_shader(TERRAIN_VS), 1, {buffer}, {{hmap, 1, 0, 0, 0}, {PATCH_BUFFER, 2, 1, 0, 0}}}};
    pass.stages[4] = {
        {assembled_shader(terrain_ps(colours, textured).c_str()), 1, {buffer}, pixel_resources}};
    if (pass.stages[0][0].bytecode.empty() || pass.stages[4][0].bytecode.empty()) return {};
    // Point-sampled, as the mask's texels are; the layers' textures share the sampler.
    pass.samplers = {{mask, {{0, 0, 0, 0}}}};
    pass.stages[4][0].samplers = {{mask, 0, 0}};
    return single_shader_material(std::move(w), t, pass, material_textures);
}

} // namespace game_data

#include "game_data/light_material.h"

#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "game_data/material_writer.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_text.h"

#include <cstdio>

namespace game_data {

namespace {

using namespace tarrowen;

u32 name_id(const char *name) {
    return IdString32(name).id();
}

// The light's colour (cb0[4], where the modifier puts "light_color") times the material's.
std::string light_ps(const float c[3]) {
    char text[400];
    snprintf(text, sizeof text, R"(ps_5_0
dcl_constantbuffer cb0[5], immediateIndexed
dcl_output o0.xyzw
mul o0.xyz, cb0[4].xyzx, l(%.6f, %.6f, %.6f, 0.0)
mov o0.w, l(1.0)
ret
)",
             c[0], c[1], c[2]);
    return text;
}

} // namespace

std::string light_material_resource(const std::string &name, const float colour[3],
                                    const std::string &layer) {
    enum : u32 { BINDING_AT = 32, BUFFER_SIZE = 80, CULL_NONE = 1, STATE_CULL = 1, STATE_DEPTH_TEST = 10 };
    enum : u32 { BLEND_ENABLE = 30, SOURCE_BLEND = 38, DESTINATION_BLEND = 46, BLEND_ONE = 2 };
    // Registered by name like every material's shaders, so each light material has its own.
    const std::string shader_name = "light:" + name;
    const u32 shader = name_id(shader_name.c_str());
    test::ShaderBlockWriter w;
    w.selection_id = u32(IdString64(name.c_str()).id() >> 32);
    w.compatible = {IdString64("sample").id()};
    w.records = {{name_id("default"), 1, {{shader, {}}}}};
    test::ShaderBlockWriter::Template t;
    t.name = shader;
    t.passes = {{name_id(layer.c_str()), 0, 0}};
    t.data_size = BINDING_AT + BUFFER_SIZE;
    t.declarations = {{name_id("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, name_id("world_view_proj"), 0, 0},
                   {SHADER_VECTOR4, 1, name_id("light_color"), 64, 0}},
                  BUFFER_SIZE,
                  BINDING_AT}};
    w.templates = {t};
    // Both sides of the proxy, over whatever the layers before drew, added.
    test::ShaderBlockWriter::PassProgram pass;
    pass.states = {{STATE_CULL, 0, CULL_NONE, 0},
                   {STATE_DEPTH_TEST, 0, 0, 0},
                   {BLEND_ENABLE, 0, 1, 0},
                   {SOURCE_BLEND, 0, BLEND_ONE, 0},
                   {DESTINATION_BLEND, 0, BLEND_ONE, 0}};
    const test::ShaderBlockWriter::ConstantBuffer buffer = {name_id("per_object"), 0, BUFFER_SIZE, 0, 0};
    pass.stages[0] = {{assembled_shader(clip_space_vs().c_str()), 1, {buffer}}};
    pass.stages[4] = {{assembled_shader(light_ps(colour).c_str()), 1, {buffer}}};
    if (pass.stages[0][0].bytecode.empty() || pass.stages[4][0].bytecode.empty()) return {};
    w.sets = {{{{pass}}, 1}};
    test::MaterialWriter m;
    m.template_id = shader;
    m.shader_block = w.write();
    const std::vector<u8> bytes = m.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

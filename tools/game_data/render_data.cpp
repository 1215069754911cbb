#include "game_data/render_data.h"
#include "game_data/name_ids.h"

#include "dxbc/tpf_assembler.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/cullable_twin.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/config/const_config_item.h"
#include "foundation/config/make_const_config.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "game_data/light_material.h"
#include "game_data/material_writer.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_library_writer.h"
#include "game_data/shader_text.h"
#include "game_data/shading_environment_writer.h"
#include "game_data/text_shaders.h"
#include "game_data/unit_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace game_data {

namespace {

using namespace tarrowen;

std::string bytes_of(const std::vector<u8> &data) {
    return std::string(data.begin(), data.end());
}

// The per-object buffer: the transform, the sun the shading environment binds, then the
// material's "color" and its "inv_jitter_alpha", which scripts may change, and the
// "particle_color" a particle effect's mesh visualizer draws each particle's mesh in.
enum : u32 {
    SUN_DIRECTION_AT = 64,
    SUN_COLOUR_AT = 80,
    COLOUR_AT = 96,
    FADE_AT = 112,
    PARTICLE_COLOUR_AT = 128,
    BUFFER_SIZE = 144,
    // A receiver's buffer adds the world matrix, for the position it writes to its second target.
    WORLD_AT = 144,
    RECEIVER_BUFFER_SIZE = 208,
    // A skinned material's buffer ends with the matrices of its mesh's bones.
    BONES_SIZE = SKIN_BONES * 64,
};

// The colour a faded lit material mixes toward: the sample's clear colour (red, green, blue).
const char *const FADE_COLOUR = "l(0.55, 0.75, 0.95, 0.0)";

// Positions to clip space by the first four rows of cb0, then the further inputs and outputs that
// `moves` passes on.
std::string transform_vs(const char *inputs, const char *outputs, const char *moves) {
    return std::string("vs_5_0\n"
                       "dcl_constantbuffer cb0[4], immediateIndexed\n"
                       "dcl_input v0.xyz : POSITION0\n") +
           inputs + "dcl_output_siv o0.xyzw, position\n" + outputs +
           "dcl_temps 1\n"
           "mov r0.xyz, v0.xyzx\n"
           "mov r0.w, l(1.0)\n"
           "dp4 o0.x, r0.xyzw, cb0[0].xyzw\n"
           "dp4 o0.y, r0.xyzw, cb0[1].xyzw\n"
           "dp4 o0.z, r0.xyzw, cb0[2].xyzw\n"
           "dp4 o0.w, r0.xyzw, cb0[3].xyzw\n" +
           moves + "ret\n";
}

// The normal passes on in object space (the boxes stay upright enough for their faces to keep
// their light). Textured, the mesh's texture coordinates pass on too.
std::string lit_vs(bool textured);

// The register of that file after those of the normal and, when there are, the texture coordinates
// and the vertex colour.
std::string after_normal(char file, bool textured, bool coloured = false) {
    return std::string(1, file) + char('2' + int(textured) + int(coloured));
}

// The position (r0) and the normal (o1) as the bones move them: each the sum over the vertex's four
// bones (the BLENDINDICES channel, `indices`) of its weight (the BLENDWEIGHTS channel, `weights`)
// times the point brought through the bone's matrix (rows from cb0[bones + 4 x index]; the normal
// through its rotation rows only).
void skin_vs(std::string &vs, const std::string &weights, const std::string &indices, u32 bones) {
    std::string code = "mov r1.xyz, l(0.0, 0.0, 0.0, 0.0)\nmov r2.xyz, l(0.0, 0.0, 0.0, 0.0)\n"
                       "ishl r4.xyzw, " +
                       indices + ".xyzw, l(2, 2, 2, 2)\n";
    for (u32 k = 0; k < 4; ++k) {
        const std::string slot(1, "xyzw"[k]);
        const std::string w = weights + "." + std::string(4, "xyzw"[k]);
        auto row = [&](u32 i) { return "cb0[r4." + slot + " + " + std::to_string(bones + i) + "].xyzx"; };
        for (const char *in : {"v0", "v1"}) {
            const std::string v = in;
            code += "mul r3.xyz, " + v + ".xxxx, " + row(0) + "\n";
            code += "mad r3.xyz, " + v + ".yyyy, " + row(1) + ", r3.xyzx\n";
            code += "mad r3.xyz, " + v + ".zzzz, " + row(2) + ", r3.xyzx\n";
            if (v == "v0") code += "add r3.xyz, r3.xyzx, " + row(3) + "\n";
            code += std::string("mad ") + (v == "v0" ? "r1" : "r2") + ".xyz, " + w + ", r3.xyzx, " +
                    (v == "v0" ? "r1" : "r2") + ".xyzx\n";
        }
    }
    vs.replace(vs.find("mov r0.xyz, v0.xyzx\n"), 20, code + "mov r0.xyz, r1.xyzx\n");
    vs.replace(vs.find("mov o1.xyz, v1.xyzx\n"), 20, "mov o1.xyz, r2.xyzx\n");
    vs.replace(vs.find("dcl_temps 1"), 11, "dcl_temps 5");
}

std::string lit_vs(bool textured, bool world_position, bool coloured, bool skinned, u32 buffer_size) {
    std::string vs = lit_vs(textured);
    if (coloured) {
        // The vertex's colour passes on after the other inputs.
        const std::string in = after_normal('v', textured), out = after_normal('o', textured);
        vs.insert(vs.find("dcl_output_siv"), "dcl_input " + in + ".xyzw : COLOR0\n");
        vs.insert(vs.find("dcl_temps"), "dcl_output " + out + ".xyzw : COLOR0\n");
        vs.insert(vs.rfind("ret"), "mov " + out + ".xyzw, " + in + ".xyzw\n");
    }
    if (skinned) {
        const std::string weights = after_normal('v', textured, coloured);
        const std::string indices = "v" + std::to_string(weights[1] - '0' + 1);
        vs.insert(vs.find("dcl_output_siv"), "dcl_input " + weights + ".xyzw : BLENDWEIGHTS0\ndcl_input " +
                                                 indices + ".xyzw : BLENDINDICES0\n");
        skin_vs(vs, weights, indices, buffer_size / 16);
        // The bones are read at the vertex's indices.
        vs.replace(vs.find("cb0[4], immediateIndexed"), 24,
                   "cb0[" + std::to_string((buffer_size + BONES_SIZE) / 16) + "], dynamicIndexed");
    }
    if (!world_position) return vs;
    // The world position goes out after the other outputs, from the rows of "world".
    const std::string reg = after_normal('o', textured, coloured);
    if (!skinned) vs.replace(vs.find("cb0[4]"), 6, "cb0[13]");
    vs.insert(vs.find("dcl_temps"), "dcl_output " + reg + ".xyz : TEXCOORD1\n");
    vs.insert(vs.rfind("ret"), "dp4 " + reg + ".x, r0.xyzw, cb0[9].xyzw\ndp4 " + reg +
                                   ".y, r0.xyzw, cb0[10].xyzw\n" + "dp4 " + reg +
                                   ".z, r0.xyzw, cb0[11].xyzw\n");
    return vs;
}

std::string lit_vs(bool textured) {
    return textured ? transform_vs("dcl_input v1.xyz : NORMAL0\ndcl_input v2.xy : TEXCOORD0\n",
                                   "dcl_output o1.xyz : NORMAL0\ndcl_output o2.xy : TEXCOORD0\n",
                                   "mov o1.xyz, v1.xyzx\nmov o2.xy, v2.xyxx\n")
                    : transform_vs("dcl_input v1.xyz : NORMAL0\n", "dcl_output o1.xyz : NORMAL0\n",
                                   "mov o1.xyz, v1.xyzx\n");
}

// Positions to clip space, for the depth of a shadow map only.
std::string caster_vs() {
    return transform_vs("", "", "");
}

// A quarter of ambient light, three quarters of the sun by the cosine of its angle to the normal
// (blended between the corners' normals, so brought back to length 1), times the material's colour and the
// particle's (white but for a particle's mesh); textured, times the texel of t0. Then mixed toward the clear
// colour by "inv_jitter_alpha" (0 leaves the colour, 1 gives the clear colour: a unit faded out of view).
std::string lit_ps(bool textured) {
    const char *const sampler = textured ? "dcl_sampler s0, mode_default\n"
                                           "dcl_resource_texture2d (float,float,float,float) t0\n"
                                         : "";
    const char *const texcoord = textured ? "dcl_input_ps linear v2.xy : TEXCOORD0\n" : "";
    // Level 0 of what is resident: a streamed texture shows its largest level in memory.
    const char *const sample = textured ? "sample_l r1.xyzw, v2.xyxx, t0.xyzw, s0, l(0.0)\n" : "";
    const char *const texel = textured ? "mul r0.xyz, r0.xyzx, r1.xyzx\n" : "";
    char text[1000];
    snprintf(text, sizeof text, R"(ps_5_0
dcl_constantbuffer cb0[9], immediateIndexed
%sdcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyz : NORMAL0
%sdcl_output o0.xyzw
dcl_temps 3
%sdp3 r0.x, v1.xyzx, v1.xyzx
rsq r0.x, r0.x
mul r0.xyz, r0.xxxx, v1.xyzx
dp3 r0.x, r0.xyzx, cb0[4].xyzx
max r0.x, r0.x, l(0.0)
mad r0.x, r0.x, l(0.75), l(0.25)
mul r0.xyz, r0.xxxx, cb0[5].xyzx
%smul r0.xyz, r0.xyzx, cb0[6].xyzx
mul r0.xyz, r0.xyzx, cb0[8].xyzx
add r2.xyz, -r0.xyzx, %s
mad o0.xyz, r2.xyzx, cb0[7].xxxx, r0.xyzx
mov o0.w, l(1.0)
ret
)",
             sampler, texcoord, sample, texel, FADE_COLOUR);
    return text;
}

// A receiver also writes its world position (w = 1, where the clear leaves 0) to the second target.
std::string lit_ps(bool textured, bool world_position, bool coloured) {
    std::string ps = lit_ps(textured);
    if (coloured) {
        // The lit colour times the vertex's, before the fade.
        const std::string reg = after_normal('v', textured);
        ps.insert(ps.find("dcl_output o0"), "dcl_input_ps linear " + reg + ".xyzw : COLOR0\n");
        ps.insert(ps.find("add r2.xyz"), "mul r0.xyz, r0.xyzx, " + reg + ".xyzx\n");
    }
    if (!world_position) return ps;
    const std::string reg = after_normal('v', textured, coloured);
    ps.insert(ps.find("dcl_output o0"), "dcl_input_ps linear " + reg + ".xyz : TEXCOORD1\n");
    ps.insert(ps.find("dcl_temps"), "dcl_output o1.xyzw\n");
    ps.insert(ps.rfind("ret"), "mov o1.xyz, " + reg + ".xyzx\nmov o1.w, l(1.0)\n");
    return ps;
}

std::vector<u8> assembled(const char *source) {
    Array<u8> out(memory_globals::default_allocator());
    char error[160];
    if (!dxbc::assemble(source, out, error, sizeof error)) {
        fprintf(stderr, "write_sample_data: a shader does not assemble: %s\n", error);
        return {};
    }
    return std::vector<u8>(out.begin(), out.end());
}

// The texture a textured material binds, by the variable its shaders read.
const char *const TEXTURE_VARIABLE = "diffuse_map";

// The texture's binding follows the buffer in the shader's data; texels are point-sampled by t0.
void bind_texture(ShaderBlockWriter::Template &t, ShaderBlockWriter::PassProgram &pass, u32 buffer_size) {
    const u32 texture = id32(TEXTURE_VARIABLE);
    t.declarations.push_back({texture, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + buffer_size});
    t.data_size += 16;
    pass.samplers = {{texture, {{SAMPLER_FILTER, 0, POINT_FILTER, 0}}}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL][0].resources = {{texture, 1, 0, 0, 0}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL][0].samplers = {{texture, 0, 0}};
}

std::vector<u8> lit_shader_block(const char *material, const char *layer, bool depth_test, bool textured,
                                 bool shadow_caster, bool world_position, bool coloured, bool skinned) {
    const u32 lit_size = world_position ? RECEIVER_BUFFER_SIZE : BUFFER_SIZE;
    const u32 buffer_size = lit_size + (skinned ? u32(BONES_SIZE) : 0u);
    // Shaders are registered by name, so each material's has its own.
    const std::string shader_name = std::string("lit:") + material;
    const char *const shader = shader_name.c_str();
    ShaderBlockWriter w = material_block(material, id32(shader));
    std::vector<ShaderBlockWriter::Variable> variables = {
        {SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
        {SHADER_VECTOR4, 1, id32("sun_direction"), SUN_DIRECTION_AT, 0},
        {SHADER_VECTOR4, 1, id32("sun_color"), SUN_COLOUR_AT, 0},
        {SHADER_VECTOR4, 1, id32("color"), COLOUR_AT, 0},
        {SHADER_SCALAR, 1, id32("inv_jitter_alpha"), FADE_AT, 0},
        {SHADER_VECTOR4, 1, id32("particle_color"), PARTICLE_COLOUR_AT, 0}};
    if (world_position) variables.push_back({SHADER_MATRIX4X4, 1, id32("world"), WORLD_AT, 0});
    if (skinned) variables.push_back({SHADER_MATRIX4X4, SKIN_BONES, id32("bones"), lit_size, 0});
    // An empty layer draws in none (the editor's own materials, which a game never shows). Without
    // the depth test layers draw in order and each box hides its own far faces; with it the layer
    // needs a depth target. Depth writes stay on either way.
    OnePassShader lit =
        one_pass_shader(id32(shader), *layer ? id32(layer) : 0u, buffer_size, variables,
                        {{STATE_CULL, 0, CULL_BACK, 0}, {STATE_DEPTH_TEST, 0, depth_test ? 1u : 0u, 0}},
                        lit_vs(textured, world_position, coloured, skinned, lit_size),
                        lit_ps(textured, world_position, coloured));
    if (!lit.assembled()) return {};
    if (textured) bind_texture(lit.shader_template, lit.pass, buffer_size);
    w.templates = {lit.shader_template};
    w.sets = {{{{lit.pass}}, shader_block::RENDER_BACKEND_D3D12}};
    if (shadow_caster) {
        // Shadow maps draw their casters in the "shadow_caster" context, outside any layer, depth only.
        const std::string caster_name = shader_name + ":shadow_caster";
        const u32 caster = id32(caster_name.c_str());
        w.records.push_back({id32("shadow_caster"), 1, {{caster, {}}}});
        ShaderBlockWriter::Template c;
        c.name = caster;
        c.passes = {{0, 0, 0}};
        c.data_size = SHADER_BINDINGS_AT + 64;
        c.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
        c.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0}}, 64, SHADER_BINDINGS_AT}};
        w.templates.push_back(c);
        ShaderBlockWriter::PassProgram depth;
        depth.states = {{STATE_CULL, 0, CULL_NONE, 0}};
        depth.stages[ShaderPassProgram::STAGE_VERTEX] = {{assembled(caster_vs().c_str()),
                                                          shader_block::RENDER_BACKEND_D3D12,
                                                          {{id32("per_object"), 0, 64, 0, 0}}}};
        if (depth.stages[ShaderPassProgram::STAGE_VERTEX][0].bytecode.empty()) return {};
        w.sets[0].lists.push_back({depth});
    }
    return w.write();
}

// Debug lines: the colour as the line packs it, alpha in the top byte and blue in the lowest,
// which the vertex format reads in byte order as red, green, blue, alpha.
std::string line_vs() {
    return transform_vs("dcl_input v1.xyzw : COLOR0\n", "dcl_output o1.xyzw : COLOR0\n",
                        "mov o1.xyzw, v1.zyxw\n");
}

const char *const LINE_PS = R"(ps_5_0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

// The per-object buffer of a line shader: the transform alone.
const u32 LINE_BUFFER_SIZE = 64;

// Both sides of every line, and no depth test: the sample draws without a depth buffer.
ShaderBlockWriter::PassProgram line_pass() {
    ShaderBlockWriter::PassProgram pass;
    pass.states = {{STATE_CULL, 0, CULL_NONE, 0}, {STATE_DEPTH_TEST, 0, 0, 0}};
    const ShaderBlockWriter::ConstantBuffer buffer = {id32("per_object"), 0, LINE_BUFFER_SIZE, 0, 0};
    const std::vector<u8> vs = assembled(line_vs().c_str()), ps = assembled(LINE_PS);
    if (vs.empty() || ps.empty()) return {};
    pass.stages[ShaderPassProgram::STAGE_VERTEX] = {{vs, shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL] = {{ps, shader_block::RENDER_BACKEND_D3D12, {}}};
    return pass;
}

// Both sides, blended over what is there by the alpha the pixel shader writes.
std::vector<ShaderBlockWriter::State> blended_states(bool depth_test) {
    return {{STATE_CULL, 0, CULL_NONE, 0},
            {STATE_DEPTH_TEST, 0, depth_test ? 1u : 0u, 0},
            {BLEND_ENABLE, 0, 1, 0},
            {SOURCE_BLEND, 0, SOURCE_ALPHA, 0},
            {DESTINATION_BLEND, 0, INVERSE_SOURCE_ALPHA, 0}};
}

// GUI triangles: the colour packs as the lines' does. Drawn over what is there, blended by their
// alpha, both sides; the world GUI's shader tests depth.
} // namespace

// A particle billboard's vertex program. Each corner of the quad (POSITION1, -1 to 1) lies half the
// particle's size (TEXCOORD7: width and height in metres) from the particle's projected position
// (POSITION0) along the screen's axes: the lengths of the projection's first two columns (rows
// `projection` and `projection` + 1 of cb0) turn metres across the view into clip space. With a
// pivot the corner is taken about TEXCOORD6, the point of the quad (-1 to 1 on each axis) that lies
// at the particle; with a rotation it then turns by the angle whose cosine and sine TEXCOORD1 holds,
// anticlockwise on the screen. The pixel takes the particle's colour, COLOR0: the packed colour
// word, alpha in the top byte and blue in the lowest as the lines' is, its alpha stored through a
// square root; the vertex format reads the bytes as red, green, blue, alpha, so the program swaps red
// and blue and squares the alpha. With an atlas of `columns` by `rows` its texture coordinate
// (TEXCOORD0) is the cell of the particle's whole frame (TEXCOORD0 in), read along the rows from the
// top left.
std::string billboard_vs(const BillboardChannels &c, u32 projection, u32 columns, u32 rows) {
    u32 next = 4;
    const auto input = [&next](const char *mask, const char *semantic) {
        return "dcl_input v" + std::to_string(next) + mask + " : " + semantic + "\n";
    };
    std::string declared = "dcl_input v0.xy : POSITION1\ndcl_input v1.xyz : POSITION0\n"
                           "dcl_input v2.xyzw : COLOR0\ndcl_input v3.xy : TEXCOORD7\n";
    std::string corner;
    if (c.pivot) {
        declared += input(".xy", "TEXCOORD6");
        corner += "add r2.xy, r2.xyxx, -v" + std::to_string(next++) + ".xyxx\n";
    }
    // Sized in metres before it turns, so that its height keeps to its axis.
    corner += "mul r2.xy, r2.xyxx, v3.xyxx\n";
    if (c.rotation) {
        declared += input(".xy", "TEXCOORD1");
        const std::string v = "v" + std::to_string(next++);
        corner += "mul r1.xy, r2.xxxx, " + v + ".xyxx\nmad r1.x, -r2.y, " + v + ".y, r1.x\nmad r1.y, r2.y, " +
                  v + ".x, r1.y\nmov r2.xy, r1.xyxx\n";
    }
    std::string outputs, cell;
    if (columns) {
        declared += input(".x", "TEXCOORD0");
        outputs = "dcl_output o2.xy : TEXCOORD0\n";
        char text[600];
        snprintf(
            text, sizeof text,
            "round_ni r1.x, v%u.x\nadd r1.y, r1.x, l(0.5)\nmul r1.y, r1.y, l(%.9f)\nround_ni r1.y, r1.y\n"
            "mad r1.x, r1.y, l(%.9f), r1.x\nmad r0.x, v0.x, l(0.5), l(0.5)\nmad r0.y, v0.y, l(-0.5), l(0.5)\n"
            "add r0.xy, r0.xyxx, r1.xyxx\nmul o2.xy, r0.xyxx, l(%.9f, %.9f, 0.0, 0.0)\n",
            next++, 1.0 / columns, -double(columns), 1.0 / columns, 1.0 / rows);
        cell = text;
    }
    char scale[200];
    snprintf(scale, sizeof scale,
             "dp3 r1.x, cb0[%u].xyzx, cb0[%u].xyzx\ndp3 r1.y, cb0[%u].xyzx, cb0[%u].xyzx\n", projection,
             projection, projection + 1, projection + 1);
    return "vs_5_0\ndcl_constantbuffer cb0[" + std::to_string(projection + 2) + "], immediateIndexed\n" +
           declared + "dcl_output_siv o0.xyzw, position\ndcl_output o1.xyzw : COLOR0\n" + outputs +
           "dcl_temps 4\nmov r0.xyz, v1.xyzx\nmov r0.w, l(1.0)\ndp4 r3.x, r0.xyzw, cb0[0].xyzw\n"
           "dp4 r3.y, r0.xyzw, cb0[1].xyzw\ndp4 r3.z, r0.xyzw, cb0[2].xyzw\ndp4 r3.w, r0.xyzw, cb0[3].xyzw\n"
           "mov r2.xy, v0.xyxx\n" +
           corner + scale +
           "sqrt r1.xy, r1.xyxx\nmul r1.xy, r1.xyxx, l(0.5, 0.5, 0.0, 0.0)\nmad o0.xy, r2.xyxx, r1.xyxx, "
           "r3.xyxx\n"
           "mov o0.zw, r3.zzzw\nmov o1.xyz, v2.zyxz\nmul o1.w, v2.wwww, v2.wwww\n" +
           cell + "ret\n";
}

// A particle ribbon's vertex program: each particle's pair of strip vertices (POSITION1: the side,
// +1 or -1) lies half its width (TEXCOORD7, metres) either side of the particle's projected position
// (POSITION0), across the way the ribbon goes on the screen there (the step to a metre along its
// TANGENT0, in metres across the view at the particle's depth); the lengths of the projection's
// first two columns (rows `projection` and `projection` + 1 of cb0) turn metres into clip space. The
// colour as a billboard's; its texture coordinate (TEXCOORD0) the distance along the ribbon (the
// TEXCOORD0 in, 0 at the newest particle, 1 at the oldest) across, and the side, 0 to 1, down.
std::string ribbon_vs(u32 projection) {
    char text[2000];
    snprintf(text, sizeof text, R"(vs_5_0
dcl_constantbuffer cb0[%u], immediateIndexed
dcl_input v0.x : POSITION1
dcl_input v1.xyz : POSITION0
dcl_input v2.xyzw : COLOR0
dcl_input v3.xyz : TANGENT0
dcl_input v4.x : TEXCOORD7
dcl_input v5.x : TEXCOORD0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : COLOR0
dcl_output o2.xy : TEXCOORD0
dcl_temps 4
mov r0.xyz, v1.xyzx
mov r0.w, l(1.0)
dp4 r1.x, r0.xyzw, cb0[0].xyzw
dp4 r1.y, r0.xyzw, cb0[1].xyzw
dp4 r1.z, r0.xyzw, cb0[2].xyzw
dp4 r1.w, r0.xyzw, cb0[3].xyzw
add r0.xyz, v1.xyzx, v3.xyzx
dp4 r2.x, r0.xyzw, cb0[0].xyzw
dp4 r2.y, r0.xyzw, cb0[1].xyzw
dp4 r2.w, r0.xyzw, cb0[3].xyzw
div r3.xy, r2.xyxx, r2.wwww
div r0.xy, r1.xyxx, r1.wwww
add r3.xy, r3.xyxx, -r0.xyxx
mul r3.xy, r3.xyxx, r1.wwww
dp3 r0.x, cb0[%u].xyzx, cb0[%u].xyzx
dp3 r0.y, cb0[%u].xyzx, cb0[%u].xyzx
sqrt r0.xy, r0.xyxx
div r3.xy, r3.xyxx, r0.xyxx
dp2 r0.z, r3.xyxx, r3.xyxx
max r0.z, r0.z, l(0.000000000001)
rsq r0.z, r0.z
mul r3.xy, r3.xyxx, r0.zzzz
mul r0.z, v4.x, l(0.5)
mul r0.z, r0.z, v0.x
mul r2.x, -r3.y, r0.z
mul r2.y, r3.x, r0.z
mad o0.xy, r2.xyxx, r0.xyxx, r1.xyxx
mov o0.zw, r1.zzzw
mov o1.xyz, v2.zyxz
mul o1.w, v2.wwww, v2.wwww
mov o2.x, v5.x
mad o2.y, v0.x, l(-0.5), l(0.5)
ret
)",
             projection + 2, projection, projection, projection + 1, projection + 1);
    return text;
}

const char *const VERTEX_COLOUR_PS = R"(ps_5_0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_output o0.xyzw
mov o0.xyzw, v1.xyzw
ret
)";

ShaderBlockWriter material_block(const char *material, u32 shader) {
    ShaderBlockWriter w;
    w.selection_id = u32(IdString64(material).id() >> 32);
    w.compatible = {IdString64(COMPATIBLE_WITH).id()};
    w.records = {{id32("default"), 1, {{shader, {}}}}};
    return w;
}

bool OnePassShader::assembled() const {
    return !pass.stages[ShaderPassProgram::STAGE_VERTEX].empty();
}
ShaderBlockWriter::Stage &OnePassShader::vertex_stage() {
    return pass.stages[ShaderPassProgram::STAGE_VERTEX][0];
}
ShaderBlockWriter::Stage &OnePassShader::pixel_stage() {
    return pass.stages[ShaderPassProgram::STAGE_PIXEL][0];
}

OnePassShader one_pass_shader(u32 shader, u32 layer, u32 buffer_size,
                              std::vector<ShaderBlockWriter::Variable> variables,
                              std::vector<ShaderBlockWriter::State> states, const std::string &vertex_source,
                              const std::string &pixel_source) {
    OnePassShader out;
    ShaderBlockWriter::Template &t = out.shader_template;
    t.name = shader;
    t.passes = {{layer, 0, 0}};
    t.data_size = SHADER_BINDINGS_AT + buffer_size;
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{std::move(variables), buffer_size, SHADER_BINDINGS_AT}};
    out.pass.states = std::move(states);
    const std::vector<u8> vs = assembled(vertex_source.c_str()), ps = assembled(pixel_source.c_str());
    if (vs.empty() || ps.empty()) return out;
    const ShaderBlockWriter::ConstantBuffer buffer = {id32("per_object"), 0, buffer_size, 0, 0};
    out.pass.stages[ShaderPassProgram::STAGE_VERTEX] = {{vs, shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    out.pass.stages[ShaderPassProgram::STAGE_PIXEL] = {{ps, shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    return out;
}

std::string single_shader_material(ShaderBlockWriter w, const OnePassShader &shader,
                                   const std::vector<std::pair<u32, u64>> &textures) {
    w.templates = {shader.shader_template};
    w.sets = {{{{shader.pass}}, shader_block::RENDER_BACKEND_D3D12}};
    MaterialWriter m;
    m.template_id = shader.shader_template.name;
    m.textures = textures;
    m.shader_block = w.write();
    return bytes_of(m.write());
}

namespace {

// The built-in billboard's buffer: the transform, then the projection.
const u32 BILLBOARD_BUFFER_SIZE = 128;

// A billboard's, or with no channels a ribbon's.
ShaderBlockWriter::PassProgram particle_pass(bool depth_test, const BillboardChannels *channels) {
    ShaderBlockWriter::PassProgram pass;
    pass.states = blended_states(depth_test);
    const ShaderBlockWriter::ConstantBuffer buffer = {id32("per_object"), 0, BILLBOARD_BUFFER_SIZE, 0, 0};
    const std::vector<u8> vs = assembled((channels ? billboard_vs(*channels, 4) : ribbon_vs(4)).c_str()),
                          ps = assembled(VERTEX_COLOUR_PS);
    if (vs.empty() || ps.empty()) return {};
    pass.stages[ShaderPassProgram::STAGE_VERTEX] = {{vs, shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL] = {{ps, shader_block::RENDER_BACKEND_D3D12, {}}};
    return pass;
}

ShaderBlockWriter::PassProgram gui_pass(bool depth_test) {
    ShaderBlockWriter::PassProgram pass = line_pass();
    if (pass.stages[ShaderPassProgram::STAGE_VERTEX].empty()) return {};
    pass.states = blended_states(depth_test);
    return pass;
}

// GUI materials draw over the GUI vertex (position, normal, colour, texture coordinate): the vertex
// colour times the material's "color", and textured times the texel of "diffuse_map" at the
// vertex's coordinate, blended by alpha.
const u32 GUI_COLOUR_AT = 64, GUI_BUFFER_SIZE = 80;

std::string gui_ps(bool textured) {
    char text[700];
    snprintf(text, sizeof text, R"(ps_5_0
dcl_constantbuffer cb0[5], immediateIndexed
%sdcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_input_ps linear v2.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
mul r0.xyzw, v1.xyzw, cb0[4].xyzw
%sret
)",
             textured ? "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
                      : "",
             textured ? "sample r1.xyzw, v2.xyxx, t0.xyzw, s0\nmul o0.xyzw, r0.xyzw, r1.xyzw\n"
                      : "mov o0.xyzw, r0.xyzw\n");
    std::string out = text;
    if (textured) out.replace(out.find("dcl_temps 1"), 11, "dcl_temps 2");
    return out;
}

// A blended block of one pass whose programs read the per-object world_view_proj and colour (the
// GUI's layout), the pixel program sampling the material's texture when `textured`.
// With `projection` the buffer holds the projection after the colour, as billboards read it.
std::vector<u8> colour_block(const char *material, u32 shader, const char *layer, const std::string &vs,
                             bool textured, bool projection = false) {
    ShaderBlockWriter w = material_block(material, shader);
    const u32 size = GUI_BUFFER_SIZE + (projection ? 64 : 0);
    ShaderBlockWriter::Template t;
    t.name = shader;
    t.passes = {{id32(layer), 0, 0}};
    t.data_size = SHADER_BINDINGS_AT + size;
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
                   {SHADER_VECTOR4, 1, id32("color"), GUI_COLOUR_AT, 0}},
                  size,
                  SHADER_BINDINGS_AT}};
    if (projection) t.layouts[0].variables.push_back({SHADER_MATRIX4X4, 1, id32("proj"), GUI_BUFFER_SIZE, 0});
    w.templates = {t};
    ShaderBlockWriter::PassProgram pass;
    pass.states = blended_states(false);
    const ShaderBlockWriter::ConstantBuffer buffer = {id32("per_object"), 0, size, 0, 0};
    pass.stages[ShaderPassProgram::STAGE_VERTEX] = {
        {assembled(vs.c_str()), shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL] = {
        {assembled(gui_ps(textured).c_str()), shader_block::RENDER_BACKEND_D3D12, {buffer}}};
    if (pass.stages[ShaderPassProgram::STAGE_VERTEX][0].bytecode.empty() ||
        pass.stages[ShaderPassProgram::STAGE_PIXEL][0].bytecode.empty())
        return {};
    if (textured) bind_texture(w.templates[0], pass, size);
    w.sets = {{{{pass}}, shader_block::RENDER_BACKEND_D3D12}};
    return w.write();
}

std::vector<u8> gui_shader_block(const char *material, const char *layer, bool textured) {
    const std::string vs = transform_vs("dcl_input v1.xyzw : COLOR0\ndcl_input v2.xy : TEXCOORD0\n",
                                        "dcl_output o1.xyzw : COLOR0\ndcl_output o2.xy : TEXCOORD0\n",
                                        "mov o1.xyzw, v1.zyxw\nmov o2.xy, v2.xyxx\n");
    return colour_block(material, id32((std::string("gui:") + material).c_str()), layer, vs, textured);
}

// The text programs read the font's two textures, which the GUI binds for every text, and the
// text's whole transform as "world".
std::vector<u8> text_shader_block(const char *material, bool weight, bool depth_test) {
    const u32 shader = id32((std::string("text:") + material).c_str());
    const u32 curve = id32("curve_map"), band = id32("band_map");
    ShaderBlockWriter w = material_block(material, shader);
    ShaderBlockWriter::Template t;
    t.name = shader;
    t.passes = {{id32(TEXT_LAYER), 0, 0}};
    t.data_size = SHADER_BINDINGS_AT + 64 + 32;
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0},
                      {curve, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + 64},
                      {band, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + 64 + 16}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world"), 0, 0}}, 64, SHADER_BINDINGS_AT}};
    w.templates = {t};
    ShaderBlockWriter::PassProgram pass;
    pass.states = blended_states(depth_test);
    pass.stages[ShaderPassProgram::STAGE_VERTEX] = {
        {assembled(TEXT_VS), shader_block::RENDER_BACKEND_D3D12, {{id32("per_object"), 0, 64, 0, 0}}}};
    pass.stages[ShaderPassProgram::STAGE_PIXEL] = {
        {assembled(text_ps(weight).c_str()), shader_block::RENDER_BACKEND_D3D12, {}}};
    if (pass.stages[ShaderPassProgram::STAGE_VERTEX][0].bytecode.empty() ||
        pass.stages[ShaderPassProgram::STAGE_PIXEL][0].bytecode.empty())
        return {};
    pass.stages[ShaderPassProgram::STAGE_PIXEL][0].resources = {{curve, 1, 0, 0, 0}, {band, 2, 1, 0, 0}};
    w.sets = {{{{pass}}, shader_block::RENDER_BACKEND_D3D12}};
    return w.write();
}

} // namespace

std::vector<std::string> text_material_names() {
    // The suffixes in the order the text operations add them.
    std::vector<std::string> names = {std::string(TEXT_MATERIAL) + "_depth",
                                      std::string(TEXT_MATERIAL) + "_write_mask"};
    const char *const suffixes[4] = {"_weight", "_super", "_multi_color", "_masked"};
    for (u32 set = 0; set < 16; ++set) {
        std::string name = TEXT_MATERIAL;
        for (u32 i = 0; i < 4; ++i)
            if (set & (1u << i)) name += suffixes[i];
        names.push_back(name);
    }
    return names;
}

std::string text_material_resource(const std::string &name) {
    const bool weight = name.find("_weight") != std::string::npos,
               depth = name.find("_depth") != std::string::npos;
    MaterialWriter w;
    w.template_id = id32(("text:" + name).c_str());
    w.shader_block = text_shader_block(name.c_str(), weight, depth);
    if (w.shader_block.empty()) return {};
    return bytes_of(w.write());
}

MeshRecord box_geometry(const float half[3], u32 slot) {
    std::vector<float> vertices; // position, normal and texture coordinate, interleaved
    std::vector<u16> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            // u x v = n, so the corners run counter-clockwise seen from outside.
            float n[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            n[axis] = float(sign);
            u[(axis + 1) % 3] = float(sign);
            v[(axis + 2) % 3] = 1;
            const u16 first = u16(vertices.size() / 8);
            for (const auto &[a, b] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) {
                float p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = (n[i] + a * u[i] + b * v[i]) * half[i];
                vertices.insert(vertices.end(), p, p + 3);
                vertices.insert(vertices.end(), n, n + 3);
                // A texture repeats every unit of the box's x and y.
                vertices.insert(vertices.end(), {p[0], p[1]});
            }
            for (u16 i : {0, 1, 2, 2, 1, 3})
                indices.push_back(u16(first + i));
        }
    }
    return mesh_geometry_record(vertices, indices, slot);
}

MeshRecord mesh_geometry_record(const std::vector<float> &vertices, const std::vector<u16> &indices, u32 slot,
                                const std::vector<std::array<u8, 4>> &colours, const SkinChannels &skin) {
    auto bytes = [](const auto &values) {
        const u8 *p = reinterpret_cast<const u8 *>(values.data());
        return std::vector<u8>(p, p + values.size() * sizeof(values[0]));
    };
    MeshRecord geometry;
    const u32 count = u32(vertices.size() / 8);
    geometry.streams = {{bytes(vertices), {0, 32, 0, count}}};
    // POSITION and NORMAL, float3 each, and TEXCOORD, float2.
    geometry.channels = {{0, 2, 0, 0, 0}, {1, 2, 0, 0, 0}, {4, 1, 0, 0, 0}};
    const std::vector<std::array<float, 4>> &weights = skin.weights;
    if (!colours.empty() || !weights.empty()) {
        // Then COLOR, four bytes read as 0 to 1, BLENDWEIGHTS, four floats, and BLENDINDICES, four
        // 32-bit integers.
        std::vector<u8> &out = geometry.streams[0].bytes;
        out.clear();
        for (u32 v = 0; v < count; ++v) {
            const u8 *floats = reinterpret_cast<const u8 *>(&vertices[8 * v]);
            out.insert(out.end(), floats, floats + 32);
            if (!colours.empty()) out.insert(out.end(), colours[v].begin(), colours[v].end());
            if (!weights.empty()) {
                const u8 *w = reinterpret_cast<const u8 *>(weights[v].data());
                out.insert(out.end(), w, w + 16);
                const u8 *b = reinterpret_cast<const u8 *>(skin.bones[v].data());
                out.insert(out.end(), b, b + 16);
            }
        }
        geometry.streams[0].stored_words[1] = 32 + (colours.empty() ? 0 : 4) + (weights.empty() ? 0 : 32);
        if (!colours.empty()) geometry.channels.push_back({5, 4, 0, 0, 0});
        if (!weights.empty())
            geometry.channels.insert(geometry.channels.end(), {{7, 3, 0, 0, 0}, {6, 12, 0, 0, 0}});
    }
    geometry.stored_index_words = {0, 0, u32(indices.size()), 0};
    geometry.index_bytes = bytes(indices);
    geometry.ranges = {{0, 0, u32(indices.size() / 3), 0}};
    // The box about the positions, and the sphere about the origin that holds them.
    float bounds[7] = {0, 0, 0, 0, 0, 0, 0};
    for (size_t v = 0; v < vertices.size(); v += 8) {
        const float *p = &vertices[v];
        for (int i = 0; i < 3; ++i) {
            bounds[i] = v ? std::min(bounds[i], p[i]) : p[i];
            bounds[3 + i] = v ? std::max(bounds[3 + i], p[i]) : p[i];
        }
        bounds[6] = std::max(bounds[6], std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    memcpy(geometry.bounds.data(), bounds, sizeof bounds);
    geometry.materials = {slot};
    return geometry;
}

namespace {

// One root node "root" at the unit's pose.
std::vector<u8> root_graph() {
    Bytes graph;
    const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    graph.u32s({1}).raw(local, sizeof local).raw(world, sizeof world).u16s({0, 0}).u32s({id32("root")});
    return graph.data;
}

} // namespace

std::string render_config_resource(const ConfigValue &tree) {
    Allocator &a = memory_globals::default_allocator();
    const MemoryBlock block = make_const_config(a, tree);
    std::string bytes(static_cast<const char *>(block.pointer), block.size);
    a.deallocate(block.pointer);
    return bytes;
}

namespace {

// A material of the shader block, whose "color" defaults to the file's colour, with its texture.
// Lit materials also hold the scalar "inv_jitter_alpha", 0, and the "particle_color", white.
std::string coloured_material(const std::string &template_name, std::vector<u8> block, const float colour[3],
                              const std::string &texture, bool lit) {
    if (block.empty()) return {};
    MaterialWriter w;
    w.template_id = id32(template_name.c_str());
    w.shader_block = std::move(block);
    const float values[9] = {colour[0], colour[1], colour[2], 1, 0, 1, 1, 1, 1};
    w.variables = {{SHADER_VECTOR4, 1, id32("color"), 0, 0}};
    if (lit) {
        w.variables.push_back({SHADER_SCALAR, 1, id32("inv_jitter_alpha"), 16, 0});
        w.variables.push_back({SHADER_VECTOR4, 1, id32("particle_color"), 20, 0});
    }
    w.values.resize(lit ? sizeof values : 16);
    memcpy(w.values.data(), values, w.values.size());
    if (!texture.empty()) w.textures = {{id32(TEXTURE_VARIABLE), IdString64(texture.c_str()).id()}};
    return bytes_of(w.write());
}

// A textured billboard: the built-in billboard's quad with a size, a rotation and a pivot, its
// texture coordinate the cell of the particle's whole frame in an atlas of `columns` by `rows`; the
// pixel is the GUI's textured one (vertex colour, read as the built-in billboard's, times "color"
// times the texel).
std::vector<u8> atlas_billboard_block(const char *material, const char *layer, u32 columns, u32 rows) {
    return colour_block(material, id32((std::string("particle:") + material).c_str()), layer,
                        billboard_vs({true, true}, GUI_BUFFER_SIZE / 16, columns, rows), true, true);
}

} // namespace

std::string material_resource(const std::string &name, const float colour[3], const std::string &layer,
                              bool depth_test, const std::string &texture, bool shadow_caster,
                              bool world_position, bool vertex_colours, bool skinned) {
    return coloured_material("lit:" + name,
                             lit_shader_block(name.c_str(), layer.c_str(), depth_test, !texture.empty(),
                                              shadow_caster, world_position, vertex_colours, skinned),
                             colour, texture, true);
}

std::string billboard_material_resource(const std::string &name, const float colour[3],
                                        const std::string &layer, const std::string &texture, u32 columns,
                                        u32 rows) {
    return coloured_material("particle:" + name,
                             atlas_billboard_block(name.c_str(), layer.c_str(), columns, rows), colour,
                             texture, false);
}

std::string ribbon_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                     const std::string &texture) {
    return coloured_material("ribbon:" + name,
                             colour_block(name.c_str(), id32(("ribbon:" + name).c_str()), layer.c_str(),
                                          ribbon_vs(GUI_BUFFER_SIZE / 16), !texture.empty(), true),
                             colour, texture, false);
}

std::string gui_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                  const std::string &texture) {
    return coloured_material("gui:" + name, gui_shader_block(name.c_str(), layer.c_str(), !texture.empty()),
                             colour, texture, false);
}

// A geometry extra table binding one tree to the box's geometry: a single leaf over its 12
// triangles, all of slot 0.
std::vector<u8> box_triangle_tree(const float half[3]) {
    // The table: one pair {geometry 0, the tree at byte 12}; the tree: one node at 12, entries at 44.
    std::vector<u32> words = {1, 0, 12, 1, 12, 44};
    float box[6] = {-half[0], -half[1], -half[2], half[0], half[1], half[2]};
    for (float f : box) {
        u32 w;
        memcpy(&w, &f, 4);
        words.push_back(w);
    }
    words.push_back(0);  // first entry
    words.push_back(12); // end
    for (u32 t = 0; t < 12; ++t)
        words.push_back(t);
    std::vector<u8> out(words.size() * 4);
    memcpy(out.data(), words.data(), out.size());
    return out;
}

std::string box_unit_resource(const float half[3], const std::string &actor_template,
                              const std::string &material) {
    UnitWriter unit;
    unit.graph = root_graph();
    unit.actors = {box_actor(id32("box"), id32("root"), half, id32(actor_template.c_str()), id32("default"),
                             id32("default"))};
    if (!material.empty()) {
        unit.geometries = {box_geometry(half, id32("surface"))};
        UnitMeshRecord mesh;
        mesh.name = id32("box");
        mesh.geometry = 1; // the first object of the table (0 is none)
        // Culled in the default context; keeps its positions, so its triangle tree answers material
        // queries.
        mesh.flags = u32(CullableTwin::CULL_DEFAULT) | mesh_geometry::KEEP_POSITIONS;
        memcpy(mesh.bounds.data(), unit.geometries[0].bounds.data(), sizeof mesh.bounds);
        unit.meshes = {mesh};
        unit.geometry_extra = box_triangle_tree(half);
        unit.materials = {{id32("surface"), IdString64(material.c_str()).id()}};
    }
    return bytes_of(unit.write());
}

std::string camera_unit_resource(float near_range, float far_range, float fov) {
    UnitWriter unit;
    unit.graph = root_graph();
    unit.cameras = {UnitCameraRecord{id32("camera"), 0, near_range, far_range, fov, 1}};
    return bytes_of(unit.write());
}

std::string shading_environment_resource(const float d[3], const float c[3],
                                         const std::string &light_direction) {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0) return {};
    ShadingEnvironmentWriter w;
    w.variables = {{SHADER_VECTOR4, 1, "sun_direction", 0}, {SHADER_VECTOR4, 1, "sun_color", 16}};
    std::vector<std::pair<u32, float>> values = {{0, d[0] / length}, {4, d[1] / length}, {8, d[2] / length},
                                                 {16, c[0]},         {20, c[1]},         {24, c[2]},
                                                 {28, 1.0f}};
    u32 size = 32;
    if (!light_direction.empty()) {
        // The way the sunlight travels, for shadow generators.
        w.variables.push_back({SHADER_VECTOR3, 1, light_direction, 32});
        values.insert(values.end(), {{32, -d[0] / length}, {36, -d[1] / length}, {40, -d[2] / length}});
        size = 48;
    }
    // One blend weight per variable.
    w.settings = {{"default", ShadingEnvironmentWriter::block(size, values),
                   std::vector<float>(w.variables.size(), 1.0f)}};
    w.shader_bindings = {{0, 0, "sun_direction"}, {1, 0, "sun_color"}};
    if (!light_direction.empty()) w.shader_bindings.push_back({2, 0, light_direction});
    return bytes_of(w.write());
}

namespace {

// A kernel's inputs, named as the generator binds them ("input_texture<i>"), one handle each.
void add_kernel(const LineShader &shader, ShaderLibraryWriter &w, ShaderBlockWriter::ProgramSet &set) {
    const u32 id = id32(shader.name.c_str());
    ShaderBlockWriter::Template t;
    t.name = id;
    t.passes = {{0, 0, 0}};
    ShaderBlockWriter::Stage stage = {shader.kernel, shader_block::RENDER_BACKEND_D3D12};
    const u32 inputs = shader.writes + shader.reads;
    for (u32 i = 0; i < inputs; ++i) {
        const u32 name = id32(("input_texture" + std::to_string(i)).c_str());
        const bool writes = i < shader.writes;
        t.declarations.push_back(
            {name, writes ? ShaderResourceContext::RESOURCE_5 : ShaderResourceContext::RESOURCE,
             SHADER_BINDINGS_AT + 16 * i});
        const ShaderBlockWriter::Resource binding = {name, i, writes ? i : i - shader.writes, 0, 0};
        (writes ? stage.unordered_accesses : stage.resources).push_back(binding);
    }
    t.data_size = SHADER_BINDINGS_AT + 16 * inputs;
    w.templates.push_back(t);
    ShaderBlockWriter::PassProgram pass;
    pass.stages[ShaderPassProgram::STAGE_COMPUTE] = {stage};
    set.lists.push_back({pass});
    w.selections.push_back({id, {{id32("default"), 1, {{id, {}}}}}});
}

// The fullscreen helper's triangle: its clip position and coordinate pass on.
const char *const FULLSCREEN_VS = R"(vs_5_0
dcl_input v0.xyz : POSITION0
dcl_input v1.xy : TEXCOORD0
dcl_output_siv o0.xyzw, position
dcl_output o1.xy : TEXCOORD0
mov o0.xyz, v0.xyzx
mov o0.w, l(1.0)
mov o1.xy, v1.xyxx
ret
)";

bool add_fullscreen(const LineShader &shader, ShaderLibraryWriter &w, ShaderBlockWriter::ProgramSet &set) {
    const u32 id = id32(shader.name.c_str());
    ShaderBlockWriter::Template t;
    t.name = id;
    t.passes = {{0, 0, 0}};
    const u32 buffer_size = 16 * (shader.reads ? shader.reads : 1);
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{}, buffer_size, SHADER_BINDINGS_AT}};
    ShaderBlockWriter::PassProgram pass;
    pass.states = {{STATE_CULL, 0, CULL_NONE, 0}};
    if (shader.depth_write)
        pass.states.insert(pass.states.end(), {{STATE_DEPTH_TEST, 0, 1, 0},
                                               {STATE_DEPTH_WRITE, 0, 1, 0},
                                               {STATE_DEPTH_FUNCTION, 0, DEPTH_ALWAYS, 0}});
    else
        pass.states.push_back({STATE_DEPTH_TEST, 0, 0, 0});
    const std::vector<u8> vs = assembled(FULLSCREEN_VS);
    if (vs.empty()) return false;
    const ShaderBlockWriter::ConstantBuffer buffer = {id32("per_object"), 0, buffer_size, 0, 0};
    pass.stages[ShaderPassProgram::STAGE_VERTEX] = {{vs, shader_block::RENDER_BACKEND_D3D12, {}}};
    ShaderBlockWriter::Stage stage = {shader.kernel, shader_block::RENDER_BACKEND_D3D12, {buffer}};
    for (u32 i = 0; i < shader.reads; ++i) {
        const u32 name = id32(("input_texture" + std::to_string(i)).c_str());
        const u32 size = id32(("input_texture" + std::to_string(i) + "_size").c_str());
        t.layouts[0].variables.push_back({SHADER_VECTOR2, 1, size, 16 * i, 0});
        t.declarations.push_back(
            {name, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + buffer_size + 16 * i});
        stage.resources.push_back({name, i + 1, i, 0, 0});
    }
    t.data_size = SHADER_BINDINGS_AT + buffer_size + 16 * shader.reads;
    pass.stages[ShaderPassProgram::STAGE_PIXEL] = {stage};
    w.templates.push_back(t);
    set.lists.push_back({pass});
    w.selections.push_back({id, {{id32("default"), 1, {{id, {}}}}}});
    return true;
}

} // namespace

std::string shader_library_resource(const std::vector<LineShader> &shaders) {
    ShaderLibraryWriter w;
    ShaderBlockWriter::ProgramSet set;
    set.backend = shader_block::RENDER_BACKEND_D3D12;
    const ShaderBlockWriter::PassProgram passes[3] = {line_pass(), gui_pass(false), gui_pass(true)};
    for (const ShaderBlockWriter::PassProgram &pass : passes)
        if (pass.stages[ShaderPassProgram::STAGE_VERTEX].empty()) return {};
    for (const LineShader &shader : shaders) {
        if (shader.program == LineShader::COMPUTE_KERNEL) {
            add_kernel(shader, w, set);
            continue;
        }
        if (shader.program == LineShader::FULLSCREEN) {
            if (!add_fullscreen(shader, w, set)) return {};
            continue;
        }
        const std::string &name = shader.name, &layer = shader.layer;
        const u32 id = id32(name.c_str());
        // A light's: the light's own colour added where its proxy covers.
        if (shader.program == LineShader::LIGHT) {
            const float white[3] = {1, 1, 1};
            const OnePassShader light = light_shader(id, layer, white);
            if (!light.assembled()) return {};
            w.templates.push_back(light.shader_template);
            set.lists.push_back({light.pass});
            w.selections.push_back({id, {{id32("default"), 1, {{id, {}}}}}});
            continue;
        }
        ShaderBlockWriter::Template t;
        t.name = id;
        t.passes = {{id32(layer.c_str()), 0, 0}};
        t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
        if (shader.program == LineShader::BILLBOARD || shader.program == LineShader::RIBBON) {
            // A billboard's the variant the name asks for, as a billboard's channels name it.
            const BillboardChannels channels = {name.find(":ROTATION") != std::string::npos,
                                                name.find(":PIVOT") != std::string::npos};
            t.data_size = SHADER_BINDINGS_AT + BILLBOARD_BUFFER_SIZE;
            t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
                           {SHADER_MATRIX4X4, 1, id32("proj"), LINE_BUFFER_SIZE, 0}},
                          BILLBOARD_BUFFER_SIZE,
                          SHADER_BINDINGS_AT}};
            const ShaderBlockWriter::PassProgram pass =
                particle_pass(shader.depth_test, shader.program == LineShader::RIBBON ? nullptr : &channels);
            if (pass.stages[ShaderPassProgram::STAGE_VERTEX].empty()) return {};
            set.lists.push_back({pass});
        } else {
            t.data_size = SHADER_BINDINGS_AT + LINE_BUFFER_SIZE;
            t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0}},
                          LINE_BUFFER_SIZE,
                          SHADER_BINDINGS_AT}};
            set.lists.push_back(
                {passes[shader.program == LineShader::GUI ? 1 + (shader.depth_test ? 1 : 0) : 0]});
        }
        w.templates.push_back(t);
        // A shader is known by the selection of its name.
        w.selections.push_back({id, {{id32("default"), 1, {{id, {}}}}}});
    }
    w.sets = {set};
    return bytes_of(w.write_library());
}

std::string shader_library_group_resource(const std::string &library) {
    return bytes_of(ShaderLibraryWriter::group({IdString64(library.c_str()).id()}));
}

std::string clip_space_vs() {
    return caster_vs();
}

std::vector<u8> assembled_shader(const char *source) {
    return assembled(source);
}

} // namespace game_data

#include "game_data/light_material.h"
#include "game_data/name_ids.h"

#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "game_data/render_data.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_text.h"

#include <cstdio>

namespace game_data {

namespace {

using namespace tarrowen;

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

// The shadow-aware buffer: the light's pose ("world", rows spread over the columns of cb0[5..8]),
// its atlas transforms, cone, range and the atlas size.
enum : u32 {
    WORLD_AT = 80,
    SHADOW_MATRIX_AT = 144,
    SPOT_FALLOFF_AT = 208,
    RESOLUTION_AT = 224,
    FALLOFF_AT = 240,
    FACE_MATRICES_AT = 256,
    SHADOW_BUFFER_SIZE = 640
};

// Reads the receiver's world position under the pixel (t0), lights it by range (and for a spot by
// cone) and keeps it dark where the atlas (t1) holds a nearer depth at its place in the light's
// face: an omni light picks the cube face by the largest axis of the way from the light. A face
// the atlas holds nothing for (its transform is zero) leaves the light unshadowed.
std::string shadow_light_ps(const float c[3], bool omni) {
    std::string ps = R"(ps_5_0
dcl_constantbuffer cb0[40], immediateIndexed
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_texture2d (float,float,float,float) t1
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_output o0.xyzw
dcl_temps 12
ftoi r0.xy, v0.xyxx
mov r0.zw, l(0, 0, 0, 0)
ld r1.xyzw, r0.xyzw, t0.xyzw
mov r4.x, r1.wwww
mov r1.w, l(1.0)
mov r3.x, cb0[5].w
mov r3.y, cb0[6].w
mov r3.z, cb0[7].w
add r2.xyz, r1.xyzx, -r3.xyzx
dp3 r4.z, r2.xyzx, r2.xyzx
sqrt r4.y, r4.z
add r0.w, r4.y, -cb0[15].x
mul_sat r0.w, r0.w, cb0[15].y
add r0.w, -r0.w, l(1.0)
)";
    if (omni) {
        // Faces by view direction: -x, +x, -y, +y, -z, +z. Rows start as the last face's.
        ps += R"(mov r0.z, l(1.0)
max r9.xyz, r2.xyzx, -r2.xyzx
ge r10.x, r9.x, r9.y
ge r10.y, r9.x, r9.z
and r10.x, r10.x, r10.y
ge r10.y, r9.y, r9.z
not r10.z, r10.x
and r10.y, r10.y, r10.z
or r10.z, r10.x, r10.y
not r10.z, r10.z
lt r11.xyz, r2.xyzx, l(0.0, 0.0, 0.0, 0.0)
mov r5.xyzw, cb0[36].xyzw
mov r6.xyzw, cb0[37].xyzw
mov r7.xyzw, cb0[38].xyzw
mov r8.xyzw, cb0[39].xyzw
)";
        const char *const axis = "xyz";
        for (int f = 0; f < 5; ++f) {
            char line[200];
            const char a = axis[f / 2];
            // The face's condition in r9.w: its axis dominates, with the sign of the face.
            if (f % 2 == 0)
                snprintf(line, sizeof line, "and r9.w, r10.%c, r11.%c\n", a, a);
            else
                snprintf(line, sizeof line, "not r9.w, r11.%c\nand r9.w, r9.w, r10.%c\n", a, a);
            ps += line;
            for (int k = 0; k < 4; ++k) {
                snprintf(line, sizeof line, "movc r%d.xyzw, r9.wwww, cb0[%d].xyzw, r%d.xyzw\n", 5 + k,
                         16 + 4 * f + k, 5 + k);
                ps += line;
            }
        }
    } else {
        ps += R"(mov r3.x, cb0[5].y
mov r3.y, cb0[6].y
mov r3.z, cb0[7].y
dp3 r0.z, r2.xyzx, r3.xyzx
div r0.z, r0.z, r4.y
mad_sat r0.z, r0.z, cb0[13].x, cb0[13].y
mov r5.xyzw, cb0[9].xyzw
mov r6.xyzw, cb0[10].xyzw
mov r7.xyzw, cb0[11].xyzw
mov r8.xyzw, cb0[12].xyzw
)";
    }
    char tail[900];
    snprintf(tail, sizeof tail, R"(dp4 r2.x, r1.xyzw, r5.xyzw
dp4 r2.y, r1.xyzw, r6.xyzw
dp4 r2.z, r1.xyzw, r7.xyzw
dp4 r2.w, r1.xyzw, r8.xyzw
div r2.xyz, r2.xyzx, r2.wwww
mul r3.xy, r2.xyxx, cb0[14].xyxx
ftoi r3.xy, r3.xyxx
mov r3.zw, l(0, 0, 0, 0)
ld r3.xyzw, r3.xyzw, t1.xyzw
add r2.z, r2.z, l(-0.002)
ge r3.y, r3.x, r2.z
lt r3.z, l(0.0), r2.w
movc r3.y, r3.z, r3.y, l(0xFFFFFFFF)
movc r3.y, r3.y, l(1.0), l(0.0)
mul r0.x, r0.z, r0.w
mul r0.x, r0.x, r3.y
mul r0.x, r0.x, r4.x
mul r0.yzw, cb0[4].xxyz, l(0.0, %.6f, %.6f, %.6f)
mul o0.xyz, r0.yzwy, r0.xxxx
mov o0.w, l(1.0)
ret
)",
             c[0], c[1], c[2]);
    return ps + tail;
}

} // namespace

OnePassShader light_shader(u32 shader, const std::string &layer, const float colour[3],
                           const LightShadows &shadows) {
    enum : u32 { BUFFER_SIZE = 80 };
    const bool shadowed = !shadows.atlas.empty();
    const u32 buffer_size = shadowed ? u32(SHADOW_BUFFER_SIZE) : u32(BUFFER_SIZE);
    std::vector<ShaderBlockWriter::Variable> variables = {
        {SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
        {SHADER_VECTOR4, 1, id32("light_color"), 64, 0}};
    if (shadowed)
        variables.insert(variables.end(),
                         {{SHADER_MATRIX4X4, 1, id32("world"), WORLD_AT, 0},
                          {SHADER_MATRIX4X4, 1, id32("world_to_shadow_map"), SHADOW_MATRIX_AT, 0},
                          {SHADER_VECTOR2, 1, id32("light_spot_falloff"), SPOT_FALLOFF_AT, 0},
                          {SHADER_VECTOR4, 1, id32("shadow_map_resolution"), RESOLUTION_AT, 0},
                          {SHADER_VECTOR3, 1, id32("light_falloff"), FALLOFF_AT, 0},
                          {SHADER_MATRIX4X4, 6, id32("world_to_shadow_maps"), FACE_MATRICES_AT, 64}});
    // Both sides of the proxy, over whatever the layers before drew, added.
    OnePassShader out =
        one_pass_shader(shader, id32(layer.c_str()), buffer_size, variables,
                        {{STATE_CULL, 0, CULL_NONE, 0},
                         {STATE_DEPTH_TEST, 0, 0, 0},
                         {BLEND_ENABLE, 0, 1, 0},
                         {SOURCE_BLEND, 0, BLEND_ONE, 0},
                         {DESTINATION_BLEND, 0, BLEND_ONE, 0}},
                        clip_space_vs(), shadowed ? shadow_light_ps(colour, shadows.omni) : light_ps(colour));
    if (!out.assembled()) return {};
    if (shadowed) {
        // The targets bind by their names in the render configuration.
        ShaderBlockWriter::Template &t = out.shader_template;
        const u32 positions = id32(shadows.positions.c_str()), atlas = id32(shadows.atlas.c_str());
        t.declarations.push_back(
            {positions, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + buffer_size});
        t.declarations.push_back(
            {atlas, ShaderResourceContext::RESOURCE, SHADER_BINDINGS_AT + buffer_size + 16});
        t.data_size += 32;
        out.pixel_stage().resources = {{positions, 1, 0, 0, 0}, {atlas, 2, 1, 0, 0}};
    }
    return out;
}

std::string light_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                    const LightShadows &shadows) {
    // Registered by name like every material's shaders, so each light material has its own.
    const std::string shader_name = "light:" + name;
    const u32 shader = id32(shader_name.c_str());
    ShaderBlockWriter w = material_block(name.c_str(), shader);
    const OnePassShader light = light_shader(shader, layer, colour, shadows);
    if (!light.assembled()) return {};
    return single_shader_material(std::move(w), light);
}

} // namespace game_data

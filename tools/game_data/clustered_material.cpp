#include "game_data/clustered_material.h"
#include "game_data/name_ids.h"

#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "game_data/render_data.h"
#include "game_data/shader_block_writer.h"
#include "game_data/shader_text.h"

#include <cstdio>
#include <vector>

namespace game_data {

namespace clustered_material {

using namespace tarrowen;

// The per-object buffer: matrices (kept column after column), the cluster constants.
enum : u32 {
    WORLD_AT = 64,
    VIEW_AT = 128,
    PROJ_AT = 192,
    CLUSTER_SIZE_AT = 256,
    MAX_DEPTH_AT = 272,
    CLUSTER_SIZES_AT = 288,
    ATLAS_SIZE_AT = 304,
    BUFFER_SIZE = 320,
    // With the sun's shadow map: the cascaded generator's exposed "world_to_shadow" (rows).
    WORLD_TO_SHADOW_AT = 320,
    SUN_BUFFER_SIZE = 384,
};

// The share of the surface's own colour left where the sun's map sees something nearer.
const float SUN_SHADE = 0.55f;

// The clip position, and for the pixel shader the world position with its view depth in w.
const char *const CLUSTERED_VS = R"(vs_5_0
dcl_constantbuffer cb0[12], immediateIndexed
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : TEXCOORD0
dcl_temps 2
mov r0.xyz, v0.xyzx
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[0].xyzw
dp4 o0.y, r0.xyzw, cb0[1].xyzw
dp4 o0.z, r0.xyzw, cb0[2].xyzw
dp4 o0.w, r0.xyzw, cb0[3].xyzw
dp4 r1.x, r0.xyzw, cb0[4].xyzw
dp4 r1.y, r0.xyzw, cb0[5].xyzw
dp4 r1.z, r0.xyzw, cb0[6].xyzw
mov r1.w, l(1.0)
mov o1.xyz, r1.xyzx
dp4 o1.w, r1.xyzw, cb0[9].xyzw
ret
)";

// t0 cluster_data (8-byte records), t1 light_index, t2 light_data (float4s), t3
// light_shadow_matrices (float4 rows), t4 light_shadow_lookup, t5 the atlas. The cluster: pixel
// times cs_cluster_size_in_pixels, and the slice from the view depth past the near distance
// (-proj[3][2] / proj[1][2]). A cluster lists plain omni, plain spot, shadowed omni and shadowed
// spot lights in that order, so the count bytes tell each entry's kind.
// The shadow test of map number r13.y against the atlas: r0.y keeps the light where the atlas
// sees the pixel (or the face has no such map).
std::string shadow_test(const char *atlas) {
    char text[1400];
    snprintf(text, sizeof text, R"(ishl r13.z, r13.y, l(2)
ld_structured r14.xyzw, r13.z, l(0), t3.xyzw
mul r15.xyzw, v1.xxxx, r14.xyzw
iadd r13.w, r13.z, l(1)
ld_structured r14.xyzw, r13.w, l(0), t3.xyzw
mad r15.xyzw, v1.yyyy, r14.xyzw, r15.xyzw
iadd r13.w, r13.z, l(2)
ld_structured r14.xyzw, r13.w, l(0), t3.xyzw
mad r15.xyzw, v1.zzzz, r14.xyzw, r15.xyzw
iadd r13.w, r13.z, l(3)
ld_structured r14.xyzw, r13.w, l(0), t3.xyzw
add r15.xyzw, r15.xyzw, r14.xyzw
div r15.xyz, r15.xyzx, r15.wwww
mul r14.xy, r15.xyxx, cb0[19].xyxx
ftoi r14.xy, r14.xyxx
mov r14.zw, l(0, 0, 0, 0)
ld r14.xyzw, r14.xyzw, %s.xyzw
add r15.z, r15.z, l(-0.002)
ge r14.y, r14.x, r15.z
lt r14.z, l(0.0), r15.w
ine r14.w, r13.y, l(0)
and r14.z, r14.z, r14.w
movc r14.y, r14.z, r14.y, l(0xFFFFFFFF)
movc r14.y, r14.y, l(1.0), l(0.0)
mul r0.y, r0.y, r14.y
)",
             atlas);
    return text;
}

// t0 cluster_data (8-byte records), t1 light_index, t2 light_data (float4s), t3
// light_shadow_matrices (float4 rows), t4 light_shadow_lookup, t5 the atlas (t6 the cached one).
// The cluster: pixel times cs_cluster_size_in_pixels, and the slice from the view depth past the
// near distance (-proj[3][2] / proj[1][2]). A cluster lists plain omni, plain spot, shadowed omni
// and shadowed spot lights in that order, so the count bytes tell each entry's kind. Without a
// cached atlas a face's one map is its dynamic map, else its cached one, read from t5.
// With `sun` (the resource after the atlases, sampled by s0): the own colour is shaded where the
// sun's shadow map, at the pixel's world_to_shadow (u, v, depth), holds a nearer depth.
std::string clustered_ps(const float c[3], bool cached, bool sun) {
    std::string ps =
        sun ? "ps_5_0\ndcl_constantbuffer cb0[24], immediateIndexed\ndcl_sampler s0, mode_default\n"
            : "ps_5_0\ndcl_constantbuffer cb0[20], immediateIndexed\n";
    ps += R"(dcl_resource_structured t0, 8
dcl_resource_structured t1, 4
dcl_resource_structured t2, 16
dcl_resource_structured t3, 16
dcl_resource_structured t4, 4
dcl_resource_texture2d (float,float,float,float) t5
)";
    if (cached) ps += "dcl_resource_texture2d (float,float,float,float) t6\n";
    if (sun)
        ps += cached ? "dcl_resource_texture2d (float,float,float,float) t7\n"
                     : "dcl_resource_texture2d (float,float,float,float) t6\n";
    ps += R"(dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 16
mul r0.xy, v0.xyxx, cb0[16].xyxx
div r0.w, -cb0[14].w, cb0[14].y
add r0.z, v1.w, -r0.w
mul r0.z, r0.z, cb0[16].z
mov r2.x, cb0[18].x
div r2.y, cb0[18].y, cb0[18].x
mul r2.z, cb0[16].z, cb0[17].x
add r2.xyz, r2.xyzx, l(-1.0, -1.0, -1.0, 0.0)
min r0.xyz, r0.xyzx, r2.xyzx
max r0.xyz, r0.xyzx, l(0.0, 0.0, 0.0, 0.0)
round_ni r0.xyz, r0.xyzx
ftou r1.xyz, r0.xyzx
ftou r2.xy, cb0[18].xyxx
imad r1.w, r1.z, r2.y, r1.x
imad r1.w, r1.y, r2.x, r1.w
ld_structured r3.xy, r1.w, l(0), t0.xyxx
and r4.x, r3.y, l(255)
ushr r4.y, r3.y, l(8)
and r4.y, r4.y, l(255)
ushr r4.z, r3.y, l(16)
and r4.z, r4.z, l(255)
ushr r4.w, r3.y, l(24)
mov r5.x, r4.x
iadd r5.y, r5.x, r4.z
iadd r5.z, r5.y, r4.y
iadd r5.w, r5.z, r4.w
mov r6.x, l(0)
mov r7.xyz, l(0.0, 0.0, 0.0, 0.0)
loop
uge r6.y, r6.x, r5.w
breakc_nz r6.y
iadd r6.z, r3.x, r6.x
ld_structured r6.w, r6.z, l(0), t1.xxxx
ld_structured r8.xyzw, r6.w, l(0), t2.xyzw
iadd r10.x, r6.w, l(1)
ld_structured r9.xyzw, r10.x, l(0), t2.xyzw
iadd r10.x, r6.w, l(2)
ld_structured r10.xyzw, r10.x, l(0), t2.xyzw
iadd r11.x, r6.w, l(3)
ld_structured r11.xyzw, r11.x, l(0), t2.xyzw
add r8.xyz, v1.xyzx, -r8.xyzx
dp3 r0.x, r8.xyzx, r8.xyzx
sqrt r0.x, r0.x
add r0.y, r0.x, -r10.x
mul_sat r0.y, r0.y, r10.y
add r0.y, -r0.y, l(1.0)
uge r1.x, r6.x, r5.x
ult r1.y, r6.x, r5.y
and r1.x, r1.x, r1.y
uge r1.y, r6.x, r5.z
or r1.z, r1.x, r1.y
if_nz r1.z
max r0.x, r0.x, l(0.0001)
div r2.xyz, r8.xyzx, r0.xxxx
mov r12.x, r8.w
mov r12.y, r9.w
mov r12.z, r10.w
dp3 r12.w, r2.xyzx, r12.xyzx
mad_sat r12.w, r12.w, r11.x, r11.y
mul r0.y, r0.y, r12.w
endif
if_nz r1.y
ftou r13.x, r11.w
ld_structured r13.x, r13.x, l(0), t4.xxxx
ushr r13.y, r13.x, l(16)
and r13.x, r13.x, l(0xFFFF)
)";
    if (cached) {
        ps += shadow_test("t5");
        ps += "mov r13.y, r13.x\n";
        ps += shadow_test("t6");
    } else {
        ps += "movc r13.y, r13.y, r13.y, r13.x\n";
        ps += shadow_test("t5");
    }
    ps += R"(endif
mad r7.xyz, r9.xyzx, r0.yyyy, r7.xyzx
iadd r6.x, r6.x, l(1)
endloop
mov r14.z, l(1.0)
)";
    if (sun) {
        char test[700];
        snprintf(test, sizeof test, R"(mov r14.xyz, v1.xyzx
mov r14.w, l(1.0)
dp4 r15.x, r14.xyzw, cb0[20].xyzw
dp4 r15.y, r14.xyzw, cb0[21].xyzw
dp4 r15.z, r14.xyzw, cb0[22].xyzw
sample_l r14.xyzw, r15.xyxx, %s.xyzw, s0, l(0.0)
add r14.x, r14.x, l(0.002)
lt r14.y, r14.x, r15.z
movc r14.z, r14.y, l(%.6f), l(1.0)
)",
                 cached ? "t7" : "t6", SUN_SHADE);
        ps += test;
    }
    char tail[200];
    snprintf(tail, sizeof tail, R"(mad o0.xyz, l(%.6f, %.6f, %.6f, 0.0), r14.zzzz, r7.xyzx
mov o0.w, l(1.0)
ret
)",
             c[0], c[1], c[2]);
    return ps + tail;
}

const char *const BUFFER_NAMES[5] = {"cluster_data", "light_index", "light_data", "light_shadow_matrices",
                                     "light_shadow_lookup"};

} // namespace clustered_material

std::string clustered_material_resource(const std::string &name, const float colour[3],
                                        const std::string &layer, const std::string &atlas,
                                        const std::string &cached_atlas, const std::string &sun_shadow_map) {
    using namespace clustered_material;
    const bool sun = !sun_shadow_map.empty();
    const u32 buffer_size = sun ? SUN_BUFFER_SIZE : BUFFER_SIZE;
    const std::string shader_name = "clustered:" + name;
    const u32 shader = id32(shader_name.c_str());
    ShaderBlockWriter w = material_block(name.c_str(), shader);
    std::vector<ShaderBlockWriter::Variable> variables = {
        {SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0},
        {SHADER_MATRIX4X4, 1, id32("world"), WORLD_AT, 0},
        {SHADER_MATRIX4X4, 1, id32("view"), VIEW_AT, 0},
        {SHADER_MATRIX4X4, 1, id32("proj"), PROJ_AT, 0},
        {SHADER_VECTOR4, 1, id32("cs_cluster_size_in_pixels"), CLUSTER_SIZE_AT, 0},
        {SHADER_VECTOR2, 1, id32("cs_cluster_max_depth_inv_max_depth"), MAX_DEPTH_AT, 0},
        {SHADER_VECTOR4, 1, id32("cs_cluster_sizes"), CLUSTER_SIZES_AT, 0},
        {SHADER_VECTOR4, 1, id32("cs_shadow_atlas_size"), ATLAS_SIZE_AT, 0}};
    if (sun) variables.push_back({SHADER_MATRIX4X4, 1, id32("world_to_shadow"), WORLD_TO_SHADOW_AT, 0});
    const bool cached = !cached_atlas.empty();
    OnePassShader clustered = one_pass_shader(shader, id32(layer.c_str()), buffer_size, variables,
                                              {{STATE_CULL, 0, CULL_BACK, 0}, {STATE_DEPTH_TEST, 0, 1, 0}},
                                              CLUSTERED_VS, clustered_ps(colour, cached, sun));
    if (!clustered.assembled()) return {};
    // The buffers bind from the view's shader data by their names, the atlas from the render
    // configuration's targets.
    ShaderBlockWriter::Template &t = clustered.shader_template;
    u32 at = SHADER_BINDINGS_AT + buffer_size;
    std::vector<std::string> names(BUFFER_NAMES, BUFFER_NAMES + 5);
    names.push_back(atlas);
    if (cached) names.push_back(cached_atlas);
    if (sun) names.push_back(sun_shadow_map);
    for (u32 i = 0; i < names.size(); ++i, at += 16) {
        const u32 resource = id32(names[i].c_str());
        t.declarations.push_back({resource, ShaderResourceContext::RESOURCE, at});
        clustered.pixel_stage().resources.push_back({resource, i + 1, i, 0, 0});
    }
    if (sun) {
        // Point-sampled, as the caster drew it.
        const u32 map = id32(sun_shadow_map.c_str());
        clustered.pass.samplers = {{map, {{SAMPLER_FILTER, 0, POINT_FILTER, 0}}}};
        clustered.pixel_stage().samplers = {{map, 0, 0}};
    }
    t.data_size = at;
    return single_shader_material(std::move(w), clustered);
}

} // namespace game_data

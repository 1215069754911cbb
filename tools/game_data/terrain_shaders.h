#pragma once

// The programs of the terrain material (terrain_material.h): the vertex program places the grid
// in its patch, morphs it toward the coarser grid by distance and raises it by the height map; the
// pixel program lays the layers by the blend mask and lights them.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace game_data {

// A patch's level size L is twice its width. A patch of level l is drawn where its points lie
// 1.35 L to 4.12 L from the camera (in the terrain's plane), so where it meets a coarser one they
// lie 2.71 L or more away and where it meets a finer one less than 2.07 L: between 2.1 L and 2.7 L
// its odd vertices move onto the twice coarser grid, wholly there beyond, so both sides of every
// edge between levels have the same vertices.
inline const char *const TERRAIN_VS = R"(vs_5_0
dcl_constantbuffer cb0[9], immediateIndexed
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_raw t1
dcl_input v0.xy : POSITION0
dcl_input_sgv v1.x, instance_id
dcl_output_siv o0.xyzw, position
dcl_output o1.xyz : NORMAL0
dcl_output o2.xy : TEXCOORD0
dcl_temps 8
ishl r0.x, v1.x, l(5)
ld_raw r1.xyzw, r0.x, t1.xyzw
iadd r0.y, r0.x, l(28)
ld_raw r0.y, r0.y, t1.x
mul r0.zw, v0.xxxy, l(0.0, 0.0, 32.0, 32.0)
mad r2.xy, r0.zwzz, l(0.03125, -0.03125, 0.0, 0.0), l(-0.5, 0.5, 0.0, 0.0)
mad r2.xy, r2.xyxx, r1.zwzz, r1.xyxx
add r3.xy, r2.xyxx, -cb0[8].xyxx
dp2 r3.x, r3.xyxx, r3.xyxx
sqrt r3.x, r3.x
add r3.y, r1.z, r1.z
div r3.x, r3.x, r3.y
add r3.x, r3.x, l(-2.1)
mul_sat r3.x, r3.x, l(1.6666666)
ne r3.z, r0.y, l(0.0)
and r3.x, r3.x, r3.z
mul r4.xy, r0.zwzz, l(0.5, 0.5, 0.0, 0.0)
frc r4.xy, r4.xyxx
add r4.xy, r4.xyxx, r4.xyxx
mul r4.xy, r4.xyxx, r3.xxxx
add r0.zw, r0.zzzw, -r4.xxxy
mad r2.xy, r0.zwzz, l(0.03125, -0.03125, 0.0, 0.0), l(-0.5, 0.5, 0.0, 0.0)
mad r2.xy, r2.xyxx, r1.zwzz, r1.xyxx
div r4.xy, r2.xyxx, cb0[6].xyxx
mad r4.xy, r4.xyxx, l(1.0, -1.0, 0.0, 0.0), l(0.5, 0.5, 0.0, 0.0)
mov o2.xy, r4.xyxx
add r5.xy, cb0[7].xyxx, l(-1.0, -1.0, 0.0, 0.0)
mul r4.xy, r4.xyxx, r5.xyxx
max r4.xy, r4.xyxx, l(0.0, 0.0, 0.0, 0.0)
min r4.xy, r4.xyxx, r5.xyxx
round_ni r4.zw, r4.xxxy
add r4.xy, r4.xyxx, -r4.zwzz
ftoi r6.xy, r4.zwzz
ftoi r5.zw, r5.xxxy
iadd r6.zw, r6.xxxy, l(0, 0, 1, 1)
imin r6.zw, r6.zzzw, r5.zzzw
mov r7.zw, l(0, 0, 0, 0)
mov r7.xy, r6.xyxx
ld r3.x, r7.xyzw, t0.xxxx
mov r7.x, r6.z
ld r3.y, r7.xyzw, t0.xxxx
mov r7.y, r6.w
ld r3.w, r7.xyzw, t0.xxxx
mov r7.x, r6.x
ld r3.z, r7.xyzw, t0.xxxx
add r7.xy, r3.ywyy, -r3.xzxx
mad r7.zw, r4.xxxx, r7.xxxy, r3.xxxz
add r6.x, r7.w, -r7.z
mad r6.y, r4.y, r6.x, r7.z
add r6.z, r7.y, -r7.x
mad r6.z, r4.y, r6.z, r7.x
mul r7.xy, r5.xyxx, cb0[6].zzzz
div r7.xy, r7.xyxx, cb0[6].xyxx
mul o1.x, -r6.z, r7.x
mul o1.y, r6.x, r7.y
mov o1.z, l(1.0)
mul r2.z, r6.y, cb0[6].z
mov r2.w, l(1.0)
dp4 o0.x, r2.xyzw, cb0[0].xyzw
dp4 o0.y, r2.xyzw, cb0[1].xyzw
dp4 o0.z, r2.xyzw, cb0[2].xyzw
dp4 o0.w, r2.xyzw, cb0[3].xyzw
ret
)";

// The layers' colour by the blend mask's shares, lit as the lit materials are: a quarter ambient,
// three quarters the sun by the cosine of its angle to the normal. A layer of `textured` (the
// shares' order: the material's own, then the mask's red, green and blue) is its colour times the
// texel of its texture, t1 up, point-sampled (s0) where the terrain's x and y repeat every unit.
inline std::string terrain_ps(const std::vector<std::array<float, 3>> &colours,
                              const std::array<bool, 4> &textured = {}) {
    std::string textures, layers;
    const char *const share[4] = {"r2.xxxx", "r1.xxxx", "r1.yyyy", "r1.zzzz"};
    char line[160];
    for (size_t i = 0, reg = 1; i < 4; ++i) {
        const std::array<float, 3> &c = i < colours.size() ? colours[i] : colours[0];
        snprintf(line, sizeof line, "l(%.6f, %.6f, %.6f, 0.0)", c[0], c[1], c[2]);
        std::string colour = line;
        if (textured[i]) {
            snprintf(line, sizeof line, "dcl_resource_texture2d (float,float,float,float) t%zu\n", reg);
            textures += line;
            snprintf(line, sizeof line, "sample_l r4.xyzw, r3.xyxx, t%zu.xyzw, s0, l(0.0)\n", reg++);
            layers += line;
            layers += "mul r4.xyz, r4.xyzx, " + colour + "\n";
            colour = "r4.xyzx";
        }
        layers += (i == 0 ? "mul r0.xyz, " : "mad r0.xyz, ") + std::string(share[i]) + ", " + colour +
                  (i == 0 ? "\n" : ", r0.xyzx\n");
    }
    return R"(ps_5_0
dcl_constantbuffer cb0[7], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
)" + textures +
           R"(dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyz : NORMAL0
dcl_input_ps linear v2.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 5
sample_l r1.xyzw, v2.xyxx, t0.xyzw, s0, l(0.0)
dp3 r2.x, r1.xyzx, l(1.0, 1.0, 1.0, 0.0)
max r2.y, r2.x, l(1.0)
div r2.y, l(1.0), r2.y
mul r1.xyz, r1.xyzx, r2.yyyy
mad r2.x, -r2.x, r2.y, l(1.0)
mul r3.xy, v2.xyxx, cb0[6].xyxx
)" + layers +
           R"(dp3 r2.x, v1.xyzx, v1.xyzx
rsq r2.x, r2.x
mul r2.xyz, r2.xxxx, v1.xyzx
dp3 r2.x, r2.xyzx, cb0[4].xyzx
max r2.x, r2.x, l(0.0)
mad r2.x, r2.x, l(0.75), l(0.25)
mul r2.xyz, r2.xxxx, cb0[5].xyzx
mul o0.xyz, r0.xyzx, r2.xyzx
mov o0.w, l(1.0)
ret
)";
}

} // namespace game_data

#pragma once

// The glyph text programs (tools/glyph_font/README.md gives the texel layout they read). The
// vertex shader takes the 60-byte glyph vertex through the text's matrix ("world", which holds
// the whole transform to clip space); the pixel shader sums, in the glyph's bands that hold the
// pixel, the signed crossings of the quadratic segments with a ray along +x (horizontal band)
// and along +y (vertical band), each crossing weighted by where it lies in the pixel's footprint
// (1 / the inverse em scale), and draws the colour times the two coverages' mean weighted by how
// near each ray's crossings lie to the pixel's centre (at least the lesser coverage). A glyph
// of 1 x 1 bands is a solid bar. Below 28 pixels an em the two rays miss too much of a glyph's
// corners, dots and serifs for its ink to stay the same as it moves between pixels, so the pixel
// is split into n x n parts (n = 1 + 27.99 / pixels an em, at most 4), each covered as above with
// its own footprint, and their coverages averaged. The pixel's point is moved off the font's grid
// of coordinates by a few millionths of an em, so that no ray passes exactly through a contour's
// vertex (where the two segments meeting there would count one crossing twice or not at all).

#include <cstdio>
#include <string>

namespace game_data {

inline const char *const TEXT_VS = R"(vs_5_0
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xy : POSITION0
dcl_input v1.xyzw : NORMAL0
dcl_input v2.xyzw : TANGENT0
dcl_input v3.xy : TEXCOORD0
dcl_input v4.xyzw : COLOR0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : TEXCOORD0
dcl_output o2.xyzw : TEXCOORD1
dcl_output o3.xy : TEXCOORD2
dcl_output o4.xyzw : COLOR0
dcl_temps 1
mov r0.xy, v0.xyxx
mov r0.zw, l(0.0, 0.0, 0.0, 1.0)
dp4 o0.x, r0.xyzw, cb0[0].xyzw
dp4 o0.y, r0.xyzw, cb0[1].xyzw
dp4 o0.z, r0.xyzw, cb0[2].xyzw
dp4 o0.w, r0.xyzw, cb0[3].xyzw
mov o1.xyzw, v1.xyzw
mov o2.xyzw, v2.xyzw
mov o3.xy, v3.xyxx
mov o4.xyzw, v4.xyzw
ret
)";

// The coverage along one direction into r7.`into`: `s` is the axis the segments are solved on
// (y for the ray along x), `e` the axis the crossing is measured on.
inline std::string text_band_coverage(bool vertical) {
    const char s = vertical ? 'x' : 'y', e = vertical ? 'y' : 'x';
    const char s1 = vertical ? 'z' : 'w', e1 = vertical ? 'w' : 'z'; // p1 in the first curve texel
    const char offset = vertical ? 'z' : 'w', count = vertical ? 'w' : 'z', pixels = vertical ? 'w' : 'z';
    const char into = vertical ? 'y' : 'x', weight = vertical ? 'w' : 'z';
    char text[4000];
    snprintf(text, sizeof text, R"(mad r2.x, r0.%c, v2.%c, v2.%c
round_ni r2.x, r2.x
ftoi r2.x, r2.x
imax r2.x, r2.x, l(0)
imin r2.x, r2.x, r1.%c
iadd r2.x, r2.x, r1.x
%sand r3.x, r2.x, l(4095)
ushr r3.y, r2.x, l(12)
mov r3.zw, l(0, 0, 0, 0)
ld r3.xyzw, r3.xyzw, t1.xyzw
iadd r3.y, r3.y, r1.x
mov r4.x, l(0)
mov r4.zw, l(0.0, 0.0, 0.0, 0.0)
loop
uge r4.y, r4.x, r3.x
breakc_nz r4.y
iadd r2.x, r3.y, r4.x
and r5.x, r2.x, l(4095)
ushr r5.y, r2.x, l(12)
mov r5.zw, l(0, 0, 0, 0)
ld r5.xyzw, r5.xyzw, t1.xyzw
mov r5.zw, l(0, 0, 0, 0)
ld r6.xyzw, r5.xyzw, t0.xyzw
iadd r5.x, r5.x, l(1)
ld r8.xyzw, r5.xyzw, t0.xyzw
add r6.xyzw, r6.xyzw, -r0.xyxy
add r8.xy, r8.xyxx, -r0.xyxx
mad r9.x, r6.%c, l(-2.0), r6.%c
add r9.x, r9.x, r8.%c
add r9.y, r6.%c, -r6.%c
mad r10.x, r6.%c, l(-2.0), r6.%c
add r10.x, r10.x, r8.%c
add r10.y, r6.%c, -r6.%c
mul r9.w, r9.y, r9.y
mad r9.w, -r9.x, r6.%c, r9.w
max r9.z, r9.w, l(0.0)
sqrt r9.z, r9.z
ge r11.x, r9.y, l(0.0)
movc r11.x, r11.x, l(1.0), l(-1.0)
mad r9.z, r11.x, r9.z, r9.y
div r11.x, r9.z, r9.x
div r11.y, r6.%c, r9.z
ge r12.xy, r11.xyxx, l(0.0)
lt r13.xy, r11.xyxx, l(1.0)
and r12.xy, r12.xyxx, r13.xyxx
ge r13.x, r9.w, l(0.0)
and r12.xy, r12.xyxx, r13.xxxx
mul r15.x, r10.y, l(2.0)
mad r14.xy, r10.xxxx, r11.xyxx, -r15.xxxx
mad r14.xy, r14.xyxx, r11.xyxx, r6.%c%c%c%c
mul r14.xy, r14.xyxx, r0.%c%c%c%c
max r13.zw, r14.xxxy, -r14.xxxy
mad_sat r13.zw, r13.zzzw, l(0.0, 0.0, -2.0, -2.0), l(0.0, 0.0, 1.0, 1.0)
movc r13.zw, r12.xxxy, r13.zzzw, l(0.0, 0.0, 0.0, 0.0)
add r4.w, r4.w, r13.z
add r4.w, r4.w, r13.w
add_sat r14.xy, r14.xyxx, l(0.5, 0.5, 0.0, 0.0)
mad r15.xy, r9.xxxx, r11.xyxx, -r9.yyyy
lt r15.xy, r15.xyxx, l(0.0)
movc r15.xy, r15.xyxx, -r14.xyxx, r14.xyxx
movc r15.xy, r12.xyxx, r15.xyxx, l(0.0)
add r4.z, r4.z, r15.x
add r4.z, r4.z, r15.y
iadd r4.x, r4.x, l(1)
endloop
max r7.%c, r4.z, -r4.z
min r7.%c, r7.%c, l(1.0)
mov r7.%c, r4.w
)",
             s, s, offset, count, vertical ? "iadd r2.x, r2.x, r1.z\niadd r2.x, r2.x, l(1)\n" : "", s1, s, s,
             s, s1, e1, e, e, e, e1, s, s, e, e, e, e, pixels, pixels, pixels, pixels, into, into, into,
             weight);
    return text;
}

// `weight` thickens the coverage (small text): a gain rather than a curve, so that the ink
// grows by the same share wherever the glyph lands between pixels.
inline std::string text_ps(bool weight) {
    return std::string(R"(ps_5_0
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_texture2d (uint,uint,uint,uint) t1
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : TEXCOORD0
dcl_input_ps constant v2.xyzw : TEXCOORD1
dcl_input_ps constant v3.xy : TEXCOORD2
dcl_input_ps linear v4.xyzw : COLOR0
dcl_output o0.xyzw
dcl_temps 20
add r16.xy, v1.xyxx, l(0.0000131, 0.0000173, 0.0, 0.0)
max r16.zw, v1.zzzw, -v1.zzzw
div r16.zw, l(1.0, 1.0, 1.0, 1.0), r16.zzzw
and r1.x, v3.x, l(65535)
ushr r1.y, v3.x, l(16)
ishl r1.y, r1.y, l(12)
iadd r1.x, r1.x, r1.y
and r1.z, v3.y, l(65535)
ushr r1.w, v3.y, l(16)
or r2.x, r1.z, r1.w
if_z r2.x
mov r7.x, l(1.0)
else
min r17.x, r16.z, r16.w
div r17.x, l(27.99), r17.x
round_ni r17.x, r17.x
add r17.x, r17.x, l(1.0)
min r17.x, r17.x, l(4.0)
div r17.y, l(1.0), r17.x
mul r0.zw, r16.zzzw, r17.xxxx
mov r18.xy, l(0.0, 0.0, 0.0, 0.0)
loop
ge r18.w, r18.y, r17.x
breakc_nz r18.w
mov r18.z, l(0.0)
loop
ge r18.w, r18.z, r17.x
breakc_nz r18.w
add r19.xy, r18.zyzz, l(0.5, 0.5, 0.0, 0.0)
mad r19.xy, r19.xyxx, r17.yyyy, l(-0.5, -0.5, 0.0, 0.0)
div r19.xy, r19.xyxx, r16.zwzz
add r0.xy, r16.xyxx, r19.xyxx
)") + text_band_coverage(false) +
           text_band_coverage(true) +
           // Each ray's coverage weighted by how near its crossings lie to the part's centre: a
           // ray that misses an edge close beside it (along a stem's side) must not halve the
           // other's. Far from every edge both weigh nothing and the lesser coverage holds.
           "mul r8.x, r7.x, r7.z\n"
           "mad r8.x, r7.y, r7.w, r8.x\n"
           "add r8.y, r7.z, r7.w\n"
           "max r8.y, r8.y, l(0.0000152587890625)\n"
           "div r8.x, r8.x, r8.y\n"
           "min r8.z, r7.x, r7.y\n"
           "max r8.x, r8.x, r8.z\n"
           "add r18.x, r18.x, r8.x\n"
           "add r18.z, r18.z, l(1.0)\n"
           "endloop\n"
           "add r18.y, r18.y, l(1.0)\n"
           "endloop\n"
           "mul r7.x, r18.x, r17.y\n"
           "mul r7.x, r7.x, r17.y\n"
           "endif\n" +
           (weight ? "mul_sat r7.x, r7.x, l(1.35)\n" : "") +
           "mov o0.xyz, v4.xyzx\n"
           "mul o0.w, v4.w, r7.x\n"
           "ret\n";
}

} // namespace game_data

#pragma once

#include "foundation/collection/array.h"

namespace tarrowen::dxbc {

// Assembles shader-model 4/5 token code from text into a DXBC container with its input and output
// signatures (ISGN, OSGN) and the program (SHDR for 4.x, SHEX for 5.x). Debian ships no HLSL
// compiler, so the engine's few built-in shaders and the tests' shaders are written this way.
//
// One instruction a line; "//" starts a comment. The first line is the profile: vs_4_0, vs_5_0,
// ps_4_0, ps_5_0 or cs_5_0. Declarations:
//   dcl_globalFlags refactoringAllowed
//   dcl_constantbuffer cb0[4], immediateIndexed | dynamicIndexed
//   dcl_sampler s0, mode_default
//   dcl_resource_texture2d (float,float,float,float) t0
//   dcl_resource_buffer (float,float,float,float) t0   a typed buffer, read with ld
//   dcl_resource_raw t0                               a byte-address buffer, read with ld_raw
//   dcl_resource_structured t0, 16                    a structured buffer of that stride
//   dcl_input v0.xy : POSITION0                      signature semantic after the colon
//   dcl_input_sgv v1.x, instance_id                  a vertex shader's instance index (uint)
//   dcl_input_ps linear v1.xyzw : COLOR0             constant | linear | linear noperspective
//   dcl_input_ps_siv linear noperspective v0.xyzw, position
//   dcl_output o1.xy : TEXCOORD0                     a pixel shader's outputs default to SV_Target<n>
//   dcl_output_siv o0.xyzw, position
//   dcl_output oDepth                                 a pixel shader's depth; written as oDepth
//   dcl_temps 2
//   dcl_thread_group 64, 1, 1                       compute only, with the inputs below
//   dcl_input vThreadID.x                            also vThreadGroupID, vThreadIDInGroup
//   dcl_uav_raw u0
//   dcl_uav_typed_texture2d (float,float,float,float) u0
// Instructions (append _sat to saturate): mov, add, mul, mad, dp2, dp3, dp4, min, max, div, rsq,
// sqrt, frc, sample, sample_l, ld, ld_raw (byte address, t0.x), ld_structured (element, byte
// offset, t0.xyzw), deriv_rtx, deriv_rty, round_ni, round_z, ftoi, ftou, itof, utof;
// integer and bit operations and, or, xor, not, iadd, imad, ishl, ishr, ushr, imin, imax, umin, umax;
// comparisons eq, ne, lt, ge, ieq, ine, ilt, ige, ult, uge; movc; flow control loop, endloop,
// break, breakc_nz, breakc_z, continue, if_nz, if_z, else, endif; discard_nz, discard_z (a pixel
// shader drops the pixel when the value is or is not 0); store_raw (u0.x, byte address,
// value); store_uav_typed (u0.xyzw, texel address, value); ret (last).
//   dcl_resource_texture2d (uint,uint,uint,uint) t1 declares an unsigned integer texture. Operands: r0 v0 o0
//   with a .mask (destination) or .swizzle (source), cb0[3] (read at a temp's component plus a number:
//   cb0[r1.x + 9], in a buffer declared dynamicIndexed), t0, s0, u0, the thread ids, a leading "-"
// to negate, and immediates l(1.0) or l(1.0, 0.0, 0.0, 1.0), where a number with a "." or exponent is a
// float and any other is an integer (0x.. for bit patterns).
//
// On success the container is in `out` and the result is true; otherwise `error` holds
// "line N: what".
bool assemble(const char *source, Array<u8> &out, char *error, size_t error_size);

} // namespace tarrowen::dxbc

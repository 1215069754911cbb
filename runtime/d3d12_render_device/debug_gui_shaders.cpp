/*
 * Holds the two shader programs that draw the debug GUI.
 */
#include "d3d12_render_device/debug_gui_shaders.h"

namespace tarrowen::debug_gui_shaders {

// Adding cb0[3] unscaled stands for w = 1, and cb0[2] is not read because z is 0. Colour leaves in
// o1 and texture coordinate in o2, the order in which PIXEL reads v1 and v2.
const char *const VERTEX = R"(vs_5_0
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xy : POSITION0
dcl_input v1.xy : TEXCOORD0
dcl_input v2.xyzw : COLOR0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : COLOR0
dcl_output o2.xy : TEXCOORD0
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw
mov o1.xyzw, v2.xyzw
mov o2.xy, v1.xyxx
ret
)";

const char *const PIXEL = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_input_ps linear v2.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v2.xyxx, t0.xyzw, s0
mul o0.xyzw, r0.xyzw, v1.xyzw
ret
)";

} // namespace tarrowen::debug_gui_shaders

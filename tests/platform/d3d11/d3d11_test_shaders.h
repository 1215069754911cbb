#pragma once

namespace tarrowen::test {

// A vertex shader passing 2D positions through, and a pixel shader of constant buffer 0's colour.
inline const char *const POSITION_VS = R"(vs_5_0
dcl_input v0.xy : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xy, v0.xyxx
mov o0.zw, l(0.0, 0.0, 0.0, 1.0)
ret
)";

inline const char *const CONSTANT_PS = R"(ps_5_0
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

} // namespace tarrowen::test

#pragma once

namespace tarrowen::debug_gui_shaders {

// The debug GUI's programs as shader-model 5 assembly, for the platform's assembler; both render
// devices draw with them. Vertex: ProjectionMatrix (cb0, four columns) x (x, y, 0, 1), colour and
// texture coordinate passed on. Pixel: the sample of t0 with s0 at the coordinate times the colour.
extern const char *const VERTEX;
extern const char *const PIXEL;

} // namespace tarrowen::debug_gui_shaders

#pragma once

#include "application/rendering/render_commands.h"

#include <cstring>
#include <imgui.h>

namespace tarrowen {

// What both render devices do with a debug GUI copy before they draw it: every list's vertices
// and indices one after another into the mapped buffers, and the projection of the display.

inline void copy_debug_gui_geometry(const DebugGuiDrawData &data, void *vertices, void *indices) {
    u8 *v = static_cast<u8 *>(vertices), *x = static_cast<u8 *>(indices);
    for (i32 i = 0; i < data.list_count; ++i) {
        const ImDrawList *l = static_cast<const ImDrawList *>(data.lists[i]);
        memcpy(v, l->VtxBuffer.Data, u64(l->VtxBuffer.Size) * sizeof(ImDrawVert));
        memcpy(x, l->IdxBuffer.Data, u64(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
        v += u64(l->VtxBuffer.Size) * sizeof(ImDrawVert);
        x += u64(l->IdxBuffer.Size) * sizeof(ImDrawIdx);
    }
}

// The orthographic projection of the display rectangle to clip space, rows as the shader reads them.
inline void debug_gui_projection(const DebugGuiDrawData &data, float out[16]) {
    const float L = data.position[0], R = L + data.size[0], T = data.position[1], B = T + data.size[1];
    const float m[16] = {
        2.0f / (R - L),    0,    0, 0, 0, 2.0f / (T - B), 0, 0, 0, 0, 0.5f, 0, (R + L) / (L - R),
        (T + B) / (B - T), 0.5f, 1};
    memcpy(out, m, sizeof m);
}

} // namespace tarrowen

#pragma once

#include "application/rendering/render_commands.h"

#include <imgui.h>
#include <vector>

namespace tarrowen::test {

// The render interface's copy of a debug GUI frame made of the lists; `pointers` holds its list
// array and must outlive the copy.
inline DebugGuiDrawData debug_gui_copy(const std::vector<ImDrawList *> &of, ImVec2 position, ImVec2 size,
                                       std::vector<void *> &pointers) {
    pointers = std::vector<void *>(of.begin(), of.end());
    DebugGuiDrawData d = {};
    d.valid = 1;
    d.lists = pointers.data();
    d.list_count = i32(of.size());
    for (ImDrawList *l : of) {
        d.total_vertex_count += l->VtxBuffer.Size;
        d.total_index_count += l->IdxBuffer.Size;
    }
    d.position[0] = position.x;
    d.position[1] = position.y;
    d.size[0] = size.x;
    d.size[1] = size.y;
    return d;
}

} // namespace tarrowen::test

#include "application/rendering/render_interface.h"

#include <cstdlib>
#include <imgui.h>

namespace tarrowen {

namespace {

// The lists are the library's clones (its allocator); the array is the C heap's.
void free_cloned_lists(Allocator &, void **lists, i32 count) {
    for (i32 i = 0; i < count; ++i)
        IM_DELETE(static_cast<ImDrawList *>(lists[i]));
    free(lists);
}

} // namespace

void RenderInterface::submit_debug_gui(bool open) {
    if (!ImGui::GetCurrentContext()) return;
    ImGui::Render(); // the frame ends whether or not anything is drawn
    const ImDrawData *data = ImGui::GetDrawData();
    if (!open || !data || !rendering()) return;
    free_debug_gui_lists = free_cloned_lists;
    DebugGuiDrawData copy = {};
    copy.valid = data->Valid ? 1 : 0;
    copy.list_count = data->CmdListsCount;
    copy.total_index_count = data->TotalIdxCount;
    copy.total_vertex_count = data->TotalVtxCount;
    copy.position[0] = data->DisplayPos.x;
    copy.position[1] = data->DisplayPos.y;
    copy.size[0] = data->DisplaySize.x;
    copy.size[1] = data->DisplaySize.y;
    if (copy.list_count > 0) {
        copy.lists = static_cast<void **>(malloc(sizeof(void *) * u64(copy.list_count)));
        for (i32 i = 0; i < copy.list_count; ++i)
            copy.lists[i] = data->CmdLists[i]->CloneOutput();
    }
    send(RENDER_COMMAND_DEBUG_GUI, copy);
}

} // namespace tarrowen

/*
 * Creates and destroys the Dear ImGui context, routing the library's memory requests to an engine
 * allocator passed as user data.
 */
#include "application/application/debug_gui.h"

#include <imgui.h>

namespace tarrowen {

namespace {

void *allocate(size_t size, void *allocator) {
    // A request for zero bytes becomes one byte, so it still asks for a real block, aligned to 16.
    return static_cast<Allocator *>(allocator)->allocate(size ? size : 1, 16).pointer;
}

void deallocate(void *pointer, void *allocator) {
    if (pointer) static_cast<Allocator *>(allocator)->deallocate(pointer);
}

} // namespace

ImGuiContext *create_debug_gui_context(Allocator &allocator) {
    IMGUI_CHECKVERSION();
    // Must come before CreateContext, which already allocates the context through these functions.
    ImGui::SetAllocatorFunctions(allocate, deallocate, &allocator);
    ImGuiContext *context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    return context;
}

void destroy_debug_gui_context(ImGuiContext *context) {
    if (context) ImGui::DestroyContext(context);
}

void use_dark_debug_gui_style() {
    if (ImGui::GetCurrentContext()) ImGui::StyleColorsDark();
}

} // namespace tarrowen

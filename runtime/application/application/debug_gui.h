#pragma once

#include "foundation/memory/allocator.h"

struct ImGuiContext;

// The in-game debug GUI's context (Dear ImGui). The library allocates through the engine
// allocator given at creation, for as long as the context lives.
namespace tarrowen {

// Checks the library's version and layout, makes the context current, and keeps no settings file.
ImGuiContext *create_debug_gui_context(Allocator &allocator);
void destroy_debug_gui_context(ImGuiContext *context);
void use_dark_debug_gui_style();

} // namespace tarrowen

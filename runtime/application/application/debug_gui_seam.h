#pragma once

// Stand-in for the in-game debug GUI until its library is part of the build: no context is made.
struct ImGuiContext;

namespace tarrowen {

inline ImGuiContext *create_debug_gui_context() {
    return nullptr;
}
inline void destroy_debug_gui_context(ImGuiContext *) {}
inline void use_dark_debug_gui_style() {}

} // namespace tarrowen

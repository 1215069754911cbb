#pragma once

#include "application/application/frame_clock.h"
#include "application/application/render_interface_seam.h"
#include "application/application/save_system.h"

// Stand-ins for what the frame asks of services that are not built yet. Each does what its service
// does when it has nothing to do.
struct ImGuiContext;

namespace tarrowen {

class SaveSystem;
class World;

namespace win32 {
class Window;
}

namespace frame_seam {

// The save system's finished commands.
inline void collect_save_results(SaveSystem &save_system) {
    save_system.update();
}

// The debug GUI's platform and library frames, with the input systems that scripts disabled
// cleared; then its frame handed to the render interface.
inline void begin_debug_gui_frame(ImGuiContext *) {}
inline void render_debug_gui(RenderInterface &, ImGuiContext *) {}

// Hands the world with its time and its render delta (the time since its previous render, both
// kept by the world) to the render interface; then, later in the frame, its frame is done.
inline void render_world(RenderInterface &, World &) {}
inline void world_frame_done(RenderInterface &, World &) {}

} // namespace frame_seam
} // namespace tarrowen

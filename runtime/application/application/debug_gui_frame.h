#pragma once

struct ImGuiContext;

namespace tarrowen {

class RenderInterface;

// The debug GUI's frame: started after the input update, ended (and, while the GUI is open,
// handed to the render thread) before the presents.
namespace debug_gui_frame {

// Platform frame, library frame, then the input systems scripts turned off are cleared. Nothing
// without a context.
void begin(ImGuiContext *context);
// True between begin and end: widgets may be built (scripts' debug GUI calls check it).
bool in_frame();
// Ends a frame that begin started and submits it.
void end(RenderInterface &render_interface, ImGuiContext *context);

} // namespace debug_gui_frame
} // namespace tarrowen

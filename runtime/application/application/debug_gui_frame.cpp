/*
 * Brackets one debug GUI frame between begin and end, with a flag telling whether widgets may be
 * built. Scopes that scripts open in between are tracked elsewhere: begin empties that record and
 * end closes whatever remains in it before the frame is submitted.
 */
#include "application/application/debug_gui_frame.h"

#include "application/application/debug_gui_scopes.h"

#include "application/rendering/render_interface.h"
#include "foundation/os/win32/debug_gui_switches.h"
#include "foundation/os/win32/imgui_win32.h"

#include <imgui.h>

namespace tarrowen::debug_gui_frame {

namespace {
// The library refuses to end a frame it did not start.
bool started = false;
} // namespace

void begin(ImGuiContext *context) {
    if (!context) return;
    ImGui::SetCurrentContext(context);
    ImGuiIO &io = ImGui::GetIO();
    // The library draws nothing before its font atlas is built.
    if (!io.Fonts->IsBuilt()) {
        // Asking for the pixels builds the atlas as a side effect; the pixels themselves are not
        // used here.
        unsigned char *pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    imgui_win32::new_frame();
    // NewFrame asserts on a negative display size, and on a time step that is not positive after
    // the first frame, so both are corrected after the platform frame has filled them in.
    if (io.DisplaySize.x < 0.0f || io.DisplaySize.y < 0.0f) io.DisplaySize = ImVec2(0.0f, 0.0f);
    if (io.DeltaTime <= 0.0f) io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    debug_gui_scopes::reset();
    imgui_win32::apply_input_mask();
    started = true;
}

bool in_frame() {
    return started;
}

void end(RenderInterface &render_interface, ImGuiContext *context) {
    if (!context || !started) return;
    ImGui::SetCurrentContext(context);
    // Must run before submission, while the library's frame is still open to take the closing
    // calls.
    debug_gui_scopes::close_left_open();
    started = false;
    render_interface.submit_debug_gui(debug_gui::active);
}

} // namespace tarrowen::debug_gui_frame

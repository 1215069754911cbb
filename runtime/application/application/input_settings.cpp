#include "application/application/application.h"
#include "application/application/input_seam.h"

// The start-up step "setup input": the input manager reads its own keys in the platform section's
// "input" object.
namespace tarrowen {

void Application::setup_input() {
    input_manager = make_new<InputManager>(allocator, allocator, platform_settings()["input"]);
}

} // namespace tarrowen

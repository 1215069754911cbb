#include "application/application/application.h"
#include "application/application/startup_checkpoint.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/console.h"
#include "foundation/utility/log.h"

// The frame loop. `update` is a stand-in until the frame is built: it drives the game without
// timing, windows, input or rendering.
namespace tarrowen {

void Application::run() {
    TW_STARTUP_CHECKPOINT("Application", "init");
    init();
    TW_STARTUP_CHECKPOINT("Application", "pre update loop");
    while (update()) {
    }
}

bool Application::update() {
    deadlock_detector::reset();
    if (game) {
        game->update(game_step);
        game->render();
    }
    if (console::close_requested.load()) {
        logging::log(LOG_INFO, "Application", "Command window signals application exit.");
        quit = 1;
    }
    return !quit;
}

void Application::disconnect_window_input(InputManager *, win32::Window *) {}

} // namespace tarrowen

#include "application/application/application.h"
#include "application/application/debug_gui_frame.h"
#include "application/application/frame_clock.h"
#include "application/application/frame_limiter.h"
#include "application/application/save_system.h"
#include "application/application/startup_checkpoint.h"
#include "application/entity/data_component.h"
#include "application/entity/debug_name_component.h"
#include "application/rendering/render_interface.h"
#include "application/world/world.h"
#include "engine/input/input_manager.h"
#include "foundation/os/console_terminal.h"
#include "foundation/os/win32/window.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/thread/deadlock_detector.h"
#include "foundation/utility/console.h"
#include "foundation/utility/log.h"

namespace tarrowen {

namespace {

const char *const FRAME_CHANNEL = "Application";
// A breakpoint or a long load must not hand the game one huge step.
const float MAX_GAME_STEP = 1.0f;
// Forced renders during long loads keep the screen moving without rendering every call.
const double FORCED_RENDER_INTERVAL = 0.15;

void check_main_window(Application &app) {
    if (!app.main_window || !app.main_window->closing) return;
    logging::log(LOG_INFO, FRAME_CHANNEL, "Window signals application exit.");
    app.quit = 1;
}

// The world's changes since its last hand-over, with its time and the time since that hand-over.
void hand_over_world(RenderInterface &ri, World &world) {
    const float now = world.world_time();
    ri.update_world_state(&world, double(now), now - world.last_render_time);
    world.last_render_time = now;
}

// Each world's changes, then the begin-frame command.
void begin_render_frame(Application &app) {
    RenderInterface &ri = *app.render_interface;
    for (World *world : app.worlds)
        hand_over_world(ri, *world);
    if (ri.rendering()) ri.begin_frame(ri.frame_number++);
}

// Presents, the end of the frame, and the pacing that keeps at most one frame in flight between
// the main thread and the render thread.
void end_render_frame(Application &app) {
    RenderInterface &ri = *app.render_interface;
    if (ri.rendering()) {
        // Until windows carry their native handle, a window is known to the renderer by its address.
        for (win32::Window *window : app.windows)
            ri.present(reinterpret_cast<u64>(window));
        ri.end_frame(app.frame_time, ri.frame_number);
        app.last_render_time = i64(frame_clock().counter());
    }
    for (World *world : app.worlds)
        ri.update_world_particles(world);
    if (app.render_fence != -1) ri.wait_for_fence(u32(app.render_fence), true, true);
    app.render_fence = i32(ri.create_fence());
}

} // namespace

void Application::run() {
    TW_STARTUP_CHECKPOINT("Application", "init");
    init();
    TW_STARTUP_CHECKPOINT("Application", "pre update loop");
    // Only the frame loop answers a close request by shutting down; in the phases around it a
    // request ends the process at once (a boot script looping in `init` would never see it).
    os::set_close_requests_deferred(true);
    while (update()) {
    }
    os::set_close_requests_deferred(false);
}

bool Application::update() {
    deadlock_detector::reset();
    for (win32::Window *window : windows)
        window->update();
    // A close request seen here still lets this frame finish.
    check_main_window(*this);

    const FrameClock &clock = frame_clock();
    const i64 now = i64(clock.counter());
    frame_time = float(double(now - last_frame_counter) / double(clock.frequency()));
    last_frame_counter = now;
    total_time += double(frame_time);
    if (game_step > MAX_GAME_STEP) game_step = MAX_GAME_STEP;

    if (save_system) save_system->update();
    if (input_manager) input_manager->update(game_step);
    debug_gui_frame::begin(debug_gui_context);
    // Instances of dead entities go a few at a time.
    if (debug_name_components) debug_name_components->gc();
    if (data_components) {
        data_components->collect_dead();
        data_components->compact();
    }

    if (game) game->update(game_step);
    // Without a loader nothing is loading, and nothing finishes.
    if (resource_manager && resource_loader) {
        resource_manager->bring_loaded_online();
        resource_manager->release_deferred();
    }
    if (render_interface) begin_render_frame(*this);
    if (game) game->render();

    measured_frame_time = limit_frame_rate(limiter_counter, time_step_policy.throttle_fps);
    time_step_policy.update(measured_frame_time);
    game_step = time_step_policy.step;
    frame_rate_log.add(measured_frame_time);

    if (render_interface) {
        debug_gui_frame::end(*render_interface, debug_gui_context);
        end_render_frame(*this);
    }

    if (console::close_requested.load()) {
        logging::log(LOG_INFO, FRAME_CHANNEL, "Command window signals application exit.");
        quit = 1;
    }
    check_main_window(*this);
    // The log file follows the game frame by frame (tail -f, a killed process keeps its lines).
    logging::flush_sink();
    // Scratch memory goes back as each temp allocator's scope ends: the frame holds none.
    return !quit;
}

void Application::force_render_update(const char *name) {
    if (!render_interface) return;
    const FrameClock &clock = frame_clock();
    const double since_last_frame =
        double(i64(clock.counter()) - last_render_time) / double(clock.frequency());
    if (since_last_frame < FORCED_RENDER_INTERVAL) return;

    begin_render_frame(*this);
    if (game) game->call_global(name ? name : "render", float(since_last_frame));
    end_render_frame(*this);
}

} // namespace tarrowen

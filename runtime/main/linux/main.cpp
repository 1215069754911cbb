// Process entry: the crash hooks and the global allocators around the engine main.
#include "application/application/application_layers.h"
#include "application/application/engine_main.h"
#include "application/application/exit_code.h"
#include "application/rendering/render_device_kind.h"
#include "application/rendering/render_interface.h"
#if ULM_RENDER_DEVICE_D3D12
#include "d3d12_render_device/device/d3d12_device_factory.h"
#else
#include "d3d11_render_device/d3d_device_factory.h"
#endif
#include "foundation/memory/memory_globals.h"
#include "foundation/os/console_terminal.h"
#include "foundation/os/process.h"
#include "foundation/os/process_settings.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/exception_filter.h"
#include "foundation/utility/file_log.h"
#include "game/my_game.h"
#include "online/online_layer.h"
#include "steam/steam_layer.h"

#include <cstdio>
#include <cstdlib>

int main() {
    using namespace tarrowen;
#if ULM_RENDER_DEVICE_D3D12
    render_device_kind = RENDER_DEVICE_D3D12;
    install_d3d12_render_device();
#else
    render_device_kind = RENDER_DEVICE_D3D11;
    install_d3d11_render_device();
#endif
    set_default_game_factory(MyGame::make_game);
    // The layers above the application, in the order they start.
    application_layers::add(online_layer());
    application_layers::add(steam::application_layer());
    os::set_fail_critical_errors_silently();
    os::return_large_blocks_to_the_system();
    error_handler::install_crash_handling();
    // Interrupt and terminate end the engine in every phase, the frame loop's by shutting down.
    os::install_close_request_handlers();
    atexit([] { finish_file_log_for_crash(); });
    memory_globals::init();

    const u32 result = engine_main();

    memory_globals::shutdown();
    error_handler::remove_crash_handling();
    os::remove_close_request_handlers();
    u32 exit_code = exit_code_with_forced_policy(result, error_handler::silent_exit_policy());
    // A game a signal stopped ended in order, but did not finish: say so as Linux programs do.
    if (exit_code == 0 && os::close_signal_received()) exit_code = 128 + u32(os::close_signal_received());
    // The system keeps 8 bits of the status; the full code goes to the standard error.
    fprintf(stderr, "Exit code 0x%08X\n", exit_code);
    return int(os::process_exit_status(exit_code));
}

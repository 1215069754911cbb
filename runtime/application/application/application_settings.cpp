#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/path_macros.h"
#include "application/application/physics_seam.h"
#include "application/application/render_interface_seam.h"
#include "application/application/window_seam.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/io/input_buffer.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

// The start-up steps that read the settings, in their simplest form until the settings code is
// built: settings.ini without includes or a second file, no user settings file, no crash dump
// settings, no window, the render interface over the null device and default physics.
namespace tarrowen {

namespace {

// The whole file as zero-terminated text from `a`; a file that cannot be opened ends the process.
char *read_settings_file(FileClient &files, const char *name, Allocator &a, u32 &length) {
    InputBufferResult opened = files.open_input(name, a);
    if (opened.error)
        TW_ERROR("Game data not found. Are you missing command line parameters?\n\n%s", opened.error);
    InputBuffer &in = *opened.buffer.object;
    length = u32(in.size);
    char *text = static_cast<char *>(a.allocate(u64(length) + 1, 1).pointer);
    u32 at = 0;
    while (at < length) {
        u32 n = in.available();
        if (n == 0 && (n = in.refill(1)) == 0) break;
        if (n > length - at) n = length - at;
        memcpy(text + at, in.cursor, n);
        in.cursor += n;
        at += n;
    }
    length = at;
    text[length] = 0;
    return text;
}

} // namespace

void Application::setup_settings() {
    const ApplicationOptions &o = *options;
    TempAllocator2048 temp;
    FileClient files(o.bundle_mode() ? o.bundle_directory.c_str() : o.data_directory.c_str());
    u32 length = 0;
    const char *text = read_settings_file(files, o.settings_file_name.c_str(), temp, length);
    ConfigValue root(temp);
    if (const char *error = config::parse(text, length, root)) logging::log(LOG_ERROR, "Application", error);

    const ConfigValue &boot_package = root.get("boot_package");
    boot_package_id = IdString64(boot_package.type() == ConfigValue::STRING ? boot_package.c_str() : "").id();
    settings = make_const_config(allocator, root).pointer;
}

void Application::setup_exception_handling() {}

void Application::setup_console_logging(bool flush_each_line) {
    const ConstConfigItem platform = platform_settings();
    TempAllocator512 temp;
    DynamicString local(temp, platform["local_console_log"].c_str());
    if (local.empty()) return;
    DynamicString remote(temp, platform["remote_console_log"].c_str());
    expand_path_macros(local);
    expand_path_macros(remote);
    create_file_log(local.c_str(), remote.empty() ? nullptr : remote.c_str(), flush_each_line);
}

void Application::setup_window() {}

void Application::setup_renderer() {
    render_interface = make_new<RenderInterface>(allocator, *this);
    logging::log(LOG_INFO, "Application",
                 temp_printf("Render device: %s (null device, nothing is rendered)",
                             render_device_kind == RENDER_DEVICE_D3D12 ? "Direct3D 12" : "Direct3D 11"));
}

void Application::setup_input() {
    input_manager = make_new<InputManager>(allocator, allocator, platform_settings()["input"]);
}

void Application::config_renderer() {}

void Application::release_render_config() {}

void Application::setup_physics() {
    Allocator &physx = memory_globals::physx_allocator();
    physics = make_new<PhysicsSystem>(physx, physx);
    physics->sdk =
        make_new<PhysicsSdk>(physics->allocator, physics->allocator, job_manager, PhysicsSdkParams());
}

} // namespace tarrowen

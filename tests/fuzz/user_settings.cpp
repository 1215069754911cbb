// Reads arbitrary bytes as a user settings file, runs the readers that take user overrides over
// what parsed, and saves it the way the application does: what is saved must read back, or the
// next start would find the user's file broken. Nothing may leak.
#include "application/application/user_settings.h"
#include "application/application/application.h"
#include "application/application/application_options.h"
#include "application/application/renderer_settings.h"
#include "application/application/window_settings.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace tarrowen;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool finite_floats(const ConfigValue &v) {
    if (v.type() == ConfigValue::FLOAT) return std::isfinite(v.to_float());
    for (u32 i = 0; i < v.size(); ++i)
        if (!finite_floats(v.element(i))) return false;
    for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
        if (!finite_floats(it.value())) return false;
    return true;
}

bool find_output(void *, u32 adapter, u32 output, OutputRect &rect) {
    if (adapter != 0 || output != 0) return false;
    rect = {0, 0, 1920, 1080};
    return true;
}

const char SETTINGS[] = "win32 = { renderer = { screen_resolution = [1280, 720], fullscreen = true,"
                        " aspect_ratio = 1.5, adapter_index = 0, vsync = true } }";

ApplicationOptions *options;
const void *settings;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    Allocator &a = memory_globals::default_allocator();
    Array<DynamicString> arguments(a);
    arguments.resize(1);
    arguments[0] = "bin/ulmgard2";
    options = make_new<ApplicationOptions>(a, arguments);
    ConfigValue root(a);
    config::parse(SETTINGS, sizeof SETTINGS - 1, root);
    settings = make_const_config(a, root).pointer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > USER_SETTINGS_MAX_LENGTH) return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    // No reader may allocate out of proportion to a file of at most 1 MiB.
    test::BoundedAllocator a(64u << 20);
    {
        ConfigValue user(a);
        if (config::parse(text.data(), u32(size), user) != nullptr) return 0;

        const ConstConfigItem platform = ConstConfigItem::root(settings)["win32"];
        const ConstConfigItem renderer = platform["renderer"];
        main_window_settings(*options, platform, user, {2560, 1440});
        main_window_display(*options, renderer, user, find_output, nullptr, {2560, 1440});
        aspect_ratio_setting(renderer, user);
        RenderDeviceParams params(a);
        fill_render_device_params(RENDER_DEVICE_D3D11, platform, user, params);
        application_worker_count(8, user);

        StringStream saved(a);
        config::write({true}, user, saved);
        ConfigValue again(a);
        const char *error = config::parse(saved.c_str(), saved.size(), again);
        check(error == nullptr || !finite_floats(user));
    }
    check(a.live == 0);
    return 0;
}

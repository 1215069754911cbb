#include "application/application/application.h"
#include "application/application/path_macros.h"
#include "application/application/settings_values.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/early_log.h"
#include "foundation/utility/file_log.h"
#include "foundation/utility/log.h"
#include "foundation/utility/random.h"

#include <cstdlib>

// The start-up step "setup_console_logging": the file log at the platform section's
// "local_console_log", copied at the end to "remote_console_log".
namespace tarrowen {

void Application::setup_console_logging(bool flush_each_line) {
    const ConstConfigItem platform = platform_settings();
    TempAllocator512 temp;
    DynamicString local(temp, settings::string_or(platform["local_console_log"], ""));
    if (local.empty()) {
        // No file will take start-up's lines: the person sees them on the standard error.
        ScopedLock lock(logging::log_lock());
        early_log::release_held();
        return;
    }
    DynamicString remote(temp, settings::string_or(platform["remote_console_log"], ""));

    const u64 seed = random_seed();
    for (DynamicString *path : {&local, &remote}) {
        srand(u32(seed >> 32) ^ u32(seed));
        expand_path_macros(*path);
    }
    create_file_log(local.c_str(), remote.empty() ? nullptr : remote.c_str(), flush_each_line);
}

} // namespace tarrowen

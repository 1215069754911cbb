#include "application/application/startup_checkpoint.h"

#include "foundation/os/process_settings.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>
#include <initializer_list>

namespace tarrowen {

// The source file as the project names it ("runtime/application/..."), not as the build saw it
// (an absolute path, or one through the batch files' "../" steps).
const char *project_relative(const char *file) {
    const char *after = file;
    for (const char *p = strstr(file, "../"); p; p = strstr(p + 3, "../"))
        after = p + 3;
    if (after != file) return after;
    for (const char *top : {"/runtime/", "/platform/", "/tests/", "/tools/", "/sdk/"})
        if (const char *p = strstr(file, top)) return p + 1;
    return file;
}

void log_startup_checkpoint(const char *channel, const char *name, const char *file_path, int line) {
    const char *file = project_relative(file_path);
    logging::log(LOG_INFO, channel, temp_printf("STARTUP: %s, File: %s, Line: %d", name, file, line));
    os::output_debug_string(temp_printf("[%s] STARTUP: %s, File: %s, Line: %d\n", channel, name, file, line));
}

} // namespace tarrowen

/*
 * Formats one start-up checkpoint twice, for the engine log and for the debugger's output, after
 * passing the file path through `project_relative`.
 */
#include "application/application/startup_checkpoint.h"

#include "foundation/os/process_settings.h"
#include "foundation/utility/log.h"
#include "foundation/utility/source_name.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

void log_startup_checkpoint(const char *channel, const char *name, const char *file_path, int line) {
    const char *file = project_relative(file_path);
    logging::log(LOG_INFO, channel, temp_printf("STARTUP: %s, File: %s, Line: %d", name, file, line));
    // The debugger text carries its own newline and channel.
    os::output_debug_string(temp_printf("[%s] STARTUP: %s, File: %s, Line: %d\n", channel, name, file, line));
}

} // namespace tarrowen

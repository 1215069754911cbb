/*
 * Guards compiled data against a reader of another version: the check reads the stored number and,
 * when it differs, the error function formats an explanation and reports it as an assertion crash.
 */
#include "foundation/resource/resource_version.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {

// Declared `[[noreturn]]`, so `error_handler::error` must not come back. The finished text is
// passed through `%s`, so a percent sign in `type_name` is not taken for a format again.
void resource_version_error(const char *type_name, u32 wanted, u32 found) {
    const char *message = temp_printf("A version error was found in the compiled `%s` data. The engine wants "
                                      "version `%u`,\nbut found version "
                                      "`%u` on disk. This means there is a mismatch between the data "
                                      "compiler\nand the engine.\n\nIf you are "
                                      "building your own executables, make sure to rebuild both the data "
                                      "compiler and the\nengine runtime and "
                                      "recompile your data. That should fix the issue.\n\nAs a last resort, "
                                      "if you can't find any other way of "
                                      "getting rid of this error, you can\ntry to delete your data folder "
                                      "and recompile everything from scratch.",
                                      type_name, wanted, found);
    // Reported at a fixed place, so that the text stays the same from build to build.
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/foundation/resource/resource_version", 20,
                         "tarrowen::resource_version_error", "%s", message);
}

// Moves the archive past the version word, so call it before reading anything else. Only equality
// passes: with `version` 5, both 4 and 6 on disk end the process.
void check_resource_version(InputArchive &archive, const char *type_name, u32 version) {
    u32 found = 0;
    archive.read(found);
    if (found != version) resource_version_error(type_name, version, found);
}

} // namespace tarrowen

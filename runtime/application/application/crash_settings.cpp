/*
 * Carries crash-related settings into the crash handling at start-up. The set-up step reads the
 * dump path from the platform section and the server name from the settings root, then passes on
 * the session id. The server name lives in one fixed buffer in this file, which the setter fills
 * and the getter exposes without copying.
 */
#include "application/application/crash_settings.h"

#include "application/application/application.h"
#include "application/application/engine_main.h"
#include "application/application/path_macros.h"
#include "application/application/settings_values.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/network/file_utilities.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/log.h"
#include "foundation/utility/minidump.h"

#include <cstring>

namespace tarrowen {

namespace {

char server_name[CRASH_SERVER_NAME_SIZE];

} // namespace

void set_crash_server(const char *name) {
    if (!name) return;
    // A result equal to the buffer size means no terminator was found in the first 128 bytes, so
    // the name must be cut to leave room for one. With a two-byte character at bytes 126 and 127,
    // n starts at 127, byte 127 is a continuation byte, and 126 bytes are kept.
    u32 n = u32(strnlen(name, CRASH_SERVER_NAME_SIZE));
    if (n == CRASH_SERVER_NAME_SIZE) {
        n = CRASH_SERVER_NAME_SIZE - 1;
        // Back to the first byte of the character that the cut would split.
        while (n > 0 && (u8(name[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(server_name, name, n);
    server_name[n] = 0;
}

const char *crash_server() {
    return server_name;
}

void Application::setup_exception_handling() {
    // The old "crash_dump_dir" key only causes the warning; its value is not used.
    const ConstConfigItem platform = platform_settings();
    if (platform["crash_dump_dir"].type == ConstConfigItem::STRING)
        logging::log(
            LOG_WARNING, "Application",
            "Setting crash_dump_dir has been replaced by crash_dump_path that specifies full path with "
            "macros.");

    const ConstConfigItem dump_path = platform["crash_dump_path"];
    if (dump_path.type == ConstConfigItem::STRING) {
        TempAllocator512 temp;
        DynamicString path(temp, dump_path.c_str());
        expand_path_macros(path);
        FileClient files(""); // absolute paths stay as they are
        // Macros must be expanded first, since the parent directories are taken from the final
        // path.
        make_parent_directories(files, path.c_str());
        error_handler::set_crash_dump_path(path.c_str());
    }

    // "crash_server_port" names nothing here: the crash reporter takes only the server's name.
    const char *server = settings::string_or(settings_root()["crash_server"], "");
    // A missing or empty setting leaves a name set earlier in place.
    if (server[0]) set_crash_server(server);

    if (session_id()[0]) crash_report::set_session(session_id());
}

} // namespace tarrowen

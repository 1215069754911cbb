// How the game layer turns script errors into crashes and crash reports.
#include "application/script/lua_stack_report.h"
#include "foundation/collection/string_stream.h"
#include "foundation/os/process.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/crash_report.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "game/my_game.h"
#include "game/script_error_details.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/game/my_game";

// Kept out of the stack frames of the code that crashes: the report runs deep inside a crash.
ScriptErrorDetails crash_details;

void fill_missing(char *buffer, u32 capacity, lua_State *L, Allocator &a,
                  void (*report)(lua_State *, StringStream &, int)) {
    if (buffer[0]) return;
    StringStream text(a);
    report(L, text, 0);
    copy_script_text(buffer, capacity, text.data(), text.size());
}

// The reason is on the standard error already; the script line that led to it goes beside it,
// since the report (which holds the whole stack) may be in a file the person does not read.
void tell_script_line(const char *traceback) {
    const char *at = strchr(traceback, '@');
    if (!at) return;
    const char *end = strchr(at, '\n');
    const u64 length = end ? u64(end - at - 1) : strlen(at + 1);
    const char title[] = "Script line: ";
    os::write_standard_error(title, sizeof title - 1);
    os::write_standard_error(at + 1, length);
    os::write_standard_error("\n", 1);
}

} // namespace

void MyGame::on_script_error(LuaStack *result, void *game) {
    // The error that os.exit raised to unwind the script: the game is ending, not failing.
    if (static_cast<MyGame *>(game)->application->script_exit) return;
    ScriptErrorDetails &details = crash_details;
    read_script_error_details(result->L, details);
    // A table or another value raised in place of a text is described rather than lost.
    if (!details.error[0] && lua_gettop(result->L) > int(result->base)) name_raised_value(result->L, details);
    error_handler::error(CRASH_KIND_SCRIPT_ERROR, SOURCE, __LINE__, __PRETTY_FUNCTION__, "%s",
                         details.error[0] ? details.error : "Unknown Lua error");
}

void MyGame::report_script_error(CrashReport *report, void *game) {
    // The Lua state belongs to the main thread; another thread's crash must not touch it.
    if (!is_main_thread()) return;
    LuaEnvironment &environment = static_cast<MyGame *>(game)->lua_environment;
    // The crash may be the script's memory running out: reading its stack needs some.
    environment.open_emergency_reserve();
    lua_State *L = environment.L;
    ScriptErrorDetails &details = crash_details;
    read_script_error_details(L, details);
    fill_missing(details.traceback, sizeof details.traceback, L, *report->allocator, callstack_text);
    fill_missing(details.locals, sizeof details.locals, L, *report->allocator, locals_text);
    fill_missing(details.self, sizeof details.self, L, *report->allocator, self_text);
    tell_script_line(details.traceback);

    LogLine &out = *report->out;
    const struct {
        const char *name, *text;
    } properties[] = {
        {"Script Error", details.error},
        {"Lua Stack", details.traceback},
        {"Lua Locals", details.locals},
        {"Lua Self", details.self},
    };
    for (const auto &p : properties)
        if (p.text[0]) out.append_line_section(p.name, p.text);
}

} // namespace tarrowen

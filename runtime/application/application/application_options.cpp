/*
 * Turns the process arguments into the option record in two steps. The folder of the first
 * argument decides between bundle and loose data, then the remaining arguments overwrite the
 * defaults from the initializer list. Unreadable or unknown input does not stop the parse: it is
 * noted in fields of the record for the caller to act on.
 */
#include "application/application/application_options.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_client.h"
#include "foundation/utility/minidump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarrowen {

namespace {

// "-version" reads as "--version": a single leading dash counts as two.
bool is_option(const char *argument, const char *name) {
    // For "-help" against "--help" the comparison uses name + 1, which is "-help", and matches. A
    // lone "-" is compared unshortened and matches nothing.
    const bool single_dash = argument[0] == '-' && argument[1] != 0 && argument[1] != '-';
    return strcmp(single_dash ? name + 1 : name, argument) == 0;
}

// The address of four numbers read as C reads "%i" (decimal, 0x hexadecimal, 0 octal), the first
// in the top byte; a number above 255 spills into the bytes above its own. False when the text
// does not hold four.
bool parse_network_address(const char *text, u32 &out) {
    int a, b, c, d;
    if (sscanf(text, "%i.%i.%i.%i", &a, &b, &c, &d) != 4) return false;
    out = (((u32(a) << 8 | u32(b)) << 8 | u32(c)) << 8) | u32(d);
    return true;
}

// "+connect <address:port>", "+connect_lobby <id>" and "+password <text>" come from a Steam
// invite; the Steam layer reads them from the whole command line.
bool is_steam_connect_argument(const char *argument) {
    return strcmp(argument, "+connect") == 0 || strcmp(argument, "+connect_lobby") == 0 ||
           strcmp(argument, "+password") == 0;
}

} // namespace

// Members are built in declaration order, so live_allocations exists before any text can allocate
// through *this, and it outlives them all on destruction.
ApplicationOptions::ApplicationOptions(const Array<DynamicString> &arguments)
    : ChildAllocator("application_options", memory_globals::default_allocator()), live_allocations(0),
      data_directory(*this), silent_mode(0), window_only_message_pump(0), raw_mouse_input(1),
      bundle_directory(*this), platform_name(*this, "win32"), dedicated_server(0),
      settings_file_name(*this, "settings.ini"), second_settings_file_name(*this), network_address(0),
      unreadable_network_ip(*this), network_ip_unreadable(0), version_request(0), help_request(0),
      unknown_arguments(*this), graphics(1), window(1), file_log(0), console(1), launcher_id(-1),
      crash_dump_request(0), parent_window_handle(0), window_x(-1), window_y(-1), window_width(-1),
      window_height(-1), keep_window_placement(0) {
    TempAllocator256 temp;
    DynamicString executable_directory(temp, arguments.empty() ? "" : arguments[0].c_str());
    // Ends at the last separator of either kind: "C:\game\bin\app.exe" is cut to "C:\game\bin". A
    // bare "app.exe" leaves 0, an empty folder.
    u32 cut = 0;
    for (u32 i = 0; i < executable_directory.length(); ++i)
        if (executable_directory[i] == '/' || executable_directory[i] == '\\') cut = i;
    executable_directory.set_length(cut);

    locate_data(executable_directory.c_str());
    parse_options(arguments);
}

ApplicationOptions::~ApplicationOptions() {}

MemoryBlock ApplicationOptions::allocate(u64 size, u32 alignment) {
    MemoryBlock block = ChildAllocator::allocate(size, alignment);
    // Failed allocations are not counted, and deallocate ignores null, so the two stay paired.
    // Relaxed order is enough because the count guards no other memory.
    if (block.pointer) live_allocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

u64 ApplicationOptions::deallocate(void *p) {
    if (!p) return 0;
    live_allocations.fetch_sub(1, std::memory_order_relaxed);
    return ChildAllocator::deallocate(p);
}

// Fills one of the two folders and leaves the other empty; bundle_mode() tests exactly that, so
// bundle_directory must stay empty in loose mode.
void ApplicationOptions::locate_data(const char *executable_directory) {
    FileClient client(executable_directory);
    if (!client.exists("..\\bundle\\settings.ini")) {
        data_directory = executable_directory;
        return;
    }
    TempAllocator256 temp;
    DynamicString parent = path::join(executable_directory, "..", temp);
    bundle_directory = path::join(parent.c_str(), "bundle", temp);
}

void ApplicationOptions::parse_options(const Array<DynamicString> &arguments) {
    const u32 n = arguments.size();
    for (u32 i = 1; i < n; ++i) {
        const char *argument = arguments[i].c_str();
        if (strcmp(argument, "--") == 0) break;
        if (is_option(argument, "--version")) {
            version_request = 1;
        } else if (is_option(argument, "--no-console")) {
            console = 0;
        } else if (is_option(argument, "--launcher")) {
            // Stepping `i` keeps the value from being parsed as an option itself. Text without a
            // number gives 0, while a missing value leaves -1.
            if (i + 1 < n) launcher_id = i32(strtol(arguments[++i].c_str(), nullptr, 10));
        } else if (is_option(argument, "--silent-mode")) {
            silent_mode = 1;
        } else if (is_option(argument, "--network-ip")) {
            // The next argument is taken whatever it looks like: "--network-ip --help" records
            // "--help" as unreadable and requests no help. A later good address does not clear the
            // flag.
            const char *value = i + 1 < n ? arguments[++i].c_str() : nullptr;
            if (!value || !parse_network_address(value, network_address)) {
                network_ip_unreadable = 1;
                unreadable_network_ip = value ? value : "";
            }
        } else if (is_option(argument, "--crash-dump")) {
            crash_dump_request = 1;
        } else if (is_option(argument, "--full-dump")) {
            // Takes effect in the error handler at once; the record keeps no trace of it.
            error_handler::set_full_dump(true);
        } else if (is_option(argument, "--help") || strcmp(argument, "-h") == 0) {
            help_request = 1;
        } else if (is_steam_connect_argument(argument)) {
            if (i + 1 < n) ++i; // its value is the Steam layer's to read
        } else {
            if (!unknown_arguments.empty()) unknown_arguments.append(", ");
            unknown_arguments.append("`");
            unknown_arguments.append(argument);
            unknown_arguments.append("`");
        }
    }
}

} // namespace tarrowen

#pragma once

#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/network/virtual_file_system.h"

namespace tarrowen {

// The parsed command line and the fixed values of the process. The constructor is its only
// writer; afterwards the record is read-only (plug-ins read it through the engine API). The record
// is the allocator of its own texts: "application_options", over the default allocator, counting
// its live blocks.
struct ApplicationOptions : public ChildAllocator {
    // `arguments` are UTF-8, the executable's path first. Arguments that name no option are
    // ignored, and listed in `unknown_arguments`; "--" ends the options (what follows is the
    // game's, read by its scripts).
    explicit ApplicationOptions(const Array<DynamicString> &arguments);
    ~ApplicationOptions() override;

    MemoryBlock allocate(u64 size, u32 alignment) override;
    u64 deallocate(void *p) override;

    // The bundle holds the compiled data and settings: the whole resource system reads bundles.
    bool bundle_mode() const { return !bundle_directory.empty(); }

    std::atomic<u32> live_allocations;

    DynamicString data_directory; // the executable's folder in loose mode, "" in bundle mode
    u8 silent_mode;
    u8 window_only_message_pump;
    u8 raw_mouse_input;
    VirtualFileSystem virtual_file_system;
    DynamicString bundle_directory; // <executable folder>/../bundle in bundle mode, else ""
    DynamicString platform_name;    // names the platform section of the settings
    u8 dedicated_server;
    DynamicString settings_file_name;
    DynamicString second_settings_file_name; // "" for none
    u32 network_address;                     // "--network-ip", first number in the top byte
    // A "--network-ip" value that does not read as an address ("" with the option last): the run
    // ends naming it, since an engine bound to another address than asked would fail unseen.
    DynamicString unreadable_network_ip;
    u8 network_ip_unreadable;
    u8 version_request;
    u8 help_request; // "--help": the options are printed and nothing starts
    // The arguments before "--" that name no option, no option's value and no Steam connect
    // argument, as "`a`, `b`": one warning names them ("" when there are none).
    DynamicString unknown_arguments;
    u8 graphics;
    u8 window;
    u8 file_log;
    u8 console;
    i32 launcher_id;
    u8 crash_dump_request;
    u64 parent_window_handle; // 0 for none
    i32 window_x, window_y;   // -1 when not given
    i32 window_width, window_height;
    u8 keep_window_placement;

private:
    void locate_data(const char *executable_directory);
    void parse_options(const Array<DynamicString> &arguments);
};

} // namespace tarrowen

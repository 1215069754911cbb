/*
 * Collects machine facts from the `os` layer and joins them into one text, which `text` hands out
 * afterwards. `write` gathers and formats section by section, with the formatting done by the
 * `append_..._section` functions. The finished report and the version flags are file-level state:
 * the report exists only after `write`, while the flags are filled by whichever comes first,
 * `write` or a query.
 */
#include "application/application/system_report.h"

#include "application/application/system_report_sections.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/os/cpu_info.h"
#include "foundation/os/input_devices.h"
#include "foundation/os/memory_counters.h"
#include "foundation/os/network_adapters.h"
#include "foundation/os/os_info.h"
#include "foundation/utility/process_information.h"

namespace tarrowen::system_report {

namespace {

enum : u32 {
    RESERVED_SIZE = 2048,
    MAX_NETWORK_ADAPTERS = 32,
    MAX_INPUT_DEVICES = 64,
    MAX_GRAPHICS_ADAPTERS = 16
};

DynamicString *report = nullptr;
OsVersionFlags version_flags = {};

void append_graphics(DynamicString &out) {
    GraphicsAdapterEntry adapters[MAX_GRAPHICS_ADAPTERS];
    // Without a probe the count is 0, and the section says that no adapter was detected.
    const u32 count = graphics_adapter_probe ? graphics_adapter_probe(adapters, MAX_GRAPHICS_ADAPTERS) : 0;
    append_graphics_section(out, adapters, count);
}

void append_network(DynamicString &out) {
    os::NetworkAdapter adapters[MAX_NETWORK_ADAPTERS];
    append_network_section(out, adapters, os::network_adapters(adapters, MAX_NETWORK_ADAPTERS));
}

void append_input(DynamicString &out) {
    os::InputDevice devices[MAX_INPUT_DEVICES];
    const u32 found = os::input_devices(devices, MAX_INPUT_DEVICES);
    InputDeviceEntry entries[MAX_INPUT_DEVICES];
    u32 count = 0;
    // `add_input_device` drops repeats, so `count` can end below `found`: three records of which
    // two are identical give 2.
    for (u32 i = 0; i < found; ++i)
        count = add_input_device(entries, count, MAX_INPUT_DEVICES, devices[i]);
    append_input_section(out, entries, count);
}

} // namespace

void write(bool include_graphics) {
    // Built in scratch memory and copied once: the application static allocator is an arena, where
    // a growing string would leave each outgrown block behind.
    TempAllocator8192 temp;
    DynamicString out(temp);
    out._array.reserve(RESERVED_SIZE);

    append_cpu_section(out, os::cpu_info());
    append_memory_section(out, os::physical_memory());
    os::OsInfo system;
    // This is the function below, not the `os` one, so writing the report sets the version flags
    // too.
    os_info(system);
    DynamicString machine_id(temp);
    // A null id makes the section leave out its machine line.
    append_os_section(out, system, machine_guid(machine_id) ? machine_id.c_str() : nullptr);
    if (include_graphics) append_graphics(out);
    append_network(out);
    append_input(out);

    Allocator &a = memory_globals::application_static_allocator();
    report = make_new<DynamicString>(a, a, out.c_str());
}

const char *text() {
    return report ? report->c_str() : "";
}

void reset() {
    report = nullptr;
}

void os_info(os::OsInfo &out) {
    out = os::os_info();
    // The engine's version checks ask for Windows releases by number; this platform has everything
    // they guard, so every check passes.
    version_flags = {1, 1, 1, 1, 1, 1, 1};
}

const OsVersionFlags &os_version_flags() {
    if (!version_flags.gathered) {
        os::OsInfo ignored;
        os_info(ignored);
    }
    return version_flags;
}

} // namespace tarrowen::system_report

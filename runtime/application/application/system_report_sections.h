#pragma once

#include "foundation/collection/dynamic_string.h"

// The sections of the system report, each written from its records.
namespace tarrowen {

namespace os {
struct CpuInfo;
struct InputDevice;
struct NetworkAdapter;
struct OsInfo;
struct PhysicalMemory;
} // namespace os

struct GraphicsAdapterEntry {
    char description[128];
    char driver_version[32]; // empty unless known
    char feature_level[16];
    u64 dedicated_video_memory; // bytes
};

// Fills up to `capacity` adapter entries and returns how many it filled. The executable's main
// installs one for its render device's adapters; without one the report lists none.
using GraphicsAdapterProbe = u32 (*)(GraphicsAdapterEntry *entries, u32 capacity);
inline GraphicsAdapterProbe graphics_adapter_probe = nullptr;

// Hashed as stored, zero-filled, with `hash` 0: identical devices hash alike.
struct InputDeviceEntry {
    u32 hash;
    u32 type;
    u32 subtype;
    char type_name[64];
    char product_name[260];
};

// Bits 31 down to 0 as "0" and "1", a space after every eighth.
void append_feature_bits(DynamicString &out, u32 bits);

void append_cpu_section(DynamicString &out, const os::CpuInfo &cpu);
void append_memory_section(DynamicString &out, const os::PhysicalMemory &memory);
// `machine_id` is null when the machine has none.
void append_os_section(DynamicString &out, const os::OsInfo &os, const char *machine_id);
void append_graphics_section(DynamicString &out, const GraphicsAdapterEntry *adapters, u32 count);
void append_network_section(DynamicString &out, const os::NetworkAdapter *adapters, u32 count);
void append_input_section(DynamicString &out, const InputDeviceEntry *devices, u32 count);

// "Keyboard", "Mouse" ... for an `os::InputDeviceType`; "Unknown" for anything else.
const char *input_device_type_name(u32 type);
// Appends the device to `entries` unless an identical one is there or all `capacity` are taken;
// returns the new count.
u32 add_input_device(InputDeviceEntry *entries, u32 count, u32 capacity, const os::InputDevice &device);

} // namespace tarrowen

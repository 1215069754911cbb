#pragma once

#include "foundation/types.h"

// GPU crash diagnostics: the HRESULT check used after every Direct3D and DXGI call, the device
// lost check after each present, and the optional GPU crash tracking library with its per command
// list markers. Without the library everything works; markers stay off.
namespace tarrowen::aftermath {

enum : u32 { DEVICE_STATUS_ACTIVE = 0, DEVICE_STATUS_UNKNOWN = 4 };
enum : u32 { CONTEXT_STATUS_EXECUTING = 1, CONTEXT_STATUS_ERROR = 3 };

struct ResourceDescription {
    u64 size;
    u32 width, height, depth, mip_levels, format;
    bool buffer_heap, static_texture_heap, rtv_dsv_texture_heap, placed_resource, was_destroyed;
};
struct PageFaultInformation {
    u64 faulting_address;
    ResourceDescription resource;
};
// One command list's state as the library reports it; the first 32-bit word is its error word.
struct ContextData {
    const void *marker;
    u32 marker_size;
    u32 status;
};

// The library's entry points, in the order they are looked up by name.
struct EntryPoints {
    u32 (*initialize)(u32 version, u32 flags, void *device);
    u32 (*create_context_handle)(void *command_list, u64 *handle);
    u32 (*set_event_marker)(u64 handle, const void *marker, u32 size);
    u32 (*get_data)(u32 count, const u64 *handles, ContextData *out);
    u32 (*get_device_status)(u32 *status);
    u32 (*get_page_fault_information)(PageFaultInformation *out);
    u32 (*release_context_handle)(u64 handle);
};

// What the Direct3D 12 device lends the diagnostics, so that this module needs no Direct3D.
struct DeviceHooks {
    void *device;
    u32 (*removed_reason)(void *device);
    void *(*create_fence)(void *device);
    u64 (*completed_value)(void *fence);
    void (*signal)(void *queue, void *fence, u64 value);
    void (*release)(void *object);
};

// The name the library is loaded by.
extern const char *const LIBRARY_NAME;

// Tests drive the report through a table of their own; null goes back to loading the library.
void set_entry_points_for_tests(const EntryPoints *entry_points);

// The source file the fatal error of `ensure` names (each executable's device names its own).
void set_report_source(const char *source);

// Called by the device right after it is created. Loads the library; markers come on only when
// its initialisation answers 1.
void initialize(const DeviceHooks &hooks);
// Unloads the library (the device's destruction). The rest of the state lives on.
void unload();
bool markers_on();

// A context handle for a direct command list, 0 with markers off.
u64 create_context_handle(void *command_list);
void release_context_handle(u64 handle);
void set_event_marker(u64 handle, const char *text, u32 size);
// Names a GPU virtual address in the report.
void register_debug_name(u64 gpu_address, const char *name);

// Signals the marker fence after a present (markers on only).
void signal_marker_fence(void *queue);

// A negative code writes the report and ends the process; nothing returns then. With `what`, the
// message says what failed before the code.
void ensure(u32 hr, const char *what = nullptr);
// The device lost check after a present: ends the process when the marker fence reads all ones.
void ensure();

// The report's lines on "AFTERMATH" (markers on only).
void report();

// The code's text; a removed device is described by its removed reason when a device is kept.
const char *hresult_text(u32 hr);

// For tests: markers off, context lists, names and hooks forgotten.
void reset_for_tests();

} // namespace tarrowen::aftermath

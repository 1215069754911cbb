/*
 * Checks Direct3D results and the marker fence, and on a failure logs what the GPU was doing
 * before it ends the process. The marker functions do nothing until initialize has loaded a
 * complete function table and the library has accepted the device. One counter ties the parts
 * together: command lists take their ids from it, signal_marker_fence sends its current value to
 * the GPU, and ensure stores the value the GPU has reached, so that report can pass over finished
 * lists.
 */
#include "d3d12_render_device/d3d12_debug.h"

#include "d3d12_render_device/d3d12_names.h"
#include "foundation/collection/array.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>

namespace tarrowen::aftermath {

const char *const LIBRARY_NAME = "GFSDK_Aftermath_Lib.x64.dll";

namespace {

// The id is compared with the fence value to tell whether the GPU is past this list; the handle is
// what the library is asked about.
struct ContextEntry {
    u64 marker_id;
    u64 handle;
};
using ContextList = Array<ContextEntry>;

// Process-wide state. Each public function tests markers_on before it calls through entry or uses
// the containers, because these are filled only on the way to turning markers on.
struct State {
    const EntryPoints *injected = nullptr;
    void *library = nullptr;
    EntryPoints entry = {};
    u8 markers_on = 0;
    DeviceHooks hooks = {};
    bool device_kept = false;
    std::atomic<u64> marker_counter{0};
    void *marker_fence = nullptr;
    u64 last_completed = 0;
    Array<ContextList *> *context_lists = nullptr;
    HashMap<u64, DynamicString> *debug_names = nullptr;
    const char *report_source = "runtime/d3d12_render_device/d3d12_debug";
};

// A function-local static is constructed on first use, so this also works when called during the
// static initialisation of another source file.
State &state() {
    static State s;
    return s;
}
Mutex &aftermath_lock() {
    static Mutex m;
    return m;
}
// Owned by context_lists, not by the thread, so the entries can still be reported after the thread
// has ended.
thread_local ContextList *thread_list = nullptr;

// Callers pass the decltype of the field they fill, which keeps the cast in step with the declared
// signature.
template <typename F> F symbol(void *library, const char *name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

bool complete(const EntryPoints &e) {
    return e.initialize && e.create_context_handle && e.set_event_marker && e.get_data &&
           e.get_device_status && e.get_page_fault_information && e.release_context_handle;
}

// A library without one of the seven entry points is treated as absent: nothing is ever called
// through a gap.
bool load_entry_points(State &s) {
    // An injected table bypasses dlopen and leaves library null, so unload has nothing to close.
    // An incomplete one counts as no library.
    if (s.injected) {
        s.entry = complete(*s.injected) ? *s.injected : EntryPoints{};
        return complete(s.entry);
    }
    s.library = dlopen(LIBRARY_NAME, RTLD_NOW | RTLD_LOCAL);
    if (!s.library) return false;
    s.entry.initialize = symbol<decltype(s.entry.initialize)>(s.library, "GFSDK_Aftermath_DX11_Initialize");
    s.entry.create_context_handle = symbol<decltype(s.entry.create_context_handle)>(
        s.library, "GFSDK_Aftermath_DX11_CreateContextHandle");
    s.entry.set_event_marker =
        symbol<decltype(s.entry.set_event_marker)>(s.library, "GFSDK_Aftermath_SetEventMarker");
    s.entry.get_data = symbol<decltype(s.entry.get_data)>(s.library, "GFSDK_Aftermath_GetData");
    s.entry.get_device_status =
        symbol<decltype(s.entry.get_device_status)>(s.library, "GFSDK_Aftermath_GetDeviceStatus");
    s.entry.get_page_fault_information = symbol<decltype(s.entry.get_page_fault_information)>(
        s.library, "GFSDK_Aftermath_GetPageFaultInformation");
    s.entry.release_context_handle =
        symbol<decltype(s.entry.release_context_handle)>(s.library, "GFSDK_Aftermath_ReleaseContextHandle");
    // On a partial match the pointers already found are cleared too, since they would lead into
    // the closed library.
    if (complete(s.entry)) return true;
    dlclose(s.library);
    s.library = nullptr;
    s.entry = {};
    return false;
}

void info(const char *text) {
    logging::log(0, "AFTERMATH", text);
}

const char *flag(bool b) {
    return b ? "true" : "false";
}

const char *device_status_name(u32 status) {
    static const char *const names[] = {
        "GFSDK_Aftermath_Device_Status_Active",      "GFSDK_Aftermath_Device_Status_Timeout",
        "GFSDK_Aftermath_Device_Status_OutOfMemory", "GFSDK_Aftermath_Device_Status_PageFault",
        "GFSDK_Aftermath_Device_Status_Unknown",
    };
    // The bound matches the five names above; a larger value from the library must not index the
    // array.
    return status < 5 ? names[status] : "unkown";
}

const char *removed_reason_name(u32 reason) {
    switch (reason) {
    case HRESULT_DXGI_ERROR_DEVICE_HUNG:
        return "DXGI_ERROR_DEVICE_HUNG";
    case HRESULT_DXGI_ERROR_DEVICE_REMOVED:
        return "DXGI_ERROR_DEVICE_REMOVED";
    case HRESULT_DXGI_ERROR_INVALID_CALL:
        return "DXGI_ERROR_INVALID_CALL";
    case HRESULT_DXGI_ERROR_DEVICE_RESET:
        return "DXGI_ERROR_DEVICE_RESET";
    case HRESULT_DXGI_ERROR_DRIVER_INTERNAL_ERROR:
        return "DXGI_ERROR_DRIVER_INTERNAL_ERROR";
    case HRESULT_DXGI_ERROR_ACCESS_DENIED:
        return "DXGI_ERROR_ACCESS_DENIED";
    case HRESULT_S_OK:
        return "S_OK";
    default:
        return "Unknown reason";
    }
}

// With what set to "Map" and E_FAIL the message reads "Map HRESULT: 2147500037 = " and then the
// code's text. Without what, it starts at "HRESULT".
[[noreturn]] void end_process(u32 hr, const char *what = nullptr) {
    // The fixed location keeps crash reports grouped the same way across builds.
    error_handler::error(CRASH_KIND_ASSERTION, state().report_source, 459, "tarrowen::aftermath::ensure",
                         "%s%sHRESULT: %u = %s", what ? what : "", what ? " " : "", hr, hresult_text(hr));
}

} // namespace

void set_entry_points_for_tests(const EntryPoints *entry_points) {
    state().injected = entry_points;
}

void set_report_source(const char *source) {
    state().report_source = source;
}

void initialize(const DeviceHooks &hooks) {
    State &s = state();
    if (!load_entry_points(s)) return;
    s.hooks = hooks;
    s.device_kept = true;
    // The hooks are stored before this test, so hresult_text can still ask for the removed reason
    // when the library refuses the device.
    if (s.entry.initialize(0x13, 3, hooks.device) != 1) return;
    s.markers_on = 1;
    // Ids are the incremented value, so the first command list gets 2 and lies above both the
    // starting counter and a last_completed of 0.
    s.marker_counter.exchange(1);
    s.last_completed = 0;
    // On a repeated call the fence of the earlier call is given back before it is replaced.
    // Without a create_fence hook the fence stays null, and both the signal and the device lost
    // check do nothing.
    if (s.marker_fence && hooks.release) hooks.release(s.marker_fence);
    s.marker_fence = hooks.create_fence ? hooks.create_fence(hooks.device) : nullptr;
    Allocator &a = memory_globals::default_allocator();
    // Kept on a repeated call, because the thread_list of running threads points to lists
    // registered here.
    if (!s.context_lists) {
        s.context_lists = make_new<Array<ContextList *>>(a, a);
        s.context_lists->reserve(100);
    }
    if (!s.debug_names) s.debug_names = make_new<HashMap<u64, DynamicString>>(a, a);
}

void unload() {
    State &s = state();
    if (s.library) dlclose(s.library);
    s.library = nullptr;
}

bool markers_on() {
    return state().markers_on != 0;
}

u64 create_context_handle(void *command_list) {
    State &s = state();
    if (!s.markers_on) return 0;
    u64 handle = 0;
    s.entry.create_context_handle(command_list, &handle);
    // Gives the list a marker from the start: a report that shows "open" as the last marker means
    // that no later one was reached. The size of 4 leaves out the terminator.
    s.entry.set_event_marker(handle, "open", 4);
    const u64 id = s.marker_counter.fetch_add(1) + 1;
    // The lock is needed only when a thread opens its first list, to add it to the shared
    // registry.
    if (!thread_list) {
        Allocator &a = memory_globals::default_allocator();
        ScopedLock l(aftermath_lock());
        thread_list = make_new<ContextList>(a, a);
        s.context_lists->push_back(thread_list);
    }
    thread_list->push_back({id, handle});
    return handle;
}

// The entry in the thread's list is not removed; the id comparison in report is what retires it.
void release_context_handle(u64 handle) {
    State &s = state();
    if (s.markers_on) s.entry.release_context_handle(handle);
}

void set_event_marker(u64 handle, const char *text, u32 size) {
    State &s = state();
    if (s.markers_on) s.entry.set_event_marker(handle, text, size);
}

void register_debug_name(u64 gpu_address, const char *name) {
    State &s = state();
    if (!s.markers_on) return;
    ScopedLock l(aftermath_lock());
    (*s.debug_names)[gpu_address] = name;
}

// The counter equals the newest id handed out. If lists 2 and 3 were opened, the fence is
// signalled with 3, and once it reads 3 report skips both and starts at 4.
void signal_marker_fence(void *queue) {
    State &s = state();
    if (s.markers_on && s.marker_fence && s.hooks.signal)
        s.hooks.signal(queue, s.marker_fence, s.marker_counter.load());
}

void report() {
    State &s = state();
    if (!s.markers_on) return;
    ScopedLock l(aftermath_lock());
    // Preset so that the line reads as unknown if the call leaves the value untouched.
    u32 status = DEVICE_STATUS_UNKNOWN;
    s.entry.get_device_status(&status);
    info(temp_printf("Device status: %s", device_status_name(status)));

    PageFaultInformation fault = {};
    s.entry.get_page_fault_information(&fault);
    info("Page fault information:");
    info(temp_printf("Faulting GpuVA: 0x%llx", (unsigned long long)fault.faulting_address));
    const ResourceDescription &r = fault.resource;
    info(temp_printf(
        "Resource desc:\n \t\t\t\t\tsize: %d\n \t\t\t\t\twidth: %d\n \t\t\t\t\theight: %d\n \t\t\t\t\tdepth: "
        "%d\n \t\t\t\t\tmip levels: %d\n \t\t\t\t\tformat: %s\n \t\t\t\t\tBuffer Heap: %s\n \t\t\t\t\tStatic "
        "Texture Heap: %s\n \t\t\t\t\tRtvDsv Texture Heap: %s\n \t\t\t\t\tPlaced Resource: %s\n "
        "\t\t\t\t\tWas destroyed: %s",
        int(r.size), int(r.width), int(r.height), int(r.depth), int(r.mip_levels), dxgi_format_name(r.format),
        flag(r.buffer_heap), flag(r.static_texture_heap), flag(r.rtv_dsv_texture_heap),
        flag(r.placed_resource), flag(r.was_destroyed)));
    // Looks for the exact address: a fault at 0x1010 inside a buffer registered at 0x1000 finds no
    // name.
    const u32 named = s.debug_names->find(fault.faulting_address);
    if (named != HASH_MAP_END)
        info(temp_printf("Faulting address is registered as: %s",
                         s.debug_names->entries[named].value.c_str()));

    // Only the lists opened after the last frame the GPU finished can hold the fault.
    for (u32 i = 0; i < s.context_lists->size(); ++i) {
        const ContextList &list = *(*s.context_lists)[i];
        for (u32 j = 0; j < list.size(); ++j) {
            if (list[j].marker_id <= s.last_completed) continue;
            ContextData data = {};
            s.entry.get_data(1, &list[j].handle, &data);
            if (data.status == CONTEXT_STATUS_EXECUTING) {
                char marker[256] = {};
                // Markers carry a size and need no terminator. Copying at most 255 bytes into the
                // zeroed 256-byte buffer keeps a final zero, so a marker of 300 bytes is cut to
                // 255.
                if (data.marker) memcpy(marker, data.marker, data.marker_size < 255 ? data.marker_size : 255);
                info(temp_printf("Commandlist was executing, last marker: %s", marker));
            } else if (data.status == CONTEXT_STATUS_ERROR) {
                u32 word;
                // In this state the first four bytes, where the marker pointer otherwise sits, are
                // read as the error word.
                memcpy(&word, &data, sizeof word);
                info(temp_printf("Commandlist error: 0x%x", word));
            }
        }
    }
}

// Only codes with the top bit set count as failures, so S_FALSE passes. The report has to come
// first because end_process does not return.
void ensure(u32 hr, const char *what) {
    if (!hresult_failed(hr)) return;
    report();
    end_process(hr, what);
}

void ensure() {
    State &s = state();
    if (!s.markers_on || !s.marker_fence) return;
    const u64 completed = s.hooks.completed_value(s.marker_fence);
    // The report must run before last_completed is updated: with all ones stored there, each id
    // would count as finished and no command list would be shown.
    if (completed == ~u64(0)) {
        report();
        end_process(HRESULT_DXGI_ERROR_DEVICE_REMOVED);
    }
    s.last_completed = completed;
}

// Only the removed code consults the device. The reason goes through removed_reason_name and not
// back into this function, so the lookup cannot recurse.
const char *hresult_text(u32 hr) {
    if (hr != HRESULT_DXGI_ERROR_DEVICE_REMOVED) return hresult_name(hr);
    const State &s = state();
    if (!s.device_kept || !s.hooks.removed_reason) return "DXGI_ERROR_DEVICE_REMOVED";
    return temp_printf("DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = %s",
                       removed_reason_name(s.hooks.removed_reason(s.hooks.device)));
}

void reset_for_tests() {
    State &s = state();
    unload();
    s.entry = {};
    s.markers_on = 0;
    s.hooks = {};
    s.device_kept = false;
    s.last_completed = 0;
    s.marker_fence = nullptr;
    Allocator &a = memory_globals::default_allocator();
    if (s.context_lists) {
        for (u32 i = 0; i < s.context_lists->size(); ++i)
            make_delete(a, (*s.context_lists)[i]);
        make_delete(a, s.context_lists);
    }
    if (s.debug_names) make_delete(a, s.debug_names);
    s.context_lists = nullptr;
    s.debug_names = nullptr;
    // This thread's list was deleted above; a pointer left behind would make the next
    // create_context_handle write to freed memory.
    thread_list = nullptr;
}

} // namespace tarrowen::aftermath

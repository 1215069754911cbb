/*
 * Formats the sections of the system report, each from records the caller has already gathered.
 * Every section function appends a `---` heading and then its lines to the caller's string, so the
 * order of calls is the order in the report. The list sections print a sentence of their own when
 * the count is 0. `add_input_device` works earlier than the rest: it builds the list without
 * repeats that `append_input_section` later prints.
 */
#include "application/application/system_report_sections.h"

#include "foundation/os/cpu_info.h"
#include "foundation/os/input_devices.h"
#include "foundation/os/memory_counters.h"
#include "foundation/os/network_adapters.h"
#include "foundation/os/os_info.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

void append_feature_bits(DynamicString &out, u32 bits) {
    // 32 digits, 4 spaces and the closing 0 make 37.
    char text[37];
    u32 n = 0;
    for (i32 bit = 31; bit >= 0; --bit) {
        text[n++] = (bits >> bit) & 1 ? '1' : '0';
        // True at bits 24, 16, 8 and 0, so the text also ends in a space: 5 gives three groups of
        // zeros and then `00000101 `.
        if (bit % 8 == 0) text[n++] = ' ';
    }
    text[n] = 0;
    out.append(text);
}

void append_cpu_section(DynamicString &out, const os::CpuInfo &cpu) {
    out.append("--- CPU\n");
    out.append(temp_printf("CPU: %s\n", cpu.brand));
    out.append(temp_printf("Vendor: %s\n", cpu.vendor));
    out.append(temp_printf("Logical processors: %u\n", cpu.logical_processors));
    // The extended part stands before the colon and the base part after it; the two are printed as
    // they are, not added up.
    out.append(temp_printf("Family: %u:%u, Model: %u:%u\n", cpu.extended_family, cpu.family,
                           cpu.extended_model, cpu.model));
    out.append(temp_printf("Type: %u, Stepping: %u\n", cpu.type, cpu.stepping));
    out.append("Features:");
    const struct {
        u8 set;
        const char *name;
    } features[] = {{cpu.sse, " SSE"},     {cpu.sse2, " SSE2"},     {cpu.sse3, " SSE3"},
                    {cpu.ssse3, " SSSE3"}, {cpu.sse4_1, " SSE4.1"}, {cpu.sse4_2, " SSE4.2"},
                    {cpu.sse5, " SSE5"}};
    // Names carry their own leading space, so the list needs no separator and a processor with
    // none of them leaves just `Features:`.
    for (const auto &feature : features)
        if (feature.set) out.append(feature.name);
    out.append("\nFeature bits:\nEBX: ");
    append_feature_bits(out, cpu.ebx);
    out.append("\nECX: ");
    append_feature_bits(out, cpu.ecx);
    out.append("\nEDX: ");
    append_feature_bits(out, cpu.edx);
    out.append("\n");
}

void append_memory_section(DynamicString &out, const os::PhysicalMemory &memory) {
    out.append("--- Memory\n");
    // Shifting by 20 turns bytes into units of 1048576, rounded down: 17179869184 bytes print as
    // 16384MB.
    out.append(temp_printf("Physical   Total:     %iMB\n", int(memory.total >> 20)));
    out.append(temp_printf("           Available: %iMB\n", int(memory.available >> 20)));
}

void append_os_section(DynamicString &out, const os::OsInfo &os, const char *machine_id) {
    out.append("--- OS\n");
    // The platform is named as it is: a person reads this.
    out.append(temp_printf("Linux version %u.%u build %u", os.major, os.minor, os.build));
    // The line is built in pieces: version 6.8, build 0 and service pack 1.0 give `Linux version
    // 6.8 build 0, SP1.0, 64 bit`, and a major of 0 drops the middle part.
    if (os.service_pack_major != 0)
        out.append(temp_printf(", SP%u.%u", os.service_pack_major, os.service_pack_minor));
    out.append(", 64 bit\n");
    // The service pack text hangs on the product name: with an empty name neither is printed.
    if (os.product_name[0]) {
        out.append(os.product_name);
        if (os.service_pack[0]) out.append(temp_printf(", %s", os.service_pack));
        out.append("\n");
    }
    if (machine_id) out.append(temp_printf("Machine ID %s\n", machine_id));
}

void append_graphics_section(DynamicString &out, const GraphicsAdapterEntry *adapters, u32 count) {
    out.append("--- Graphics\n");
    if (count == 0) out.append("No graphics adapter detected.\n");
    for (u32 i = 0; i < count; ++i) {
        const GraphicsAdapterEntry &a = adapters[i];
        out.append(temp_printf("Graphics card: %s (%s, %iMB)", a.description, a.feature_level,
                               int(a.dedicated_video_memory >> 20)));
        // An empty version string means unknown, and the label is then left out with it.
        if (a.driver_version[0]) out.append(temp_printf(" Driver version: %s", a.driver_version));
        out.append(" \n");
    }
}

void append_network_section(DynamicString &out, const os::NetworkAdapter *adapters, u32 count) {
    out.append("--- Network\n");
    if (count == 0) out.append("No network interface detected.\n");
    for (u32 i = 0; i < count; ++i) {
        const os::NetworkAdapter &a = adapters[i];
        // Both protocols are tested first, since either single test would also match an adapter
        // that has both; one with neither gets no suffix.
        const char *protocols = a.ipv4_enabled && a.ipv6_enabled ? " (IPv4, IPv6)"
                                : a.ipv4_enabled                 ? " (IPv4)"
                                : a.ipv6_enabled                 ? " (IPv6)"
                                                                 : "";
        out.append(temp_printf("Network interface: %s%s\n", a.description, protocols));
    }
}

void append_input_section(DynamicString &out, const InputDeviceEntry *devices, u32 count) {
    out.append("--- Input\n");
    if (count == 0) out.append("No input devices detected.\n");
    for (u32 i = 0; i < count; ++i) {
        const InputDeviceEntry &d = devices[i];
        out.append(
            temp_printf("Input device: %s (%u.%u): %s\n", d.type_name, d.type, d.subtype, d.product_name));
    }
}

// The names go into the hashed entry as well as the report, so they must stay the same for a given
// type while a list is being built.
const char *input_device_type_name(u32 type) {
    switch (type) {
    case os::INPUT_DEVICE_FIRST_PERSON:
        return "1st person";
    case os::INPUT_DEVICE_GENERIC:
        return "Generic";
    case os::INPUT_DEVICE_DEVICE_CONTROLLER:
        return "Device controller";
    case os::INPUT_DEVICE_DRIVING:
        return "Driving";
    case os::INPUT_DEVICE_FLIGHT:
        return "Flight";
    case os::INPUT_DEVICE_GAMEPAD:
        return "Gamepad";
    case os::INPUT_DEVICE_JOYSTICK:
        return "Joystick";
    case os::INPUT_DEVICE_KEYBOARD:
        return "Keyboard";
    case os::INPUT_DEVICE_MOUSE:
        return "Mouse";
    case os::INPUT_DEVICE_REMOTE_CONTROL:
        return "Remote control";
    case os::INPUT_DEVICE_SCREEN_POINTER:
        return "Screen pointer";
    case os::INPUT_DEVICE_SUPPLEMENTAL:
        return "Supplemental";
    default:
        return "Unknown";
    }
}

u32 add_input_device(InputDeviceEntry *entries, u32 count, u32 capacity, const os::InputDevice &device) {
    InputDeviceEntry entry;
    // The hash covers the whole struct, including the bytes behind the end of each name. Without
    // the clearing, leftover stack contents there would make identical devices hash differently.
    memset(&entry, 0, sizeof entry);
    entry.type = device.type;
    entry.subtype = device.subtype;
    format_bounded_utf8(entry.type_name, sizeof entry.type_name, "%s", input_device_type_name(device.type));
    format_bounded_utf8(entry.product_name, sizeof entry.product_name, "%s", device.product_name);
    // `hash` is still 0 while it is being computed and is filled only afterwards, so the result
    // depends on the type, subtype and names alone.
    entry.hash = murmur_hash_32(&entry, sizeof entry, 0);
    // Entries are compared by hash only. Two devices with the same type, subtype and product name
    // therefore share one line in the report.
    for (u32 i = 0; i < count; ++i)
        if (entries[i].hash == entry.hash) return count;
    // A full list drops the new device and returns the count unchanged, just as a repeat does.
    if (count == capacity) return count;
    entries[count] = entry;
    return count + 1;
}

} // namespace tarrowen

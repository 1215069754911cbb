/*
 * Identifies the processor through the CPUID instruction and works out its vendor, brand, version
 * numbers and SSE levels. Reading and decoding are separate steps joined by a plain struct of
 * register values, so the decoder runs on any set of leaves without touching the hardware. The
 * logical processor count does not come from the leaves and is filled in last.
 */
#include "foundation/os/cpu_info.h"

#include "foundation/os/processor_count.h"

#include <cpuid.h>
#include <cstring>

namespace tarrowen::os {

namespace {

enum : u32 { EAX = 0, EBX = 1, ECX = 2, EDX = 3, EXTENDED_BASE = 0x80000000u };

void read_leaf(u32 leaf, u32 (&out)[4]) {
    __cpuid(leaf, out[EAX], out[EBX], out[ECX], out[EDX]);
}

bool bit(u32 word, u32 n) {
    return (word >> n) & 1;
}

} // namespace

CpuidLeaves read_cpuid_leaves() {
    CpuidLeaves leaves = {};
    read_leaf(0, leaves.leaf0);
    // Leaf 0 reports the highest basic leaf in EAX. Leaves beyond the reported limits are not
    // requested and stay zero, which decodes as absent features.
    if (leaves.leaf0[EAX] >= 1) read_leaf(1, leaves.leaf1);
    read_leaf(EXTENDED_BASE, leaves.extended[0]);
    const u32 highest_extended = leaves.extended[0][EAX];
    for (u32 i = 1; i < 5; ++i)
        if (highest_extended >= EXTENDED_BASE + i) read_leaf(EXTENDED_BASE + i, leaves.extended[i]);
    return leaves;
}

CpuInfo decode_cpu_info(const CpuidLeaves &leaves) {
    CpuInfo info = {};
    // The vendor text lies in EBX, EDX, ECX order: "Genu", "ineI", "ntel". These twelve bytes
    // carry no terminator, so the comparisons below depend on `info` starting zeroed.
    memcpy(info.vendor + 0, &leaves.leaf0[EBX], 4);
    memcpy(info.vendor + 4, &leaves.leaf0[EDX], 4);
    memcpy(info.vendor + 8, &leaves.leaf0[ECX], 4);

    if (leaves.leaf0[EAX] >= 1) {
        // For example, 0x000906EA gives stepping 10, model 14, family 6, type 0, extended model 9
        // and extended family 0. The extended parts are stored separately, not merged into model
        // and family.
        const u32 eax = leaves.leaf1[EAX];
        info.stepping = eax & 0xF;
        info.model = (eax >> 4) & 0xF;
        info.family = (eax >> 8) & 0xF;
        info.type = (eax >> 12) & 0x3;
        info.extended_model = (eax >> 16) & 0xF;
        info.extended_family = (eax >> 20) & 0xFF;
        info.ebx = leaves.leaf1[EBX];
        info.ecx = leaves.leaf1[ECX];
        info.edx = leaves.leaf1[EDX];
    }

    const u32 highest_extended = leaves.extended[0][EAX];
    // The brand needs all three leaves from base + 2 to base + 4, 16 bytes each; otherwise it
    // stays empty.
    if (highest_extended >= EXTENDED_BASE + 4) {
        for (u32 i = 0; i < 3; ++i)
            memcpy(info.brand + 16 * i, leaves.extended[2 + i], 16);
    }

    const bool intel = strcmp(info.vendor, "GenuineIntel") == 0;
    const bool amd = strcmp(info.vendor, "AuthenticAMD") == 0;
    info.sse = bit(info.edx, 25);
    info.sse2 = bit(info.edx, 26);
    // Each level also requires the one before it, so a set `sse4_1` implies all the earlier flags.
    info.sse3 = info.sse && info.sse2 && bit(info.ecx, 0);
    info.ssse3 = info.sse3 && bit(info.ecx, 9);
    info.sse4_1 = info.ssse3 && bit(info.ecx, 19);
    info.sse4_2 = intel && info.sse4_1 && bit(info.ecx, 20);
    info.sse5 =
        amd && info.ssse3 && highest_extended >= EXTENDED_BASE + 1 && bit(leaves.extended[1][ECX], 11);
    return info;
}

CpuInfo cpu_info() {
    CpuInfo info = decode_cpu_info(read_cpuid_leaves());
    info.logical_processors = logical_processor_count();
    return info;
}

} // namespace tarrowen::os

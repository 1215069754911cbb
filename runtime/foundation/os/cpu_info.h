#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

// The processor identification words the processor description is made from, each leaf as
// {EAX, EBX, ECX, EDX}: leaf 0, leaf 1 and the extended leaves 0x80000000 to 0x80000004. Leaves
// past the processor's highest are zero.
struct CpuidLeaves {
    u32 leaf0[4];
    u32 leaf1[4];
    u32 extended[5][4]; // leaf 0x80000000 + i
};

// The processor as the system report describes it.
struct CpuInfo {
    // Leaf 1 EAX, bits 0-3, 4-7, 8-11, 12-13, 16-19 and 20-27.
    u32 stepping, model, family, type, extended_model, extended_family;
    u32 edx, ecx, ebx; // of leaf 1
    u32 logical_processors;
    char vendor[13];
    char brand[49];
    u8 sse, sse2, sse3, ssse3, sse4_1, sse4_2, sse5;
};

CpuidLeaves read_cpuid_leaves();

// Leaf-1 fields stay 0 without leaf 1, the brand stays empty below leaf 0x80000004 and SSE5 stays
// off below leaf 0x80000001. SSE4.2 is reported for Intel processors only and SSE5 for AMD ones
// only. The logical processor count is left 0.
CpuInfo decode_cpu_info(const CpuidLeaves &leaves);

// This machine's processor, with the logical processor count of the system.
CpuInfo cpu_info();

} // namespace tarrowen::os

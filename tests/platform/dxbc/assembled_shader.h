#pragma once

#include "dxbc/tpf_assembler.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {

// The container for `source`; empty, with the assembler's message as a test failure, when it does
// not assemble.
inline std::vector<u8> assembled(const char *source) {
    TestAllocator a;
    std::vector<u8> bytes;
    {
        Array<u8> out(a);
        char error[160];
        if (dxbc::assemble(source, out, error, sizeof(error)))
            bytes.assign(out.begin(), out.end());
        else
            ADD_FAILURE() << error;
    }
    return bytes;
}

// The triangle shaders: positions pass through, every pixel is red.
inline const char *const PASS_THROUGH_VS = R"(vs_5_0
dcl_input v0.xyzw : POSITION0
dcl_output_siv o0.xyzw, position
mov o0.xyzw, v0.xyzw
ret
)";

inline const char *const CONSTANT_RED_PS = R"(ps_5_0
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.0, 0.0, 1.0)
ret
)";

// 64 threads, each writing its own index at 4 * index into a raw buffer.
inline const char *const RAW_WRITE_CS = R"(cs_5_0
dcl_uav_raw u0
dcl_input vThreadID.x
dcl_temps 1
dcl_thread_group 64, 1, 1
ishl r0.x, vThreadID.x, l(2)
imad r0.y, vThreadID.x, l(1), l(0)
store_raw u0.x, r0.x, r0.y
ret
)";

// Each thread writes its id into its texel: red = x / 255, green = y / 255, alpha 1. Threads past
// the target's edge write nothing.
inline const char *const THREAD_ID_CS = R"(cs_5_0
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_input vThreadID.xy
dcl_temps 1
dcl_thread_group 8, 8, 1
utof r0.xy, vThreadID.xyxx
mul r0.xy, r0.xyxx, l(0.00392156886, 0.00392156886, 0.0, 0.0)
mov r0.zw, l(0.0, 0.0, 0.0, 1.0)
store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw
ret
)";

} // namespace tarrowen::test

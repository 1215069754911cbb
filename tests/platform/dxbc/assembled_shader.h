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

} // namespace tarrowen::test

#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A process exit code that the engine makes: 0xFA7 in bits 20 to 31, the crash-report upload
// policy in bits 16 and 17, the code proper in the low 16 bits. 0 is success.
enum : u32 {
    EXIT_CODE_ENGINE = 0xFA700000,
    EXIT_CODE_ENGINE_MASK = 0xFFF00000,
    EXIT_POLICY_SHOW = 0x10000,
    EXIT_POLICY_SILENT = 0x20000,
    EXIT_POLICY_SILENT_LIMITED = 0x30000,
    EXIT_POLICY_MASK = 0x30000,
    EXIT_CODE_MAX_SCRIPT_CODE = 0x7FFF, // the largest code a script may set
};

inline u32 make_exit_code(u32 code, u32 policy) {
    return EXIT_CODE_ENGINE | policy | code;
}

// The process's last word on the engine main's result: once scripts forced the silent policy, an
// engine code that asks to show its crash report asks for the silent upload instead.
u32 exit_code_with_forced_policy(u32 result, bool force_silent);

} // namespace tarrowen

/*
 * Rewrites only the policy bits of an exit code, and only for engine codes that ask to show the
 * report.
 */
#include "application/application/exit_code.h"

namespace tarrowen {

// When forced, 0xFA710005 becomes 0xFA720005, while 0xFA730005 and codes without the engine prefix
// pass unchanged.
u32 exit_code_with_forced_policy(u32 result, bool force_silent) {
    if (result == 0 || !force_silent) return result;
    if ((result & EXIT_CODE_ENGINE_MASK) != EXIT_CODE_ENGINE ||
        (result & EXIT_POLICY_MASK) != EXIT_POLICY_SHOW)
        return result;
    return (result & ~EXIT_POLICY_MASK) | EXIT_POLICY_SILENT;
}

} // namespace tarrowen

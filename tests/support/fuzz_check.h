#pragma once

// A fuzz target's own check: a broken promise stops the run where the fuzzer sees it.
namespace tarrowen::test {

inline void fuzz_check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace tarrowen::test

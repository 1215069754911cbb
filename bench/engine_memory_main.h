#pragma once

#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"

// The main of a benchmark program over engine code that needs the global allocators only.
inline int run_with_memory_globals(int argc, char **argv) {
    tarrowen::memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    tarrowen::memory_globals::shutdown();
    return result;
}

// The main of a benchmark program over engine code that uses scratch memory: the global allocators
// and the calling thread's scratch arena live around the run. A program with a result check runs
// it first, in the same memory: when it fails, nothing is timed and the program exits with 1.
inline int run_with_engine_memory(int argc, char **argv, bool (*check)() = nullptr) {
    tarrowen::memory_globals::init();
    tarrowen::memory_globals::create_thread_arena();
    const int result = !check || check() ? bench_ratio::main(argc, argv) : 1;
    tarrowen::memory_globals::destroy_thread_arena();
    tarrowen::memory_globals::shutdown();
    return result;
}

#pragma once

// The main of a benchmark program over engine code that uses scratch memory: the global allocators
// and the calling thread's scratch arena live around the run.
#include "bench_ratio.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/thread/thread_arena.h"

inline int run_with_engine_memory(int argc, char **argv) {
    tarrowen::memory_globals::init();
    tarrowen::memory_globals::create_thread_arena();
    const int result = bench_ratio::main(argc, argv);
    tarrowen::memory_globals::destroy_thread_arena();
    tarrowen::memory_globals::shutdown();
    return result;
}

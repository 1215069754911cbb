#pragma once

#include "ledhue/led_color_list.h"

#include <atomic>

struct AllocatorApi;
struct ThreadApi;
typedef struct EngineAllocator EngineAllocator;
typedef struct EngineCriticalSection EngineCriticalSection;

namespace ledhue_plugin {

// The thread that hands the colours scripts queue to the SDK, every 33 ms as one batch, so that
// scripts never wait for the SDK. The main thread appends to `pending` under `lock`; the worker
// takes everything pending under the lock and sends it outside.
struct ColorWorker {
    // A running worker in memory of `allocator`, or null when its memory, its lock or its thread
    // is refused.
    static ColorWorker *start(const ThreadApi &threads, const AllocatorApi &allocators,
                              EngineAllocator *allocator);
    // Stops the thread after its current sleep and at most one more send, drops what is still
    // pending and frees the worker.
    static void stop(ColorWorker *worker, const AllocatorApi &allocators);

    // Appends every colour of the list to the pending ones (main thread).
    void enqueue(const LedColorList &colors);

    static void run(void *user_data);

    const ThreadApi *threads;
    EngineAllocator *allocator;
    EngineCriticalSection *lock;
    uint32_t thread;
    std::atomic<bool> running;
    LedColorList pending;
};

} // namespace ledhue_plugin

/*
 * Collects LED colours from the main thread and sends them to the SDK from a thread of its own.
 * Colours go from enqueue into a shared pending list, and the thread's loop moves them to a
 * private list before sending, so the lock covers only the copying. The worker lives in engine
 * memory, so start and stop build and take it apart by hand, in opposite order.
 */
#include "ledhue/color_worker.h"

#include "application/plugin/engine_api.h"
#include "application/plugin/thread_api.h"
#include "ledhue/cue_library.h"
#include "ledhue/plugin_api_allocator.h"
#include "ledhue/sdk_errors.h"

#include <new>
#include <unistd.h>

namespace ledhue_plugin {

namespace {

// The pause between rounds, 33 ms, which allows about 30 batches a second at most; the time a send
// takes comes on top.
const useconds_t SEND_INTERVAL_US = 33000;
const int LOWEST_PRIORITY = -2;

} // namespace

ColorWorker *ColorWorker::start(const ThreadApi &threads, const AllocatorApi &allocators,
                                EngineAllocator *allocator) {
    void *memory = allocators.allocate(allocator, sizeof(ColorWorker), 8);
    if (!memory) return nullptr;
    // The running flag is true before the thread exists, as run would otherwise leave its loop at
    // once.
    auto *worker =
        new (memory) ColorWorker{&threads, allocator, nullptr, 0, {true}, LedColorList(plugin_api_allocator)};
    worker->lock = threads.create_critical_section(allocator);
    if (worker->lock) worker->thread = threads.create_thread("CorsairCUE", run, worker, LOWEST_PRIORITY);
    // The thread id starts at 0 and is set only once the lock exists, so this one test covers both
    // refusals.
    if (!worker->thread) {
        // Without its lock or its thread the worker could never send what scripts queue.
        threads.destroy_critical_section(worker->lock, allocator);
        worker->~ColorWorker();
        allocators.deallocate(allocator, worker);
        return nullptr;
    }
    return worker;
}

void ColorWorker::stop(ColorWorker *worker, const AllocatorApi &allocators) {
    worker->running.store(false, std::memory_order_release);
    // The join must come before the lock and the memory go, because run uses both until it
    // returns.
    worker->threads->join_thread(worker->thread);
    worker->threads->destroy_critical_section(worker->lock, worker->allocator);
    // Copied out first, since the worker's fields are gone after its destructor.
    EngineAllocator *allocator = worker->allocator;
    worker->~ColorWorker();
    allocators.deallocate(allocator, worker);
}

void ColorWorker::enqueue(const LedColorList &colors) {
    threads->enter_critical_section(lock);
    // The colours are copied, so the caller may free its list as soon as this returns.
    pending.append(colors.data, colors.size);
    threads->leave_critical_section(lock);
}

void ColorWorker::run(void *user_data) {
    ColorWorker &worker = *static_cast<ColorWorker *>(user_data);
    // Lives across rounds so that its storage is reused; it is empty at the start of each round.
    LedColorList sending(plugin_api_allocator);
    while (worker.running.load(std::memory_order_acquire)) {
        usleep(SEND_INTERVAL_US);
        worker.threads->enter_critical_section(worker.lock);
        if (worker.pending.size == 0) {
            worker.threads->leave_critical_section(worker.lock);
            continue;
        }
        const bool taken = sending.append(worker.pending.data, worker.pending.size);
        worker.pending.size = 0; // its storage stays for the next requests
        worker.threads->leave_critical_section(worker.lock);
        if (!taken) continue; // the memory was refused: the batch is dropped

        cue.CorsairSetLedsColors(int(sending.size), sending.data);
        // The SDK keeps its last error per calling thread, so the check belongs here, right after
        // the send.
        check_sdk_error("CorsairSetLedsColors");
        sending.size = 0;
    }
}

} // namespace ledhue_plugin

#include "foundation/utility/random.h"

#include "foundation/os/clock.h"
#include "foundation/os/process_information.h"
#include "foundation/os/thread.h"
#include "foundation/utility/murmur_hash.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tarrowen {

u32 &global_random() {
    static u32 state = 0;
    return state;
}

namespace {
std::atomic<u32> instance_seed_counter{0};
} // namespace

u32 global_random_step() {
    // Instances are made on the render thread while the main thread draws from the same state.
    std::atomic_ref<u32> state(global_random());
    u32 old = state.load(std::memory_order_relaxed), next;
    do {
        next = old * 1664525u + 1013904223u;
    } while (!state.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}

u32 draw_instance_seed() {
    const u32 next = global_random_step();
    return instance_seed_counter.fetch_xor(next, std::memory_order_relaxed) ^ next;
}

void reset_instance_seeds() {
    instance_seed_counter.store(0, std::memory_order_relaxed);
}

u64 random_seed() {
    const char *path = getenv("PATH");
    const u64 path_hash = murmur_hash_64(path ? path : "", path ? i32(strlen(path)) : 0, 0);

    // The layout of the system time, process and thread ids and counter the seed was first made of.
    struct {
        u16 year, month, day_of_week, day, hour, minute, second, millisecond;
        u32 process_id, thread_id;
        u64 counter;
    } now;
    u8 block[256] = {};
    const os::UtcTime t = os::utc_now();
    // The day of the week follows from the date and adds nothing to the seed.
    now = {t.year,
           t.month,
           0,
           t.day,
           t.hour,
           t.minute,
           t.second,
           t.millisecond,
           os::current_process_id(),
           os::current_thread_id(),
           os::performance_counter()};
    static_assert(sizeof now == 32);
    memcpy(block, &now, sizeof now);
    return path_hash ^ murmur_hash_64(block, i32(sizeof block), 0);
}

} // namespace tarrowen

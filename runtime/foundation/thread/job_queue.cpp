#include "foundation/thread/job_queue.h"

namespace tarrowen {

void JobQueue::push(const JobEntry *entries, u32 n) {
    const u32 old_count = count.load(std::memory_order_relaxed);
    const u32 length = slots.size();
    if (old_count + n > length) {
        u32 grown = length ? length * 2 : 16;
        while (grown < old_count + n)
            grown *= 2;
        slots.resize(grown);
        // The entries that had wrapped round to the front move to just behind the old end.
        for (u32 k = length - head; k < old_count; ++k)
            slots[(head + k) & (grown - 1)] = slots[(head + k) & (length - 1)];
    }
    const u32 mask = slots.size() - 1;
    for (u32 i = 0; i < n; ++i)
        slots[(head + old_count + i) & mask] = entries[i];
    // Sequentially consistent: ordered before the pusher's look at the workers' idle flags.
    count.store(old_count + n, std::memory_order_seq_cst);
}

bool JobQueue::pop(JobEntry &out) {
    const u32 n = count.load(std::memory_order_relaxed);
    if (n == 0) return false;
    out = slots[head];
    head = (head + 1) & (slots.size() - 1);
    count.store(n - 1, std::memory_order_relaxed);
    return true;
}

u32 JobQueue::drop_newest(const JobEntry &entry, u32 n) {
    u32 left = count.load(std::memory_order_relaxed);
    u32 dropped = 0;
    const u32 mask = slots.size() - 1;
    while (dropped < n && left > 0) {
        const JobEntry &last = slots[(head + left - 1) & mask];
        if (last.function != entry.function || last.argument != entry.argument) break;
        --left;
        ++dropped;
    }
    if (dropped) count.store(left, std::memory_order_relaxed);
    return dropped;
}

} // namespace tarrowen

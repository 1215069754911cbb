/*
 * Holds Flow events until they are due, then triggers them. queue() puts an event with a positive
 * delay in the `delayed` heap and any other in the ring, whose live span is given by `head` and
 * `count`. update() drains the due part of the heap and ends in flush(), so due delayed events go
 * before ring events. Both take an event out of its container before firing it, because firing can
 * queue more. Removal can disturb the order of both containers, and only the heap's is restored.
 */
#include "application/world/flow_event_queues.h"

#include "application/flow/runtime.h"
#include "application/level/level.h"
#include "application/unit/unit.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

FlowEventQueues::FlowEventQueues(Allocator &a)
    : delayed(a), capacity(0), ring(nullptr), allocator(&a), head(0), count(0) {}

FlowEventQueues::~FlowEventQueues() {
    if (ring) allocator->deallocate(ring);
}

// Maps a position counted from the oldest event to a ring index: with head 14 and capacity 16,
// position 3 gives 17 % 16 = 1. The capacity must not be zero.
u32 FlowEventQueues::slot(i32 logical) const {
    const i32 s = (head + logical) % i32(capacity);
    return u32(s < 0 ? s + i32(capacity) : s);
}

void FlowEventQueues::queue(float delay, float world_time, const flow::FlowContext &context, u32 entry) {
    QueuedFlowEvent e;
    e.fire_time = delay + world_time;
    e.unit = context.unit ? context.unit->reference : UNIT_REFERENCE_NONE;
    e.entry = entry;
    e.context = context;
    e.level = context.environment ? context.environment->level : nullptr;
    if (delay > 0.0f) {
        delayed.push_back(e);
        // Sift up; equal times keep their places.
        u32 i = delayed.size() - 1;
        while (i > 0) {
            const u32 parent = (i - 1) / 2;
            if (!(delayed[i].fire_time < delayed[parent].fire_time)) break;
            const QueuedFlowEvent t = delayed[i];
            delayed[i] = delayed[parent];
            delayed[parent] = t;
            i = parent;
        }
        return;
    }
    // Growing comes before ++count, because grow_ring() relocates exactly `count` live records.
    // The very first event also allocates the ring here.
    if (u32(count) == capacity) grow_ring();
    ++count;
    ring[slot(count - 1)] = e;
}

void FlowEventQueues::grow_ring() {
    const u32 old = capacity;
    // Capacities run 0, 16, 32, 64 and so on.
    const u32 grown = 2 * old < 17 ? 16 : 2 * old;
    auto *storage = static_cast<QueuedFlowEvent *>(
        allocator->allocate(u64(grown) * sizeof(QueuedFlowEvent), alignof(QueuedFlowEvent)).pointer);
    if (ring) {
        // The records are moved as raw bytes, so QueuedFlowEvent has to stay trivially copyable.
        memcpy(static_cast<void *>(storage), ring, u64(old) * sizeof(QueuedFlowEvent));
        allocator->deallocate(ring);
    }
    ring = storage;
    capacity = grown;
    // Records that wrapped past the old end move to their slot in the larger ring.
    for (i32 i = 0; i < count; ++i) {
        // With 16 full slots and head 10, record 6 sat in slot 0 and now belongs in slot 16, while
        // records 0 to 5 stay put. On the first growth `old` is 0, but so is `count`, so this
        // modulo is not reached.
        const u32 old_slot = u32((head + i) % i32(old));
        if (u32(head + i) < old) continue;
        ring[slot(i)] = ring[old_slot];
    }
}

void FlowEventQueues::fire(const QueuedFlowEvent &e) {
    // Level events (no unit) resolve to null on both sides and always fire.
    if (unit_reference::dereference(e.unit) != e.context.unit) return;
    flow::FlowContext context = e.context;
    flow::trigger_unit_event(&context, e.entry);
}

void FlowEventQueues::sift_down(u32 i) {
    const u32 n = delayed.size();
    for (;;) {
        const u32 l = 2 * i + 1, r = l + 1;
        u32 smallest = i;
        if (l < n && delayed[l].fire_time < delayed[smallest].fire_time) smallest = l;
        if (r < n && delayed[r].fire_time < delayed[smallest].fire_time) smallest = r;
        if (smallest == i) return;
        const QueuedFlowEvent t = delayed[i];
        delayed[i] = delayed[smallest];
        delayed[smallest] = t;
        i = smallest;
    }
}

void FlowEventQueues::update(float world_time) {
    while (!delayed.empty() && world_time > delayed[0].fire_time) {
        // The root is copied and the heap made whole again before fire(), which may push onto
        // `delayed` and move its storage.
        const QueuedFlowEvent e = delayed[0];
        delayed[0] = delayed.back();
        delayed.pop_back();
        if (!delayed.empty()) sift_down(0);
        fire(e);
    }
    flush();
}

void FlowEventQueues::flush() {
    for (u32 delivered = 0; count > 0; ++delivered) {
        const QueuedFlowEvent e = ring[slot(0)];
        // Tested before the pop, so the event that meets the limit stays at the head of the ring.
        if (delivered == MAX_FLUSH) {
            const u64 name = e.context.unit ? flow::unit_resource_name(&e.context) : level_name(e.level);
            logging::log_error("Flow",
                               temp_printf("Flow of `%s` queued more than %u events in one flush; the "
                                           "rest wait for the next flush",
                                           IdString64(name).to_string(), u32(MAX_FLUSH)));
            return;
        }
        head = i32((u32(head) + 1) % capacity);
        --count;
        fire(e);
    }
}

template <typename Match> void FlowEventQueues::remove_matching(Match match) {
    bool removed = false;
    for (u32 i = 0; i < delayed.size();) {
        if (!match(delayed[i])) {
            ++i;
            continue;
        }
        // The last element fills the gap and is itself untested, so `i` does not advance.
        delayed[i] = delayed.back();
        delayed.pop_back();
        removed = true;
    }
    for (i32 i = 0; i < count;) {
        if (!match(ring[slot(i)])) {
            ++i;
            continue;
        }
        // The newest event takes the freed place, which changes the firing order: removing A from
        // A B C D leaves D B C.
        ring[slot(i)] = ring[slot(count - 1)];
        --count;
    }
    if (!removed) return;
    // Rebuilds the heap from the bottom up. Elements from size / 2 on are leaves and need no
    // sifting: with five left, 1 is sifted, then 0.
    for (u32 i = delayed.size() / 2; i-- > 0;)
        sift_down(i);
}

void FlowEventQueues::remove_unit_events(const Unit *unit) {
    remove_matching([unit](const QueuedFlowEvent &e) { return e.context.unit == unit; });
}

void FlowEventQueues::remove_level_events(const Level *level) {
    remove_matching([level](const QueuedFlowEvent &e) { return e.level == level; });
}

} // namespace tarrowen

#pragma once

#include "application/flow/flow_context.h"
#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// A Flow event waiting to fire, copied by value.
struct QueuedFlowEvent {
    float fire_time;
    UnitReference unit;
    u32 entry; // node index | port << 16
    flow::FlowContext context;
    Level *level;
};

// The world's deferred Flow events: a min-heap on fire time for delayed events and a ring for
// those that fire at the next flush. An event fires only while its unit reference still names the
// unit of its context, so the events of dead units fall away when they come due.
class FlowEventQueues {
public:
    enum : u32 { MAX_FLUSH = 65536 };

    explicit FlowEventQueues(Allocator &a);
    ~FlowEventQueues();
    FlowEventQueues(const FlowEventQueues &) = delete;
    FlowEventQueues &operator=(const FlowEventQueues &) = delete;

    // A delay of 0 or less goes to the ring.
    void queue(float delay, float world_time, const flow::FlowContext &context, u32 entry);
    // Fires the delayed events due strictly before `world_time`, then flushes the ring.
    void update(float world_time);
    // Fires the ring, including what firing queues into it, up to MAX_FLUSH events; the rest wait
    // for the next flush (events that queue themselves at delay 0 would never end it).
    void flush();
    void remove_unit_events(const Unit *unit);
    // A level's events; its nested levels' events are removed by the caller level by level.
    void remove_level_events(const Level *level);

    u32 delayed_count() const { return delayed.size(); }
    u32 ring_count() const { return u32(count); }
    u32 ring_capacity() const { return capacity; }
    const QueuedFlowEvent &ring_at(u32 i) const { return ring[slot(i)]; }

private:
    template <typename Match> void remove_matching(Match match);
    u32 slot(i32 logical) const;
    void grow_ring();
    void sift_down(u32 i);
    static void fire(const QueuedFlowEvent &e);

    Array<QueuedFlowEvent> delayed;
    u32 capacity;
    QueuedFlowEvent *ring;
    Allocator *allocator;
    i32 head;
    i32 count;
};

} // namespace tarrowen

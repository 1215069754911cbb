#pragma once

#include "application/unit/unit_reference.h"
#include "application/world/brush_settings.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Unit;
class World;

// The units of one scatter brush. A unit stands on an instance (a used slot, in the world), fades
// out (in the world, its slot already free) or is parked (alive, out of the world) for reuse.
// Fades advance with the observers' travel, not with time.
class UnitPool {
public:
    enum : u32 {
        NO_SLOT = 0xFFFFFFFF,
        SLOT_BITS = 22,
        SLOT_LIMIT = 1u << SLOT_BITS, // handles are (pool << SLOT_BITS) + slot
    };

    struct Slot {
        u8 used;
        u32 next_free;
        UnitReference unit;
        u32 instance;
        Vector3 position;
    };
    struct Fade {
        UnitReference unit;
        u8 park; // a fade-out: the unit is parked when it ends
        u32 reverse;
        float progress;
        Matrix4x4 pose; // rows 0-2 the rotation axes, row 3 the position
    };

    // A preheated pool of a limited size parks that many units at once.
    UnitPool(Allocator &allocator, World &world, const BrushSettings &settings, u32 index);
    // Destroys every unit the pool knows: standing, fading out and parked.
    ~UnitPool();
    UnitPool(const UnitPool &) = delete;
    UnitPool &operator=(const UnitPool &) = delete;

    bool full() const { return active >= u32(settings.pool_size); }
    // A unit at the instance's pose, parked ones first; fading in unless immediate. NO_SLOT when
    // the slots would outgrow the handles (logged).
    u32 give(u32 instance, const Vector3 &position, const Quaternion &rotation, bool immediate);
    // Ends a unit's stay: faded out, or parked at once when immediate. A unit destroyed elsewhere
    // only frees its slot.
    void take_back(u32 slot, bool immediate);
    // About 1/30 of the slots per call: appends the handles of used ones at least the unspawn
    // distance from every observer (horizontally); with no observers every used slot examined.
    void unspawn_scan(const Vector3 *observers, u32 observer_count, Array<u32> &far);
    // Advances every fade by distance / fade_range.
    void fade_step(float distance);

    u32 handle(u32 slot) const { return (index << SLOT_BITS) + slot; }

    World *world;
    BrushSettings settings;
    u32 index;
    u32 active;
    Array<Slot> slots;
    u32 free_slot;
    u32 scan_cursor;
    Array<Fade> fades;
    Array<Unit *> parked;

private:
    Unit *unit_at(const Matrix4x4 &pose);
    void park(Unit *unit);
    // False when the unit is gone.
    bool apply(Fade &fade);
};

} // namespace tarrowen

/*
 * Answers per-shape switches for one actor by searching the flag table of a compiled physics
 * scene. Each query runs `lookup` afresh, which finds the (actor, shape) entry, then scans the
 * overrides for its key and returns either the entry's default bits or a template's flags. The two
 * use different bit layouts, so the `overridden` marker decides how a query reads them.
 */
#include "engine/physics/physics_scene_shape_flags.h"

#include "engine/physics/physics_properties.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

u32 PhysicsSceneShapeFlags::word(u32 offset) const {
    u32 v;
    memcpy(&v, data + offset, 4);
    return v;
}

// The order matters: `offset <= body` keeps the subtraction from wrapping. With size 200 the body
// is 80, so two 16-byte entries from offset 48 fit exactly and three do not.
bool PhysicsSceneShapeFlags::fits(u32 offset, u32 count, u32 bytes) const {
    if (size < TRAILER_BYTES || offset % 4) return false;
    const u64 body = size - TRAILER_BYTES;
    return offset <= body && u64(count) * bytes <= body - offset;
}

PhysicsSceneShapeFlags::Answer PhysicsSceneShapeFlags::lookup(u32 shape) const {
    const Answer plain = {false, DEFAULT_SIMULATION | DEFAULT_SCENE_QUERY};
    if (!data || size < TRAILER_BYTES) return plain;
    using namespace physics_scene;
    const u32 table = word(size - SHAPE_FLAG_TABLE), entries = word(size - SHAPE_FLAG_COUNT);
    const u32 overrides = word(size - SHAPE_OVERRIDES), override_count = word(size - SHAPE_OVERRIDE_COUNT);
    if (!fits(table, entries, 16)) return plain;
    // Lower bound on (actor, shape).
    u32 lo = 0, hi = entries;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        const u32 a = word(table + 16 * mid), s = word(table + 16 * mid + 4);
        if (a < actor || (a == actor && s < shape))
            lo = mid + 1;
        else
            hi = mid;
    }
    // `lo == entries` is tested first, so no entry past the table is read.
    if (lo == entries || word(table + 16 * lo) != actor || word(table + 16 * lo + 4) != shape) return plain;
    const u32 key = word(table + 16 * lo + 8), defaults = word(table + 16 * lo + 12);
    if (fits(overrides, override_count, 8))
        for (u32 i = 0; i < override_count; ++i) {
            // The first match with a nonzero template id wins; id 0 leaves the search running.
            const u32 id = word(overrides + 8 * i + 4);
            if (word(overrides + 8 * i) != key || id == 0) continue;
            const PhysicsProperties *properties = physics_properties::current();
            const u32 flags = properties ? properties->shape_template(IdString32(id)).flags
                                         : physics_properties::DEFAULT_SHAPE.flags;
            return {true, flags};
        }
    return {false, defaults};
}

bool PhysicsSceneShapeFlags::is_trigger(u32 shape) const {
    const Answer a = lookup(shape);
    return a.overridden ? (a.flags & SHAPE_FLAG_TRIGGER) != 0 : (a.flags & DEFAULT_TRIGGER) != 0;
}

// Override bits switch simulation off while default bits switch it on, hence the opposite tests.
bool PhysicsSceneShapeFlags::is_simulation_enabled(u32 shape) const {
    const Answer a = lookup(shape);
    return a.overridden ? !(a.flags & SHAPE_FLAG_NO_SIMULATION) : (a.flags & DEFAULT_SIMULATION) != 0;
}

bool PhysicsSceneShapeFlags::is_scene_query_enabled(u32 shape) const {
    const Answer a = lookup(shape);
    return a.overridden ? !(a.flags & SHAPE_FLAG_NO_SCENE_QUERY) : (a.flags & DEFAULT_SCENE_QUERY) != 0;
}

// The default bits have no switch for this, so without an override contacts are solved.
bool PhysicsSceneShapeFlags::solves_contacts(u32 shape) const {
    const Answer a = lookup(shape);
    return a.overridden ? !(a.flags & SHAPE_FLAG_NO_CONTACT_SOLVING) : true;
}

} // namespace tarrowen

#pragma once

#include "engine/physics/actor_shape_flags.h"
#include "engine/physics/physics_scene.h"

namespace tarrowen {

// The shape switches of an actor of a compiled physics scene: the scene's shape-flag table entry of
// each shape, or the shape template its override names. The data ends in the scene's 120-byte
// trailer; tables that do not fit the data count as empty.
class PhysicsSceneShapeFlags : public ActorShapeFlags {
public:
    enum : u32 { TRAILER_BYTES = physics_scene::TRAILER_BYTES };
    // Default flag bits of a table entry.
    enum : u32 { DEFAULT_TRIGGER = 1u << 0, DEFAULT_SIMULATION = 1u << 1, DEFAULT_SCENE_QUERY = 1u << 2 };

    PhysicsSceneShapeFlags(const void *data, u32 size, u32 actor_index)
        : data(static_cast<const u8 *>(data)), size(size), actor(actor_index) {}

    bool is_trigger(u32 shape) const override;
    bool is_simulation_enabled(u32 shape) const override;
    bool is_scene_query_enabled(u32 shape) const override;
    bool solves_contacts(u32 shape) const override;

    const u8 *data;
    u32 size;
    u32 actor;

private:
    struct Answer {
        bool overridden;
        u32 flags; // the override template's flags, or the entry's default flags
    };
    // A shape missing from the table is a plain shape: simulated and seen by queries.
    Answer lookup(u32 shape) const;
    u32 word(u32 offset) const;
    // Whether `count` entries of `bytes` each from `offset` lie before the trailer.
    bool fits(u32 offset, u32 count, u32 bytes) const;
};

} // namespace tarrowen

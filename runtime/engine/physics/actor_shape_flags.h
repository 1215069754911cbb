#pragma once

#include "foundation/types.h"

namespace tarrowen {

// Shape-template switches (bits of a shape template's flags).
enum : u32 {
    SHAPE_FLAG_NO_SIMULATION = 1u << 0,
    SHAPE_FLAG_NO_CONTACT_SOLVING = 1u << 2,
    SHAPE_FLAG_NO_SCENE_QUERY = 1u << 3,
    SHAPE_FLAG_CCD = 1u << 4,
    SHAPE_FLAG_TRIGGER = 1u << 5,
};

// What each shape of an actor was made with, by shape index: the actor's collision and contact
// switches ask it when they turn shapes back on. Owned by the actor.
class ActorShapeFlags {
public:
    virtual ~ActorShapeFlags() = default;
    virtual bool is_trigger(u32 shape) const = 0;
    virtual bool is_simulation_enabled(u32 shape) const = 0;
    virtual bool is_scene_query_enabled(u32 shape) const = 0;
    virtual bool solves_contacts(u32 shape) const = 0;
};

} // namespace tarrowen

#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

// Stand-ins for the parts a world owns whose code does not exist yet: the particle and GUI worlds, the
// brush system and the storyteller. Each does nothing beyond what the world's own code reads back; the world
// makes and destroys them in their final order, so that the real ones drop in without reordering.
namespace tarrowen {

class Unit;

enum ParticleEventTag : u32 {
    PARTICLE_RAY_EVENT = 0x34A54731,   // a ray from origin along direction, answered with the hit
    PARTICLE_QUERY_EVENT = 0x6B47E191, // a height field filled by rays down from a start height
    PARTICLE_FIELD_EVENT = 0xDA17DF7D, // a vector field evaluated at positions
};

struct ParticleHeightfield;

// One of a frame's particle events; which fields count depends on the tag.
struct ParticleEvent {
    u32 tag;
    u32 effect; // the effect that gets the answer
    Vector3 origin, direction;
    ParticleHeightfield *query;
    float parameter; // the height the rays start from
    u32 field;
    u32 count;
    const Vector4 *positions; // may be unaligned
    const void *parameters;
};

// The answer to a particle's ray: the surface normal and the plane offset dot(normal, hit).
struct ParticleRayHit {
    u32 hit;
    Vector3 normal;
    float plane_offset;
};
static_assert(sizeof(ParticleRayHit) == 20);

// The heights a particle effect asks for: R x R samples from the origin in steps of the cell size,
// -10000 where no ray hit.
struct ParticleHeightfield {
    float origin[2];
    float cell;
    u32 resolution;
    float *heights;
};

struct ParticleWorld {
    explicit ParticleWorld(Allocator &a) : events(a), answered_rays(a), answered_fields(a), effects(a) {}
    void unit_destroyed(const void *scene_graph) {}
    // Placed effects: each is recorded by name and pose; its handle is the record's index. A
    // destroyed one keeps its record with the name cleared.
    struct PlacedEffect {
        u64 name;
        Matrix4x4 pose;
    };
    u32 create_effect(u64 name, const Matrix4x4 &pose) {
        effects.push_back({name, pose});
        return effects.size() - 1;
    }
    void destroy_effect(u32 handle) { effects[handle].name = 0; }
    // Answers; the world calls these under its particle lock.
    void ray_hit(const ParticleEvent &e, const ParticleRayHit &) { answered_rays.push_back(e.effect); }
    void field_results(const ParticleEvent &e, const Vector4 *results, u32 n) {
        for (u32 i = 0; i < n; ++i)
            answered_fields.push_back(results[i]);
    }

    Array<ParticleEvent> events; // this frame's
    Array<u32> answered_rays;
    Array<Vector4> answered_fields;
    Array<PlacedEffect> effects;
};
struct GuiWorld {
    void update(float g) {}
};
struct Storyteller {
    void update(float dt) {}
    void end_frame() {}
    // Stops the stories of a level that ends.
    void level_ended(const void *level) { ++levels_ended; }
    u32 levels_ended = 0;
};

} // namespace tarrowen

#pragma once

#include "engine/physics/actor_shape_flags.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct ActorDesc;
class PhysicsMesh;

// An actor description as a unit resource holds it: u32 actor template id, f32 mass override
// (0: none), u32 shape count and the 144-byte shape records, six u32 identification words, the u32
// actor resource word. The bytes are the loaded resource's; the view reads them in place.
class ActorResource {
public:
    enum : u32 { HEADER_SIZE = 12, SHAPE_SIZE = 144, TRAILER_SIZE = 28 };

    // Shape record offsets. The geometry block holds, by type: sphere radius; box half extents;
    // capsule radius and length; the mesh (a PhysicsMesh pointer); a height field {PxHeightField
    // pointer, u64 extra, f32 height, row and column scales, u8 multi-material}.
    enum : u32 {
        SHAPE_TYPE = 0,
        SHAPE_GEOMETRY = 8,
        SHAPE_MATERIAL = 56,
        SHAPE_TEMPLATE = 60,
        SHAPE_POSE = 64,
        SHAPE_RESOURCE_WORD = 128,
    };

    explicit ActorResource(const void *data) : data(static_cast<const u8 *>(data)) {}

    u32 actor_template() const { return word(0); }
    float mass_override() const;
    u32 shape_count() const { return word(8); }
    const u8 *shape(u32 i) const { return data + HEADER_SIZE + i * SHAPE_SIZE; }
    u32 shape_word(u32 i, u32 offset) const;
    u32 id(u32 i) const { return word(HEADER_SIZE + shape_count() * SHAPE_SIZE + 4 * i); }
    u32 resource_word() const { return id(6); }
    // Bytes from the start of the description to its end.
    u32 size() const { return HEADER_SIZE + shape_count() * SHAPE_SIZE + TRAILER_SIZE; }

    // Fills a description made from scratch: the actor template (current physics properties), one
    // shape description per record, the identification words. A shape type above 5 is fatal.
    void make_actor_desc(ActorDesc &desc) const;

    const u8 *data;

private:
    u32 word(u32 offset) const;
};

// The local pose of a plane shape whose normal is `n`: X is the normal.
Matrix4x4 plane_pose(const float n[3]);

// Script actors: one shape-template flag word for every shape.
class TemplateShapeFlags : public ActorShapeFlags {
public:
    explicit TemplateShapeFlags(u32 flags) : flags(flags) {}
    bool is_trigger(u32) const override { return flags & SHAPE_FLAG_TRIGGER; }
    bool is_simulation_enabled(u32) const override {
        return !(flags & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32) const override { return !(flags & SHAPE_FLAG_NO_SCENE_QUERY); }
    bool solves_contacts(u32) const override { return !(flags & SHAPE_FLAG_NO_CONTACT_SOLVING); }

    u32 flags;
};

// Unit actors: each shape's template, looked up in the current physics properties.
class ResourceActorShapeFlags : public ActorShapeFlags {
public:
    explicit ResourceActorShapeFlags(const ActorResource &resource) : resource(resource) {}
    bool is_trigger(u32 shape) const override { return flags(shape) & SHAPE_FLAG_TRIGGER; }
    bool is_simulation_enabled(u32 shape) const override {
        return !(flags(shape) & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32 shape) const override {
        return !(flags(shape) & SHAPE_FLAG_NO_SCENE_QUERY);
    }
    bool solves_contacts(u32 shape) const override { return !(flags(shape) & SHAPE_FLAG_NO_CONTACT_SOLVING); }

    ActorResource resource;

private:
    u32 flags(u32 shape) const;
};

} // namespace tarrowen

#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

struct InputArchive;

// Friction, restitution and density of a shape's material. Combine modes: 0 average, 1 min,
// 2 multiply, 3 max.
struct PhysicsMaterialTemplate {
    float dynamic_friction;
    float static_friction;
    float restitution;
    float density;
    u32 friction_combine_mode;
    u32 restitution_combine_mode;
};

// Shape switches (SHAPE_FLAG_*) and the filter halves A (groups) and B (collides-with).
struct ShapeTemplate {
    u32 flags;
    u64 a;
    u64 b;
};

// Body kind (flags), mass, inertia and damping of an actor.
struct ActorTemplate {
    // Kinematic bodies are dynamic ones.
    enum Flags : u32 {
        DYNAMIC = 1,
        KINEMATIC = 2,
        COLLISION_DISABLED = 4,
        NO_CONTACT_RESPONSE = 8,
        NO_GRAVITY = 16
    };
    u32 flags;
    float mass;
    float min_inertia_ratio;
    float inertia[3];
    float linear_damping;
    float angular_damping;
};

struct CollisionFilter {
    u64 a;
    u64 b;
};

template <typename T> struct NamedTemplate {
    u32 id;
    T values;
};

struct TireFriction {
    explicit TireFriction(Allocator &a) : id(0), values(a) {}
    u32 id;
    Array<u32> values; // f32 bits, one per entry of the material list
};

// The "physics_properties" resource: the templates every physics object is built from. Each table
// is sorted by ascending name id; lookups are binary searches.
class PhysicsProperties {
public:
    explicit PhysicsProperties(Allocator &a);

    // A missing template logs on "PhysicsProperties" and gives the default.
    PhysicsMaterialTemplate material_template(IdString32 id) const;
    ShapeTemplate shape_template(IdString32 id) const;
    ActorTemplate actor_template(IdString32 id) const;

    Array<NamedTemplate<PhysicsMaterialTemplate>> materials;
    Array<NamedTemplate<ShapeTemplate>> shapes;
    Array<NamedTemplate<ActorTemplate>> actors;
    Array<NamedTemplate<CollisionFilter>> collision_filters;
    Array<u32> material_list;
    Array<u32> tire_types;
    Array<TireFriction> tire_friction;
};

namespace physics_properties {

enum : u32 { VERSION = 12 };

extern const PhysicsMaterialTemplate DEFAULT_MATERIAL;
extern const ShapeTemplate DEFAULT_SHAPE;
extern const ActorTemplate DEFAULT_ACTOR;

// The resource type's callbacks. Damaged data (a count past the end, a table out of order, a tire
// friction row that does not match the material list) is fatal, naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);
void destroy(void *user_data, void *data, Allocator &allocator, void *context);

bool has_collision_filter(const PhysicsProperties &properties, IdString32 id);
// Only after has_collision_filter said yes.
CollisionFilter collision_filter(const PhysicsProperties &properties, IdString32 id);

// The properties every physics world reads; set by the application while they are loaded.
PhysicsProperties *current();
void set_current(PhysicsProperties *properties);
// The name of the resource the settings ask for ("global" until set), kept for the fatal below.
void set_wanted_name(const char *name);
// The current properties, for what cannot be built without them (unit actors); while none are
// loaded it is fatal, naming the resource that was asked for.
const PhysicsProperties &required();

} // namespace physics_properties

} // namespace tarrowen

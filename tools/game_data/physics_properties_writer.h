/*
 * Flattens a set of in-memory tables into one unpadded byte stream in the machine's own byte
 * order. A caller fills Properties, and write walks its vectors in a fixed order, putting a 32-bit
 * count before each run of entries. The stream holds no offsets, so a table can be found only by
 * reading everything before it.
 */
#pragma once

// Writes compiled "physics_properties" data for fixtures: version, then eight counted tables.
#include "engine/physics/physics_properties.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace physics_properties_writer {

struct Material {
    uint32_t id;
    float dynamic_friction, static_friction, restitution, density;
    uint32_t friction_combine, restitution_combine;
};
struct Shape {
    uint32_t id, flags;
    uint64_t a, b;
};
struct Actor {
    uint32_t id, flags;
    float mass, min_inertia_ratio, inertia[3], linear_damping, angular_damping;
};
struct Filter {
    uint32_t id;
    uint64_t a, b;
};
struct Tire {
    uint32_t id;
    std::vector<float> friction;
};

struct Properties {
    uint32_t version = tarrowen::physics_properties::VERSION;
    std::vector<Material> materials;
    std::vector<Shape> shapes;
    std::vector<Actor> actors;
    std::vector<Filter> filters;
    std::vector<uint32_t> material_list, tire_types;
    std::vector<Tire> tires;
};

// Copies the object's raw bytes, so T must be trivially copyable and exactly sizeof(T) bytes go
// out. That is why sizes are cast to uint32_t first: a bare size_t would put 8 bytes on a 64-bit
// build and shift all that follows.
template <typename T> void put(std::vector<uint8_t> &out, const T &v) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

inline std::vector<uint8_t> write(const Properties &p) {
    std::vector<uint8_t> out;
    put(out, p.version);
    put(out, uint32_t(p.materials.size()));
    for (const Material &m : p.materials) {
        put(out, m.id), put(out, m.dynamic_friction), put(out, m.static_friction), put(out, m.restitution);
        put(out, m.density), put(out, m.friction_combine), put(out, m.restitution_combine);
    }
    put(out, uint32_t(p.shapes.size()));
    for (const Shape &s : p.shapes)
        put(out, s.id), put(out, s.flags), put(out, s.a), put(out, s.b);
    put(out, uint32_t(p.actors.size()));
    for (const Actor &a : p.actors) {
        put(out, a.id), put(out, a.flags), put(out, a.mass), put(out, a.min_inertia_ratio);
        for (float f : a.inertia)
            put(out, f);
        put(out, a.linear_damping), put(out, a.angular_damping);
    }
    put(out, uint32_t(p.filters.size()));
    // Putting the members singly leaves out the struct's padding before a: an entry is 4 + 8 + 8 =
    // 20 bytes.
    for (const Filter &f : p.filters)
        put(out, f.id), put(out, f.a), put(out, f.b);
    put(out, uint32_t(p.material_list.size()));
    for (uint32_t id : p.material_list)
        put(out, id);
    put(out, uint32_t(p.tire_types.size()));
    for (uint32_t id : p.tire_types)
        put(out, id);
    put(out, uint32_t(p.tires.size()));
    // Entries vary in size, as each carries its own friction count: three values make 8 + 12 = 20
    // bytes, none make 8.
    for (const Tire &t : p.tires) {
        put(out, t.id), put(out, uint32_t(t.friction.size()));
        for (float f : t.friction)
            put(out, f);
    }
    return out;
}

} // namespace physics_properties_writer

/*
 * Reads the physics template resource into tables and answers lookups in them by binary search.
 * `load` takes seven tables in a fixed order, each a count followed by packed records, and passes
 * every count through the reader's bounds check before resizing. The order checks on the four
 * searched tables are what make `find` valid later. A missing template falls back to a default
 * with a logged error, while a missing collision filter has no fallback. The current properties
 * are a bare file-level pointer, so the object must stay alive for as long as it is current.
 */
#include "engine/physics/physics_properties.h"

#include "foundation/io/input_archive.h"
#include "foundation/resource/resource_version.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstdio>

namespace tarrowen {

namespace physics_properties {

const PhysicsMaterialTemplate DEFAULT_MATERIAL = {0.1f, 0.1f, 0.2f, 1000.0f, 0, 0};
const ShapeTemplate DEFAULT_SHAPE = {0, 0, 0};
const ActorTemplate DEFAULT_ACTOR = {0, 0.0f, 0.1f, {0.0f, 0.0f, 0.0f}, 0.01f, 0.05f};

namespace {

const char *const TYPE = "physics_properties";
PhysicsProperties *current_properties = nullptr;
char wanted_name[128] = "global";

// What the reader needs to name the resource and the table in a fault.
struct Reader {
    InputArchive *archive;
    const char *resource;

    template <typename T> T get() {
        T v;
        archive->read(v);
        return v;
    }

    // The count of a table whose records take `record_size` bytes each; a count that runs past the
    // data stops the load before anything is sized for it.
    u32 count(const char *table, u32 record_size) {
        const u32 n = get<u32>();
        // Widened to 64 bits because the product can wrap: 0x40000000 four-byte records make 2^32
        // bytes, which is 0 in 32 bits and would pass. The count itself is already consumed, so
        // `remaining` starts at the records.
        if (u64(n) * record_size > archive->remaining())
            TW_ERROR("Damaged %s `%s`: the %s count %u runs past the data", TYPE, resource, table, n);
        return n;
    }

    // Equal neighbours pass, since only an id smaller than the one before is refused; `find` then
    // gives the first of them. Starting at 1 lets empty and single-record tables through.
    template <typename T> void check_order(const Array<NamedTemplate<T>> &table, const char *name) {
        for (u32 i = 1; i < table.size(); ++i)
            if (table[i].id < table[i - 1].id)
                TW_ERROR("Damaged %s `%s`: the %s are not sorted by ascending id (record %u)", TYPE, resource,
                         name, i);
    }
};

// Lower bound over the half-open range [lo, hi). For id 20 in {10, 20, 20, 30}, mid goes 2, 1, 0
// and lo ends at 1, the first 20. An id above all others leaves lo at the size, hence the bounds
// test before the compare. The result points into the table and dies with its storage.
template <typename T> const T *find(const Array<NamedTemplate<T>> &table, u32 id) {
    u32 lo = 0, hi = table.size();
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (table[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < table.size() && table[lo].id == id ? &table[lo].values : nullptr;
}

// `message` is a format string that must take exactly one string, the id's name.
template <typename T>
T lookup(const Array<NamedTemplate<T>> &table, IdString32 id, const T &fallback, const char *message) {
    if (const T *found = find(table, id.id())) return *found;
    logging::log(LOG_ERROR, "PhysicsProperties", temp_printf(message, id.to_string()));
    return fallback;
}

} // namespace

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    PhysicsProperties *p = make_new<PhysicsProperties>(allocator, allocator);
    check_resource_version(archive, TYPE, VERSION);
    Reader in = {&archive, name ? name->to_string() : "?"};

    p->materials.resize(in.count("material template", 28));
    for (NamedTemplate<PhysicsMaterialTemplate> &m : p->materials) {
        m.id = in.get<u32>();
        m.values.dynamic_friction = in.get<float>();
        m.values.static_friction = in.get<float>();
        m.values.restitution = in.get<float>();
        m.values.density = in.get<float>();
        m.values.friction_combine_mode = in.get<u32>();
        m.values.restitution_combine_mode = in.get<u32>();
    }
    in.check_order(p->materials, "material templates");

    // Stored records are packed to 24 bytes, while the u64 members are aligned in memory, so the
    // fields are read one by one and `sizeof` would be the wrong bound.
    p->shapes.resize(in.count("shape template", 24));
    for (NamedTemplate<ShapeTemplate> &s : p->shapes) {
        s.id = in.get<u32>();
        s.values.flags = in.get<u32>();
        s.values.a = in.get<u64>();
        s.values.b = in.get<u64>();
    }
    in.check_order(p->shapes, "shape templates");

    p->actors.resize(in.count("actor template", 36));
    for (NamedTemplate<ActorTemplate> &t : p->actors) {
        t.id = in.get<u32>();
        t.values.flags = in.get<u32>();
        t.values.mass = in.get<float>();
        t.values.min_inertia_ratio = in.get<float>();
        for (float &f : t.values.inertia)
            f = in.get<float>();
        t.values.linear_damping = in.get<float>();
        t.values.angular_damping = in.get<float>();
    }
    in.check_order(p->actors, "actor templates");

    p->collision_filters.resize(in.count("collision filter", 20));
    for (NamedTemplate<CollisionFilter> &f : p->collision_filters) {
        f.id = in.get<u32>();
        f.values.a = in.get<u64>();
        f.values.b = in.get<u64>();
    }
    in.check_order(p->collision_filters, "collision filters");

    // Has to be read before the tire friction, whose rows are checked against its size.
    p->material_list.resize(in.count("material list", 4));
    for (u32 &id : p->material_list)
        id = in.get<u32>();
    p->tire_types.resize(in.count("tire type", 4));
    for (u32 &id : p->tire_types)
        id = in.get<u32>();

    // 8 is the least a row can take, its id and value count; the values are bounded by the row's
    // own count check.
    p->tire_friction.resize(in.count("tire friction", 8));
    for (TireFriction &t : p->tire_friction) {
        t.id = in.get<u32>();
        const u32 n = in.count("tire friction value", 4);
        // The vehicle code indexes a row by material list position.
        if (n != p->material_list.size())
            TW_ERROR("Damaged %s `%s`: tire friction %s has %u values for %u materials", TYPE, in.resource,
                     IdString32(t.id).to_string(), n, p->material_list.size());
        t.values.resize(n);
        for (u32 &v : t.values)
            v = in.get<u32>();
    }
    return p;
}

// `allocator` has to be the one `load` was given. The current pointer is not cleared here, so it
// must be moved off this object first.
void destroy(void *, void *data, Allocator &allocator, void *) {
    make_delete(allocator, static_cast<PhysicsProperties *>(data));
}

bool has_collision_filter(const PhysicsProperties &properties, IdString32 id) {
    return find(properties.collision_filters, id.id()) != nullptr;
}

CollisionFilter collision_filter(const PhysicsProperties &properties, IdString32 id) {
    const CollisionFilter *f = find(properties.collision_filters, id.id());
    TW_ASSERT(f, "No collision filter %s", id.to_string());
    return *f;
}

PhysicsProperties *current() {
    return current_properties;
}

void set_current(PhysicsProperties *properties) {
    current_properties = properties;
}

// Copied, so the caller's string may go away; names over 127 characters are cut to fit. The "%s"
// keeps percent signs in a name literal.
void set_wanted_name(const char *name) {
    snprintf(wanted_name, sizeof wanted_name, "%s", name);
}

const PhysicsProperties &required() {
    if (!current_properties) TW_ERROR("Resource not loaded, type: `%s`, name: `%s`", TYPE, wanted_name);
    return *current_properties;
}

} // namespace physics_properties

PhysicsProperties::PhysicsProperties(Allocator &a)
    : materials(a), shapes(a), actors(a), collision_filters(a), material_list(a), tire_types(a),
      tire_friction(a) {}

// Returned by value, so the result stays valid after the properties are unloaded; the same holds
// for shapes and actors below.
PhysicsMaterialTemplate PhysicsProperties::material_template(IdString32 id) const {
    return physics_properties::lookup(materials, id, physics_properties::DEFAULT_MATERIAL,
                                      "Material template `%s` does not exist, substituting default");
}

ShapeTemplate PhysicsProperties::shape_template(IdString32 id) const {
    return physics_properties::lookup(shapes, id, physics_properties::DEFAULT_SHAPE,
                                      "Shape template `%s` does not exist, substituting default");
}

ActorTemplate PhysicsProperties::actor_template(IdString32 id) const {
    return physics_properties::lookup(actors, id, physics_properties::DEFAULT_ACTOR,
                                      "Actor template `%s` does not exist, substituting default");
}

} // namespace tarrowen

/*
 * Brings a loaded level block to life in the world and measures the space it takes up. Spawning
 * recurses through the nested levels first, then does this level's own units, trigger actors,
 * effects, scatter and entities, reading offsets that the load has already checked. Only the
 * outermost level then registers broadphase regions, and bounds must run after the spawning
 * because it reads the live units and effects. Boxes are gathered in the level's own space.
 */
#include "application/entity/entity_spawner.h"
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/scatter_system.h"
#include "application/world/world.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>

namespace tarrowen {

namespace {

const char PROTOTYPE_MATERIAL[] = "core/editor_slave/materials/prototype_set";
const char VOLUME_MATERIAL[] = "core/editor_slave/materials/volume";

// Starts inverted, so min.x > max.x means empty, and the first point added becomes both corners.
struct Box {
    Vector3 min = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vector3 max = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

    void add(const Vector3 &p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    // The eight corners of [lo, hi] through `m`.
    void add(const Matrix4x4 &m, const Vector3 &lo, const Vector3 &hi) {
        // An empty box adds nothing; its huge inverted corners would otherwise swallow every real
        // extent.
        if (lo.x > hi.x) return;
        // Each bit of `c` picks one axis: 5 gives hi.x, lo.y, hi.z. All eight are needed because
        // `m` may rotate the box.
        for (u32 c = 0; c < 8; ++c)
            add(math::transform_point(m, {c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z}));
    }
};

// The render setting "lod_scatter_density" when it is a number, else 1.
float scatter_density() {
    if (!render_globals::initialized()) return 1.0f;
    const render_settings::Entry *e =
        render_settings::find(render_globals::settings(), IdString32("lod_scatter_density").id());
    return e && e->value.kind == render_settings::FLOAT ? e->value.f : 1.0f;
}

} // namespace

Unit *Level::spawn_stored_unit(const void *resource, const char *material) {
    Unit *unit = world->spawn_unit_from_resource(0, static_cast<const UnitResource *>(resource),
                                                 IdString64(material), pose, 0, nullptr, true, 0, false);
    unit->level = this;
    return unit;
}

void Level::spawn(const ObjectSetFilter &filter, LevelProgress *progress, bool nested_spawn) {
    const LevelHeader &h = level_resource::header(block);
    // Nested levels report no progress and skip the broadphase step, as the outermost level's
    // bounds already include theirs.
    for (Level *n : nested)
        n->spawn(filter, nullptr, true);
    level_resource::unpack_dynamic_data_block(level_resource::at<u8>(block, h.script_data), &script_data);
    // Background units are the last records, so leaving them off the end is enough: with 10 units
    // and 3 of them background, this covers indices 0 to 6.
    spawn_units(0, h.unit_count - h.background_unit_count, filter, progress);

    // Mesh and actor visibility by object set waits for the meshes' set names.
    prototype_unit = spawn_stored_unit(h.prototype, PROTOTYPE_MATERIAL)->reference;
    volume_units.reserve(h.volume_unit_count);
    for (u32 i = 0; i < h.volume_unit_count; ++i)
        volume_units.push_back(spawn_stored_unit(h.volume_resources[i], VOLUME_MATERIAL)->reference);
    spawn_trigger_actors(filter);

    effects.resize(h.effect_count);
    for (u32 i = 0; i < h.effect_count; ++i)
        effects[i] = filter.includes(level_resource::effect_object_sets(block, i),
                                     level_resource::effect_object_set_count(block, i))
                         ? EFFECT_PLACED
                         : EFFECT_EXCLUDED;
    // Each slot holds either a marker or the id of running particles. An effect whose word at byte
    // 48 is zero keeps the placed marker and creates nothing.
    for (u32 i = 0; i < h.effect_count; ++i) {
        const u8 *record = level_resource::at<u8>(block, h.effects + level_resource::EFFECT_SIZE * i);
        if (effects[i] != EFFECT_PLACED || !level_resource::word(record, 48)) continue;
        u64 name;
        memcpy(&name, record, 8);
        effects[i] = world->particle_world->create_particles(name, effect_pose(i));
    }

    if (h.scatter) {
        Array<u32> unspawned(*allocator);
        for (u32 i = 0; i < units.size(); ++i)
            if (units[i] == UNIT_REFERENCE_NONE) unspawned.push_back(i);
        scatter = world->scatter_system->add_brush_set(pose, level_resource::at<u8>(block, h.scatter),
                                                       unspawned.data(), unspawned.size(), scatter_density());
    }
    if (h.entities) world->entity_spawner->spawn(level_resource::at<u8>(block, h.entities), this);
    if (nested_spawn) return;

    Vector3 min, max;
    bounds(min, max);
    // Inverted bounds mean that nothing was found to enclose, so no regions are added.
    if (min.x > max.x || !world->physics_world) return;
    const Vector3 a = math::transform_point(pose, min), b = math::transform_point(pose, max);
    broadphase = world->physics_world->add_broadphase_regions(a, b);
}

void Level::bounds(Vector3 &min, Vector3 &max) const {
    const LevelHeader &h = level_resource::header(block);
    Box box;
    for (const Level *n : nested) {
        Vector3 lo, hi;
        n->bounds(lo, hi);
        // The nested bounds are in the nested level's space; its pose takes them to the world and
        // inverse_pose into this level's space.
        box.add(math::multiply(n->pose, inverse_pose), lo, hi);
    }
    auto add_unit = [&](UnitReference r) {
        // Units are held by reference, so one that no longer resolves is left out.
        if (const Unit *u = unit_reference::dereference(r)) {
            const UnitBox b = u->box();
            box.add(math::multiply(b.pose, inverse_pose), b.min, b.max);
        }
    };
    for (UnitReference r : units)
        add_unit(r);
    add_unit(prototype_unit);
    for (UnitReference r : volume_units)
        add_unit(r);
    for (u32 i = 0; i < h.trigger_actor_count; ++i) {
        Matrix4x4 actor;
        Vector3 half;
        memcpy(&actor, trigger_actor_records + level_resource::TRIGGER_ACTOR_SIZE * i, 64);
        memcpy(&half, trigger_actor_records + level_resource::TRIGGER_ACTOR_SIZE * i + 64, 12);
        // The actor's matrix is used without inverse_pose, being relative to the level already.
        // The record holds half extents: (1, 2, 3) spans -1 to 1, -2 to 2 and -3 to 3.
        box.add(actor, {-half.x, -half.y, -half.z}, half);
    }
    for (u32 i = 0; i < h.effect_count; ++i) {
        // Both markers, placed and excluded, are skipped here, so an effect counts only once it
        // has particles, and then as a single point.
        if (effects[i] >= EFFECT_PLACED) continue;
        float position[3];
        memcpy(position, level_resource::at<u8>(block, h.effects + level_resource::EFFECT_SIZE * i + 8), 12);
        box.add({position[0], position[1], position[2]});
    }
    const u8 *volume = level_resource::at<u8>(block, h.volumes);
    for (u32 i = 0; i < h.volume_count; ++i) {
        Matrix4x4 to_level;
        Vector3 lo, hi;
        memcpy(&to_level, volume, 64);
        memcpy(&lo, volume + 64, 12);
        memcpy(&hi, volume + 76, 12);
        box.add(to_level, lo, hi);
        // The stride must match the record length computed in the load's check, or the following
        // volumes are read from the wrong place.
        volume += level_resource::VOLUME_RECORD_SIZE +
                  (u64(level_resource::word(volume, 168)) + 2ull * level_resource::word(volume, 160)) * 8;
    }
    const navigation::MeshBounds mesh = navigation_mesh.bounds();
    box.add(math::multiply(mesh.pose, inverse_pose), mesh.min, mesh.max);
    // With nothing added these stay inverted, which spawn and the enclosing level's box both test
    // for.
    min = box.min;
    max = box.max;
}

} // namespace tarrowen

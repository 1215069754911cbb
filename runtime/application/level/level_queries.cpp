/*
 * Looks things up in a constructed level and acts on what it has placed: units, effects, stories
 * and volumes. Indices refer to records of the level resource, and the `units` and `effects`
 * arrays run parallel to those records. Units are reached through their references rather than
 * kept pointers, so that a destroyed unit is not mistaken for a live one.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "application/level/level_volume.h"
#include "application/particle/particle_world.h"
#include "application/story/story_data.h"
#include "application/story/storyteller.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {

u32 Level::unit_index(const Unit *unit) const {
    const u32 at = unit_indices.find(const_cast<Unit *>(unit));
    if (at == HASH_MAP_END) return NO_HANDLE;
    // The map keeps the addresses of destroyed units, which a new unit may reuse.
    const u32 index = unit_indices.entries[at].value;
    // Comparing the resolved reference with the pointer rejects a stale entry, even if the address
    // now belongs to another unit.
    if (index >= units.size() || unit_reference::dereference(units[index]) != unit) return NO_HANDLE;
    return index;
}

void Level::rebind_unit_flow(Unit *unit) {
    const u32 index = unit_index(unit);
    if (index == NO_HANDLE || !flow_data) return;
    const LevelHeader &h = level_resource::header(block);
    for (u32 k = 0; k < h.flow_binding_count; ++k) {
        const level_resource::FlowBinding binding =
            level_resource::table_entry<level_resource::FlowBinding>(block, h.flow_bindings, k);
        // A unit that several bindings name is bound, and sent the event, once for each of them.
        if (binding.unit_index != index || !unit->flow.data) continue;
        // The call gets the low 31 bits of the word as the node; the top bit is masked off.
        unit->set_flow_spawner(flow_data, flow_instance, &flow_owner, binding.node & 0x7FFFFFFF, nullptr);
        unit->trigger_spawned_event();
    }
}

Matrix4x4 Level::effect_pose(u32 index) const {
    const u8 *record = level_resource::at<u8>(block, level_resource::header(block).effects +
                                                         level_resource::EFFECT_SIZE * index);
    float placement[10];
    // The placement follows the 8-byte name: three floats of position, four of rotation and three
    // of scale, relative to the level.
    memcpy(placement, record + 8, 40);
    return math::multiply(compose_level_pose(placement, placement + 3, placement + 7), pose);
}

u32 Level::control_effect(u32 index, u32 action) {
    if (index >= effects.size()) return NO_HANDLE;
    const u32 entry = effects[index];
    // The entry holds the effect's state. Destroying resets it to EFFECT_PLACED, so the effect can
    // be started again; stopping keeps the handle, so a later start does nothing until the effect
    // is destroyed.
    if (entry < EFFECT_PLACED) {
        if (action == EFFECT_DESTROY) {
            world->particle_world->destroy_particles(entry);
            effects[index] = EFFECT_PLACED;
        } else if (action == EFFECT_STOP) {
            world->particle_world->stop_spawning_particles(entry);
        }
    } else if (action == EFFECT_START) {
        // Also an effect that the object sets left out.
        u64 name;
        memcpy(&name,
               level_resource::at<u8>(block, level_resource::header(block).effects +
                                                 level_resource::EFFECT_SIZE * index),
               8);
        effects[index] = world->particle_world->create_particles(name, effect_pose(index));
    }
    // This is the old entry, so a successful start returns a marker and not the new handle. An
    // effect that was left out gives the same value as an index out of range.
    return entry;
}

i32 Level::play_story(u32 index, Storyteller *storyteller) {
    const u32 table = level_resource::header(block).stories;
    if (!table || index >= story_data::story_count(block, table)) return -1;
    const void *story = story_data::story(block, table, index);
    const u32 n = units.size();
    TempAllocator2048 temp;
    Array<Unit *> resolved(temp);
    // One slot for each unit of the level, so the story's unit indices can be used directly; units
    // that the story does not name stay null. The array lasts only until this function returns.
    resolved.resize(n);
    for (Unit *&u : resolved)
        u = nullptr;
    auto add = [&](u32 i) {
        // Indices beyond the level's units are passed over, and a unit named by several curves or
        // clips is resolved once.
        if (i < n && !resolved[i]) resolved[i] = unit_reference::dereference(units[i]);
    };
    const StoryHeader &h = story_data::header(story);
    // Only a readable story was checked by the load; the storyteller leaves the others alone.
    const bool readable = story_data::is_readable(story);
    for (u32 i = 0; readable && i < h.curve_count; ++i)
        add(story_data::curves(story)[i].unit);
    for (u32 i = 0; readable && i < h.extra_unit_count; ++i) {
        u32 unit;
        memcpy(&unit, story_data::extra_units(story) + i, 4);
        add(unit);
    }
    for (u32 i = 0; readable && i < h.clip_count; ++i)
        add(story_data::clip(story, i).unit);
    return i32((storyteller ? storyteller : world->storyteller)->play(this, story, pose, n, resolved.data()));
}

void Level::volumes_by_name(u32 name, Array<const LevelVolume *> &out) const {
    const LevelHeader &h = level_resource::header(block);
    const u8 *at = level_resource::at<u8>(block, h.volumes);
    for (u32 i = 0; i < h.volume_count; ++i) {
        const auto *v = reinterpret_cast<const LevelVolume *>(at);
        // The result points into the level block, so it is valid only while the resource stays
        // loaded.
        if (v->name == name) out.push_back(v);
        // Records differ in size, so the next one is found only by way of this one.
        at += v->record_size();
    }
}

void Level::spawn_background() {
    const LevelHeader &h = level_resource::header(block);
    if (h.background_unit_count == 0) return;
    const ObjectSetFilter everything = {nullptr, nullptr};
    // Background units are the last records: with 100 units, 10 of them background, this spawns 90
    // to 99. The empty filter lets all of them through.
    spawn_units(h.unit_count - h.background_unit_count, h.unit_count, everything, nullptr);
}

} // namespace tarrowen

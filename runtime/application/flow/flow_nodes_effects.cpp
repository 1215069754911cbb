/*
 * Starts, stops and adjusts level stories and particle effects for flow nodes. effect_trigger maps
 * a node type to its function, which reaches the storyteller, particle world or level through the
 * context's environment and does nothing with them when one is missing. Play and start ports store
 * the resulting id in the node's id slot, and later triggers of that node use the id to stop or
 * destroy what was started. Story events take a second path: callbacks given to the storyteller
 * fire out lists later, as the story passes their times.
 */
#include "application/flow/flow_nodes_effects.h"

#include "application/flow/flow_event_callback.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/level/level.h"
#include "application/story/storyteller.h"
#include "application/unit/unit.h"
#include "application/world/world.h"
#include "foundation/utility/math_helpers.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::lists_at;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// Marks an unset story index, a story id slot with no story, an unknown loop mode name and an
// effect index out of range.
enum : u32 { NONE = 0xFFFFFFFF };

World *world_of(const FlowContext *context) {
    return context->environment ? context->environment->world : nullptr;
}
Level *level_of(const FlowContext *context) {
    return context->environment ? context->environment->level : nullptr;
}

// Adapts the storyteller's callback signature to flow events. The data pointer must lead to the
// FlowEventCallbackData bytes that play_level_story copied in; the story and the two floats are
// not needed.
void fire_story_event(void *data, const PlayingStory &, float, float) {
    flow::fire_event_callback(data);
}

// `Play Level Story` data words; the two unread words are the event count and times a level fills in.
constexpr auto &STORY_NODE = kinds::PLAY_LEVEL_STORY;
enum : u32 {
    STORY = word(STORY_NODE, "story"),
    START = word(STORY_NODE, "start"),
    SPEED = word(STORY_NODE, "speed"),
    LOOP_MODE = word(STORY_NODE, "loop_mode"),
    LOOP_START = word(STORY_NODE, "loop_start"),
    LOOP_END = word(STORY_NODE, "loop_end"),
    STORY_ID = word(STORY_NODE, "id"),
    EVENT_COUNT = word(STORY_NODE, "_"),
    EVENT_TIMES = word(STORY_NODE, "_", 1),
    STORY_LISTS = lists_at(STORY_NODE)
};

// Turns the text in the slot into its position in the names array, so the order of the names is
// the mode number: "ping_pong" gives 2. Lengths are compared first, so "loop" does not match a
// longer word that begins with it. Other text gives NONE, and the caller then leaves the mode
// alone.
u32 loop_mode(const FlowContext *context, u32 slot) {
    const char *text = flow::text_at(context, slot);
    const u32 length = flow::text_length(context, slot);
    const char *names[] = {"none", "loop", "ping_pong"};
    for (u32 mode = 0; mode < 3; ++mode)
        if (length == strlen(names[mode]) && memcmp(text, names[mode], length) == 0) return mode;
    return NONE;
}

// Plays the story with the settings connected; each event time fires its out list (2 + i) when the
// story passes it.
void play_level_story(FlowContext *context, const u32 *data, u32 entry) {
    World *world = world_of(context);
    Level *level = level_of(context);
    if (data[STORY] == NONE || !world || !world->storyteller || !level) return;
    Storyteller &stories = *world->storyteller;
    const u32 port = entry >> 16;
    // Port 1 stops the story and forgets its id, so a second stop no longer names it, then fires
    // list 1.
    if (port == 1) {
        stories.stop(read_slot<u32>(context, data[STORY_ID], NONE));
        write_slot<u32>(context, data[STORY_ID], NONE);
        fire_list(context, data + STORY_LISTS, 1);
        return;
    }
    if (port != 0) return;
    const u32 id = u32(level->play_story(data[STORY]));
    // The id must be stored before list 0 fires, because that list may lead back to this node's
    // stop port, which reads it.
    write_slot<u32>(context, data[STORY_ID], id);
    if (connected(data[START])) stories.set_time(id, read_slot<float>(context, data[START]));
    if (connected(data[SPEED])) stories.set_speed(id, read_slot<float>(context, data[SPEED]));
    if (connected(data[LOOP_MODE])) {
        const u32 mode = loop_mode(context, data[LOOP_MODE]);
        if (mode != NONE) stories.set_loop_mode(id, mode);
    }
    // One connected end is enough to set a range; the other falls back to the story's own. For a
    // story of length 10 with a start of 4 connected, the range is 4 to 10.
    if (connected(data[LOOP_START]) || connected(data[LOOP_END]))
        stories.set_loop_range(id, read_slot<float>(context, data[LOOP_START], 0.0f),
                               connected(data[LOOP_END]) ? read_slot<float>(context, data[LOOP_END])
                                                         : stories.length(id));
    fire_list(context, data + STORY_LISTS, 0);
    // Lists 0 and 1 belong to start and stop, so events begin at list 2. Their times are
    // consecutive 4-byte floats: event 2 reads its time 8 bytes after the first and fires list 4.
    for (u32 i = 0; i < data[EVENT_COUNT]; ++i) {
        StoryCallback callback = {fire_story_event, {}};
        const flow::FlowEventCallbackData d = flow::event_callback_data(context, entry & 0xFFFF, 2 + i);
        // The callback outlives this call, so it carries the bytes themselves and not a pointer to
        // the local d.
        memcpy(callback.data, &d, sizeof d);
        stories.add_time_callback(id, read_slot<float>(context, data[EVENT_TIMES] + 4 * i), callback);
    }
}

// `Particle Effect` data words.
enum : u32 {
    EFFECT = word(kinds::PARTICLE_EFFECT, "effect"),
    NODE = word(kinds::PARTICLE_EFFECT, "node"),
    LINK = word(kinds::PARTICLE_EFFECT, "link"),
    LINK_POLICY = word(kinds::PARTICLE_EFFECT, "policy"),
    OFFSET_POSITION = word(kinds::PARTICLE_EFFECT, "position"),
    OFFSET_ROTATION = word(kinds::PARTICLE_EFFECT, "rotation"),
    EFFECT_UNIT = word(kinds::PARTICLE_EFFECT, "unit"),
    EFFECT_ID = word(kinds::PARTICLE_EFFECT, "id")
};

// The offset as a pose: the quaternion's rotation (any length) and the position.
Matrix4x4 offset_pose(const FlowContext *context, const u32 *data) {
    Matrix3x3 r;
    // An unconnected rotation means the identity quaternion, (0, 0, 0, 1), and an unconnected
    // position means no offset.
    math::matrix3x3_from_quaternion(&r, read_slot<Quaternion>(context, data[OFFSET_ROTATION], {0, 0, 0, 1}));
    const Vector3 p = read_slot<Vector3>(context, data[OFFSET_POSITION], {0, 0, 0});
    Matrix4x4 m = {};
    for (u32 row = 0; row < 3; ++row)
        for (u32 col = 0; col < 3; ++col)
            m.m[row][col] = r.m[row][col];
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1.0f;
    return m;
}

// Starts the effect at the offset from the unit's node (the root when the unit lacks the node) or
// in world space without a unit; an endless effect this node still has playing is not started
// again.
void start_effect(const FlowContext *context, const u32 *data, ParticleWorld &particles) {
    if (!connected(data[EFFECT])) return;
    // Id 0 means this node has no effect. An effect that is not endless does not block a new
    // start; its id is then replaced by the new one.
    const u32 current = read_slot<u32>(context, data[EFFECT_ID]);
    if (current != 0 && particles.are_particles_playing(current) && particles.are_particles_endless(current))
        return;
    Unit *unit = flow::unit_in(context, data[EFFECT_UNIT]);
    // Without this return, a connected unit slot that holds no unit would place the effect in
    // world space, as if no unit had been asked for.
    if (connected(data[EFFECT_UNIT]) && !unit) return;
    const Matrix4x4 local = offset_pose(context, data);
    const u32 node = unit ? flow::named_node(context, *unit, data[NODE]) : 0;
    // The offset comes first in the product, so it is applied in the node's own space. An offset
    // of (0, 0, 1) on an unrotated, unscaled node at (5, 0, 0) gives (5, 0, 1).
    const Matrix4x4 pose = unit ? math::multiply(local, unit->scene_graph.world[node]) : local;
    const IdString64 name(flow::text_at(context, data[EFFECT]), flow::text_length(context, data[EFFECT]));
    const u32 id = particles.create_particles(name.id(), pose);
    // A link passes the offset in node space, not the world pose worked out above. Without a link
    // the effect is just created at that pose.
    if (unit && flow::read_bool(context, data[LINK]))
        particles.link_particles(id, unit, {&unit->scene_graph, node}, local, data[LINK_POLICY]);
    write_slot<u32>(context, data[EFFECT_ID], id);
}

// Port 0 starts, 1 stops spawning and 2 destroys. Stopping keeps the id, so a later destroy can
// still reach the particles; destroying resets it to 0, which start_effect reads as nothing
// playing. No out list fires.
void particle_effect(FlowContext *context, const u32 *data, u32 entry) {
    World *world = world_of(context);
    if (!world || !world->particle_world) return;
    ParticleWorld &particles = *world->particle_world;
    switch (entry >> 16) {
    case 0:
        start_effect(context, data, particles);
        break;
    case 1:
        particles.stop_spawning_particles(read_slot<u32>(context, data[EFFECT_ID]));
        break;
    case 2:
        particles.destroy_particles(read_slot<u32>(context, data[EFFECT_ID]));
        write_slot<u32>(context, data[EFFECT_ID], 0);
        break;
    default:
        break;
    }
}

// Ports 0-2 start, stop and destroy the level's effect. Starting outputs the effect's id, the one
// started or the one already playing; destroying, the id it had; stopping and other ports, the entry
// as it stands (0xFFFFFFFE: none playing, 0xFFFFFFFF: no such index).
void level_particle_effect(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::LEVEL_PARTICLE_EFFECT;
    Level *level = level_of(context);
    if (!level) return;
    const u32 index = data[word(K, "index")];
    // Reads the level's entry at the time of the call and checks the index first, so an index past
    // the end yields NONE.
    const auto placed = [&] { return index < level->effects.size() ? level->effects[index] : NONE; };
    const u32 port = entry >> 16;
    const u32 actions[] = {Level::EFFECT_START, Level::EFFECT_STOP, Level::EFFECT_DESTROY};
    const u32 before = port < 3 ? level->control_effect(index, actions[port]) : placed();
    // For a start, placed has to be called after control_effect, since it reads the entry which
    // that call may have changed.
    write_slot<u32>(context, data[word(K, "id")], port == 0 ? placed() : before);
}

// Finds the variable in two steps, from the playing id to its effect resource and from there to
// the variable's index by name. An id that leads to no resource keeps effect at 0 and skips the
// lookup. The out list fires whether or not a value was set.
void set_particle_variable(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_PARTICLE_VARIABLE;
    World *world = world_of(context);
    if (world && world->particle_world && connected(data[word(K, "id")]) &&
        connected(data[word(K, "variable")]) && connected(data[word(K, "value")])) {
        ParticleWorld &particles = *world->particle_world;
        const u32 id = read_slot<u32>(context, data[word(K, "id")]);
        u64 effect = 0;
        particles.particles_resource_name(effect, id);
        const u32 variable =
            effect
                ? particles.find_particles_variable(effect, flow::text_id(context, data[word(K, "variable")]))
                : u32(ParticleWorld::NO_VARIABLE);
        if (variable != ParticleWorld::NO_VARIABLE)
            particles.set_particles_variable(id, variable,
                                             read_slot<Vector3>(context, data[word(K, "value")]));
    }
    fire_list(context, data + lists_at(K));
}

} // namespace

TriggerFunction effect_trigger(u32 type) {
    switch (type) {
    case kinds::PLAY_LEVEL_STORY.type:
        return play_level_story;
    case kinds::PARTICLE_EFFECT.type:
        return particle_effect;
    case kinds::LEVEL_PARTICLE_EFFECT.type:
        return level_particle_effect;
    case kinds::SET_PARTICLE_VARIABLE.type:
        return set_particle_variable;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

/*
 * Drives unit animation from flow nodes through three systems: the blender for clips found by
 * name, the simple animation player for groups of scene nodes, and the state machine for events,
 * variables and constraint targets. animation_trigger picks the function for a node type. Where a
 * node has several inputs, the upper 16 bits of the entry select the action. Nodes on the simple
 * player first resolve their unit, clip and group with SimpleGroup::find, which its other methods
 * depend on. Two nodes remember something between calls in their own slots: the id of the playing
 * animation and the controller's position.
 */
#include "application/flow/flow_nodes_animation.h"

#include "application/flow/flow_event_callback.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_state_machine.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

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

const char *FLOW = "Flow";
// Nodes give times in frames at 30 per second, while the player works in seconds: frame 45 becomes
// 1.5.
constexpr float SECONDS_PER_FRAME = 0.033333335f;
// Handed to the player where a node gives no start or end time.
constexpr float UNSET = SimpleAnimationPlayer::UNSET;

// `Play Animation` data words.
constexpr auto &PLAYER = kinds::PLAY_ANIMATION;
// Indices of u32 words in the node data. Except for LISTS, where the output lists begin, each of
// these words names a slot that holds the value, not the value itself.
enum : u32 {
    NAME = word(PLAYER, "animation"),
    SPEED = word(PLAYER, "speed"),
    BLEND_TIME = word(PLAYER, "blend_time"),
    LOOP = word(PLAYER, "loop"),
    UNIT = word(PLAYER, "unit"),
    PLAYING = word(PLAYER, "playing"),
    LISTS = lists_at(PLAYER)
};

// Port 0 plays, 1 stops, 2 pauses and 3 resumes. Name, unit, clip and blender are checked before
// the port is looked at, so even a stop does nothing, and fires nothing, unless the clip is
// loaded.
void play_animation(FlowContext *context, const u32 *data, u32 entry) {
    if (!connected(data[NAME])) return;
    Unit *unit = flow::unit_in(context, data[UNIT]);
    if (!unit) return;
    const IdString64 name(flow::text_at(context, data[NAME]), flow::text_length(context, data[NAME]));
    const void *clip = unit->world->resource_manager()->find(IdString64("animation"), name);
    if (!clip) {
        // A unit can be without a resource, so the pointer is tested before its name is taken for
        // the message.
        const IdString64 unit_name = unit->resource ? unit->resource->name : IdString64();
        logging::log_error(FLOW, temp_printf("Animation not loaded: %.*s for unit %s",
                                             int(flow::text_length(context, data[NAME])),
                                             flow::text_at(context, data[NAME]), unit_name.to_string()));
        return;
    }
    AnimationBlender *blender = unit->animation_blender;
    if (!blender) return;
    // The node index is in the low half: entry 0x00020005 is port 2 of node 5.
    const u32 port = entry >> 16;
    const float speed = read_slot<float>(context, data[SPEED], 1.0f);
    PlayingAnimation *playing = nullptr;
    switch (port) {
    case 0: {
        // The id is stored so that a later pause or resume can find this animation again. The
        // speed is set afterwards on the entry, which may be null if the blender has none for the
        // id.
        const u32 id = blender->crossfade(clip, 0, read_slot<float>(context, data[BLEND_TIME], 1.0f),
                                          read_slot<u32>(context, data[LOOP], 1) != 0, ANIMATION_BLEND_NORMAL,
                                          nullptr, 0);
        write_slot<u32>(context, data[PLAYING], id);
        if ((playing = blender->find_animation(id))) playing->speed = speed;
        break;
    }
    // Fades out layer 0 as a whole with a time of zero, whichever node started the animation
    // there. The stored id stays, so ports 2 and 3 must cope with an id that is no longer found.
    case 1:
        blender->fade_out_layer(0, 0.0f);
        break;
    case 2:
    case 3:
        // Pausing is a speed of 0, and resuming reads the speed slot again: with 1.5 connected,
        // port 2 sets 0 and port 3 sets 1.5.
        if ((playing = blender->find_animation(read_slot<u32>(context, data[PLAYING]))))
            playing->speed = port == 2 ? 0.0f : speed;
        break;
    // Returning here also keeps a port above 3 from being used as an index into the output lists.
    default:
        return;
    }
    fire_list(context, data + LISTS, port);
}

// Simple animation data words, shared by the player and the controller.
constexpr auto &SIMPLE = kinds::SIMPLE_ANIMATION_CONTROLLER;
// Unlike the player node's loop word, LOOPS holds the flag itself and is tested without reading a
// slot.
enum : u32 {
    FROM = word(SIMPLE, "from"),
    TO = word(SIMPLE, "to"),
    RATE = word(SIMPLE, "speed"),
    LOOPS = word(SIMPLE, "loop"),
    GROUP_UNIT = word(SIMPLE, "unit"),
    GROUP = word(SIMPLE, "group"),
    POSITION = word(SIMPLE, "position")
};
// "position" is left out because only the controller has a use for it; code shared by both nodes
// must not touch POSITION.
static_assert(flow::same_word("from to speed loop unit group", SIMPLE, kinds::PLAY_SIMPLE_ANIMATION));

// The unit, its clip and the node list of the named group; false when any is missing.
struct SimpleGroup {
    // The fields are not initialised and hold usable values only after find has returned true. The
    // pointers belong to the unit, its resource and its world.
    Unit *unit;
    const void *clip;
    // The address itself matters: together with the scene graph it is the key under which the
    // player knows a run, so it must come from the resource's own list each time.
    const i32 *nodes;
    SimpleAnimationPlayer *player;

    bool find(const FlowContext *context, const u32 *data) {
        unit = flow::unit_in(context, data[GROUP_UNIT]);
        if (!unit || !unit->resource || unit->resource->simple_animation.empty()) return false;
        clip = unit->resource->simple_animation.data();
        player = unit->world->simple_animation_player;
        // Groups are named by the upper 32 bits of the 64-bit id: 0xAABBCCDD11223344 looks for
        // 0xAABBCCDD.
        const u32 name = u32(read_slot<u64>(context, data[GROUP]) >> 32);
        const Array<UnitIndexList> &groups = unit->resource->simple_animation_groups;
        u32 low = 0, high = groups.size();
        // Finds the first group whose name is not less than the wanted one, so groups must be
        // sorted by name. With names 10, 20, 40 and 20 wanted, mid 1 lowers high to 1, mid 0
        // raises low to 1, and group 1 matches.
        while (low < high) {
            const u32 mid = low + (high - low) / 2;
            if (groups[mid].name < name)
                low = mid + 1;
            else
                high = mid;
        }
        // The bounds test must come first: low equals the size when all names are smaller or there
        // are no groups.
        if (low == groups.size() || groups[low].name != name) return false;
        nodes = reinterpret_cast<const i32 *>(groups[low].indices.data());
        return true;
    }
    // True for a run of this group on this unit, whichever node started it.
    bool playing() const {
        return player->index.find(SimpleAnimationKey{&unit->scene_graph, nodes}) != player->index.end();
    }
    float clip_length() const { return animation_clip::header(clip).length; }
    void play(float from, float to, float start, float speed, bool loop,
              const SimpleAnimationCallback &callback) {
        const SimpleAnimationParameters p = {from, to, start, speed, u8(loop), callback};
        player->play(unit->scene_graph, clip, nodes, p,
                     {unit->max_start_time, unit->max_drift, unit->clock_fidelity});
        unit->world->set_moving(unit, flow::MOVING_FRAMES);
    }
    void stop() { player->stop(unit->scene_graph, nodes); }
    float time() const { return player->time(unit->scene_graph, nodes); }
    float speed() const { return player->speed(unit->scene_graph, nodes); }
};

// The fallback is in frames as well and is converted with the rest.
float frames(const FlowContext *context, u32 slot, float fallback) {
    return read_slot<float>(context, slot, fallback) * SECONDS_PER_FRAME;
}

void play_simple_animation(FlowContext *context, const u32 *data, u32 entry) {
    constexpr auto &K = kinds::PLAY_SIMPLE_ANIMATION;
    SimpleGroup g;
    if (!g.find(context, data)) return;
    const u32 port = entry >> 16;
    if (port == 0) {
        // A negative end frame, the default, means none was given, while frame 0 is a real end.
        // The callback is empty, so the list below fires when the run starts and nothing fires
        // when it ends.
        const float to = read_slot<float>(context, data[TO], -1.0f);
        g.play(frames(context, data[FROM], 0.0f), to >= 0.0f ? to * SECONDS_PER_FRAME : UNSET, UNSET,
               read_slot<float>(context, data[RATE], 1.0f), data[LOOPS] != 0, {});
    } else if (port == 1) {
        g.stop();
    } else {
        return;
    }
    fire_list(context, data + lists_at(K), port);
}

// Runs between the from and to frames in either direction, and keeps in its position slot where
// the group will be (after a run starts) or was (after a stop), so that a reversed run starts where
// the last one got to. Each run's end fires out list 0 (forward) or 1 (backward).
void simple_animation_controller(FlowContext *context, const u32 *data, u32 entry) {
    SimpleGroup g;
    if (!g.find(context, data)) return;
    const float to = read_slot<float>(context, data[TO], -1.0f);
    const float begin = frames(context, data[FROM], 0.0f);
    // The play node can leave the end unset, but here the number is needed, because it is stored
    // as the position and a backward run starts from it.
    const float end = to >= 0.0f ? to * SECONDS_PER_FRAME : g.clip_length();
    const float speed = read_slot<float>(context, data[RATE], 1.0f);
    const bool loop = data[LOOPS] != 0;
    const bool playing = g.playing();
    float position = read_slot<float>(context, data[POSITION]);
    const u32 node = entry & 0xFFFF;
    SimpleAnimationCallback callback = {flow::fire_event_callback, {}};
    switch (entry >> 16) {
    case 0: {
        // The sign of the speed tells the direction. A forward run is left alone; a backward one
        // is turned round from the time it has reached.
        if (playing && g.speed() > 0.0f) return;
        if (playing) position = g.time();
        const flow::FlowEventCallbackData d = flow::event_callback_data(context, node, 0);
        // The list is fired later, when the run ends, so the callback has to carry the node and
        // list index with it, copied as bytes into its data.
        memcpy(callback.data, &d, sizeof d);
        // With frames 0 to 60 the range is 0 to 2 seconds. If port 2 interrupts at 0.5, it plays
        // from 0.5 back to 0 and stores 0, where the next forward run begins. A position before
        // the range is raised to its start.
        g.play(begin, end, position >= begin ? position : begin, speed, loop, callback);
        position = end;
        break;
    }
    case 1:
        if (!playing) return;
        // The time has to be read before the stop, while the run still exists.
        position = g.time();
        g.stop();
        break;
    case 2: {
        if (playing && g.speed() < 0.0f) return;
        if (playing) position = g.time();
        const flow::FlowEventCallbackData d = flow::event_callback_data(context, node, 1);
        memcpy(callback.data, &d, sizeof d);
        // Swaps the ends and negates the speed; the sign is what later calls use to recognise a
        // backward run.
        g.play(end, begin, position, -speed, loop, callback);
        position = begin;
        break;
    }
    // Poses the group at clip time 0 by playing a run of 0.0001 seconds. Its callback is empty, so
    // neither output list fires.
    case 3:
        if (playing) g.stop();
        g.play(0.0f, 0.0001f, UNSET, 1.0f, false, {});
        position = 0.0f;
        break;
    case 4: {
        // An end frame of 0 counts as not given here, since last - 0.0001 would then lie before
        // the clip's start. A frame of 30 plays from 0.9999 to 1.0.
        const float last = to > 0.0f ? to * SECONDS_PER_FRAME : g.clip_length();
        if (playing) g.stop();
        g.play(last - 0.0001f, last, UNSET, 1.0f, false, {});
        position = last;
        break;
    }
    default:
        return;
    }
    // Reached only when a run was started or stopped; the early returns leave the stored position
    // as it was.
    write_slot<float>(context, data[POSITION], position);
}

// Accepts a null unit, so the result of unit_in can be passed in directly.
AnimationStateMachine *machine_of(const Unit *unit) {
    return unit ? unit->animation_state_machine : nullptr;
}

void animation_event(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::ANIMATION_EVENT;
    Unit *unit = flow::unit_in(context, data[word(K, "unit")]);
    if (!unit) return;
    if (connected(data[word(K, "event")])) {
        const u32 id = flow::text_id(context, data[word(K, "event")]);
        AnimationStateMachine *machine = machine_of(unit);
        // A unit without a state machine gets the same warning as an unknown event. The list fires
        // in both cases; only a missing unit ends the node early.
        if (machine && machine->has_event(id))
            machine->event(id);
        else
            logging::log(
                LOG_WARNING, FLOW,
                temp_printf("Animation state machine does not have event `%s`", IdString32(id).to_string()));
    }
    fire_list(context, data + lists_at(K));
}

// The state machine and the index of the variable or target named by the name slot; null when
// an input is missing or the unit has no machine.
AnimationStateMachine *named(const FlowContext *context, u32 unit_slot, u32 name_slot) {
    // The name slot is only checked for a connection here; callers look up the index themselves.
    if (!connected(name_slot)) return nullptr;
    return machine_of(flow::unit_in(context, unit_slot));
}

void set_animation_variable(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_ANIMATION_VARIABLE;
    AnimationStateMachine *machine = named(context, data[word(K, "unit")], data[word(K, "variable")]);
    if (!machine || !connected(data[word(K, "value")])) return;
    const u32 index = machine->find_variable(flow::text_id(context, data[word(K, "variable")]));
    // An unknown variable is skipped silently and the list still fires, whereas a missing machine
    // or input above fires nothing.
    if (index != AnimationStateMachine::NONE)
        machine->set_variable(index, read_slot<float>(context, data[word(K, "value")]));
    fire_list(context, data + lists_at(K));
}

void get_animation_variable(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_ANIMATION_VARIABLE;
    const AnimationStateMachine *machine = named(context, data[word(K, "unit")], data[word(K, "variable")]);
    if (!machine) return;
    const u32 index = machine->find_variable(flow::text_id(context, data[word(K, "variable")]));
    // When the variable is unknown the output keeps its earlier value.
    if (index != AnimationStateMachine::NONE)
        write_slot<float>(context, data[word(K, "output")], machine->variable(index));
}

// A position moves the target and wins over a rotation, which turns it in place.
void set_constraint_target(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_CONSTRAINT_TARGET;
    if (!connected(data[word(K, "unit")]) || !connected(data[word(K, "target")])) return;
    // Past the connection check the list fires in any case, even if the unit has no state machine
    // or the target is unknown.
    if (AnimationStateMachine *machine = machine_of(flow::unit_in(context, data[word(K, "unit")]))) {
        const u32 index = machine->find_target(flow::text_id(context, data[word(K, "target")]));
        if (index != AnimationStateMachine::NONE) {
            if (connected(data[word(K, "position")]))
                machine->set_target_position(index, read_slot<Vector3>(context, data[word(K, "position")]));
            else if (connected(data[word(K, "rotation")]))
                machine->set_target_rotation(index,
                                             read_slot<Quaternion>(context, data[word(K, "rotation")]));
        }
    }
    fire_list(context, data + lists_at(K));
}

} // namespace

// Null tells the caller that the type does not belong to this group.
TriggerFunction animation_trigger(u32 type) {
    switch (type) {
    case kinds::PLAY_ANIMATION.type:
        return play_animation;
    case kinds::PLAY_SIMPLE_ANIMATION.type:
        return play_simple_animation;
    case kinds::SIMPLE_ANIMATION_CONTROLLER.type:
        return simple_animation_controller;
    case kinds::ANIMATION_EVENT.type:
        return animation_event;
    case kinds::SET_ANIMATION_VARIABLE.type:
        return set_animation_variable;
    case kinds::GET_ANIMATION_VARIABLE.type:
        return get_animation_variable;
    case kinds::SET_CONSTRAINT_TARGET.type:
        return set_constraint_target;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

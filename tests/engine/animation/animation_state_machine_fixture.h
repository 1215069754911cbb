#pragma once

#include "animation_blender_fixture.h"

#include "engine/animation/animation_event_stream.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/state_machine_writer.h"
#include "support/archive_over.h"

#include <cstring>

namespace tarrowen::test {
using namespace game_data;

inline u64 clip_name(const char *name) {
    return IdString64(name).id();
}

// A state playing the named clips, looped, at the speed of a constant expression (a state without
// expression code would stand still).
inline StateSource playing(u32 type, std::vector<const char *> clips, float speed = 1.0f) {
    StateSource s;
    s.type = type;
    for (const char *c : clips)
        s.animations.push_back(clip_name(c));
    s.loop = 1;
    s.program = {expression_constant(speed), EXPRESSION_END};
    s.speed_expression = 0;
    return s;
}

// Adds an event transition to the state; returns the state for chaining.
inline StateSource &on_event(StateSource &s, u32 event, StateTransition t) {
    s.event_map.push_back({event, u32(s.transitions.size()), 0});
    s.transitions.push_back(t);
    return s;
}

// The event ids of the animation event records in a stream, each checked against `unit`.
inline std::vector<u32> event_ids(const Array<u8> &stream, const void *unit) {
    std::vector<u32> out;
    for (u32 at = 0; at + 24 <= stream.size(); at += 24) {
        u32 head[4];
        u64 owner;
        memcpy(head, &stream[at], sizeof head);
        memcpy(&owner, &stream[at + 16], sizeof owner);
        EXPECT_EQ(head[0], 16u);
        EXPECT_EQ(head[1], u32(animation_event_stream::ANIMATION_EVENT));
        EXPECT_EQ(owner, reinterpret_cast<u64>(unit));
        out.push_back(head[2]);
    }
    return out;
}

// Machines over the blender fixture's skeleton ("root", "b1", "b2" in a three-node graph), with
// clips registered as "animation" resources by name and the seed generator reset.
class StateMachineTest : public BlenderTest {
protected:
    explicit StateMachineTest(u32 workers = 0) : BlenderTest(workers), graph(allocator, 3) {
        animation_state_machine::reset_seeds();
        resources.register_type("animation");
        const char *names[3] = {"root", "b1", "b2"};
        for (u32 i = 0; i < 3; ++i) {
            graph.names[i] = IdString32(names[i]).id();
            graph.links[i] = i ? (0u << 16) | 1u : 0u;
            graph.world[i] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        }
    }
    ~StateMachineTest() override {
        machines.clear();
        for (AnimationStateMachineResource *r : loaded)
            animation_state_machine_resource::destroy(nullptr, r, allocator, nullptr);
        ScopedLock l(resources.lock);
        ResourceTypeEntry *t = resources.find_type(IdString64("animation").id());
        for (u64 name : clip_names)
            t->resources.remove(IdString64(name));
    }

    const void *add_clip(const char *name, const ClipSource &c) {
        const void *data = clip(c);
        ScopedLock l(resources.lock);
        resources.find_type(IdString64("animation").id())->resources[IdString64(name)] = {
            const_cast<void *>(data), 1};
        clip_names.push_back(clip_name(name));
        return data;
    }
    const void *add_clip(const char *name, float length, std::vector<AnimationSyncMarker> markers = {}) {
        ClipSource c = still_clip({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, length);
        c.markers = std::move(markers);
        return add_clip(name, c);
    }
    const AnimationStateMachineResource &load(const StateMachineSource &m) {
        ArchiveOver in(allocator, write_state_machine(m));
        const IdString64 name("machine");
        loaded.push_back(static_cast<AnimationStateMachineResource *>(
            animation_state_machine_resource::load(nullptr, &name, in.archive, allocator, nullptr)));
        return *loaded.back();
    }
    AnimationStateMachine &machine(const StateMachineSource &m,
                                   const AnimationStateMachineHooks &hooks = {}) {
        const AnimationStateMachineResource &r = load(m);
        machines.push_back(std::make_unique<AnimationStateMachine>(
            allocator, resources, r, IdString64("machine"), blender(), unit, &graph, bones.data, hooks));
        return *machines.back();
    }
    // One machine update followed by the blender's and the player's, as the world runs them.
    std::vector<u32> step(AnimationStateMachine &m, float dt) {
        Array<u8> stream(allocator);
        m.update(dt, stream);
        m.blender->update_time(dt);
        player->update();
        return event_ids(stream, unit);
    }

    void *const unit = reinterpret_cast<void *>(0x5EED);
    ResourceManager resources{nullptr, nullptr, allocator};
    SceneGraph graph;
    std::vector<AnimationStateMachineResource *> loaded;
    std::vector<u64> clip_names;
    std::vector<std::unique_ptr<AnimationStateMachine>> machines;
};

} // namespace tarrowen::test

#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/btree_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class AnimationPlayer;
class SceneGraph;

using SimpleAnimationCallbackFunction = void (*)(void *data);

// A callback due at the end or wrap of a range, with its 56 bytes of data.
struct SimpleAnimationCallback {
    SimpleAnimationCallbackFunction function;
    u64 data[7];
};

// What callers pass to play; from, to and start may be unset (the largest float).
struct SimpleAnimationParameters {
    float from, to, start;
    float speed;
    u8 loop;
    SimpleAnimationCallback callback; // null function: none
};

struct SimpleAnimationMergeOptions {
    float max_start_time, max_drift, clock_fidelity;
};

struct SimpleAnimationKey {
    const SceneGraph *graph;
    const i32 *nodes;
    bool operator<(const SimpleAnimationKey &o) const {
        return graph != o.graph ? graph < o.graph : nodes < o.nodes;
    }
};

struct SimpleAnimation {
    float from, to; // `to` is the end the clock runs towards
    float start;
    float speed;
    u8 loop;
    SimpleAnimationCallback callback;
    SceneGraph *graph;
    const void *clip;
    u32 track_count;
    const i32 *nodes; // one node per track; entries below 1 are not written
    u32 instance;
    float current;
};

// Node animations without a skeleton: a group of a unit's nodes plays a range of the unit's clip,
// written straight into its scene graph. Keyed by (scene graph, node list).
class SimpleAnimationPlayer {
public:
    static constexpr float UNSET = 3.4028235e38f;

    explicit SimpleAnimationPlayer(AnimationPlayer &player);
    ~SimpleAnimationPlayer();
    SimpleAnimationPlayer(const SimpleAnimationPlayer &) = delete;
    SimpleAnimationPlayer &operator=(const SimpleAnimationPlayer &) = delete;

    void play(SceneGraph &graph, const void *clip, const i32 *nodes,
              const SimpleAnimationParameters &parameters, const SimpleAnimationMergeOptions &merge);
    void stop(const SceneGraph &graph, const i32 *nodes);
    void stop_all(const SceneGraph &graph);
    float time(const SceneGraph &graph, const i32 *nodes) const;
    float speed(const SceneGraph &graph, const i32 *nodes) const;
    void set_speed(const SceneGraph &graph, const i32 *nodes, float speed);
    // With a deferred list the callbacks due go there, otherwise they are called at once.
    void update(float dt, Array<SimpleAnimationCallback> *deferred);
    void apply();
    u32 entry_count() const { return records.size(); }
    bool plays(const SceneGraph &graph) const;

    ChildAllocator allocator; // "simple_animation_player"
    AnimationPlayer *player;
    Array<SimpleAnimation> records;
    BTreeMap<SimpleAnimationKey, u32> index;

private:
    SimpleAnimation *find(const SceneGraph &graph, const i32 *nodes) const;
    void remove(u32 position);
};

} // namespace tarrowen

/*
 * Plays time ranges of clips on groups of scene graph nodes, with one record per pair of graph and
 * node list. The records lie in a dense array that update and apply walk, and an ordered map holds
 * each pair's position in it, so adding or removing a record has to change both. Each record holds
 * an instance in the AnimationPlayer and mirrors its clock in `current`; the two stay together
 * because a step or jump goes to both. update moves the clocks, and apply copies the player's
 * poses into the graphs.
 */
#include "engine/animation/simple_animation_player.h"

#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_player.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>

namespace tarrowen {

SimpleAnimationPlayer::SimpleAnimationPlayer(AnimationPlayer &player)
    : allocator("simple_animation_player", memory_globals::default_allocator()), player(&player),
      records(allocator), index(allocator) {}

SimpleAnimationPlayer::~SimpleAnimationPlayer() {
    // Taking the last record each time means none is moved. The instances are released through
    // `player`, which therefore has to outlive this object.
    while (!records.empty())
        remove(records.size() - 1);
}

// The pointer leads into `records`, so it holds only until a record is added or removed.
SimpleAnimation *SimpleAnimationPlayer::find(const SceneGraph &graph, const i32 *nodes) const {
    const auto it = index.find(SimpleAnimationKey{&graph, nodes});
    return it == index.end() ? nullptr : const_cast<SimpleAnimation *>(&records[it->value]);
}

bool SimpleAnimationPlayer::plays(const SceneGraph &graph) const {
    // A null node list sorts ahead of the graph's real keys, so lower_bound lands on the graph's
    // first record, or on another graph's or the end when it has none.
    const auto it = index.lower_bound(SimpleAnimationKey{&graph, nullptr});
    return it != index.end() && it->key.graph == &graph;
}

void SimpleAnimationPlayer::play(SceneGraph &graph, const void *clip, const i32 *nodes,
                                 const SimpleAnimationParameters &p,
                                 const SimpleAnimationMergeOptions &merge) {
    // A pair already playing keeps its instance, so `clip` and `merge` are not used here. An unset
    // `from` continues at the current time: at 1.5, a call with only `to` 0 and speed -1 runs from
    // 1.5 back to 0.
    if (SimpleAnimation *r = find(graph, nodes)) {
        r->from = p.from == UNSET ? r->current : p.from;
        if (p.to != UNSET) r->to = p.to;
        r->start = p.start == UNSET ? r->from : p.start;
        r->speed = p.speed;
        r->loop = p.loop;
        r->callback = p.callback;
        r->current = r->start;
        // A start already past the end is pulled back to it. Without looping, the next update then
        // finds the range finished and removes the record.
        if (p.speed > 0.0f && r->start > r->to) r->current = r->to;
        if (p.speed < 0.0f && r->to > r->start) r->current = r->to;
        player->set_time(r->instance, r->current);
        return;
    }
    const AnimationClipHeader &h = animation_clip::header(clip);
    SimpleAnimation r = {};
    r.from = p.from == UNSET ? 0.0f : p.from;
    r.to = p.to == UNSET ? h.length : p.to;
    r.start = p.start == UNSET ? r.from : p.start;
    r.speed = p.speed;
    r.loop = p.loop;
    r.callback = p.callback;
    r.graph = &graph;
    r.clip = clip;
    r.track_count = h.bone_count;
    r.nodes = nodes;
    // Looping happens here, over the range, never in the player.
    r.instance = player->start_instance(clip, false, merge.max_start_time, merge.max_drift,
                                        merge.clock_fidelity, h.bone_count);
    r.current = r.start;
    if (r.start != 0.0f) player->set_time(r.instance, r.start);
    records.push_back(r);
    index.find_or_insert(SimpleAnimationKey{&graph, nodes})->value = records.size() - 1;
}

// Fills the hole with the last record, so the array stays dense but its order changes. Removing
// position 1 of 4 moves record 3 to position 1 and corrects its map entry.
void SimpleAnimationPlayer::remove(u32 position) {
    SimpleAnimation &r = records[position];
    player->release_instance(r.instance);
    // The key is copied before the move, because `r` refers to the slot that is about to be
    // overwritten.
    const SimpleAnimationKey key = {r.graph, r.nodes};
    const u32 last = records.size() - 1;
    if (position != last) {
        r = records[last];
        index.find(SimpleAnimationKey{r.graph, r.nodes})->value = position;
    }
    index.remove(key);
    records.pop_back();
}

void SimpleAnimationPlayer::stop(const SceneGraph &graph, const i32 *nodes) {
    const auto it = index.find(SimpleAnimationKey{&graph, nodes});
    if (it != index.end()) remove(it->value);
}

void SimpleAnimationPlayer::stop_all(const SceneGraph &graph) {
    // Highest position first: moving the last record into a hole never moves one still to go.
    TempAllocator scratch;
    // The positions are gathered first because remove changes the map this loop walks.
    Array<u32> positions(scratch);
    for (auto it = index.lower_bound(SimpleAnimationKey{&graph, nullptr});
         it != index.end() && it->key.graph == &graph; ++it)
        positions.push_back(it->value);
    std::sort(positions.begin(), positions.end(), [](u32 a, u32 b) { return a > b; });
    for (u32 p : positions)
        remove(p);
}

float SimpleAnimationPlayer::time(const SceneGraph &graph, const i32 *nodes) const {
    const SimpleAnimation *r = find(graph, nodes);
    return r ? r->current : 0.0f;
}

float SimpleAnimationPlayer::speed(const SceneGraph &graph, const i32 *nodes) const {
    const SimpleAnimation *r = find(graph, nodes);
    return r ? r->speed : 0.0f;
}

void SimpleAnimationPlayer::set_speed(const SceneGraph &graph, const i32 *nodes, float speed) {
    SimpleAnimation *r = find(graph, nodes);
    if (!r) return;
    r->speed = speed;
    if (speed < 0.0f) std::swap(r->from, r->to);
}

// Finished records go first, then loops wrap, then the clocks move. A range therefore shows its
// end pose before it goes: from 0 to 1 at speed 1 and dt 0.6, the clock reaches 0.6, then 1, and
// the third update removes the record and reports its callback.
void SimpleAnimationPlayer::update(float dt, Array<SimpleAnimationCallback> *deferred) {
    TempAllocator scratch;
    Array<SimpleAnimationCallback> due(scratch);
    for (u32 i = 0; i < records.size();) {
        SimpleAnimation &r = records[i];
        // Exact comparison is enough, since a step that would pass the end stores `to` itself.
        if (r.current != r.to || r.loop) {
            ++i;
            continue;
        }
        if (r.callback.function) due.push_back(r.callback);
        remove(i); // the record moved here is looked at next
    }
    for (SimpleAnimation &r : records) {
        if (!r.loop) continue;
        // A loop may run past its end by one step, and the excess is dropped here: at 0.9 in a
        // range of 0 to 1, a step of 0.2 gives 1.1, and the next update restarts from 0.
        if ((r.speed > 0.0f && r.current >= r.to) || (r.speed < 0.0f && r.current <= r.to)) {
            r.current = r.from;
            player->set_time(r.instance, r.from);
            if (r.callback.function) due.push_back(r.callback);
        }
    }
    for (SimpleAnimation &r : records) {
        const float a = r.speed * dt;
        if (r.speed >= 0.0f) {
            if (r.current + a <= r.to || r.loop) {
                player->add_advance(r.instance, a);
                r.current += a;
            } else {
                player->add_advance(r.instance, r.to - r.current);
                r.current = r.to;
            }
        } else if (r.current + a >= r.to || r.loop) {
            // The player's clocks only run forward: every step back is a jump.
            const float t = r.current + a > 0.0f ? r.current + a : 0.0f;
            r.current = t;
            player->set_time(r.instance, t);
        } else {
            player->set_time(r.instance, r.to);
            r.current = r.to;
        }
    }
    // Callbacks run from copies after the walks over `records`, so one that calls play or stop
    // cannot disturb them.
    for (SimpleAnimationCallback &c : due) {
        if (deferred)
            deferred->push_back(c);
        else
            c.function(c.data);
    }
}

// Evaluates nothing itself: it reads the pose the player's source holds at the time of the call.
void SimpleAnimationPlayer::apply() {
    for (SimpleAnimation &r : records) {
        const AnimationPose &pose = player->source_of(r.instance).pose;
        SceneGraph &graph = *r.graph;
        // The smaller count keeps the reads inside both the node list and the pose arrays.
        const u32 tracks = r.track_count < pose.count ? r.track_count : pose.count;
        for (u32 i = 0; i < tracks; ++i) {
            const i32 n = r.nodes[i];
            // Node 0 is the unit's root, never driven here; nodes past the graph are skipped.
            if (n <= 0 || u32(n) >= graph.node_count) continue;
            NodeTransform &t = graph.local[n];
            math::matrix3x3_from_quaternion(&t.rot, pose.rotations[i]);
            t.pos = pose.positions[i];
            t.scale = pose.scales[i];
            graph.mark_changed(u32(n));
        }
    }
}

} // namespace tarrowen

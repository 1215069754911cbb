/*
 * Starts, fades and ends the clips and copied poses that play on one skeleton. A crossfade or a
 * layer pose adds a record to a layer and sets the older ones fading; update_time then moves the
 * fades, hands the player each clip's time step and gathers events, and remove_finished drops the
 * records that have faded out. Records are plain data without a destructor, so destroy_record has
 * to run before one leaves its array. Layers stay sorted by id, since a record can suppress only
 * the layers after its own.
 */
#include "engine/animation/animation_blender.h"

#include "engine/animation/animation_player.h"
#include "engine/animation/bones_resource.h"
#include "engine/animation/interleaved_animation_job.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"

#include <cstring>

namespace tarrowen {

namespace {

// Full weight from the first update, with neither fade running.
const CrossfadeState NO_FADE = {1.0f, AnimationBlender::UNSET, 0.0f, AnimationBlender::UNSET};

// Dividing by the time left keeps the slope constant: from w = 0 with 0.4 left, steps of 0.1 give
// 0.25, then 0.25 + 0.75 * 0.1 / 0.3 = 0.5. A step longer than the time left overshoots, so the
// end sets exactly 1, the value that is_crossfading and remove_finished compare against.
void fade_step(float &w, float &left, float dt) {
    if (left == AnimationBlender::UNSET) return;
    w += (1.0f - w) * dt / left;
    left -= dt;
    if (!(left > 0.0f)) {
        left = AnimationBlender::UNSET;
        w = 1.0f;
    }
}

} // namespace

AnimationBlender::AnimationBlender(Allocator &manager_allocator, AnimationPlayer &player, const void *bones,
                                   void *unit, void *line_object, void *vector_fields)
    : allocator("animation_blender", manager_allocator), player(&player), bones(bones), unit(unit),
      line_object(line_object), vector_fields(vector_fields), layers(allocator), sampled(0),
      result(allocator, bones_resource::bone_count(bones)),
      sample(allocator, bones_resource::bone_count(bones)),
      record_pose(allocator, bones_resource::bone_count(bones)),
      base(allocator, bones_resource::bone_count(bones)), root_mode(0), bone_mode(3), last_id(0),
      events(allocator), max_start_time(0.0f), max_drift(0.0f), clock_fidelity(1.0f),
      active_bones(bones_resource::bone_count(bones)),
      root_motion_flags(0), root_translation{0, 0, 0}, root_rotation{0, 0, 0, 1}, root_scale{1, 1, 1} {}

// clear() hands the clip instances back to the player, so the player must outlive the blender.
AnimationBlender::~AnimationBlender() {
    clear();
    result.release();
    sample.release();
    record_pose.release();
    base.release();
}

// Stops at the first larger id and inserts there: with layers 0 and 3, id 2 goes to index 1. An
// insertion moves other layers, so references to layers taken earlier no longer hold.
AnimationLayer &AnimationBlender::find_or_add_layer(u32 id) {
    u32 i = 0;
    for (; i < layers.size(); ++i) {
        if (layers[i].id == id) return layers[i];
        if (layers[i].id > id) break;
    }
    AnimationLayer layer(allocator);
    layer.id = id;
    return *layers.insert(layers.begin() + i, layer);
}

void AnimationBlender::release_record(PlayingAnimation &r) {
    for (u32 i = 0; i < r.clip_count; ++i)
        player->release_instance(r.instances[i]);
    // With the count at 0, a second release hands no instance back twice.
    r.clip_count = 0;
    allocator.deallocate(r.positions);
    allocator.deallocate(r.rotations);
    allocator.deallocate(r.scales);
    r.positions = nullptr;
    r.rotations = nullptr;
    r.scales = nullptr;
}

// The callbacks' owned blocks come from the default allocator, not from the blender's own, and
// must go back there.
void AnimationBlender::destroy_record(PlayingAnimation &r) {
    release_record(r);
    for (u32 c = 0; c < r.callback_count; ++c)
        if (void *owned = reinterpret_cast<void *>(r.callbacks[c].data[PoseCallback::OWNED_WORD]))
            memory_globals::default_allocator().deallocate(owned);
    r.callback_count = 0;
}

void AnimationBlender::fade_out(AnimationLayer &layer, float time) {
    if (time == 0.0f) {
        for (PlayingAnimation &r : layer.records)
            destroy_record(r);
        layer.records.clear();
        return;
    }
    for (PlayingAnimation &r : layer.records) {
        // UNSET is the largest float, so this test also starts the fade of a record that was not
        // fading out. A fade already due to end sooner keeps its time.
        if (time < r.fade.fade_out_left) r.fade.fade_out_left = time;
        // The fade-in must end no later than the fade-out, or the weight, their difference, would
        // drop below 0. A record half faded in goes from 0.5 straight down to 0 over `time`.
        if (r.fade.fade_in_left != UNSET && time < r.fade.fade_in_left) r.fade.fade_in_left = time;
    }
}

u32 AnimationBlender::crossfade(u32 clip_count, const void *const *clips, const float *weights,
                                const float *sync_lengths, u32 layer_id, float blend_time, bool loop,
                                u32 blend_mode, const float *bone_weights, u32 layer_mask) {
    // A record holds at most 32 clips; a record of none would be a copied pose without its copy.
    if (clip_count == 0 || clip_count > PlayingAnimation::MAX_CLIPS) {
        logging::log_error("AnimationBlender", "crossfade takes 1 to 32 animations");
        return 0;
    }
    AnimationLayer &layer = find_or_add_layer(layer_id);
    PlayingAnimation r;
    // Zeroing leaves no callbacks and null pose pointers, which is what destroy_record expects of
    // a clip record.
    memset(&r, 0, sizeof r);
    for (u32 i = 0; i < clip_count; ++i) {
        r.instances[i] =
            player->start_instance(clips[i], loop, max_start_time, max_drift, clock_fidelity, active_bones);
        r.clips[i] = clips[i];
        r.weights[i] = weights[i];
        r.sync_lengths[i] = sync_lengths[i];
    }
    // Counting up before use makes the first id 1, which leaves 0 free to mean failure.
    r.id = ++last_id;
    r.speed = 1.0f;
    r.blend_mode = blend_mode;
    r.clip_count = clip_count;
    r.bone_weights = bone_weights;
    r.layer_mask = layer_mask;
    r.events_mode = ANIMATION_EVENTS_ON;
    // Nothing underneath an empty layer 0 to fade from.
    const float t = layer_id == 0 && layer.records.empty() ? 0.0f : blend_time;
    r.fade = t != 0.0f ? CrossfadeState{0.0f, t, 0.0f, UNSET} : NO_FADE;
    // Runs before the push, so the new record is not faded out with the old ones. With t at 0 the
    // old records are destroyed at once.
    fade_out(layer, t);
    layer.records.push_back(r);
    return r.id;
}

u32 AnimationBlender::crossfade(const void *clip, u32 layer, float blend_time, bool loop, u32 blend_mode,
                                const float *bone_weights, u32 layer_mask) {
    // One clip of weight 1 and sync length 1 makes the scaling in update_time cancel out, so it
    // advances by dt * speed.
    const float one = 1.0f;
    return crossfade(1, &clip, &one, &one, layer, blend_time, loop, blend_mode, bone_weights, layer_mask);
}

u32 AnimationBlender::set_layer_pose(const AnimationPoseView &pose, u32 layer_id, const float *bone_weights,
                                     u32 layer_mask) {
    AnimationLayer &layer = find_or_add_layer(layer_id);
    // Frees the old records before the copy below, so `pose` must not view one of their buffers.
    fade_out(layer, 0.0f);
    const u32 n = bones_resource::bone_count(bones);
    PlayingAnimation r;
    memset(&r, 0, sizeof r);
    // clip_count stays 0 from the memset; that marks a copied pose, which update_time gives no
    // clip time.
    r.fade = NO_FADE;
    r.id = ++last_id;
    r.speed = 1.0f;
    r.bone_weights = bone_weights;
    r.layer_mask = layer_mask;
    r.positions = static_cast<Vector3 *>(allocator.allocate(u64(n) * sizeof(Vector3), 16).pointer);
    r.rotations = static_cast<Quaternion *>(allocator.allocate(u64(n) * sizeof(Quaternion), 16).pointer);
    r.scales = static_cast<Vector3 *>(allocator.allocate(u64(n) * sizeof(Vector3), 16).pointer);
    // Bones the pose lacks get the identity transform: 40 bones given to a skeleton of 60 leave 40
    // to 59 at identity. Surplus bones are ignored.
    const u32 copied = pose.count < n ? pose.count : n;
    memcpy(r.positions, pose.positions, copied * sizeof(Vector3));
    memcpy(r.rotations, pose.rotations, copied * sizeof(Quaternion));
    memcpy(r.scales, pose.scales, copied * sizeof(Vector3));
    for (u32 i = copied; i < n; ++i) {
        r.positions[i] = {0, 0, 0};
        r.rotations[i] = {0, 0, 0, 1};
        r.scales[i] = {1, 1, 1};
    }
    layer.records.push_back(r);
    return r.id;
}

void AnimationBlender::fade_out_layer(u32 layer, float time) {
    // A layer that does not exist yet is added empty, and the next remove_finished erases it
    // again.
    fade_out(find_or_add_layer(layer), time);
}

// The pointer holds only until records or layers are added or removed; keep the id instead.
PlayingAnimation *AnimationBlender::find_animation(u32 id) {
    for (AnimationLayer &layer : layers)
        for (PlayingAnimation &r : layer.records)
            if (r.id == id) return &r;
    return nullptr;
}

bool AnimationBlender::add_pose_callback(PlayingAnimation &record, const PoseCallback &callback) {
    // When this refuses, the record has not taken over the callback's owned block, which stays
    // with the caller.
    if (record.callback_count == PlayingAnimation::MAX_CALLBACKS) return false;
    record.callbacks[record.callback_count++] = callback;
    return true;
}

void AnimationBlender::set_time(u32 id, float t) {
    PlayingAnimation *r = find_animation(id);
    if (!r) return;
    for (u32 i = 0; i < r->clip_count; ++i)
        player->set_time(r->instances[i], double(r->sync_lengths[i]) * double(t));
}

float AnimationBlender::weighted_length(u32 id) {
    const PlayingAnimation *r = find_animation(id);
    return r ? weighted_length(*r) : 1.0f;
}

float AnimationBlender::weighted_length(const PlayingAnimation &r) {
    float w = 0.0f, s = 0.0f;
    for (u32 i = 0; i < r.clip_count; ++i) {
        w += r.weights[i];
        s += r.weights[i] * r.sync_lengths[i];
    }
    // Weights need not sum to 1: weights 1 and 3 with lengths 2 and 4 give 14 / 4 = 3.5. A copied
    // pose gives 0.
    return w > 0.0f ? s / w : s;
}

const void *AnimationBlender::dominant_animation(u32 id, float &length) {
    const PlayingAnimation *r = find_animation(id);
    // For an unknown id `length` is left untouched, unlike for a copied pose, which sets it to 1.
    if (!r) return nullptr;
    if (r->clip_count == 0) {
        length = 1.0f;
        return nullptr;
    }
    u32 best = 0;
    // On equal weights the earlier clip wins, as in update_time.
    for (u32 i = 1; i < r->clip_count; ++i)
        if (r->weights[i] > r->weights[best]) best = i;
    length = r->sync_lengths[best];
    return r->clips[best];
}

void AnimationBlender::replace_animation(u32 id, const void *clip) {
    PlayingAnimation *r = find_animation(id);
    if (!r || r->clip_count == 0) return;
    const u32 old = r->instances[0];
    // Time and loop count are read before the old instance is released, then given to the new one,
    // so the new clip carries on from the same point. Only the record's first clip is swapped; its
    // fade, weight and sync length stay.
    const double time = player->source_of(old).time;
    const u32 loops = player->instance(old).loop_count;
    player->release_instance(old);
    const u32 id_new =
        player->start_instance(clip, true, max_start_time, max_drift, clock_fidelity, active_bones);
    AnimationInstance &i = player->instance(id_new);
    i.time = time;
    i.reset_time = time;
    i.loop_count = loops;
    i.reset = 1;
    r->instances[0] = id_new;
    r->clips[0] = clip;
}

bool AnimationBlender::is_crossfading() const {
    // A record fading out counts as well as one fading in, since either moves the weight off 1.
    for (const AnimationLayer &layer : layers)
        for (const PlayingAnimation &r : layer.records)
            if (r.weight() != 1.0f) return true;
    return false;
}

// Reaches the clips already playing; later ones get active_bones when they start.
void AnimationBlender::set_bones_lod(u32 count) {
    // The poses hold the skeleton's bones and no more.
    active_bones = count < result.count ? count : result.count;
    for (AnimationLayer &layer : layers)
        for (PlayingAnimation &r : layer.records)
            for (u32 i = 0; i < r.clip_count; ++i)
                player->set_bones_wanted(r.instances[i], active_bones);
}

// Applies to instances started from now on; those already playing are not touched.
void AnimationBlender::set_merge_options(float start, float drift, float fidelity) {
    max_start_time = start;
    max_drift = drift;
    clock_fidelity = fidelity;
}

void AnimationBlender::update_time(float dt) {
    events.clear();
    // Suppression is summed afresh on each update, so the old sum has to go first.
    for (AnimationLayer &layer : layers)
        layer.suppression = 0.0f;
    for (u32 p = 0; p < layers.size(); ++p) {
        for (PlayingAnimation &r : layers[p].records) {
            fade_step(r.fade.fade_in, r.fade.fade_in_left, dt);
            fade_step(r.fade.fade_out, r.fade.fade_out_left, dt);
            float w = 0.0f, s = 0.0f;
            u32 dominant = 0;
            for (u32 i = 0; i < r.clip_count; ++i) {
                w += r.weights[i];
                s += r.weights[i] * r.sync_lengths[i];
                if (r.weights[i] > r.weights[dominant]) dominant = i;
            }
            // False for a copied pose, which has no clips; this also keeps w out of the division
            // when all weights are 0.
            if (w > 0.0f) {
                for (u32 i = 0; i < r.clip_count; ++i) {
                    // Each clip moves by the same share of its own length. Lengths 1 and 2 with
                    // weights 0.5 give w = 1 and s = 1.5, so dt * speed = 0.03 advances them by
                    // 0.02 and 0.04, both 2 percent.
                    player->add_advance(r.instances[i], dt * r.speed * r.sync_lengths[i] * w / s);
                    InterleavedAnimationEvaluator &e = *player->source_of(r.instances[i]).evaluator;
                    const u32 n = e.event_count < InterleavedAnimationEvaluator::MAX_EVENTS
                                      ? e.event_count
                                      : u32(InterleavedAnimationEvaluator::MAX_EVENTS);
                    // Emptied even when the events are not passed on, so those of a muted record
                    // or a lesser clip do not turn up in a later update.
                    e.event_count = 0;
                    if (i == dominant && r.events_mode == ANIMATION_EVENTS_ON)
                        for (u32 k = 0; k < n; ++k)
                            events.push_back(e.events[k]);
                }
            }
            // The mute lasts for this one update, whether or not there were events to drop.
            if (r.events_mode == ANIMATION_EVENTS_MUTE_ONCE) r.events_mode = ANIMATION_EVENTS_ON;
            if (r.layer_mask == 0) continue;
            // Ids share bits modulo 32, so bit 1 stands for layers 1 and 33. Weights add up: two
            // records crossfading at 0.25 and 0.75 with the same bit suppress by 1 in total.
            for (u32 q = p + 1; q < layers.size(); ++q)
                if (r.layer_mask & (1u << (layers[q].id & 31))) layers[q].suppression += r.weight();
        }
    }
}

void AnimationBlender::remove_finished() {
    for (u32 p = 0; p < layers.size();) {
        Array<PlayingAnimation> &records = layers[p].records;
        for (u32 k = 0; k < records.size();) {
            // fade_step sets exactly 1 at the end of a fade, so the exact comparison is enough.
            // After an erase the index stays, because the next record has moved into its place;
            // the layers below work the same way.
            if (records[k].fade.fade_out != 1.0f) {
                ++k;
                continue;
            }
            destroy_record(records[k]);
            records.erase(&records[k]);
        }
        if (records.empty())
            layers.erase(&layers[p]);
        else
            ++p;
    }
}

// last_id keeps counting, so an id from before the clear does not match a record started after it.
void AnimationBlender::clear() {
    for (AnimationLayer &layer : layers)
        for (PlayingAnimation &r : layer.records)
            destroy_record(r);
    layers.clear();
    events.clear();
}

void AnimationBlender::accumulate_root_motion() {
    // Reads bone 0 of the blended result, so call it after the layers are blended. When the flags
    // are 0 the root values below keep their earlier contents, so check the flags before using
    // them.
    root_motion_flags = sampled && active_bones > 0 ? root_mode & 7 : 0;
    if (!root_motion_flags) return;
    root_translation = result.positions[0];
    root_rotation = result.rotations[0];
    root_scale = result.scales[0];
}

} // namespace tarrowen

#pragma once

#include "engine/animation/animation_pose.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class AnimationPlayer;

// A pose callback (a constraint): it changes the record's pose after layering.
using PoseCallbackFunction = void (*)(void *data, const AnimationPoseView &input,
                                      const AnimationPoseView &sampled, const AnimationPoseView &record,
                                      float layer_weight, float dt, void *unit, void *line_object,
                                      void *vector_fields);

struct PoseCallback {
    enum : u32 { DATA_BYTES = 56, OWNED_WORD = 3 };
    PoseCallbackFunction function;
    // The fourth word, when not null, is a heap block of the default allocator the record owns.
    u64 data[DATA_BYTES / 8];
};

// Weights fade linearly to exactly 1 at the end of their time; an unset time is not fading.
struct CrossfadeState {
    float fade_in;
    float fade_in_left;
    float fade_out;
    float fade_out_left;
};

enum AnimationBlendMode : u32 { ANIMATION_BLEND_NORMAL = 0, ANIMATION_BLEND_ADDITIVE = 1 };
enum AnimationEventsMode : u32 {
    ANIMATION_EVENTS_ON = 0,
    ANIMATION_EVENTS_OFF = 1,
    ANIMATION_EVENTS_MUTE_ONCE = 2
};

// One record of a layer: a clip or a synchronised blend of clips, or a copied pose.
struct PlayingAnimation {
    enum : u32 { MAX_CLIPS = 32, MAX_CALLBACKS = 4 };

    float weight() const { return fade.fade_in - fade.fade_out; }

    CrossfadeState fade;
    u32 id;
    float speed;
    u32 blend_mode;
    u32 clip_count;
    const void *clips[MAX_CLIPS];
    u32 instances[MAX_CLIPS];
    float weights[MAX_CLIPS];
    float sync_lengths[MAX_CLIPS]; // only their ratios matter
    const float *bone_weights;     // per bone, borrowed; null: all 1
    u32 callback_count;
    PoseCallback callbacks[MAX_CALLBACKS];
    u32 layer_mask; // bit k mod 32: suppresses later layers of id k
    Vector3 *positions;
    Quaternion *rotations;
    Vector3 *scales;
    u32 events_mode;
};

struct AnimationLayer {
    explicit AnimationLayer(Allocator &a) : id(0), records(a), suppression(0.0f) {}
    u32 id;
    Array<PlayingAnimation> records;
    float suppression;
};

// Everything that plays on one skeleton: layers of records that fade in and out by crossfades, the
// clip times they drive through the world's player, and the pose they blend to.
class AnimationBlender {
public:
    static constexpr float UNSET = 3.4028235e38f;

    // `bones` is a loaded "bones" resource; the three context words go to every pose callback.
    AnimationBlender(Allocator &manager_allocator, AnimationPlayer &player, const void *bones, void *unit,
                     void *line_object, void *vector_fields);
    ~AnimationBlender();
    AnimationBlender(const AnimationBlender &) = delete;
    AnimationBlender &operator=(const AnimationBlender &) = delete;

    // Starts 1 to 32 clips as one record on the layer, fading out what plays there; 0 for any other
    // clip count (logged).
    u32 crossfade(u32 clip_count, const void *const *clips, const float *weights, const float *sync_lengths,
                  u32 layer, float blend_time, bool loop, u32 blend_mode, const float *bone_weights,
                  u32 layer_mask);
    u32 crossfade(const void *clip, u32 layer, float blend_time, bool loop, u32 blend_mode,
                  const float *bone_weights, u32 layer_mask);
    // Replaces the layer's records with one holding a copy of the pose.
    u32 set_layer_pose(const AnimationPoseView &pose, u32 layer, const float *bone_weights, u32 layer_mask);
    void fade_out_layer(u32 layer, float time);
    PlayingAnimation *find_animation(u32 id);
    // False (and the callback dropped) when the record holds four already.
    static bool add_pose_callback(PlayingAnimation &record, const PoseCallback &callback);
    void set_time(u32 id, float t);
    float weighted_length(u32 id);
    static float weighted_length(const PlayingAnimation &record);
    const void *dominant_animation(u32 id, float &length);
    void replace_animation(u32 id, const void *clip);
    bool is_crossfading() const;
    void set_bones_lod(u32 count);
    void set_merge_options(float max_start_time, float max_drift, float clock_fidelity);

    void update_time(float dt);
    void remove_finished();
    void clear();

    // Pose evaluation: layers into `result` (sets `sampled`), then the additive records on top.
    void blend_layers(float dt);
    void apply_additive_animations();
    void sample_record(const PlayingAnimation &record, AnimationPose &target);
    // Bone 0 of `result` as this update's root motion, under the root mode's bits.
    void accumulate_root_motion();

    ChildAllocator allocator; // "animation_blender"
    AnimationPlayer *player;
    const void *bones;
    void *unit;
    void *line_object;
    void *vector_fields;
    Array<AnimationLayer> layers; // ascending id
    u8 sampled;
    AnimationPose result, sample, record_pose, base;
    u32 root_mode;
    u32 bone_mode;
    u32 last_id;
    Array<u32> events;
    float max_start_time;
    float max_drift;
    float clock_fidelity;
    u32 active_bones;
    // Filled by accumulate_root_motion: bit 1 position, 2 rotation, 4 scale.
    u32 root_motion_flags;
    Vector3 root_translation;
    Quaternion root_rotation;
    Vector3 root_scale;

private:
    AnimationLayer &find_or_add_layer(u32 id);
    void fade_out(AnimationLayer &layer, float time);
    void release_record(PlayingAnimation &record);
    void destroy_record(PlayingAnimation &record);
};

} // namespace tarrowen

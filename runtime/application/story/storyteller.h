#pragma once

#include "application/story/curves.h"
#include "application/unit/unit_reference.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Level;
class Unit;
struct PlayingStory;

// Called for an event of a track, or once at a time the story passes: the callback's own 56
// bytes, the story, the event time and the story's speed.
using StoryCallbackFunction = void (*)(void *data, const PlayingStory &story, float time, float speed);
struct StoryCallback {
    StoryCallbackFunction function; // null: none
    u64 data[7];
};
static_assert(sizeof(StoryCallback) == 64);

enum StoryLoopMode : u32 { STORY_NONE = 0, STORY_LOOP = 1, STORY_PING_PONG = 2 };

// A clip started on its unit's blender, by clip index, with the blender's id for it.
struct AppliedClip {
    u32 clip;
    u32 animation;
};
// The clips of one unit, in data order.
struct StoryClipUnit {
    UnitReference unit;
    u32 first, count; // into PlayingStory::clip_order
};
struct StoryTimeCallback {
    float time;
    StoryCallback callback;
};

// One playing story. The data stays in its level's block, which outlives it; the arrays are the
// storyteller's, allocated at play and freed at stop.
struct PlayingStory {
    explicit PlayingStory(Allocator &a) : clip_units(a), clip_order(a), applied_clips(a), time_callbacks(a) {}

    u32 id;
    const Level *level;
    const void *data;
    float previous_time;
    float time;
    float speed;
    u8 restore_animation;
    u8 stopping; // asked to stop during an update; removed after it
    u32 loop_mode;
    float loop_start, loop_end;
    Matrix4x4 pose;
    u32 unit_count, track_count, clip_count;
    UnitReference *units;     // per level unit index; UNIT_REFERENCE_NONE where none was given
    CurveSample *samples;     // per curve
    u8 *tracks;               // a private copy: the cursors move as the story plays
    StoryCallback *callbacks; // per track
    Array<StoryClipUnit> clip_units;
    Array<u32> clip_order;
    Array<AppliedClip> applied_clips;
    Array<StoryTimeCallback> time_callbacks;
};

// Plays a world's level stories: curves that move level units and set parameters of their render
// objects, event tracks that call back at given times and animation clips on the units' blenders.
class Storyteller {
public:
    virtual ~Storyteller() = default;
    // `units` holds unit_count units by level unit index, null where the story needs none.
    virtual u32 play(const Level *level, const void *story, const Matrix4x4 &pose, u32 unit_count,
                     Unit *const *units) = 0;
    virtual void stop(u32 id) = 0;
    virtual void stop_level(const Level *level) = 0;
    virtual float time(u32 id) = 0;
    virtual void set_time(u32 id, float t) = 0;
    virtual void set_speed(u32 id, float speed) = 0;
    virtual void set_restore_animation_when_idle(u32 id, bool restore) = 0;
    virtual bool is_playing(u32 id) = 0;
    virtual void set_loop_mode(u32 id, u32 mode) = 0;
    virtual void set_loop_range(u32 id, float start, float end) = 0;
    virtual float length(u32 id) = 0;
    virtual void update_time(float dt) = 0;
    virtual void update() = 0;
    virtual void set_event_callback(u32 id, u32 track_name, const StoryCallback &callback) = 0;
    // Calls back once, on the first update whose step goes past t in the direction of play (a step
    // starting at t counts); dropped with the story.
    virtual void add_time_callback(u32 id, float t, const StoryCallback &callback) = 0;
};

} // namespace tarrowen

/*
 * Keeps the playing stories and drives them in two steps: update_time moves each story's clock and
 * handles looping, then update samples the curves, moves the units, fires callbacks and plays
 * clips at that time. Callbacks may call back into the storyteller, so while update runs a stop
 * only marks the story, and marked stories are removed at the end. Records are pointers to
 * separately allocated stories, so a story played by a callback can grow the list without moving
 * the one being updated.
 */
#include "application/story/storyteller_impl.h"

#include "application/story/story_clips.h"
#include "application/story/story_data.h"
#include "application/unit/unit.h"
#include "application/unit/unit_parameters.h"
#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"

namespace tarrowen {

namespace {

const u32 NO_CURSOR = 0xFFFFFFFF;

// A track of the story's private copy: name, cursor, event count, then the event times.
struct Track {
    // A view onto the bytes, not a copy: writing through cursor() changes the story's tracks.
    explicit Track(u8 *p) : head(reinterpret_cast<u32 *>(p)), times(reinterpret_cast<float *>(p + 12)) {}
    u32 name() const { return head[0]; }
    u32 &cursor() { return head[1]; }
    u32 count() const { return head[2]; }
    u32 *head;
    float *times;
};

u8 *next_track(u8 *p) {
    return p + story_data::TRACK_HEAD_SIZE + 4ull * Track(p).count();
}

// Points each track at the next event in the direction of play, taking times as ascending. With
// events at 1, 2 and 3 and t = 2, both directions choose the event at 2; a speed of 0 leaves the
// cursors alone.
void seek_cursors(PlayingStory &s, float t) {
    u8 *p = s.tracks;
    for (u32 k = 0; k < s.track_count; p = next_track(p), ++k) {
        Track track(p);
        if (s.speed > 0.0f) {
            u32 j = 0;
            while (j < track.count() && track.times[j] < t)
                ++j;
            track.cursor() = j;
        } else if (s.speed < 0.0f) {
            u32 j = track.count();
            while (j > 0 && track.times[j - 1] > t)
                --j;
            // With no event at or before t, j is 0 and this wraps to NO_CURSOR.
            track.cursor() = j - 1; // -1 when none
        }
    }
}

// Stories turning round pull their cursors back into the tracks.
void turn_cursors(PlayingStory &s) {
    u8 *p = s.tracks;
    for (u32 k = 0; k < s.track_count; p = next_track(p), ++k) {
        Track track(p);
        if (track.cursor() == NO_CURSOR)
            track.cursor() = 0;
        else if (track.cursor() == track.count())
            track.cursor() = track.count() - 1;
    }
}

// Clears raw bytes and runs no constructor, so T must be usable as all zeros or be assigned
// afterwards. A zero callback means none, and a zero sample starts its search at the first key.
template <typename T> T *allocate_zeroed(Allocator &a, u64 count) {
    if (count == 0) return nullptr;
    T *p = static_cast<T *>(a.allocate(count * sizeof(T), alignof(T)).pointer);
    memset(static_cast<void *>(p), 0, count * sizeof(T));
    return p;
}

// Frees the raw arrays by hand, then the story with its Array members. The story data is left
// alone, as it belongs to the level's block.
void free_story(Allocator &a, PlayingStory *s) {
    a.deallocate(s->units);
    a.deallocate(s->samples);
    a.deallocate(s->tracks);
    a.deallocate(s->callbacks);
    make_delete(a, s);
}

// Groups the clips of the units that resolve, unit by unit in order of first appearance.
void group_clips(PlayingStory &s) {
    // Counts the clips of each unit, turns the counts into start positions, then fills clip_order.
    // Clips on units A, B, A give A first 0 and count 2, B first 2 and count 1, and the order 0,
    // 2, 1. The units must be in place before this is called.
    const u32 n = s.clip_count;
    Array<u32> group_of(s.clip_order.allocator());
    group_of.resize(n);
    for (u32 i = 0; i < n; ++i) {
        // NO_CURSOR here means no group: the clip's unit did not resolve, and the clip is left out
        // for good.
        group_of[i] = NO_CURSOR;
        Unit *unit = story_unit(s, story_data::clip(s.data, i).unit);
        if (!unit) continue;
        u32 g = 0;
        while (g < s.clip_units.size() && s.clip_units[g].unit != unit->reference)
            ++g;
        if (g == s.clip_units.size()) s.clip_units.push_back({unit->reference, 0, 0});
        ++s.clip_units[g].count;
        group_of[i] = g;
    }
    u32 first = 0;
    for (StoryClipUnit &g : s.clip_units) {
        g.first = first;
        first += g.count;
        // Counts up again below as the fill position, ending at the same number.
        g.count = 0;
    }
    s.clip_order.resize(first);
    for (u32 i = 0; i < n; ++i) {
        if (group_of[i] == NO_CURSOR) continue;
        StoryClipUnit &g = s.clip_units[group_of[i]];
        s.clip_order[g.first + g.count++] = i;
    }
}

bool has_passed(const PlayingStory &s, float t) {
    // Half open, so steps that meet at a time share it out once: going from 1 to 2 to 3, a
    // callback at 2 belongs to the second step. At speed 0 nothing is passed.
    if (s.speed > 0.0f) return s.previous_time <= t && t < s.time;
    if (s.speed < 0.0f) return s.time < t && t <= s.previous_time;
    return false;
}

// The unit's own animation again: its state machine rebuilt from its resource over a clear blender.
void restore_animation(Unit &unit) {
    unit.disable_animation_state_machine();
    if (unit.animation_blender) unit.animation_blender->clear();
    if (!unit.resource->state_machine.empty()) unit.enable_animation_state_machine();
}

} // namespace

StorytellerImpl::StorytellerImpl(Allocator &parent, ResourceManager *resources)
    : allocator("storyteller", parent), resources(resources), next_id(0), records(allocator),
      active(allocator), updating(0) {
    records.reserve(100);
}

StorytellerImpl::~StorytellerImpl() {
    for (PlayingStory *s : records)
        free_story(allocator, s);
}

// Sets a story up at time 0 and speed 1 and returns its id; nothing moves until the next update.
// Only the version is tested here, so the data must already have passed story_data::check. A story
// of another version yields NO_STORY.
u32 StorytellerImpl::play(const Level *level, const void *story, const Matrix4x4 &pose, u32 unit_count,
                          Unit *const *units) {
    if (!story_data::is_readable(story)) return story_data::NO_STORY;
    const StoryHeader &h = story_data::header(story);
    PlayingStory *s = make_new<PlayingStory>(allocator, allocator);
    s->id = next_id++;
    s->level = level;
    s->data = story;
    s->previous_time = s->time = 0.0f;
    s->speed = 1.0f;
    s->restore_animation = 0;
    s->stopping = 0;
    s->loop_mode = STORY_NONE;
    s->loop_start = h.start;
    s->loop_end = h.end;
    s->pose = pose;
    s->unit_count = unit_count;
    s->track_count = h.track_count;
    s->clip_count = h.clip_count;
    s->tracks = nullptr;
    s->callbacks = nullptr;
    if (h.track_count) {
        // Copied because the cursors are written during play, while the level's data is const and
        // can be played more than once.
        const u64 bytes = story_data::tracks_size(story);
        s->tracks = static_cast<u8 *>(allocator.allocate(bytes, 4).pointer);
        memcpy(s->tracks, static_cast<const u8 *>(story) + h.tracks, bytes);
        s->callbacks = allocate_zeroed<StoryCallback>(allocator, h.track_count);
    }
    s->units = allocate_zeroed<UnitReference>(allocator, unit_count);
    for (u32 i = 0; i < unit_count; ++i)
        s->units[i] = units[i] ? units[i]->reference : UnitReference(UNIT_REFERENCE_NONE);
    s->samples = allocate_zeroed<CurveSample>(allocator, h.curve_count);
    // Needs units and clip_count set, as it resolves each clip's unit through them.
    group_clips(*s);
    if (records.size() == records.capacity()) records.set_capacity(2 * records.capacity() + 10);
    records.push_back(s);
    return s->id;
}

// A story marked as stopping is no longer found, so to callers it has stopped at once.
PlayingStory *StorytellerImpl::find(u32 id) {
    for (PlayingStory *s : records)
        if (s->id == id && !s->stopping) return s;
    return nullptr;
}

// The last record takes the freed place, so the order is not kept and a loop must look at the same
// index again.
void StorytellerImpl::remove(u32 index) {
    PlayingStory *s = records[index];
    records[index] = records.back();
    records.pop_back();
    free_story(allocator, s);
}

void StorytellerImpl::stop(u32 id) {
    for (u32 i = 0; i < records.size(); ++i) {
        if (records[i]->id != id || records[i]->stopping) continue;
        // update holds a reference to the story and counts on its indices, so nothing is freed
        // while it runs.
        if (updating)
            records[i]->stopping = 1;
        else
            remove(i);
        return;
    }
}

void StorytellerImpl::stop_level(const Level *level) {
    for (u32 i = 0; i < records.size();) {
        if (records[i]->level != level || records[i]->stopping) {
            ++i;
        } else if (updating) {
            records[i++]->stopping = 1;
        } else {
            remove(i); // the moved record is examined next
        }
    }
}

float StorytellerImpl::time(u32 id) {
    const PlayingStory *s = find(id);
    return s ? s->time : 0.0f;
}

void StorytellerImpl::set_time(u32 id, float t) {
    PlayingStory *s = find(id);
    if (!s) return;
    // If update runs before the next update_time, the jump counts as a step: going from 1 to 4 at
    // positive speed passes a time callback at 2. Track events before 4 are skipped, because the
    // cursors are moved to the new time.
    s->previous_time = s->time;
    s->time = t;
    seek_cursors(*s, t);
}

void StorytellerImpl::set_speed(u32 id, float speed) {
    if (PlayingStory *s = find(id)) s->speed = speed;
}

void StorytellerImpl::set_restore_animation_when_idle(u32 id, bool restore) {
    if (PlayingStory *s = find(id)) s->restore_animation = restore;
}

bool StorytellerImpl::is_playing(u32 id) {
    return find(id) != nullptr;
}

void StorytellerImpl::set_loop_mode(u32 id, u32 mode) {
    if (PlayingStory *s = find(id)) s->loop_mode = mode;
}

void StorytellerImpl::set_loop_range(u32 id, float start, float end) {
    PlayingStory *s = find(id);
    if (!s) return;
    s->loop_start = start;
    s->loop_end = end;
}

float StorytellerImpl::length(u32 id) {
    const PlayingStory *s = find(id);
    if (!s) return 0.0f;
    const StoryHeader &h = story_data::header(s->data);
    // The length in the data, whatever the loop range or speed.
    return h.end - h.start;
}

void StorytellerImpl::set_event_callback(u32 id, u32 track_name, const StoryCallback &callback) {
    PlayingStory *s = find(id);
    if (!s) return;
    u8 *p = s->tracks;
    for (u32 k = 0; k < s->track_count; p = next_track(p), ++k) {
        // Only the first track of the name gets the callback, replacing what it had; a null
        // function clears it.
        if (Track(p).name() != track_name) continue;
        s->callbacks[k] = callback;
        return;
    }
}

void StorytellerImpl::add_time_callback(u32 id, float t, const StoryCallback &callback) {
    if (PlayingStory *s = find(id)) s->time_callbacks.push_back({t, callback});
}

void StorytellerImpl::update_time(float dt) {
    for (PlayingStory *s : records) {
        s->previous_time = s->time;
        s->time = s->time + dt * s->speed;
        if (s->loop_mode == STORY_LOOP && s->time > s->loop_end) {
            // Starts exactly at loop_start and drops the overshoot: with a range of 0 to 10, time
            // 10.3 becomes 0, not 0.3. The cursors are moved back so the events can fire again.
            s->time = s->loop_start;
            seek_cursors(*s, s->loop_start);
        } else if (s->loop_mode == STORY_PING_PONG &&
                   ((s->time > s->loop_end && s->speed > 0.0f) || (s->time < 0.0f && s->speed < 0.0f))) {
            // The time is not pulled back into the range, so the next step may still be outside.
            // The tests on the sign of speed keep the story from turning again: at 10.3 the speed
            // goes from 1 to -1, and 10.1 with speed -1 is left alone.
            s->speed = -s->speed;
            turn_cursors(*s);
        }
    }
}

void StorytellerImpl::update() {
    updating = 1;
    // Stories played by callbacks are appended and wait for the next update.
    const u32 n = records.size();
    for (u32 i = 0; i < n; ++i) {
        PlayingStory &s = *records[i];
        if (s.stopping) continue;
        const StoryCurve *curves = story_data::curves(s.data);
        const float *keys = story_data::key_area(s.data);
        // All curves are sampled before any is applied, because a transform run reads the samples
        // of several curves together.
        for (u32 c = 0; c < story_data::header(s.data).curve_count; ++c)
            evaluate_curve(s.time, curves[c], keys, s.samples[c]);
        apply_curves(s);
        fire_events(s);
        // An event callback may have stopped this story; its remaining steps are then skipped.
        if (!s.stopping) fire_time_callbacks(s);
        if (!s.stopping) play_clips(s);
    }
    updating = 0;
    // Now that no story is in use, the marked ones can go. An index is only advanced when its
    // record stays.
    for (u32 i = 0; i < records.size();) {
        if (records[i]->stopping)
            remove(i);
        else
            ++i;
    }
}

// Takes the curves in stretches with the same unit, so the unit is looked up once per stretch;
// when it is gone the whole stretch is skipped.
void StorytellerImpl::apply_curves(PlayingStory &s) {
    const StoryCurve *curves = story_data::curves(s.data);
    const u32 n = story_data::header(s.data).curve_count;
    for (u32 i = 0; i < n;) {
        const u32 unit_index = curves[i].unit;
        u32 end = i + 1;
        while (end < n && curves[end].unit == unit_index)
            ++end;
        Unit *unit = story_unit(s, unit_index);
        if (!unit) {
            i = end;
            continue;
        }
        while (i < end) {
            if (curves[i].target_kind == StoryCurve::TRANSFORM) {
                // A run ends where the unit index changes, so i cannot pass end.
                i = apply_transform_channels(s, s.data, unit_index, *unit, n, i);
            } else {
                unit_parameters::set_render_object_parameter(*unit, curves[i].target, s.samples[i].value[0]);
                ++i;
            }
        }
        if (unit->world) unit->world->set_moving(unit, 5);
    }
}

// Fires at most one event per track and update. With events at 1.0 and 1.1 and a step to 2.0, the
// first fires now and the second on the next update. An event exactly at the story's time waits
// until the time has gone past it.
void StorytellerImpl::fire_events(PlayingStory &s) {
    u8 *p = s.tracks;
    for (u32 k = 0; k < s.track_count; p = next_track(p), ++k) {
        Track track(p);
        const u32 c = track.cursor();
        if (c == NO_CURSOR || c >= track.count()) continue;
        const float t = track.times[c];
        if (s.speed > 0.0f && t < s.time)
            track.cursor() = c + 1;
        else if (s.speed < 0.0f && t > s.time)
            track.cursor() = c - 1;
        else
            continue;
        // The cursor moves first: a callback that seeks the story keeps what it sought.
        if (s.callbacks[k].function) s.callbacks[k].function(s.callbacks[k].data, s, t, s.speed);
        if (s.stopping) return;
    }
}

void StorytellerImpl::fire_time_callbacks(PlayingStory &s) {
    for (u32 k = 0; k < s.time_callbacks.size();) {
        // Copied and erased before the call, since the callback may add to this array and move its
        // entries. k stays put, because another entry now has that slot; entries added by a
        // callback are tested in this same pass.
        StoryTimeCallback c = s.time_callbacks[k];
        if (!has_passed(s, c.time)) {
            ++k;
            continue;
        }
        s.time_callbacks.erase(&s.time_callbacks[k]);
        if (c.callback.function) c.callback.function(c.callback.data, s, c.time, s.speed);
        if (s.stopping) return;
    }
}

// Sorts each unit's clips into those running now and those not. Running ones go to apply_clips;
// ones that have ended lose their record, so they are started afresh if the story comes back to
// them.
void StorytellerImpl::play_clips(PlayingStory &s) {
    for (const StoryClipUnit &g : s.clip_units) {
        Unit *unit = unit_reference::dereference(g.unit);
        if (!unit) continue;
        // Scratch space shared by all units and stories, so it is emptied for each unit.
        active.clear();
        bool changed = false;
        for (u32 j = 0; j < g.count; ++j) {
            const u32 index = s.clip_order[g.first + j];
            const StoryClip clip = story_data::clip(s.data, index);
            // The end is excluded: of clips covering 0 to 2 and 2 to 4, only the second runs at 2.
            if (clip.start <= s.time && s.time < clip.start + clip.duration) {
                active.push_back(index);
                continue;
            }
            for (u32 a = 0; a < s.applied_clips.size(); ++a) {
                if (s.applied_clips[a].clip != index) continue;
                s.applied_clips[a] = s.applied_clips.back();
                s.applied_clips.pop_back();
                changed = true;
                break;
            }
        }
        if (!active.empty())
            apply_clips(s, active.data(), active.size(), *unit, resources);
        else if (changed || s.restore_animation)
            restore_animation(*unit);
    }
}

} // namespace tarrowen

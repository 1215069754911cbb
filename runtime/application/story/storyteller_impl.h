#pragma once

#include "application/story/storyteller.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class ResourceManager;

// The world's storyteller: playing stories in an array searched linearly by id. Callbacks run
// inside `update`; stops they ask for wait until its walk is over, so the walk never steps on a
// freed record, and stories they play start with the next update.
class StorytellerImpl final : public Storyteller {
public:
    StorytellerImpl(Allocator &parent, ResourceManager *resources);
    ~StorytellerImpl() override;

    u32 play(const Level *level, const void *story, const Matrix4x4 &pose, u32 unit_count,
             Unit *const *units) override;
    void stop(u32 id) override;
    void stop_level(const Level *level) override;
    float time(u32 id) override;
    void set_time(u32 id, float t) override;
    void set_speed(u32 id, float speed) override;
    void set_restore_animation_when_idle(u32 id, bool restore) override;
    bool is_playing(u32 id) override;
    void set_loop_mode(u32 id, u32 mode) override;
    void set_loop_range(u32 id, float start, float end) override;
    float length(u32 id) override;
    void update_time(float dt) override;
    void update() override;
    void set_event_callback(u32 id, u32 track_name, const StoryCallback &callback) override;
    void add_time_callback(u32 id, float t, const StoryCallback &callback) override;

    // Playing records in array order; the last one moves into a stopped one's place.
    const Array<PlayingStory *> &stories() const { return records; }

private:
    PlayingStory *find(u32 id);
    void remove(u32 index);
    void apply_curves(PlayingStory &s);
    void fire_events(PlayingStory &s);
    void fire_time_callbacks(PlayingStory &s);
    void play_clips(PlayingStory &s);

    ChildAllocator allocator; // "storyteller"
    ResourceManager *resources;
    u32 next_id;
    Array<PlayingStory *> records;
    Array<u32> active; // scratch of the clip step
    u8 updating;
};

} // namespace tarrowen

// Checks arbitrary bytes as a story and, when the check accepts them, plays the story several ways:
// every curve sampled, every track and clip walked, callbacks on every track. Whatever the check
// accepts must play without a read outside the data; an unknown curve kind may end in its fatal
// error (the exit hook turns it into an exception here). Nothing may be left behind.
#include "application/story/story_data.h"
#include "application/story/storyteller_impl.h"
#include "foundation/utility/error_handler.h"
#include "support/bounded_allocator.h"
#include "support/fuzz_fatal_error.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    test::throw_fatal_errors();
    return 0;
}

namespace {

void count_event(void *data, const PlayingStory &, float, float) {
    ++*static_cast<u32 *>(data);
}

void play_story(Allocator &a, const void *story) {
    StorytellerImpl teller(a, nullptr);
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const u32 id = teller.play(nullptr, story, identity, 0, nullptr);
    const StoryHeader &h = story_data::header(story);
    StoryCallback callback = {count_event, {}};
    const u8 *track = static_cast<const u8 *>(story) + h.tracks;
    for (u32 k = 0; k < h.track_count; ++k) {
        u32 name, n;
        memcpy(&name, track, 4);
        memcpy(&n, track + 8, 4);
        teller.set_event_callback(id, name, callback);
        track += story_data::TRACK_HEAD_SIZE + 4ull * n;
    }
    teller.add_time_callback(id, h.start, callback);
    const float steps[] = {0.25f, 1.0f, -0.5f, 3.0f};
    for (u32 mode : {STORY_NONE, STORY_LOOP, STORY_PING_PONG}) {
        teller.set_loop_mode(id, mode);
        for (float dt : steps) {
            teller.update_time(dt);
            teller.update();
        }
        teller.set_speed(id, -1.0f);
        teller.set_time(id, h.end);
        teller.update_time(0.5f);
        teller.update();
        teller.set_speed(id, 1.0f);
        teller.set_time(id, h.start);
    }
    teller.stop(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Stories are read in place from 4-aligned level data.
    std::vector<u32> aligned((size + 3) / 4);
    if (size) memcpy(aligned.data(), data, size);
    const void *story = aligned.data();
    if (size < 4 || !story_data::is_readable(story) || story_data::check(story, size)) return 0;
    test::BoundedAllocator a(64 * size + (1u << 20));
    try {
        play_story(a, story);
    } catch (const test::FatalError &) {
        error_handler::reset_for_tests();
        return 0;
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}

#include "gazeline/tracker_state.h"

#include "gazeline/gaze_library.h"

#include <string.h>

namespace gazeline_plugin {

namespace {

// Settings fields by byte offset inside the SDK's record.
void set_float(InfiniteScreenSettingsRecord &settings, int offset, float value) {
    memcpy(settings.bytes + offset, &value, sizeof value);
}

void set_bool(InfiniteScreenSettingsRecord &settings, int offset, bool value) {
    settings.bytes[offset] = value;
}

// NaN and anything below -1 become -1.
float clamp_unit(float value) {
    if (!(value >= -1.0f)) return -1.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace

TrackerState *construct_tracker_state(void *memory) {
    auto *state = static_cast<TrackerState *>(memory);
    for (GazePointRecord &point : state->history)
        gaze.construct_gaze_point(&point);
    state->latest = {};
    state->aim = {};
    state->angles = {};
    gaze.construct_infinite_screen_settings(&state->head_tracking_settings);
    gaze.construct_infinite_screen_settings(&state->gaze_only_settings);
    state->aim_filter_on = true;
    state->aim_filter_state = 0;
    state->aim_filter_parameter = 0.05f;
    state->head_tracking = true;
    memset(state->history, 0, sizeof state->history);

    set_float(state->head_tracking_settings, 44, 0.4f);
    set_bool(state->head_tracking_settings, 68, false);
    set_float(state->gaze_only_settings, 12, 1.0f);
    set_float(state->gaze_only_settings, 36, 0.3f);
    set_float(state->gaze_only_settings, 40, 0.5f);
    set_float(state->gaze_only_settings, 64, 0.0f);
    set_bool(state->gaze_only_settings, 68, false);
    return state;
}

void update_tracker(TrackerState &state) {
    gaze.Update();

    const GazePointRecord *points = nullptr;
    int count = 0;
    gaze.GetNewGazePoints(&points, &count, 0);
    const int used = count < GAZE_HISTORY_SIZE ? count : GAZE_HISTORY_SIZE;
    for (int i = used - 1; i >= 0; --i) {
        const GazePointRecord &point = points[count - used + i];
        GazePointRecord &slot = state.history[i];
        memcpy(slot.value, point.value, sizeof slot.value);
        slot.x = clamp_unit(point.x);
        slot.y = clamp_unit(point.y);
    }
    if (count > 0) state.latest = points[count - 1];

    const void *head_poses = nullptr;
    int head_pose_count = 0;
    gaze.GetNewHeadPoses(&head_poses, &head_pose_count);
    const float rate = gaze.GetUpdateRate();
    gaze.UpdateInteraction(state.history, used > 0 ? used : 0, head_poses, head_pose_count,
                           rate < 2.0f ? rate : 2.0f);
    state.angles = gaze.GetInfiniteScreenAngles();
    if (state.aim_filter_on)
        gaze.UpdateAimAtGazeFilter(&state.aim, &state.aim_filter_state, points, count,
                                   state.aim_filter_parameter);
}

void set_responsiveness(TrackerState &state, float responsiveness) {
    set_float(state.head_tracking_settings, 32, responsiveness);
    set_float(state.head_tracking_settings, 64, responsiveness >= 0.5f ? 1.0f : 2.0f * responsiveness);
    set_float(state.gaze_only_settings, 32, responsiveness);
    gaze.UpdateInfiniteScreenSettings(state.head_tracking ? &state.head_tracking_settings
                                                          : &state.gaze_only_settings);
    gaze.UpdateInfiniteScreenGazeOnlySettings(&state.gaze_only_settings);
}

} // namespace gazeline_plugin

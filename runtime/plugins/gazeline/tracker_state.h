#pragma once

#include "gazeline/gaze_sdk.h"

namespace gazeline_plugin {

enum : int { GAZE_HISTORY_SIZE = 64 };

// What the plug-in keeps of the tracker between frames; parts of it are handed to the SDK.
struct TrackerState {
    GazePointRecord history[GAZE_HISTORY_SIZE]; // the newest points of the last frame, oldest first, clamped
    GazePointRecord latest;                     // the last point delivered, unclamped
    GazePointRecord aim;
    ScreenAngles angles; // of the extended view
    InfiniteScreenSettingsRecord head_tracking_settings;
    InfiniteScreenSettingsRecord gaze_only_settings; // also while head tracking is off
    bool aim_filter_on;
    uint32_t aim_filter_state;
    float aim_filter_parameter;
    bool head_tracking;
};

// Builds the state in `memory` through the SDK's constructors, then sets the plug-in's defaults.
TrackerState *construct_tracker_state(void *memory);

// Feeds the tracker this frame's gaze points and head poses and keeps what it answers.
void update_tracker(TrackerState &state);

// Responsiveness of the extended view, passed on to the SDK.
void set_responsiveness(TrackerState &state, float responsiveness);

} // namespace gazeline_plugin

// The eye-tracker SDK's records and calls as the plug-in relies on them. The SDK is C++: its two
// record constructors are exported under their C++ symbol names, which the plug-in resolves and
// calls on its own memory; every other call is a C function.
#pragma once

#include <stdint.h>

namespace gazeline_plugin {

// A gaze point: an 8-byte value passed on unchanged, then X and Y.
struct GazePointRecord {
    uint8_t value[8];
    float x;
    float y;
};
static_assert(sizeof(GazePointRecord) == 16);

// The SDK's extended-view settings, written by byte offset.
struct InfiniteScreenSettingsRecord {
    alignas(4) uint8_t bytes[100];
};

struct ScreenAngles {
    float first;
    float second;
};

} // namespace gazeline_plugin

// Tobii::GameIntegration::GazePoint::GazePoint() and
// Tobii::GameIntegration::InfiniteScreenSettings::InfiniteScreenSettings().
inline const char *const GAZE_POINT_CONSTRUCTOR = "_ZN5Tobii15GameIntegration9GazePointC1Ev";
inline const char *const INFINITE_SCREEN_SETTINGS_CONSTRUCTOR =
    "_ZN5Tobii15GameIntegration22InfiniteScreenSettingsC1Ev";

extern "C" {

typedef void GazePointConstructor(gazeline_plugin::GazePointRecord *self);
typedef void InfiniteScreenSettingsConstructor(gazeline_plugin::InfiniteScreenSettingsRecord *self);

typedef bool SetWindowFunction(void *native_window);
typedef bool StartFunction(int flags);
typedef void StopFunction(void);
typedef bool UpdateFunction(void);
// This frame's new points, oldest first.
typedef bool GetNewGazePointsFunction(const gazeline_plugin::GazePointRecord **points, int *count, int flags);
typedef bool GetNewHeadPosesFunction(const void **poses, int *count);
typedef float GetUpdateRateFunction(void);
typedef bool UpdateInteractionFunction(const gazeline_plugin::GazePointRecord *history, int count,
                                       const void *head_poses, int head_pose_count, float update_rate);
typedef gazeline_plugin::ScreenAngles GetInfiniteScreenAnglesFunction(void);
typedef void UpdateAimAtGazeFilterFunction(gazeline_plugin::GazePointRecord *aim, uint32_t *filter_state,
                                           const gazeline_plugin::GazePointRecord *points, int count,
                                           float parameter);
typedef bool
UpdateInfiniteScreenSettingsFunction(const gazeline_plugin::InfiniteScreenSettingsRecord *settings);
typedef bool
UpdateInfiniteScreenGazeOnlySettingsFunction(const gazeline_plugin::InfiniteScreenSettingsRecord *settings);
typedef float TimeSinceLastGazePacketFunction(void);
typedef bool IsConnectedFunction(void);
}

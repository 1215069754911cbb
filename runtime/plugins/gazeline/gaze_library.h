#pragma once

#include "gazeline/gaze_sdk.h"

namespace gazeline_plugin {

// The SDK's calls, bound once by `load_gaze_library`; the library stays loaded.
struct GazeLibrary {
    GazePointConstructor *construct_gaze_point;
    InfiniteScreenSettingsConstructor *construct_infinite_screen_settings;
    SetWindowFunction *SetWindow;
    StartFunction *Start;
    StopFunction *Stop;
    UpdateFunction *Update;
    GetNewGazePointsFunction *GetNewGazePoints;
    GetNewHeadPosesFunction *GetNewHeadPoses;
    GetUpdateRateFunction *GetUpdateRate;
    UpdateInteractionFunction *UpdateInteraction;
    GetInfiniteScreenAnglesFunction *GetInfiniteScreenAngles;
    UpdateAimAtGazeFilterFunction *UpdateAimAtGazeFilter;
    UpdateInfiniteScreenSettingsFunction *UpdateInfiniteScreenSettings;
    UpdateInfiniteScreenGazeOnlySettingsFunction *UpdateInfiniteScreenGazeOnlySettings;
    TimeSinceLastGazePacketFunction *TimeSinceLastGazePacket;
    IsConnectedFunction *IsConnected;
};

extern GazeLibrary gaze;

// The SDK's file name; it is looked for beside the executable, then beside the plug-in.
inline const char *const GAZE_LIBRARY_FILE = "Tobii.GameIntegration.so";

// True when the SDK is loaded and every call bound.
bool load_gaze_library();

} // namespace gazeline_plugin

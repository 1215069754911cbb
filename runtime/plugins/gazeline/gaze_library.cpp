#include "gazeline/gaze_library.h"

#include "glowkey/sdk_library.h"

namespace gazeline_plugin {

GazeLibrary gaze;

bool load_gaze_library() {
    if (gaze.IsConnected) return true;
    void *library =
        plugin_sdk::load_sdk_library(GAZE_LIBRARY_FILE, reinterpret_cast<const void *>(&load_gaze_library));
    if (!library) return false;
    GazeLibrary bound;
#define BIND(call) plugin_sdk::bind_sdk_function(library, bound.call, #call)
    const bool complete =
        plugin_sdk::bind_sdk_function(library, bound.construct_gaze_point, GAZE_POINT_CONSTRUCTOR) &&
        plugin_sdk::bind_sdk_function(library, bound.construct_infinite_screen_settings,
                                      INFINITE_SCREEN_SETTINGS_CONSTRUCTOR) &&
        BIND(SetWindow) && BIND(Start) && BIND(Stop) && BIND(Update) && BIND(GetNewGazePoints) &&
        BIND(GetNewHeadPoses) && BIND(GetUpdateRate) && BIND(UpdateInteraction) &&
        BIND(GetInfiniteScreenAngles) && BIND(UpdateAimAtGazeFilter) && BIND(UpdateInfiniteScreenSettings) &&
        BIND(UpdateInfiniteScreenGazeOnlySettings) && BIND(TimeSinceLastGazePacket) && BIND(IsConnected);
#undef BIND
    if (complete) gaze = bound;
    return complete;
}

} // namespace gazeline_plugin

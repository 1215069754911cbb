#pragma once

#include "ledhue/cue_sdk.h"

namespace ledhue_plugin {

// The SDK's calls, bound once by `load_cue_library`; the library stays loaded.
struct CueLibrary {
    CorsairPerformProtocolHandshakeFunction *CorsairPerformProtocolHandshake;
    CorsairGetLastErrorFunction *CorsairGetLastError;
    CorsairGetDeviceCountFunction *CorsairGetDeviceCount;
    CorsairGetDeviceInfoFunction *CorsairGetDeviceInfo;
    CorsairRequestControlFunction *CorsairRequestControl;
    CorsairReleaseControlFunction *CorsairReleaseControl;
    CorsairGetLedIdForKeyNameFunction *CorsairGetLedIdForKeyName;
    CorsairGetLedPositionsFunction *CorsairGetLedPositions;
    CorsairGetLedPositionsByDeviceIndexFunction *CorsairGetLedPositionsByDeviceIndex;
    CorsairSetLedsColorsFunction *CorsairSetLedsColors;
};

extern CueLibrary cue;

// The SDK's file name; it is looked for beside the executable, then beside the plug-in.
inline const char *const CUE_LIBRARY_FILE = "CUESDK.x64_2015.so";

// True when the SDK is loaded and every call bound.
bool load_cue_library();

} // namespace ledhue_plugin

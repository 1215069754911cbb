// The CUE SDK's records and calls as the plug-in relies on them; the SDK exports C functions under
// these names. The plug-in reads only the fields named here.
#pragma once

#include <stdint.h>

namespace ledhue_plugin {

// The colour of one LED as the SDK takes it; arrays of them are contiguous.
struct LedColor {
    int32_t led_id;
    int32_t red;
    int32_t green;
    int32_t blue;
};
static_assert(sizeof(LedColor) == 16);

} // namespace ledhue_plugin

extern "C" {

// Texts may be null.
struct CueProtocolDetails {
    const char *sdk_version;
    const char *server_version;
    int sdk_protocol_version;
    int server_protocol_version;
    bool breaking_changes;
};

struct CueDeviceInfo {
    int type; // 1 mouse, 2 keyboard, 3 headset, 4 mouse mat
    const char *model;
    int physical_layout;
    int logical_layout;
    int capabilities_mask;
    int led_count;
};

struct CueLedPosition {
    int led_id;
    double top;
    double left;
    double height;
    double width;
};

struct CueLedPositions {
    int led_count;
    const CueLedPosition *positions;
};

// Error codes of CorsairGetLastError, about the calling thread's previous SDK call.
enum CueError : int {
    CUE_SUCCESS = 0,
    CUE_SERVER_NOT_FOUND = 1,
    CUE_NO_CONTROL = 2,
    CUE_PROTOCOL_HANDSHAKE_MISSING = 3,
    CUE_INCOMPATIBLE_PROTOCOL = 4,
    CUE_INVALID_ARGUMENTS = 5,
};

typedef CueProtocolDetails CorsairPerformProtocolHandshakeFunction(void);
typedef int CorsairGetLastErrorFunction(void);
typedef int CorsairGetDeviceCountFunction(void);
typedef const CueDeviceInfo *CorsairGetDeviceInfoFunction(int device_index);
typedef bool CorsairRequestControlFunction(int access_mode);
typedef bool CorsairReleaseControlFunction(int access_mode);
typedef int CorsairGetLedIdForKeyNameFunction(char key_name);
typedef const CueLedPositions *CorsairGetLedPositionsFunction(void); // of the default device, or null
typedef const CueLedPositions *CorsairGetLedPositionsByDeviceIndexFunction(int device_index);
typedef bool CorsairSetLedsColorsFunction(int size, ledhue_plugin::LedColor *colors);
}

/*
 * Decides at game start whether the SDK can be used, and logs what it finds. The library is bound
 * first, then the handshake is made, and the devices are asked for only once that has succeeded. A
 * false result makes setup_game stop before it starts the worker or registers the script
 * functions.
 */
#include "ledhue/protocol_report.h"

#include "ledhue/cue_library.h"
#include "ledhue/ledhue_plugin.h"
#include "ledhue/sdk_errors.h"

namespace ledhue_plugin {

namespace {

// The SDK's texts may be null, which must not reach a %s.
const char *or_unknown(const char *text) {
    return text ? text : "unknown";
}

const char *device_type_name(int type) {
    switch (type) {
    case 1:
        return "CDT_Mouse";
    case 2:
        return "CDT_Keyboard";
    case 3:
        return "CDT_Headset";
    case 4:
        return "CDT_MouseMat";
    default:
        return "CDT_Unknown";
    }
}

} // namespace

bool report_protocol() {
    // Without the SDK on this machine no server can be reached either.
    if (!load_cue_library()) {
        log_info("No Corsair CUE server found");
        return false;
    }
    const CueProtocolDetails details = cue.CorsairPerformProtocolHandshake();
    // Read straight after the handshake, because another SDK call would replace the error code.
    const int code = cue.CorsairGetLastError();
    if (code == CUE_SERVER_NOT_FOUND) {
        log_info("No Corsair CUE server found");
        return false;
    }
    // Any other failure is a warning with its code, while a missing server above is only
    // information.
    if (code != CUE_SUCCESS) {
        log_warning("CorsairGetLastError failed with error code '%u' ('%s')", unsigned(code),
                    error_name(code));
        return false;
    }
    // Logged as one text, so the 512-byte limit of log_info applies to all of these lines
    // together.
    log_info("CorsairProtocolDetails:\nSDK Version: %s\nServer Version: %s\nSDK Protocol Version: %i\nServer "
             "Protocol Version: %i\nBreaking Changes: %s",
             or_unknown(details.sdk_version), or_unknown(details.server_version),
             details.sdk_protocol_version, details.server_protocol_version,
             details.breaking_changes ? "true" : "false");

    const int count = cue.CorsairGetDeviceCount();
    log_info("%u devices", unsigned(count));
    for (int i = 0; i < count; ++i) {
        const CueDeviceInfo *info = cue.CorsairGetDeviceInfo(i);
        // A device without information is skipped but keeps its number: if index 1 gives null, the
        // log goes from Device 1 to Device 3.
        if (!info) continue;
        log_info("Device %u:\nType: %s\nModel: %s\nPhysical Layout: %u\nLogical Layout: %u\nMask: %u\nLED "
                 "Count: %u",
                 unsigned(i + 1), device_type_name(info->type), or_unknown(info->model),
                 unsigned(info->physical_layout), unsigned(info->logical_layout),
                 unsigned(info->capabilities_mask), unsigned(info->led_count));
    }
    // Having no devices still counts as success.
    return true;
}

} // namespace ledhue_plugin

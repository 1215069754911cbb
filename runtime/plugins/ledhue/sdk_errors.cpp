#include "ledhue/sdk_errors.h"

#include "ledhue/cue_library.h"
#include "ledhue/ledhue_plugin.h"

namespace ledhue_plugin {

const char *error_name(int code) {
    switch (code) {
    case CUE_SUCCESS:
        return "CE_Success";
    case CUE_SERVER_NOT_FOUND:
        return "CE_ServerNotFound";
    case CUE_NO_CONTROL:
        return "CE_NoControl";
    case CUE_PROTOCOL_HANDSHAKE_MISSING:
        return "CE_ProtocolHandshakeMissing";
    case CUE_INCOMPATIBLE_PROTOCOL:
        return "CE_IncompatibleProtocol";
    case CUE_INVALID_ARGUMENTS:
        return "CE_InvalidArguments";
    default:
        return "unknown error";
    }
}

#if LEDHUE_DEVELOPMENT
void check_sdk_error(const char *function) {
    const int code = cue.CorsairGetLastError();
    if (code == CUE_SUCCESS) return;
    if (code == CUE_SERVER_NOT_FOUND)
        log_info("No Corsair CUE server found");
    else
        log_warning("%s failed with error code '%u' ('%s')", function, unsigned(code), error_name(code));
}
#endif

} // namespace ledhue_plugin

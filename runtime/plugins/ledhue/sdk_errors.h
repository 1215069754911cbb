#pragma once

namespace ledhue_plugin {

// "CE_Success" ... for the SDK's error codes, "unknown error" for others.
const char *error_name(int code);

#if LEDHUE_DEVELOPMENT
// Reports the error of the SDK call just made: a missing server as information, any other error as
// a warning naming the call. The call's result is used either way.
void check_sdk_error(const char *function);
#else
// The release build checks nothing.
inline void check_sdk_error(const char *) {}
#endif

} // namespace ledhue_plugin

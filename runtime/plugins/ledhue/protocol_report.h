#pragma once

namespace ledhue_plugin {

// Binds the SDK, performs its protocol handshake and logs the protocol details and every device.
// False, after logging why, when there is no SDK or server to talk to.
bool report_protocol();

} // namespace ledhue_plugin

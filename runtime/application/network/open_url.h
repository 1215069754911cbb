#pragma once

namespace tarrowen {

// Shows a web address in the user's browser without waiting for it. Only texts starting with
// "http://" or "https://" (that case) are opened; anything else is ignored without a message.
void open_url(const char *url);

} // namespace tarrowen

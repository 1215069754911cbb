#pragma once

namespace tarrowen::os {

// Whether the system has what the engine's faster paths need (the large-fetch directory
// listing). Always true here: the listing has one form on this platform.
bool is_windows7_or_later();

} // namespace tarrowen::os

#pragma once

namespace tarrowen::curl_memory {

// libcurl's global set-up with the engine's default allocator behind its memory functions. Only
// the first set-up of the process chooses them, so they stay valid for as long as the global
// allocators live, whichever owner comes and goes. 0 on success, else a libcurl result code.
int global_init(long flags);
void global_cleanup();

} // namespace tarrowen::curl_memory

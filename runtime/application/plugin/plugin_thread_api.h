#pragma once

struct ThreadApi;

namespace tarrowen {

// The table of `get_engine_api` id 32: threads of the global thread manager, critical sections in
// the caller's memory.
ThreadApi *thread_api_table();

} // namespace tarrowen

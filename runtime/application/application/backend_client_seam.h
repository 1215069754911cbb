#pragma once

#include "foundation/types.h"

// Stand-in for the game backend client until it exists: it keeps its title id and talks to no
// backend.
namespace tarrowen {

class ThreadManager;

class BackendClient {
public:
    // `title_id` belongs to the settings, which outlive the client.
    BackendClient(ThreadManager &, const char *title_id) : title_id(title_id) {}

    const char *title_id;
};

} // namespace tarrowen

#pragma once

#include "foundation/memory/child_allocator.h"
#include "foundation/memory/memory_globals.h"

// Stand-in for the network code until it exists: the application's network record.
namespace tarrowen {

class NetworkRegistry {
public:
    NetworkRegistry() : allocator("network", memory_globals::default_allocator()) {}

    ChildAllocator allocator;
};

} // namespace tarrowen

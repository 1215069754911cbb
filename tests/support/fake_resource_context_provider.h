#pragma once

// A stand-in for the renderer's resource context provider: every acquire hands out a new numbered
// context, and commits, releases and syncs are recorded in order. Main thread only.

#include "foundation/resource/resource_context_provider.h"

#include <deque>
#include <vector>

namespace tarrowen::test {

struct FakeResourceContextProvider {
    struct Context {
        u32 number;
        u32 recorded = 0; // callbacks may count the work they record here
    };

    std::deque<Context> contexts; // stable addresses
    std::vector<u32> committed, released;
    u32 syncs = 0;

    ResourceContextProvider provider() { return {this, acquire, commit, release, sync}; }

    static FakeResourceContextProvider &self(void *p) {
        return *static_cast<FakeResourceContextProvider *>(p);
    }
    static u32 number(void *context) { return static_cast<Context *>(context)->number; }

    static void *acquire(void *p) {
        FakeResourceContextProvider &f = self(p);
        f.contexts.push_back({u32(f.contexts.size())});
        return &f.contexts.back();
    }
    static void commit(void *p, void *context) { self(p).committed.push_back(number(context)); }
    static void release(void *p, void *context) { self(p).released.push_back(number(context)); }
    static void sync(void *p) { ++self(p).syncs; }
};

} // namespace tarrowen::test

#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

// How the resource manager reaches the renderer: render resource contexts for load and destroy
// callbacks to record GPU work into. All null until the renderer installs itself; without it every
// request's context is null.
struct ResourceContextProvider {
    void *context; // the renderer, passed to every operation
    // A context that callbacks on any thread may record into.
    void *(*acquire)(void *context);
    // Hands the recorded work to the renderer; main thread, once per context.
    void (*commit)(void *context, void *render_context);
    // Gives the context back, two frames after its commit or at a flush.
    void (*release)(void *context, void *render_context);
    // Returns when the renderer no longer uses resources that are about to be destroyed.
    void (*sync)(void *context);
};

// The deferred-release batches of a new manager: one open batch, still empty.
inline Array<u32> first_release_batches(Allocator &a) {
    Array<u32> batches(a);
    batches.push_back(0);
    return batches;
}

} // namespace tarrowen

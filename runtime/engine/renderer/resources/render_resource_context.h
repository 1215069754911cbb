#pragma once

#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/render_resource_handle_allocator.h"
#include "engine/renderer/resources/resource_context_allocator.h"
#include "engine/renderer/resources/resource_records.h"
#include "foundation/thread/event.h"

namespace tarrowen {

// The fewest payload bytes a record of `kind` is read with (a header, or a pointer, for kinds
// without a description of their own).
u32 resource_record_minimum_payload(u32 kind);

// A batch of requests to create and release GPU resources, recorded on any thread and executed in
// order by the render device on the render thread. Handles are given when a request is recorded;
// released ones return to the handle allocator only when the executed context is reset.
class RenderResourceContext {
public:
    struct Allocators {
        Allocator *stream;  // the stream's buffer when there is no pool
        Allocator *scratch; // backs the scratch allocator
    };

    RenderResourceContext(const Allocators &allocators, RenderResourceHandleAllocator &handles,
                          RpsDataPool *pool);
    ~RenderResourceContext();
    RenderResourceContext(const RenderResourceContext &) = delete;
    RenderResourceContext &operator=(const RenderResourceContext &) = delete;

    // Gives the described resource a handle and records its creation.
    void alloc(RenderResource *description);
    // Vertex and index buffers: the device calls the callback once the buffer holds its data.
    void alloc_with_callback(RenderResource *description, const RenderResourceCallback &callback);
    // Records the release; the description's handle becomes none.
    void dealloc(RenderResource *description);
    // Replaces a texture's storage under its existing handle.
    void realloc(const TextureReallocRequest &request, const RenderResource *description);

    // For memory the records point to: it lives until the context is reset.
    ResourceContextAllocator &scratch() { return scratch_allocator; }

    // After the render thread executed the context: returns the released handles and empties it.
    void reset();

    RenderResourceHandleAllocator *handle_allocator;
    Event event; // set while the context is free to record
    ResourceContextAllocator scratch_allocator;
    CommandStream stream;

private:
    template <typename Description>
    void write_buffer_alloc(u32 kind, const Description &d, const RenderResourceCallback *cb);
};

} // namespace tarrowen

#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;
struct CommandStream;

// Batchable draws (sort-key bit 27) of one geometry and pass that differ only in per-object
// variables: grouped by batch identity, their variables packed into one raw buffer, one
// instanced draw per group.
class InstanceMergeBatch {
public:
    struct QueuedEntry {
        u64 sort_key;
        const CommandStream *stream;
        u32 end, offset;
    };
    struct Node {
        u8 *record;
        i32 next; // -1: the end
    };
    struct Group {
        u64 sort_key;
        i32 head; // -1: empty
        u32 instance_count;
        u32 first_instance;
    };

    // Makes the instance buffer at once, through a resource context of the device.
    InstanceMergeBatch(Allocator &a, D3DRenderDevice &device) : InstanceMergeBatch(a, a, a, device) {}
    // The merger's form: the queue on `queue_allocator`, what gather builds on `scratch`.
    InstanceMergeBatch(Allocator &a, Allocator &queue_allocator, Allocator &scratch, D3DRenderDevice &device);
    ~InstanceMergeBatch();
    InstanceMergeBatch(const InstanceMergeBatch &) = delete;
    InstanceMergeBatch &operator=(const InstanceMergeBatch &) = delete;

    void queue(const QueuedEntry &entry) { queued.push_back(entry); }
    // Groups the queued draw records by identity and packs their per-instance variables.
    void gather();
    // Uploads the instance bytes and draws each group once, instanced; the number of groups.
    u32 draw(D3DRenderContext &context);
    // Empties the queue and the lists, keeping their storage.
    void empty();
    // Frees the storage too.
    void clear();

    Allocator &allocator;
    D3DRenderDevice &device;
    Array<QueuedEntry> queued;
    Array<u8> bytes;
    RawBufferDescription instance_buffer;
    Array<Node> nodes;
    Array<Group> groups;
    Array<u64> identities;
};

} // namespace tarrowen

/*
 * Turns queued draws that share a merge hash into one instanced draw per group. gather walks the
 * queued stream ranges, links records of equal hash into a list per group and packs their
 * per-instance variables into one byte array. draw uploads that array to the instance buffer,
 * patches each list's head record with the buffer's handle, the group's first element and the
 * instance count, and issues it. gather has to run before draw, and the command streams must stay
 * in place until draw is done, because the nodes point into them.
 */
#include "d3d11_render_device/d3d_instance_merge_batch.h"

#include "d3d11_render_device/d3d_render_context.h"
#include "d3d11_render_device/d3d_render_device.h"
#include "d3d11_render_device/d3d_resource_manager.h"
#include "d3d11_render_device/d3d_shader_pass.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/renderer/resources/shader_data.h"

#include <cstring>

namespace tarrowen {

namespace {

// The batch's instance buffer is made and released like any resource: through a resource context.
void run_in_resource_context(D3DRenderDevice &device, RawBufferDescription &buffer, bool release) {
    RenderResourceContext *rc = device.allocate_resource_context(true);
    if (!rc) return;
    if (release) {
        rc->dealloc(&buffer.resource);
        device.update_resources(1, &rc);
    } else {
        // A new buffer releases nothing: the main context keeps its state (a merger's batch is
        // made while a frame's targets are bound).
        rc->alloc(&buffer.resource);
        device.resources->process_resource_context(*rc, device.render_context ? device.render_context->context
                                                                              : nullptr);
    }
    device.release_resource_context(rc, true);
}

struct MergedPass {
    const D3DShader *shader;
    const D3DShaderPass *pass;
};

// Both gather and draw look the pass up this way, so a group that gets no bytes for lack of a pass
// is also passed over in drawing.
MergedPass merged_pass(D3DResourceManager &resources, const u8 *record, u64 sort_key) {
    const D3DShader *shader = resources.shader(load_unaligned<u32>(record, DRAW_SHADER_HANDLE));
    return {shader, shader ? shader->pass_for(sort_key) : nullptr};
}

// The constant data a record's variables are read from and written to.
u8 *record_constants(u8 *record, const D3DShader &shader) {
    // An offset of 0 means the record carries no constants of its own and the shader's defaults
    // stand in; callers test the result for null.
    const u32 offset = load_unaligned<u32>(record, DRAW_CONSTANT_OFFSET);
    return offset ? record + offset : const_cast<u8 *>(shader.default_data);
}

// Where a constant-buffer variable's data starts: the source field of its item.
u64 buffer_data_offset(const D3DShader &shader, const u8 *constants, u32 variable) {
    // The result is an offset from `constants`, not a pointer; null constants or a variable out of
    // range give 0.
    if (!constants || variable >= shader.variable_count) return 0;
    return load_unaligned<u64>(constants, shader.variables[variable].offset + 8);
}

// Works on a copy, as `m` may lie at any byte offset. Each pair across the diagonal is swapped
// once, such as f[1] with f[4].
void transpose_4x4(u8 *m) {
    float f[16];
    memcpy(f, m, sizeof f);
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = r + 1; c < 4; ++c) {
            const float t = f[4 * r + c];
            f[4 * r + c] = f[4 * c + r];
            f[4 * c + r] = t;
        }
    memcpy(m, f, sizeof f);
}

} // namespace

InstanceMergeBatch::InstanceMergeBatch(Allocator &a, Allocator &queue_allocator, Allocator &scratch,
                                       D3DRenderDevice &d)
    : allocator(a), device(d), queued(queue_allocator), bytes(scratch), instance_buffer(), nodes(scratch),
      groups(scratch), identities(scratch) {
    instance_buffer.resource = {RenderResource::RAW_BUFFER, render_resource_handle::NONE};
    instance_buffer.element_format = RAW_ELEMENT_16_BYTES;
    // 1 is the mode update_raw_buffer takes as dynamic and rewrites by a discard map.
    instance_buffer.update_mode = 1;
    run_in_resource_context(device, instance_buffer, false);
}

InstanceMergeBatch::~InstanceMergeBatch() {
    // The handle is still NONE when no resource context was to be had at construction; there is
    // nothing to release then.
    if (instance_buffer.resource.handle != render_resource_handle::NONE)
        run_in_resource_context(device, instance_buffer, true);
    clear();
}

// Needs no render context, which lets a job run it ahead of the draw. Groups come out in the order
// in which their hashes first appear.
void InstanceMergeBatch::gather() {
    const u32 n = queued.size();
    groups.reserve(n / 2 + 1);
    identities.reserve(n / 2 + 1);
    bytes.reserve(64 * n + 10);
    nodes.reserve(n + 10);
    for (const QueuedEntry &e : queued) {
        u8 *data = e.stream->data;
        for (u32 at = e.offset; at + COMMAND_HEADER_SIZE <= e.end;) {
            const CommandHeader header = load_record<CommandHeader>(data + at);
            // A total size of 0 could keep `at` in place forever, and one below the payload offset
            // leaves no room for a record: either ends this entry's walk.
            if (header.total_size < header.payload_offset || header.total_size == 0) break;
            u8 *record = data + at + header.payload_offset;
            // Commands start on 4 bytes: from 0, a total size of 70 leads to 72.
            at = (at + header.total_size + 3) & ~3u;
            const u64 identity = load_unaligned<u64>(record, DRAW_MERGE_HASH);
            u32 g = 0;
            while (g < identities.size() && identities[g] != identity)
                ++g;
            if (g == identities.size()) {
                identities.push_back(identity);
                groups.push_back({e.sort_key, -1, 0, 0});
            }
            // Prepended: the group's head is its last queued draw.
            nodes.push_back({record, groups[g].head});
            // Three draws of one group in nodes 0, 1 and 2 leave head 2, linked to 1, 0 and -1.
            // Links are indices because the array may move when it grows.
            groups[g].head = i32(nodes.size() - 1);
            ++groups[g].instance_count;
        }
    }

    D3DResourceManager &resources = *device.resources;
    u32 d = 0;
    for (Group &g : groups) {
        // Each group starts on a 16-byte element, whatever the stride, so that no group reads
        // the tail of the one before.
        d = (d + 15) & ~15u;
        if (bytes.size() < d) bytes.resize(d);
        // Counted in 16-byte elements: after a first group of three 24-byte instances, 72 bytes,
        // the next starts at byte 80, element 5.
        g.first_instance = d / 16;
        u8 *head = nodes[g.head].record;
        const MergedPass m = merged_pass(resources, head, g.sort_key);
        if (!m.pass) continue;
        const D3DPassInstancing &instancing = m.pass->instancing;
        bytes.resize(d + g.instance_count * instancing.stride);
        // Variables skipped below read as zero.
        memset(bytes.data() + d, 0, g.instance_count * instancing.stride);
        const u8 *head_constants = record_constants(head, *m.shader);
        for (i32 node = g.head; node >= 0; node = nodes[node].next) {
            const u8 *constants = record_constants(nodes[node].record, *m.shader);
            for (const D3DInstanceVariable &v : instancing.variables) {
                if (!constants || v.destination + v.size > instancing.stride) continue;
                // The offset is read from the head's constants but applied to each record's own,
                // so records of one hash must lay out their constants alike.
                const u64 source =
                    buffer_data_offset(*m.shader, head_constants, v.variable) + v.member_offset;
                u8 *to = bytes.data() + d + v.destination;
                memcpy(to, constants + source, v.size);
                // A 64-byte variable is taken to be a 4x4 float matrix.
                if (v.size == 64) transpose_4x4(to);
            }
            d += instancing.stride;
        }
    }
}

u32 InstanceMergeBatch::draw(D3DRenderContext &context) {
    D3DResourceManager &resources = *device.resources;
    // One upload serves all the groups, before the first of them is drawn.
    if (!bytes.empty()) {
        instance_buffer.size = bytes.size();
        resources.update(context, instance_buffer.resource, bytes.data());
    }
    for (const Group &g : groups) {
        u8 *head = nodes[g.head].record;
        const MergedPass m = merged_pass(resources, head, g.sort_key);
        if (!m.pass) continue;
        const D3DPassInstancing &instancing = m.pass->instancing;
        if (u8 *constants = record_constants(head, *m.shader)) {
            // 0xFFFFFFFF marks a pass without this variable.
            if (instancing.handle_offset != 0xFFFFFFFF)
                memcpy(constants + instancing.handle_offset, &instance_buffer.resource.handle, 4);
            if (instancing.first_instance_variable != 0xFFFFFFFF) {
                // A float holds the element index exactly up to 2^24.
                const float first = float(g.first_instance);
                const u64 at = buffer_data_offset(*m.shader, constants, instancing.first_instance_variable) +
                               instancing.first_instance_member;
                memcpy(constants + at, &first, 4);
            }
        }
        // Written into the command stream itself: the head record now stands for its whole group.
        store_unaligned<u32>(head, DRAW_INSTANCE_COUNT, g.instance_count);
        context.draw(head, g.sort_key);
    }
    return groups.size();
}

void InstanceMergeBatch::empty() {
    queued.clear();
    bytes.clear();
    nodes.clear();
    groups.clear();
    identities.clear();
}

// The instance buffer and its handle stay, so the batch can be queued again.
void InstanceMergeBatch::clear() {
    queued.set_capacity(0);
    bytes.set_capacity(0);
    nodes.set_capacity(0);
    groups.set_capacity(0);
    identities.set_capacity(0);
}

} // namespace tarrowen

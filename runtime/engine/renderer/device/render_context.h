#pragma once

#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/render_commands.h"
#include "engine/renderer/device/shader_pass_record.h"
#include "foundation/collection/array.h"

namespace tarrowen {

enum : u32 { RENDER_CONTEXT_NO_RECORDER_VALUE = 0xFFFFFFFF };

// A rectangle in pixels, from (left, top) up to (right, bottom).
struct PixelRect {
    u32 left, top, right, bottom;
};

// The pixels a fractional rectangle covers on a target of the given size: each product floored.
PixelRect pixel_rect(const RelativeRect &r, u32 target_width, u32 target_height);

// The render layer a context records for; its slot picks the passes' per-layer keys and masks.
struct RenderLayerSlot {
    u32 slot;
};

// A recording of render commands: records in the stream, each piece of work announced by an
// entry whose 64-bit key orders it when the device executes the sorted entries of all contexts.
struct RenderContext {
    RenderContext(Allocator &a, RpsDataPool *pool);

    // Opens a range entry (kind 1) at the current stream end; end_commands closes it.
    void begin_commands(u64 sort_key);
    void end_commands();

    // Replaces a resource's contents (records 0 to 5 by the description's type) with an entry of
    // key 0.
    void update(const void *description);

    // Per-frame buffer data: writes the record with room for the data and returns the data area
    // for the caller to fill. With a shader, one entry per matching pass, else one entry.
    void *update_vertex_buffer(const VertexBufferDescription &d, u32 alignment, u64 sort_key,
                               const ShaderBinding *shader, u64 pass_flags);
    void *update_index_buffer(const IndexBufferDescription &d, u32 alignment, u64 sort_key,
                              const ShaderBinding *shader, u64 pass_flags);
    void *update_raw_buffer(const RawBufferDescription &d, u32 alignment, u64 sort_key,
                            const ShaderBinding *shader, u64 pass_flags);

    // Commands inside an open range; they get no entry of their own.
    void set_viewports(const ViewportRect &viewport);
    void set_scissor(const RelativeRect &rect);
    void marker(const char *name, u32 begin_or_end); // the name must outlive the execution

    void generate_mips(const RenderTargetDescription &target, u64 sort_key);
    void callback(u64 sort_key, RenderCallback function, const void *data_128_bytes);

    // A draw per matching pass of the shader; null (nothing written) when no pass draws in the
    // context's layer slot for these flags.
    void *render(const BatchDescription &batch, const ShaderBinding &shader, u64 sort_key, u64 pass_flags,
                 float depth);
    // As render, from the caller's prepared header (its size at offset 56).
    void *render_raw(const void *header, const ShaderBinding &shader, u64 sort_key, u64 pass_flags,
                     float depth);

    // Empties the stream and the entries for the next use from the pool.
    void reset();

    Allocator *allocator;
    CommandStream stream;
    Array<CommandEntry> entries;
    const RenderLayerSlot *layer;
    i32 shader_context_index; // the shader manager's context slot whose passes this context draws
    void *recorder_data;
    u8 open;
    u64 open_range_key;
    u32 recorder_value;

private:
    void add_entry(u64 key, u32 offset, u32 size, u32 kind);
    template <typename Description>
    void *frame_data(u32 kind, const Description &d, u32 data_size, u32 alignment, u64 sort_key,
                     const ShaderBinding *shader, u64 pass_flags);
    bool pass_entries(const ShaderRecord &shader, u64 sort_key, u64 pass_flags, bool draw, float depth,
                      u32 offset, u32 size);
};

} // namespace tarrowen

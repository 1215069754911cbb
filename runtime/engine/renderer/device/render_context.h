#pragma once

#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/device/shader_pass_record.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// Command record kinds of a render context's stream.
enum RenderCommand : u32 {
    RENDER_COMMAND_UPDATE_VERTEX_BUFFER = 0,
    RENDER_COMMAND_UPDATE_INDEX_BUFFER = 1,
    RENDER_COMMAND_UPDATE_VERTEX_DESCRIPTION = 2,
    RENDER_COMMAND_UPDATE_TEXTURE = 3,
    RENDER_COMMAND_UPDATE_RAW_BUFFER = 4,
    RENDER_COMMAND_UPDATE_CONSTANT_BUFFER = 5,
    RENDER_COMMAND_COPY_RESOURCE = 6,
    RENDER_COMMAND_FRAME_VERTEX_DATA = 7,
    RENDER_COMMAND_FRAME_INDEX_DATA = 8,
    RENDER_COMMAND_FRAME_RAW_DATA = 9,
    RENDER_COMMAND_SET_RENDER_TARGET = 10,
    RENDER_COMMAND_SET_DEPTH_STENCIL = 11,
    RENDER_COMMAND_SET_VIEWPORTS = 12,
    RENDER_COMMAND_SET_SCISSOR = 13,
    RENDER_COMMAND_CLEAR = 14,
    RENDER_COMMAND_INVALIDATE = 15,
    RENDER_COMMAND_DRAW = 16,
    RENDER_COMMAND_MAX_RESOLVE_COUNT = 17,
    RENDER_COMMAND_GENERATE_MIPS = 18,
    RENDER_COMMAND_CALLBACK = 19,
    RENDER_COMMAND_SET_STREAM_OUTPUT = 20,
    RENDER_COMMAND_MARKER = 21,
};

// Field offsets of a draw payload.
enum DrawPayload : u32 {
    DRAW_PRIMITIVE_TYPE = 0,
    DRAW_FIRST_VERTEX = 4,
    DRAW_PRIMITIVE_COUNT = 8,
    DRAW_FIRST_INDEX = 12,
    DRAW_VERTEX_COUNT = 16,
    DRAW_INSTANCE_COUNT = 20,
    DRAW_DISPATCH_FLAGS = 24,
    DRAW_GROUP_COUNT = 28,
    DRAW_MERGE_HASH = 40,
    DRAW_RESOURCE_COUNT = 48,
    DRAW_RESOURCE_LIST_OFFSET = 52,
    DRAW_SIZE = 56,
    DRAW_RESOURCE_TAG = 64,
    DRAW_OBJECT_TAG = 72,
    DRAW_BATCH_TAG = 76,
    DRAW_CONSTANT_OFFSET = 80,
    DRAW_INSTANCE_OFFSET = 84,
    DRAW_RESERVED = 88,
    DRAW_SHADER_HANDLE = 92,
    DRAW_CONSTANT_OBJECT = 96,
    DRAW_VARIATION_MARK = 104,
    DRAW_VARIATION_VALUE = 108,
    DRAW_RESOURCE_LIST = 112,
};

enum : u32 { RENDER_CONTEXT_NO_RECORDER_VALUE = 0xFFFFFFFF, MARKER_BEGIN = 0, MARKER_END = 1 };

// A rectangle as a fraction of the bound target: x, y, width, height.
struct RelativeRect {
    float x, y, width, height;
};
struct ViewportRect {
    float x, y, width, height, min_depth, max_depth;
};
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

using RenderCallback = void (*)(void *native_context, void *, void *, void *data);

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
    void *frame_data(u32 kind, const void *head, u32 head_size, u32 base, u32 data_size, u32 alignment,
                     u64 sort_key, const ShaderBinding *shader, u64 pass_flags);
    bool pass_entries(const ShaderRecord &shader, u64 sort_key, u64 pass_flags, bool draw, float depth,
                      u32 offset, u32 size);
};

} // namespace tarrowen

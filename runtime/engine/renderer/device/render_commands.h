#pragma once

#include "engine/renderer/device/command_stream.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_records.h"
#include "foundation/utility/unaligned.h"

#include <cstddef>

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

// The payloads of those records, as every writer lays them out and both devices read them. Each
// struct is a payload's head; what follows it (bytes, lists) is found through the head's offsets,
// which count from the payload's start. Written with write_record, read with load_record (or a
// field with load_unaligned), never through a cast pointer.

// Vertex and index buffer updates (0, 1): the description, then the caller's data, which must
// outlive the execution.
template <typename Description> struct PointerUpdateRecord {
    Description description;
    const void *data;
};
using VertexBufferUpdateRecord = PointerUpdateRecord<VertexBufferDescription>;
using IndexBufferUpdateRecord = PointerUpdateRecord<IndexBufferDescription>;

// Raw and constant buffer updates (4, 5) and per-frame data (7, 8, 9): the description, then the
// offset of the bytes the record carries.
template <typename Description> struct InlineUpdateRecord {
    Description description;
    u32 data_offset;
    u32 reserved;
};
using RawBufferUpdateRecord = InlineUpdateRecord<RawBufferDescription>;
using ConstantBufferUpdateRecord = InlineUpdateRecord<ConstantBufferDescription>;
using FrameVertexDataRecord = InlineUpdateRecord<VertexBufferDescription>;
using FrameIndexDataRecord = InlineUpdateRecord<IndexBufferDescription>;
using FrameRawDataRecord = InlineUpdateRecord<RawBufferDescription>;

// Where an update or per-frame data record's data is: the caller's pointer (0, 1) or the bytes the
// record carries (4, 5, 7, 8, 9); null for other kinds.
inline const void *record_data(u32 kind, const void *payload) {
    const u8 *p = static_cast<const u8 *>(payload);
    switch (kind) {
    case RENDER_COMMAND_UPDATE_VERTEX_BUFFER:
        return load_record<VertexBufferUpdateRecord>(p).data;
    case RENDER_COMMAND_UPDATE_INDEX_BUFFER:
        return load_record<IndexBufferUpdateRecord>(p).data;
    case RENDER_COMMAND_UPDATE_RAW_BUFFER:
    case RENDER_COMMAND_FRAME_RAW_DATA:
        return p + load_record<RawBufferUpdateRecord>(p).data_offset;
    case RENDER_COMMAND_UPDATE_CONSTANT_BUFFER:
        return p + load_record<ConstantBufferUpdateRecord>(p).data_offset;
    case RENDER_COMMAND_FRAME_VERTEX_DATA:
        return p + load_record<FrameVertexDataRecord>(p).data_offset;
    case RENDER_COMMAND_FRAME_INDEX_DATA:
        return p + load_record<FrameIndexDataRecord>(p).data_offset;
    default:
        return nullptr;
    }
}

// A texture update (3): a TextureRecord, the surface pointers after it.
using TextureUpdateRecord = TextureRecord;

// The part of a target a binding draws to: {selection, array slice, mip level}.
struct TargetView {
    u32 selection;
    u32 slice;
    u32 mip;
};
struct SetRenderTargetRecord { // 10
    u32 slot;
    u32 handle;
    TargetView view;
};
struct SetDepthStencilRecord { // 11
    u32 handle;
    TargetView view;
};

// A rectangle as a fraction of the bound target: x, y, width, height.
struct RelativeRect {
    float x, y, width, height;
};
struct ViewportRect {
    float x, y, width, height, min_depth, max_depth;
};
// Viewports and scissors (12, 13): the count, then the offset of the ViewportRect or RelativeRect
// list.
struct RectListRecord {
    u32 count;
    u32 offset;
};

enum ClearFlag : u32 { CLEAR_SURFACE = 1, CLEAR_DEPTH = 2, CLEAR_STENCIL = 4 };
struct ClearRecord { // 14
    u32 flags;       // ClearFlag bits
};
enum : u32 { INVALIDATE_MARK = 0xBEEFF00D };
struct InvalidateRecord { // 15
    u32 mark;
};
struct MaxResolveCountRecord { // 17
    u32 count;
};
struct GenerateMipsRecord { // 18
    u32 handle;
};

using RenderCallback = void (*)(void *native_context, void *, void *, void *data);
struct CallbackRecord { // 19
    RenderCallback function;
    u8 data[128];
};
struct StreamOutputRecord { // 20
    u32 slot;
    u32 handle;
    u32 offset;
};
enum : u32 { MARKER_BEGIN = 0, MARKER_END = 1 };
struct MarkerRecord { // 21
    u32 begin_or_end;
    u32 reserved;
    const char *name; // must outlive the execution
};

// A draw or dispatch (16): the head, the resource list, then the constants and instance data.
enum : u32 { DRAW_VARIATION_MARKER = 0x1337B00B };
struct alignas(16) DrawRecord {
    u32 primitive_type;
    u32 first_vertex;
    u32 primitive_count;
    u32 first_index;
    u32 vertex_count;
    u32 instance_count;
    u32 dispatch_flags; // non-zero: a dispatch; bit 1 on the asynchronous compute list
    u32 group_count[3];
    u64 merge_hash;
    u32 resource_count;
    u32 resource_list_offset;
    u32 size;
    u32 reserved0;
    u64 resource_tag;
    u32 object_tag;
    u32 batch_tag;
    u32 constant_offset; // 0: the shader's default block
    u32 instance_offset;
    u32 reserved1;
    u32 shader_handle;
    u64 constant_object;
    u32 variation_mark; // DRAW_VARIATION_MARKER when variation_value picks the binding key
    u32 variation_value;
};

// Field offsets of a draw payload, for prepared headers and readers of single fields.
enum DrawPayload : u32 {
    DRAW_PRIMITIVE_TYPE = offsetof(DrawRecord, primitive_type),
    DRAW_FIRST_VERTEX = offsetof(DrawRecord, first_vertex),
    DRAW_PRIMITIVE_COUNT = offsetof(DrawRecord, primitive_count),
    DRAW_FIRST_INDEX = offsetof(DrawRecord, first_index),
    DRAW_VERTEX_COUNT = offsetof(DrawRecord, vertex_count),
    DRAW_INSTANCE_COUNT = offsetof(DrawRecord, instance_count),
    DRAW_DISPATCH_FLAGS = offsetof(DrawRecord, dispatch_flags),
    DRAW_GROUP_COUNT = offsetof(DrawRecord, group_count),
    DRAW_MERGE_HASH = offsetof(DrawRecord, merge_hash),
    DRAW_RESOURCE_COUNT = offsetof(DrawRecord, resource_count),
    DRAW_RESOURCE_LIST_OFFSET = offsetof(DrawRecord, resource_list_offset),
    DRAW_SIZE = offsetof(DrawRecord, size),
    DRAW_RESOURCE_TAG = offsetof(DrawRecord, resource_tag),
    DRAW_OBJECT_TAG = offsetof(DrawRecord, object_tag),
    DRAW_BATCH_TAG = offsetof(DrawRecord, batch_tag),
    DRAW_CONSTANT_OFFSET = offsetof(DrawRecord, constant_offset),
    DRAW_INSTANCE_OFFSET = offsetof(DrawRecord, instance_offset),
    DRAW_RESERVED = offsetof(DrawRecord, reserved1),
    DRAW_SHADER_HANDLE = offsetof(DrawRecord, shader_handle),
    DRAW_CONSTANT_OBJECT = offsetof(DrawRecord, constant_object),
    DRAW_VARIATION_MARK = offsetof(DrawRecord, variation_mark),
    DRAW_VARIATION_VALUE = offsetof(DrawRecord, variation_value),
    DRAW_RESOURCE_LIST = sizeof(DrawRecord),
};

// The layouts the stream has always had: a change here changes every recorded frame.
static_assert(sizeof(VertexBufferUpdateRecord) == 56 && alignof(VertexBufferUpdateRecord) == 8);
static_assert(sizeof(IndexBufferUpdateRecord) == 48 && alignof(IndexBufferUpdateRecord) == 8);
static_assert(alignof(VertexDescription) == 4);
static_assert(offsetof(RawBufferUpdateRecord, data_offset) == 32 && alignof(RawBufferUpdateRecord) == 8);
static_assert(offsetof(ConstantBufferUpdateRecord, data_offset) == 24);
static_assert(offsetof(FrameVertexDataRecord, data_offset) == 48);
static_assert(offsetof(FrameIndexDataRecord, data_offset) == 40);
static_assert(sizeof(SetRenderTargetRecord) == 20 && sizeof(SetDepthStencilRecord) == 16);
static_assert(sizeof(RectListRecord) == 8 && alignof(RectListRecord) == 4);
static_assert(sizeof(CallbackRecord) == 136 && offsetof(CallbackRecord, data) == 8);
static_assert(sizeof(MarkerRecord) == 16 && offsetof(MarkerRecord, name) == 8);
static_assert(sizeof(StreamOutputRecord) == 12);
static_assert(sizeof(DrawRecord) == 112 && alignof(DrawRecord) == 16);
static_assert(DRAW_GROUP_COUNT == 28 && DRAW_MERGE_HASH == 40 && DRAW_RESOURCE_COUNT == 48 &&
              DRAW_SIZE == 56 && DRAW_RESOURCE_TAG == 64 && DRAW_CONSTANT_OFFSET == 80 &&
              DRAW_SHADER_HANDLE == 92 && DRAW_CONSTANT_OBJECT == 96 && DRAW_VARIATION_VALUE == 108);

} // namespace tarrowen

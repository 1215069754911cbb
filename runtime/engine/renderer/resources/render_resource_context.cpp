/*
 * Turns requests for GPU resources into records of a command stream and keeps the handles in step
 * with them. Creating a resource takes a handle from the shared allocator, stores it in the
 * caller's description and then writes the record, so a description copied into the stream carries
 * its handle. Releasing one records the handle and clears it in the description, but the index
 * stays taken until reset walks the stream and frees it. The event separates recording from
 * execution: alloc, dealloc and reset wait on it before they touch the stream.
 */
#include "engine/renderer/resources/render_resource_context.h"

#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

using namespace render_resource_handle;

namespace {

// Fatal reports name this source and the recording function by their fixed names.
const char *const SOURCE = "runtime/engine/renderer/resources/render_resource_context";

// Does not return, so the switches that end in it need no value or break after the call. The
// caller passes its own __LINE__, which makes the report point at the failing case and not here.
[[noreturn]] void not_implemented(int line, const char *function, u32 type) {
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, line, function, "Not Implemented for type: '%u'",
                         type);
}

// A dependent target's description is the larger one, with its source and scales behind the plain
// target. Copying only the plain size would drop them from the record.
u32 render_target_size(u32 type) {
    return type == RenderResource::DEPENDENT_RENDER_TARGET ? sizeof(DependentRenderTargetDescription)
                                                           : sizeof(RenderTargetDescription);
}

// The texture's record at `out` and its surface pointers right after it; `list_offset` is where
// they are from the start of the payload.
void write_texture(u8 *out, const TextureDescription &t, u32 list_offset) {
    TextureRecord r;
    // The copy stops where the surfaces array begins: the array object itself means nothing in a
    // payload, so its elements follow the record instead.
    memcpy(r.description, &t, sizeof r.description);
    r.surface_count = t.surfaces.size();
    // Counted from the payload's start, not from `out`. A creation passes 56, the record's own
    // size; a reallocation writes the record at 48 and passes 104, which is 48 + 56, the same
    // place as `out + sizeof r`.
    r.surface_offset = list_offset;
    memcpy(out, &r, sizeof r);
    // Only the pointers are copied, so the surface data must stay alive until the device has run
    // the record. With no surfaces the copy is skipped, as data() may then be null.
    if (r.surface_count) memcpy(out + sizeof r, t.surfaces.data(), sizeof(void *) * u64(r.surface_count));
}

} // namespace

u32 resource_record_minimum_payload(u32 kind) {
    switch (kind) {
    case RESOURCE_ALLOC_VERTEX_BUFFER:
        return sizeof(BufferAllocRecord<VertexBufferDescription>);
    case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        return sizeof(BufferAllocWithCallbackRecord<VertexBufferDescription>);
    case RESOURCE_ALLOC_INDEX_BUFFER:
        return sizeof(BufferAllocRecord<IndexBufferDescription>);
    case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK:
        return sizeof(BufferAllocWithCallbackRecord<IndexBufferDescription>);
    case RESOURCE_ALLOC_VERTEX_DESCRIPTION:
        return sizeof(VertexDescription);
    case RESOURCE_ALLOC_RENDER_TARGET:
    case RESOURCE_DEALLOC_RENDER_TARGET:
        // The lower bound for both target types; a dependent target's record is longer.
        return sizeof(RenderTargetDescription);
    case RESOURCE_ALLOC_TEXTURE:
        // Without the surface pointers, whose number is known only once surface_count has been
        // read.
        return sizeof(TextureRecord);
    case RESOURCE_REALLOC_TEXTURE:
        return sizeof(TextureReallocRecord);
    case RESOURCE_ALLOC_RAW_BUFFER:
        return sizeof(BufferAllocRecord<RawBufferDescription>);
    case RESOURCE_ALLOC_CONSTANT_BUFFER:
        return sizeof(ConstantBufferDescription);
    default:
        return 8;
    }
}

// The event starts set, because alloc waits on it and a new context has no execution that would
// set it.
RenderResourceContext::RenderResourceContext(const Allocators &allocators,
                                             RenderResourceHandleAllocator &handles, RpsDataPool *pool)
    : handle_allocator(&handles), event(true, true, "RenderResourceContext"),
      scratch_allocator(*allocators.scratch),
      stream(*allocators.stream, COMMAND_STREAM_INITIAL_CAPACITY, pool) {}

// Waits for a running execution through reset, then returns the handles of recorded releases. The
// handle allocator must therefore outlive the context.
RenderResourceContext::~RenderResourceContext() {
    reset();
}

// `kind` and `cb` must agree: a callback kind needs a non-null `cb`. Both record layouts begin
// with the description and the data pointer, so a reader can fetch the data of either through the
// shorter one.
template <typename Description>
void RenderResourceContext::write_buffer_alloc(u32 kind, const Description &d,
                                               const RenderResourceCallback *cb) {
    // Resolved while recording, so the record holds a plain address. The bytes behind it are not
    // copied and must last until the device has read them.
    const void *data =
        reinterpret_cast<const void *>(resolved_buffer_data(d.data_source_kind, d.data_source));
    if (cb)
        write_record(stream, kind, BufferAllocWithCallbackRecord<Description>{d, data, *cb});
    else
        write_record(stream, kind, BufferAllocRecord<Description>{d, data});
}

void RenderResourceContext::alloc(RenderResource *d) {
    event.wait();
    const u32 type = d->type;
    switch (type) {
    case RenderResource::TEXTURE: {
        auto *t = reinterpret_cast<TextureDescription *>(d);
        // The streaming bit is part of the handle the caller sees. It needs no removal on release,
        // since the handle allocator keeps just index and generation.
        d->handle = handle_allocator->allocate(type) | (t->streaming ? u32(STREAMING_BIT) : 0u);
        // Three surfaces, for example, give 56 + 3 * 8 = 80 bytes.
        const u32 size = sizeof(TextureRecord) + sizeof(void *) * t->surfaces.size();
        write_texture(static_cast<u8 *>(stream.write(RESOURCE_ALLOC_TEXTURE, size, alignof(TextureRecord))),
                      *t, sizeof(TextureRecord));
        return;
    }
    case RenderResource::RENDER_TARGET:
    case RenderResource::DEPENDENT_RENDER_TARGET:
    case RenderResource::BACK_BUFFER: {
        d->handle = handle_allocator->allocate(type);
        const u32 bytes = render_target_size(type);
        memcpy(stream.write(RESOURCE_ALLOC_RENDER_TARGET, bytes, 8), d, bytes);
        return;
    }
    case RenderResource::CONSTANT_BUFFER:
        d->handle = handle_allocator->allocate(type);
        write_record(stream, RESOURCE_ALLOC_CONSTANT_BUFFER,
                     *reinterpret_cast<const ConstantBufferDescription *>(d));
        return;
    case RenderResource::VERTEX_BUFFER:
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_VERTEX_BUFFER,
                           *reinterpret_cast<const VertexBufferDescription *>(d), nullptr);
        return;
    case RenderResource::INDEX_BUFFER:
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_INDEX_BUFFER, *reinterpret_cast<const IndexBufferDescription *>(d),
                           nullptr);
        return;
    case RenderResource::RAW_BUFFER: {
        d->handle = handle_allocator->allocate(type);
        const RawBufferDescription &raw = *reinterpret_cast<const RawBufferDescription *>(d);
        // A raw buffer names its data directly, so nothing is resolved here.
        write_record(stream, RESOURCE_ALLOC_RAW_BUFFER,
                     BufferAllocRecord<RawBufferDescription>{raw, raw.data});
        return;
    }
    case RenderResource::VERTEX_DESCRIPTION:
        d->handle = handle_allocator->allocate(type);
        write_record(stream, RESOURCE_ALLOC_VERTEX_DESCRIPTION,
                     *reinterpret_cast<const VertexDescription *>(d));
        return;
    case RenderResource::SHADER:
    case RenderResource::DEVICE_FENCE: {
        d->handle = handle_allocator->allocate(type);
        const u32 kind = type == RenderResource::SHADER ? RESOURCE_ALLOC_SHADER : RESOURCE_ALLOC_DEVICE_FENCE;
        // The record holds the pointer, not a copy, so the description must not move or be freed
        // before the context is reset.
        write_record(stream, kind, ResourcePointerRecord{d});
        return;
    }
    default:
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::alloc", type);
    }
}

// Other types than vertex and index buffers are fatal, and no handle is taken for them. The
// callback is copied into the record, so the caller's object may go once the call returns.
void RenderResourceContext::alloc_with_callback(RenderResource *d, const RenderResourceCallback &callback) {
    event.wait();
    const u32 type = d->type;
    if (type == RenderResource::VERTEX_BUFFER) {
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK,
                           *reinterpret_cast<const VertexBufferDescription *>(d), &callback);
    } else if (type == RenderResource::INDEX_BUFFER) {
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK,
                           *reinterpret_cast<const IndexBufferDescription *>(d), &callback);
    } else {
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::alloc_with_callback", type);
    }
}

void RenderResourceContext::dealloc(RenderResource *d) {
    event.wait();
    // Indexed by resource type, so the order must follow the type values. The three render target
    // types share one record kind.
    static const u32 kinds[] = {
        RESOURCE_DEALLOC_TEXTURE,
        RESOURCE_DEALLOC_RENDER_TARGET,
        RESOURCE_DEALLOC_RENDER_TARGET,
        RESOURCE_DEALLOC_RENDER_TARGET,
        RESOURCE_DEALLOC_CONSTANT_BUFFER,
        RESOURCE_DEALLOC_VERTEX_BUFFER,
        RESOURCE_DEALLOC_INDEX_BUFFER,
        RESOURCE_DEALLOC_RAW_BUFFER,
        0,
        RESOURCE_DEALLOC_VERTEX_DESCRIPTION,
        RESOURCE_DEALLOC_SHADER,
        RESOURCE_DEALLOC_DEVICE_FENCE,
    };
    const u32 type = d->type;
    // Type 8 has no release record. Its table entry 0 would otherwise be read as
    // RESOURCE_ALLOC_VERTEX_BUFFER, and the bound check keeps larger types from reading past the
    // table.
    if (type == 8 || type > RenderResource::DEVICE_FENCE)
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::dealloc", type);
    if (kinds[type] == RESOURCE_DEALLOC_RENDER_TARGET) {
        const u32 bytes = render_target_size(type);
        memcpy(stream.write(RESOURCE_DEALLOC_RENDER_TARGET, bytes, 8), d, bytes);
    } else {
        // Writes the RenderResource head alone; type and handle are enough to find the resource.
        write_record(stream, kinds[type], *d);
    }
    // Must follow the write: cleared earlier, the record would carry NONE and reset could not
    // return the index.
    d->handle = NONE;
}

void RenderResourceContext::realloc(const TextureReallocRequest &request, const RenderResource *d) {
    if (request.type != RenderResource::TEXTURE)
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::realloc", request.type);
    auto *t = reinterpret_cast<const TextureDescription *>(d);
    const u32 size = sizeof(TextureReallocRecord) + sizeof(void *) * t->surfaces.size();
    // Layout of the payload: the request at 0, the texture record at 48 and the surface pointers
    // from 104. Ten surfaces make 104 + 80 = 184 bytes.
    u8 *p = static_cast<u8 *>(stream.write(RESOURCE_REALLOC_TEXTURE, size, alignof(TextureReallocRecord)));
    memcpy(p, &request, sizeof request);
    write_texture(p + offsetof(TextureReallocRecord, texture), *t, sizeof(TextureReallocRecord));
}

void RenderResourceContext::reset() {
    event.wait();
    // Executing the records moves the read position, so it is rewound to let the walk below see
    // them all again.
    stream.read_position = 0;
    CommandRecord r;
    while (stream.next_record(r)) {
        switch (r.kind) {
        case RESOURCE_DEALLOC_VERTEX_BUFFER:
        case RESOURCE_DEALLOC_VERTEX_DESCRIPTION:
        case RESOURCE_DEALLOC_INDEX_BUFFER:
        case RESOURCE_DEALLOC_SHADER:
        case RESOURCE_DEALLOC_DEVICE_FENCE:
        case RESOURCE_DEALLOC_RENDER_TARGET:
        case RESOURCE_DEALLOC_TEXTURE:
        case RESOURCE_DEALLOC_RAW_BUFFER:
        case RESOURCE_DEALLOC_CONSTANT_BUFFER: {
            // Works for render targets too, whose longer payload starts with the same head.
            const u32 handle = load_record<RenderResource>(r.payload).handle;
            // Releasing a description that never had a handle returns nothing.
            if (handle != NONE) handle_allocator->free(handle);
            break;
        }
        default:
            break;
        }
    }
    // Comes after the walk, which still reads the payloads. Scratch memory goes last, as the
    // records may point into it.
    stream.reset();
    scratch_allocator.empty();
}

} // namespace tarrowen

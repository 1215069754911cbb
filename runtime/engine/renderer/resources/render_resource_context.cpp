#include "engine/renderer/resources/render_resource_context.h"

#include "foundation/utility/error_handler.h"

#include <cstring>

namespace tarrowen {

using namespace render_resource_handle;

namespace {

// Fatal reports name this source and the recording function by their fixed names.
const char *const SOURCE = "runtime/engine/renderer/resources/render_resource_context";

[[noreturn]] void not_implemented(int line, const char *function, u32 type) {
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, line, function, "Not Implemented for type: '%u'",
                         type);
}

u32 render_target_size(u32 type) {
    return type == RenderResource::DEPENDENT_RENDER_TARGET ? sizeof(DependentRenderTargetDescription)
                                                           : sizeof(RenderTargetDescription);
}

// The first 48 bytes of the texture, its surface count, the offset of the pointer list (right
// after the count pair) and the pointers.
void write_texture(u8 *out, const TextureDescription &t, u32 list_offset) {
    memcpy(out, &t, 48);
    const u32 n = t.surfaces.size();
    u32 pair[2] = {n, list_offset};
    memcpy(out + 48, pair, 8);
    if (n) memcpy(out + 56, t.surfaces.data(), 8 * u64(n));
}

} // namespace

u32 resource_record_minimum_payload(u32 kind) {
    switch (kind) {
    case RESOURCE_ALLOC_VERTEX_BUFFER:
        return sizeof(VertexBufferDescription) + 8;
    case RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK:
        return sizeof(VertexBufferDescription) + 24;
    case RESOURCE_ALLOC_INDEX_BUFFER:
        return sizeof(IndexBufferDescription) + 8;
    case RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK:
        return sizeof(IndexBufferDescription) + 24;
    case RESOURCE_ALLOC_VERTEX_DESCRIPTION:
        return sizeof(VertexDescription);
    case RESOURCE_ALLOC_RENDER_TARGET:
    case RESOURCE_DEALLOC_RENDER_TARGET:
        return sizeof(RenderTargetDescription);
    case RESOURCE_ALLOC_TEXTURE:
        return 56;
    case RESOURCE_REALLOC_TEXTURE:
        return 104;
    case RESOURCE_ALLOC_RAW_BUFFER:
        return sizeof(RawBufferDescription) + 8;
    case RESOURCE_ALLOC_CONSTANT_BUFFER:
        return sizeof(ConstantBufferDescription);
    default:
        return 8;
    }
}

RenderResourceContext::RenderResourceContext(const Allocators &allocators,
                                             RenderResourceHandleAllocator &handles, RpsDataPool *pool)
    : handle_allocator(&handles), event(true, true, "RenderResourceContext"),
      scratch_allocator(*allocators.scratch),
      stream(*allocators.stream, COMMAND_STREAM_INITIAL_CAPACITY, pool) {}

RenderResourceContext::~RenderResourceContext() {
    reset();
}

void RenderResourceContext::write_buffer_alloc(u32 kind, const RenderResource *d, u32 head_bytes,
                                               const RenderResourceCallback *cb) {
    u32 source_kind;
    const void *source;
    if (d->type == RenderResource::VERTEX_BUFFER) {
        auto *vb = reinterpret_cast<const VertexBufferDescription *>(d);
        source_kind = vb->data_source_kind;
        source = vb->data_source;
    } else {
        auto *ib = reinterpret_cast<const IndexBufferDescription *>(d);
        source_kind = ib->data_source_kind;
        source = ib->data_source;
    }
    u8 *p = static_cast<u8 *>(stream.write(kind, head_bytes + (cb ? 24 : 8), 8));
    memcpy(p, d, head_bytes);
    const u64 data = resolved_buffer_data(source_kind, source);
    memcpy(p + head_bytes, &data, 8);
    if (cb) {
        const u64 words[2] = {reinterpret_cast<u64>(cb->function), reinterpret_cast<u64>(cb->argument)};
        memcpy(p + head_bytes + 8, words, 16);
    }
}

void RenderResourceContext::alloc(RenderResource *d) {
    event.wait();
    const u32 type = d->type;
    switch (type) {
    case RenderResource::TEXTURE: {
        auto *t = reinterpret_cast<TextureDescription *>(d);
        d->handle = handle_allocator->allocate(type) | (t->streaming ? u32(STREAMING_BIT) : 0u);
        write_texture(static_cast<u8 *>(stream.write(RESOURCE_ALLOC_TEXTURE, 56 + 8 * t->surfaces.size(), 8)),
                      *t, 56);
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
        memcpy(stream.write(RESOURCE_ALLOC_CONSTANT_BUFFER, 24, 8), d, 24);
        return;
    case RenderResource::VERTEX_BUFFER:
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_VERTEX_BUFFER, d, 48, nullptr);
        return;
    case RenderResource::INDEX_BUFFER:
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_INDEX_BUFFER, d, 40, nullptr);
        return;
    case RenderResource::RAW_BUFFER: {
        d->handle = handle_allocator->allocate(type);
        u8 *p = static_cast<u8 *>(stream.write(RESOURCE_ALLOC_RAW_BUFFER, 40, 8));
        memcpy(p, d, 32);
        memcpy(p + 32, &reinterpret_cast<const RawBufferDescription *>(d)->data, 8);
        return;
    }
    case RenderResource::VERTEX_DESCRIPTION:
        d->handle = handle_allocator->allocate(type);
        memcpy(stream.write(RESOURCE_ALLOC_VERTEX_DESCRIPTION, sizeof(VertexDescription), 4), d,
               sizeof(VertexDescription));
        return;
    case RenderResource::SHADER:
    case RenderResource::DEVICE_FENCE: {
        d->handle = handle_allocator->allocate(type);
        const u64 pointer = reinterpret_cast<u64>(d);
        const u32 kind = type == RenderResource::SHADER ? RESOURCE_ALLOC_SHADER : RESOURCE_ALLOC_DEVICE_FENCE;
        memcpy(stream.write(kind, 8, 8), &pointer, 8);
        return;
    }
    default:
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::alloc", type);
    }
}

void RenderResourceContext::alloc_with_callback(RenderResource *d, const RenderResourceCallback &callback) {
    event.wait();
    const u32 type = d->type;
    if (type == RenderResource::VERTEX_BUFFER) {
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK, d, 48, &callback);
    } else if (type == RenderResource::INDEX_BUFFER) {
        d->handle = handle_allocator->allocate(type);
        write_buffer_alloc(RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK, d, 40, &callback);
    } else {
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::alloc_with_callback", type);
    }
}

void RenderResourceContext::dealloc(RenderResource *d) {
    event.wait();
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
    if (type == 8 || type > RenderResource::DEVICE_FENCE)
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::dealloc", type);
    if (kinds[type] == RESOURCE_DEALLOC_RENDER_TARGET) {
        const u32 bytes = render_target_size(type);
        memcpy(stream.write(RESOURCE_DEALLOC_RENDER_TARGET, bytes, 8), d, bytes);
    } else {
        memcpy(stream.write(kinds[type], sizeof(RenderResource), 4), d, sizeof(RenderResource));
    }
    d->handle = NONE;
}

void RenderResourceContext::realloc(const TextureReallocRequest &request, const RenderResource *d) {
    if (request.type != RenderResource::TEXTURE)
        not_implemented(__LINE__, "tarrowen::RenderResourceContext::realloc", request.type);
    auto *t = reinterpret_cast<const TextureDescription *>(d);
    u8 *p = static_cast<u8 *>(stream.write(RESOURCE_REALLOC_TEXTURE, 104 + 8 * t->surfaces.size(), 8));
    memcpy(p, &request, sizeof request);
    write_texture(p + sizeof request, *t, 104);
}

void RenderResourceContext::reset() {
    event.wait();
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
            u32 handle;
            memcpy(&handle, static_cast<const u8 *>(r.payload) + 4, 4);
            // Releasing a description that never had a handle returns nothing.
            if (handle != NONE) handle_allocator->free(handle);
            break;
        }
        default:
            break;
        }
    }
    stream.reset();
    scratch_allocator.empty();
}

} // namespace tarrowen

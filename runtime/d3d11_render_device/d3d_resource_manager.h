#pragma once

#include "d3d11_render_device/d3d_shader.h"
#include "d3d11_render_device/d3d_texture.h"
#include "engine/renderer/resources/render_resource.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class D3DRenderContext;
class D3DRenderDevice;

// Records of one kind by position, and the positions given back (reused last freed first).
// Records are never removed: a freed position keeps its cleared record.
template <typename T> struct RecordTable {
    explicit RecordTable(Allocator &a) : records(a), free(a) {}
    Array<T> records;
    Array<u32> free;
};

// Maps every render resource handle through one slot table to the record behind it, and owns the
// records and the creators that fill them. Render thread, but for updates of live records.
// Clears a render target just made: depth to 1 and stencil to 0, or every target view to zero.
void clear_new_render_target(ID3D11DeviceContext *context, D3DRenderTarget &record);

class D3DResourceManager : public ChildAllocator {
public:
    enum : u32 { NO_RECORD = 0xFFFFFFFF };

    D3DResourceManager(D3DRenderDevice &device, Allocator &backing);
    ~D3DResourceManager() override;
    D3DResourceManager(const D3DResourceManager &) = delete;
    D3DResourceManager &operator=(const D3DResourceManager &) = delete;

    // Creates the record of a new handle (types without a table get none).
    void alloc(const RenderResource &description, const void *data);
    // Releases it; a handle without a record changes nothing.
    void dealloc(const RenderResource &description);
    // Refills a live resource's data on the context's device context.
    void update(D3DRenderContext &context, const RenderResource &description, const void *data);

    // The record position of a handle, or NO_RECORD.
    u32 slot(u32 handle) const;
    D3DConstantBuffer *constant_buffer(u32 handle);
    D3DTexture *texture(u32 handle);
    // Types 1 to 3.
    D3DRenderTarget *render_target(u32 handle);
    // Copies subresource 0 of a texture or render target into another of the same kind.
    void copy(D3DRenderContext &context, u32 destination, u32 source, const u32 *box);

    // Covers the handle's index; new entries are NO_RECORD.
    void grow_slots(u32 handle);
    // Takes a position in `table` for the handle (the last freed one first) and records it.
    template <typename T> u32 take_position(RecordTable<T> &table, u32 handle) {
        u32 position;
        if (!table.free.empty()) {
            position = table.free.back();
            table.free.pop_back();
        } else {
            position = table.records.size();
            table.records.resize(position + 1);
        }
        slots[render_resource_handle::index(handle)] = position;
        return position;
    }
    // Gives a position back once its record is cleared.
    template <typename T> void give_back(RecordTable<T> &table, u32 handle) {
        u32 &s = slots[render_resource_handle::index(handle)];
        table.free.push_back(s);
        s = NO_RECORD;
    }

    D3DRenderDevice &device;
    Array<u32> slots;
    // Render targets by pointer: render contexts and the copy cache keep them across growth.
    RecordTable<D3DRenderTarget *> render_targets;
    RecordTable<D3DTexture> textures;
    RecordTable<D3DConstantBuffer> constant_buffers;
    D3DConstantBufferManager *constant_buffer_manager;
    D3DTextureCreator *texture_creator;
    D3DRenderTargetCopyCache *copy_cache;
};

} // namespace tarrowen

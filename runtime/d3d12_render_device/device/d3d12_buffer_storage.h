#pragma once

#include "d3d12_render_device/device/d3d12_buffer_pool.h"
#include "d3d12_render_device/device/d3d12_resource_context.h"
#include "d3d12_render_device/device/d3d12_upload_batch.h"

// Vertex, index and raw buffers as ranges of the memory services' buffer pools, and the per-draw
// data that goes to the upload rings instead.
namespace tarrowen::buffer_storage {

void create_vertex(d3d12_resource_context &context, d3d12_gpu_record &record, u32 count, u32 stride);
// Refills; storage too small for the data is placed anew. False when the batch could not stage it.
bool update_vertex(d3d12_gpu_record &record, u32 count, u32 stride, const void *data,
                   D3D12UploadBatch &batch);
void create_index(d3d12_resource_context &context, d3d12_gpu_record &record, u32 count, bool wide);
bool update_index(d3d12_gpu_record &record, u32 count, bool wide, const void *data, D3D12UploadBatch &batch);
void create_raw(d3d12_resource_context &context, d3d12_gpu_record &record, u32 size);
bool update_raw(d3d12_gpu_record &record, u32 size, const void *data, D3D12UploadBatch &batch);
// Gives the range back to its pool (and a raw buffer's descriptor) and drops the page reference.
void release(d3d12_resource_context &context, d3d12_gpu_record &record, u32 type);

// The creators of vertex, index and raw buffers (types 5 to 7).
void install_creators(d3d12_resource_creator *creators);

// Room for per-frame data in the calling thread's constant ring (the spill ring when that is
// full) at an aligned offset; a gpu address of 0 when neither has room.
struct ConstantSpace {
    u8 *cpu;
    u64 gpu;
    D3D12UploadRingBuffer *ring;
    u32 offset;
};
ConstantSpace reserve_constant_bytes(u32 size, u32 alignment, D3D12UploadRingBuffer *ring);
// Data that has no buffer of its own: copied there at a 256-aligned offset; 0 when neither has
// room.
u64 upload_constant_bytes(const void *data, u32 size, D3D12UploadRingBuffer *ring);

// The shader view of a raw buffer of `size` bytes read as elements of the format.
D3D12_SHADER_RESOURCE_VIEW_DESC describe_dynamic_raw_buffer(u32 size, u32 element_format);

} // namespace tarrowen::buffer_storage

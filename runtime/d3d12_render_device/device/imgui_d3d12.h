#pragma once

#include "d3d12/d3d12.h"
#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class d3d12_resource_context;
struct DebugGuiDrawData;

// Draws the debug GUI's draw data into the bound render target at present time. Descriptor 0 of
// the debug GUI heap holds the font atlas; a draw whose texture id is not the font's names an
// engine texture, whose view is copied into slots 1..127 for that frame. Render thread only.
namespace imgui_d3d12 {

enum : u32 { HEAP_SLOTS = 128, VERTEX_SLACK = 5000, INDEX_SLACK = 10000, VERTEX_SIZE = 20 };

// The frame's buffers, grown to fit the frame and kept.
struct FrameBuffers {
    ID3D12Resource *indices;
    ID3D12Resource *vertices;
    u32 vertex_capacity;
    u32 index_capacity;
};

bool init(ID3D12Device *device, ID3D12CommandQueue *queue, u32 frames_in_flight, u32 format,
          D3D12_CPU_DESCRIPTOR_HANDLE font_cpu, D3D12_GPU_DESCRIPTOR_HANDLE font_gpu, Allocator &allocator);
// False without a device or when the root signature or the pipeline cannot be made. The font atlas
// is uploaded when a debug GUI context exists, else at the first frame drawn.
bool create_device_objects();
void create_fonts_texture();
// Records the GUI into the list; the caller has bound the target and the debug GUI heap.
void render_draw_data(const DebugGuiDrawData &data, ID3D12GraphicsCommandList *list,
                      d3d12_resource_context *resources);
// Releases every object and the frame records.
void invalidate_device_objects();

// What the tests look at.
const FrameBuffers *frame(u32 index);
u32 frame_count();
bool ready();
// The device the renderer draws with; null before init and after invalidation.
ID3D12Device *device();

} // namespace imgui_d3d12

} // namespace tarrowen

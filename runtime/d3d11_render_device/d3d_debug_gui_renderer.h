#pragma once

#include "d3d11/d3d11.h"
#include "foundation/types.h"

namespace tarrowen {

class D3DResourceManager;
struct DebugGuiDrawData;

// Draws the debug GUI's draw data onto the immediate context's current render target, just before
// a present. The font atlas is a view of the renderer's own; any other texture id is an engine
// render-resource handle, sampled with point filtering and clamping. One renderer a process,
// owned by the device that initialised it; render thread only.
class DebugGuiRenderer {
public:
    enum : u32 { VERTEX_SLACK = 5000, INDEX_SLACK = 10000, VERTEX_SIZE = 20 };

    // Keeps the device and context when the device's DXGI factory can be reached.
    static bool init(ID3D11Device *device, ID3D11DeviceContext *context);
    // False without a device or when a shader or the input layout cannot be made. The font atlas
    // is made now when a debug GUI context exists, else at the first frame drawn.
    static bool create_device_objects();
    static void create_fonts_texture();
    // Releases every object (and the atlas's texture id) and forgets the device; init starts again.
    static void invalidate_device_objects();
    // The buffers grow to fit the frame and are kept; the context's state is the same afterwards.
    static void render_draw_data(const DebugGuiDrawData &data, D3DResourceManager &resources);

    // What the device and the tests look at.
    static bool ready();
    static ID3D11Device *device();
    static u32 vertex_capacity();
    static u32 index_capacity();
    static ID3D11Buffer *vertex_buffer();
    static ID3D11ShaderResourceView *font_view();
};

} // namespace tarrowen

#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderDevice;

// The device's answers to four entries of the plug-ins' render-interface table (`null_a`,
// `api_texture_2d`, `swap_chain_word`, `null_b`). Both executables link the table; the Direct3D 11
// executable's device factory fills these, and the table asks them only while `render_device_kind`
// says Direct3D 11, so the Direct3D 12 executable keeps its own answers.
struct PluginDeviceAnswers {
    void *(*device)(RenderDevice &device); // its ID3D11Device
    // {resource, linear view, sRGB view} of the render target with the handle; zero for none.
    void (*texture_2d)(RenderDevice &device, u32 handle, void *out);
    void *(*swap_chain)(RenderDevice &device, u32 swap_chain); // its IDXGISwapChain, or null
    // The view number of (array slice, mip) in the default swap chain's back buffer.
    u32 (*back_buffer_view)(RenderDevice &device, u32 array_slice, u32 mip);
};
inline PluginDeviceAnswers plugin_device_answers = {};

} // namespace tarrowen

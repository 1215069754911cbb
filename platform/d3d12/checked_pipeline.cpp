/*
 * Checks the shader containers of a graphics pipeline before the device sees them. The first one
 * that does not open ends the call with E_INVALIDARG and a message naming its stage; otherwise the
 * device's own result is returned.
 */
#include "d3d12/d3d12.h"

#include "dxbc/dxbc_container.h"

#include <cstdio>

namespace tarrowen::d3d12 {

namespace {

// Checks one shader of a pipeline; an empty slot passes.
bool check_shader(const D3D12_SHADER_BYTECODE &code, const char *stage, char *error, size_t error_size) {
    // Only a null pointer with zero length counts as empty; a null pointer with a length goes to
    // the reader.
    if (!code.pShaderBytecode && code.BytecodeLength == 0) return true;
    dxbc::ContainerReader reader;
    const dxbc::ContainerError e = reader.open(code.pShaderBytecode, code.BytecodeLength);
    if (e == dxbc::ContainerError::NONE) return true;
    if (error && error_size) snprintf(error, error_size, "%s shader: %s", stage, dxbc::error_text(e));
    return false;
}

} // namespace

HRESULT create_graphics_pipeline_state(ID3D12Device *device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC &desc,
                                       REFIID iid, void **pipeline, char *error, size_t error_size) {
    if (pipeline) *pipeline = nullptr;
    // Cleared first, so a failure from the device itself leaves an empty message.
    if (error && error_size) error[0] = 0;
    if (!check_shader(desc.VS, "vertex", error, error_size) ||
        !check_shader(desc.PS, "pixel", error, error_size) ||
        !check_shader(desc.DS, "domain", error, error_size) ||
        !check_shader(desc.HS, "hull", error, error_size) ||
        !check_shader(desc.GS, "geometry", error, error_size))
        return E_INVALIDARG;
    return device->CreateGraphicsPipelineState(&desc, iid, pipeline);
}

} // namespace tarrowen::d3d12

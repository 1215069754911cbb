#pragma once

#include "d3d11/child.h"
#include "d3d11/shader_declarations.h"

namespace tarrowen::d3d11 {

class Device;

// What every shader object keeps: its bytecode (a copy), what it declares and an id that the
// pipeline caches use in place of the object's address (which a later object may reuse).
struct ShaderData {
    u8 *bytecode;
    size_t size;
    u64 id;
    ShaderDeclarations declarations;
    // Made by CreateGeometryShaderWithStreamOutput, and the stream it rasterizes.
    bool stream_output;
    u32 rasterized_stream;
    D3D11_SO_DECLARATION_ENTRY *so_entries; // one block with the names
    u32 so_entry_count;
    UINT so_strides[D3D11_SO_BUFFER_SLOT_COUNT];
    u32 so_stride_count;
    // Declares volume or cube resources (whose null views need textures of the context's own).
    bool volume_resources;
    bool cube_resources;
};

template <typename I> class ShaderObject final : public Child<I> {
public:
    ShaderObject(ID3D11Device *device, const IID &iid) : Child<I>(device), _iid(iid) {}
    ~ShaderObject() override {
        free(data.bytecode);
        free(data.so_entries);
    }
    ShaderData data = {};

private:
    bool answers(REFIID iid) const override { return this->is(iid, _iid); }
    const IID &_iid;
};

template <typename I> ShaderData *shader_data(I *shader) {
    return shader ? &static_cast<ShaderObject<I> *>(shader)->data : nullptr;
}

// An input layout: its elements with copies of their names, and an id for the pipeline caches.
class InputLayout final : public Child<ID3D11InputLayout> {
public:
    using Child::Child;
    ~InputLayout() override { free(elements); }
    D3D11_INPUT_ELEMENT_DESC *elements = nullptr;
    u32 count = 0;
    u64 id = 0;

private:
    bool answers(REFIID iid) const override { return is(iid, IID_ID3D11InputLayout); }
};

inline InputLayout *layout_of(ID3D11InputLayout *layout) {
    return static_cast<InputLayout *>(layout);
}

// Ids for shaders and layouts, never 0.
u64 next_object_id();

// The program type each creation expects.
HRESULT create_shader(Device &device, const void *bytecode, SIZE_T size, ProgramType type, void **out);
HRESULT create_input_layout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *bytecode,
                            SIZE_T size, Device &device, ID3D11InputLayout **out);

} // namespace tarrowen::d3d11

/*
 * Turns an application's bytecode and element lists into shader and input-layout objects that own
 * copies of what they were given. Both creators parse the bytecode with read_shader_declarations
 * before anything is allocated, and a null out ends the call with S_FALSE once the checks have
 * passed. An object is made first and its memory blocks after it, so a failed allocation is undone
 * by releasing the object. The ids come from the device's pipelines() by content, with
 * next_object_id as the fallback for layouts.
 */
#include "d3d11/shader.h"

#include "d3d11/device.h"
#include "foundation/utility/log.h"

#include <cstdio>
#include <strings.h>

namespace tarrowen::d3d11 {
namespace {

const char *program_name(ProgramType type) {
    switch (type) {
    case ProgramType::PIXEL:
        return "pixel shader";
    case ProgramType::VERTEX:
        return "vertex shader";
    case ProgramType::GEOMETRY:
        return "geometry shader";
    case ProgramType::HULL:
        return "hull shader";
    case ProgramType::DOMAIN:
        return "domain shader";
    case ProgramType::COMPUTE:
        return "compute shader";
    }
    return "shader";
}

void log_refusal(ProgramType type, const char *what) {
    char text[192];
    snprintf(text, sizeof(text), "%s refused: %s", program_name(type), what);
    logging::log_error("d3d11", text);
}

// ShaderObject keeps iid as a reference, so it must outlive the shader; the IID_ globals passed
// below do.
template <typename I> I *make_shader(Device &device, const IID &iid) {
    return Child<I>::template create<ShaderObject<I>>(static_cast<ID3D11Device *>(&device), iid);
}

// A layout's id by what it describes: the elements with their names in place of the pointers.
u64 layout_id(Device &device, const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, size_t names) {
    // names counts the terminators too. With 32-byte elements, POSITION and TEXCOORD give 2 * 32 +
    // 9 + 9 = 82 bytes.
    const size_t size = count * sizeof(D3D11_INPUT_ELEMENT_DESC) + names;
    u8 *content = static_cast<u8 *>(malloc(size ? size : 1));
    // Without the scratch block the layout still gets an id, just not one derived from its
    // content, so creation goes on.
    if (!content) return next_object_id();
    D3D11_INPUT_ELEMENT_DESC *described = reinterpret_cast<D3D11_INPUT_ELEMENT_DESC *>(content);
    // SemanticName stays null in the copy. The names follow the array as text instead, so the same
    // layout given from other addresses yields the same bytes.
    memset(described, 0, count * sizeof(D3D11_INPUT_ELEMENT_DESC));
    u8 *text = content + count * sizeof(D3D11_INPUT_ELEMENT_DESC);
    for (UINT i = 0; i < count; ++i) {
        // Field by field: the padding stays zero.
        described[i].SemanticIndex = elements[i].SemanticIndex;
        described[i].Format = elements[i].Format;
        described[i].InputSlot = elements[i].InputSlot;
        described[i].AlignedByteOffset = elements[i].AlignedByteOffset;
        described[i].InputSlotClass = elements[i].InputSlotClass;
        described[i].InstanceDataStepRate = elements[i].InstanceDataStepRate;
        const size_t n = strlen(elements[i].SemanticName) + 1;
        memcpy(text, elements[i].SemanticName, n);
        text += n;
    }
    const u64 id = device.pipelines().content_id(content, size);
    free(content);
    return id;
}

} // namespace

// The increment comes before the read, so the first id is 1. Relaxed order is enough because
// callers need only distinct numbers, not ordering of other memory.
u64 next_object_id() {
    static u64 last = 0;
    return __atomic_add_fetch(&last, 1, __ATOMIC_RELAXED);
}

// Writes *out only on success. The copy of the bytecode belongs to the shader object, so the
// caller may free its own afterwards.
HRESULT create_shader(Device &device, const void *bytecode, SIZE_T size, ProgramType type, void **out) {
    ShaderDeclarations declarations;
    const char *error = nullptr;
    if (!read_shader_declarations(bytecode, size, declarations, &error)) {
        log_refusal(type, error);
        return E_INVALIDARG;
    }
    // The stage is read from the bytecode itself: a compute program (5) given where a pixel shader
    // (0) is expected stops here.
    if (declarations.type != type) {
        log_refusal(type, "the bytecode is of another stage");
        return E_INVALIDARG;
    }
    if (!out) return S_FALSE; // a validation-only call, as Direct3D 11 allows
    ShaderData *data = nullptr;
    IUnknown *made = nullptr;
    switch (type) {
// Each stage needs its own ShaderObject instantiation, so the macro writes one case per interface.
// When creation fails, shader_data returns null and made stays null, which the check after the
// switch catches before data is used.
#define ULM_D3D11_MAKE(Type, I)                                                                              \
    case ProgramType::Type: {                                                                                \
        I *shader = make_shader<I>(device, IID_##I);                                                         \
        data = shader_data(shader);                                                                          \
        made = shader;                                                                                       \
        break;                                                                                               \
    }
        ULM_D3D11_MAKE(VERTEX, ID3D11VertexShader)
        ULM_D3D11_MAKE(HULL, ID3D11HullShader)
        ULM_D3D11_MAKE(DOMAIN, ID3D11DomainShader)
        ULM_D3D11_MAKE(GEOMETRY, ID3D11GeometryShader)
        ULM_D3D11_MAKE(PIXEL, ID3D11PixelShader)
        ULM_D3D11_MAKE(COMPUTE, ID3D11ComputeShader)
#undef ULM_D3D11_MAKE
    }
    if (!made) return E_OUTOFMEMORY;
    data->bytecode = static_cast<u8 *>(malloc(size));
    if (!data->bytecode) {
        // The bytecode pointer is still null here, so the destructor has nothing of it to free.
        made->Release();
        return E_OUTOFMEMORY;
    }
    memcpy(data->bytecode, bytecode, size);
    data->size = size;
    data->id = device.pipelines().content_id(bytecode, size);
    data->declarations = declarations;
    // Walks all 128 registers; undeclared ones hold DIMENSION_UNKNOWN and set neither flag.
    for (u8 dimension : declarations.resource_dimensions) {
        data->volume_resources |= dimension == DIMENSION_TEXTURE3D;
        data->cube_resources |= dimension == DIMENSION_TEXTURECUBE;
    }
    *out = made;
    return S_OK;
}

HRESULT create_input_layout(const D3D11_INPUT_ELEMENT_DESC *elements, UINT count, const void *bytecode,
                            SIZE_T size, Device &device, ID3D11InputLayout **out) {
    // A count of 0 is accepted, even with a null elements pointer, for shaders that read no vertex
    // data.
    if (count > D3D11_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT || (count && !elements)) return E_INVALIDARG;
    ShaderDeclarations declarations;
    const char *error = nullptr;
    if (!read_shader_declarations(bytecode, size, declarations, &error)) {
        log_refusal(ProgramType::VERTEX, error);
        return E_INVALIDARG;
    }
    size_t names = 0;
    for (UINT i = 0; i < count; ++i) {
        // The null check must come before any strlen; the later loops and layout_id rely on it and
        // do not test the names again.
        if (!elements[i].SemanticName || elements[i].InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
            return E_INVALIDARG;
        names += strlen(elements[i].SemanticName) + 1;
    }
    // Every input the shader reads (system values aside) must come from the layout.
    for (u32 i = 0; i < declarations.input_count; ++i) {
        const SignatureElement &input = declarations.inputs[i];
        if (input.system_value != 0) continue;
        bool given = false;
        // Only the semantic name, in any letter case, and its index are compared: "texcoord" with
        // index 1 satisfies TEXCOORD1. Elements the shader does not read are no error.
        for (UINT j = 0; j < count && !given; ++j)
            given = elements[j].SemanticIndex == input.index &&
                    strcasecmp(elements[j].SemanticName, input.name) == 0;
        if (!given) {
            char text[160];
            snprintf(text, sizeof(text), "input layout refused: the vertex shader's input %s%u is not given",
                     input.name, input.index);
            logging::log_error("d3d11", text);
            return E_INVALIDARG;
        }
    }
    if (!out) return S_FALSE;
    InputLayout *layout = Child<ID3D11InputLayout>::create<InputLayout>(static_cast<ID3D11Device *>(&device));
    if (!layout) return E_OUTOFMEMORY;
    // One block holds the elements and then their names, so the destructor's single free releases
    // both.
    const size_t bytes = count * sizeof(D3D11_INPUT_ELEMENT_DESC) + names;
    layout->elements = static_cast<D3D11_INPUT_ELEMENT_DESC *>(malloc(bytes ? bytes : 1));
    if (!layout->elements) {
        layout->Release();
        return E_OUTOFMEMORY;
    }
    char *text = reinterpret_cast<char *>(layout->elements + count);
    for (UINT i = 0; i < count; ++i) {
        // The struct copy brings the caller's name pointer with it; it is replaced below so that
        // the layout keeps no pointer into the caller's memory.
        layout->elements[i] = elements[i];
        const size_t n = strlen(elements[i].SemanticName) + 1;
        memcpy(text, elements[i].SemanticName, n);
        layout->elements[i].SemanticName = text;
        text += n;
    }
    layout->count = count;
    // By now text stands just past the last terminator, so the difference is the total length of
    // the names.
    layout->id =
        layout_id(device, layout->elements, count, text - reinterpret_cast<char *>(layout->elements + count));
    *out = layout;
    return S_OK;
}

} // namespace tarrowen::d3d11

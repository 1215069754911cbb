/*
 * Turns a vertex declaration into D3D12 input elements. The engine's codes index two constant
 * tables, so each code is checked against its table's length before use, and an element's byte
 * offset is the summed size of the elements before it on the same stream.
 */
#include "d3d12_render_device/shader/d3d12_input_elements.h"

#include "engine/renderer/resources/render_resource.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

namespace {

// The position in the array is the engine's semantic code, so the order is fixed. Output elements
// point at these literals, which live as long as the program.
const char *const SEMANTICS[] = {"POSITION", "NORMAL", "TANGENT",      "BINORMAL",
                                 "TEXCOORD", "COLOR",  "BLENDINDICES", "BLENDWEIGHTS"};

struct DataType {
    u32 format;
    u32 bytes; // per element: bytes per component x components
};
// Three-component 16-bit and four-component 8-bit integer types have no matching format.
const DataType TYPES[] = {{41, 4}, {16, 8}, {6, 12}, {2, 16}, {28, 4}, {59, 2}, {38, 4},
                          {0, 6},  {14, 8}, {43, 4}, {18, 8}, {8, 12}, {4, 16}, {0, 4},
                          {54, 2}, {34, 4}, {0, 6},  {10, 8}, {28, 4}, {42, 4}};

// The loop keeps the noreturn promise even if the error call comes back.
[[noreturn]] void damaged(const char *what, u32 value) {
    error_handler::error(CRASH_KIND_FATAL, "runtime/d3d12_render_device/shader/d3d12_input_elements", 30,
                         "tarrowen::build_input_elements", "Damaged vertex declaration: %s %u", what, value);
    for (;;) {
    }
}

} // namespace

void build_input_elements(const VertexDescription &d, Array<D3D12_INPUT_ELEMENT_DESC> &elements) {
    if (d.element_count > 16) damaged("element count", d.element_count);
    u32 offsets[D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    for (u32 i = 0; i < d.element_count; ++i) {
        const VertexElement &e = d.elements[i];
        if (e.semantic >= sizeof SEMANTICS / sizeof *SEMANTICS) damaged("semantic", e.semantic);
        if (e.format >= sizeof TYPES / sizeof *TYPES) damaged("data type", e.format);
        if (e.stream >= D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT) damaged("input slot", e.stream);
        D3D12_INPUT_ELEMENT_DESC out = {};
        out.SemanticName = SEMANTICS[e.semantic];
        out.SemanticIndex = e.semantic_index;
        out.Format = DXGI_FORMAT(TYPES[e.format].format);
        out.InputSlot = e.stream;
        // Type 2 elements (12 bytes) on streams 0, 1 and 0 again get offsets 0, 0 and 12.
        out.AlignedByteOffset = offsets[e.stream];
        out.InputSlotClass = e.per_instance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                                            : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        // D3D12 requires a step rate of 0 for per-vertex data; 1 moves to the next element with
        // each instance.
        out.InstanceDataStepRate = e.per_instance ? 1 : 0;
        elements.push_back(out);
        offsets[e.stream] += TYPES[e.format].bytes;
    }
}

} // namespace tarrowen

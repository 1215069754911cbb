#pragma once

#include "d3d12/d3d12.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct VertexDescription;

// Appends one input element per element of the declaration: semantic names and formats from the
// engine's codes, offsets running per input slot (each slot starts at 0). Codes outside the
// tables, or more than 16 elements, end the process.
void build_input_elements(const VertexDescription &declaration, Array<D3D12_INPUT_ELEMENT_DESC> &elements);

} // namespace tarrowen

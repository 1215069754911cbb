#pragma once

#include "d3d12/d3d12.h"

namespace tarrowen::d3d12 {

// Makes ID3D12Fence::SetEventOnCompletion with a null event block until the fence reaches the
// value, as Direct3D does, for every fence of the process (vkd3d returns at once and would later
// signal a null handle). Called by D3D12CreateDevice; false when the fix could not be applied.
bool mend_null_event_waits(ID3D12Device *device);

} // namespace tarrowen::d3d12

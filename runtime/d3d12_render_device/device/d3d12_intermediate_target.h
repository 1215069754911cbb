#pragma once

#include "d3d12_render_device/device/d3d12_resource_context.h"

namespace tarrowen {

class d3d12_state_tracker;

// A render target that a bound target is copied into so that a shader can read it while it is
// bound: made once per distinct size and format, kept until the resource context goes.
struct IntermediateTarget {
    RenderTargetDescription description;
    d3d12_gpu_record record;
};

// The description an intermediate of this target is made from.
RenderTargetDescription intermediate_description(const d3d12_gpu_record &source);
// The intermediate whose description matches in format, kind, size, layers, mips and samples; made
// by the render-target creator when there is none.
d3d12_gpu_record *find_intermediate_target(d3d12_resource_context &context,
                                           const RenderTargetDescription &description);
// The intermediate for the description; while the pending-copy counter is not 0 the source's
// contents are copied into it first (the copy left in COPY_DEST, the source back in its target
// state) and the counter drops by one.
d3d12_gpu_record *copy_to_intermediate(ID3D12GraphicsCommandList *list, d3d12_resource_context &context,
                                       d3d12_state_tracker &tracker, u32 &pending_copies,
                                       const RenderTargetDescription &description, d3d12_gpu_record &source);
void release_intermediate_targets(d3d12_resource_context &context);

} // namespace tarrowen

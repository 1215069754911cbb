#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderResourceSet;
struct RenderTargetDescription;

// The pixel size of a named render target of a resource set (the global one, in practice) when it
// is drawn into a window of the given client size.
namespace render_target_size {

// Back buffer: the window's size, at least 8 x 8 (1280 x 720 with rendering off). Relative: its
// parent's size times its factors, rounded up, at least 1. Fixed: its own size. Any other kind,
// or a name the set lacks, leaves the outputs as they are.
void resolve(const RenderResourceSet *set, u32 name, u32 window_width, u32 window_height, bool rendering,
             u32 &width, u32 &height);
void resolve(const RenderTargetDescription *target, u32 window_width, u32 window_height, bool rendering,
             u32 &width, u32 &height);

} // namespace render_target_size
} // namespace tarrowen

#pragma once

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

class Allocator;

// A prepared draw header for RenderContext::render_raw (the draw payload layout, DrawPayload
// offsets) followed by its resource heads. Blocks are zero-filled, 4-aligned, and their size is in
// the header.
namespace draw_description {

enum : u32 { HEADER_SIZE = 112, VARIATION_MARKER = 0x1337B00B };

// A zeroed block of the header and room for `heads` resource heads; null when the allocation fails.
u8 *allocate(Allocator &a, u32 heads);
u32 resource_count(const u8 *description);
RenderResource *resources(u8 *description);
const RenderResource *resources(const u8 *description);
// Appends the head; a full block first moves to one with room for two more heads (the old block is
// freed). Returns the description, possibly moved.
u8 *add_resource(Allocator &a, u8 *description, RenderResource head);
// Removes every head with the handle, keeping the order of the others.
void remove_resource(u8 *description, u32 handle);

} // namespace draw_description

} // namespace tarrowen

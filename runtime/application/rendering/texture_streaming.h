#pragma once

#include "foundation/types.h"

namespace tarrowen {

class RenderInterface;

// Script-side requests to the texture streamer, from any thread: each is posted to the render
// thread in ring order. Without a streamer (rendering off) they do nothing.
namespace texture_streaming {

enum StreamerFunction : u32 { HIGHEST_LEVELS, FLUSH_TEXTURES, FLUSH_STAGING };

void request_mip_level(RenderInterface &ri, u64 name, u32 level);
// Every listed texture below its full level is asked for it; the list is copied.
void request_levels(RenderInterface &ri, const u32 *handles, u32 count);
void call_streamer(RenderInterface &ri, StreamerFunction function);
// True when none of the handles is a streamed texture below its full level as of the last pass.
bool all_levels_loaded(RenderInterface &ri, const u32 *handles, u32 count);

} // namespace texture_streaming
} // namespace tarrowen

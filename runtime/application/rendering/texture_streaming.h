#pragma once

#include "foundation/types.h"

namespace tarrowen {

class MeshObject;
class RenderInterface;
class Unit;
template <typename T> struct Array;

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

// The handles of the streamed textures bound to the materials of the meshes.
void streamed_textures(const Array<MeshObject *> &meshes, Array<u32> &out);
// Asks for the full levels of the unit's streamed textures, inside the error context "unit"; a
// unit without any, or no unit, posts nothing.
void request_all_mips_for_unit(RenderInterface &ri, const Unit *unit);
// False when one of the unit's streamed textures is below its full level as of the last pass;
// true otherwise, also for no unit.
bool is_all_mips_loaded_for_unit(RenderInterface &ri, const Unit *unit);

} // namespace texture_streaming
} // namespace tarrowen

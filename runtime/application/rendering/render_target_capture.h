#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

class RenderInterface;

// Reads the global render target of that name back on the render thread (command 17), waits for
// the pixels and writes them to `path` as a DDS image. Null on success, else why not (the reason
// is also logged).
const char *save_render_target(RenderInterface &ri, IdString32 name, const char *path);

} // namespace tarrowen

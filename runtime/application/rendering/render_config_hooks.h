#pragma once

#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class LayerManager;
class RenderResourceContext;

// What loading the render configuration asks of the shader libraries and the render worlds. Their owners fill
// these in; a null member does nothing.
struct RenderConfigHooks {
    // Shader library groups named by "shader_libraries" (the render interface's library loader
    // unless replaced), called with `library_user`.
    void *library_user;
    void (*take_lib_online)(void *user, IdString64 name, const LayerManager &layers);
    void (*reload_lib)(void *user, IdString64 name);
    void (*take_lib_offline)(void *user, IdString64 name);
    // The rest are called with `user`.
    void *user;
    // After a reload: every render world resolves its shaders again (the generators are made anew). Called
    // under the worlds lock.
    void (*reload_shaders)(void *user);
    // Every registered world sends its viewports to its render world again. Under the worlds lock.
    void (*resend_viewports)(void *user);
};

} // namespace tarrowen

/*
 * Sets up a callback object's twin as unregistered, unculled and tied to no node, and answers its
 * culling queries with the identity pose and the box held in info.
 */
#include "application/rendering/callback_object.h"

#include "application/rendering/render_interface.h"

namespace tarrowen {

RenderCallbackObject::RenderCallbackObject()
    : CullableTwin(render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT]), block(), flags(CULL_NONE),
      info(), user(nullptr) {
    block.id = 0xFFFFFFFF;
    info.node = NO_NODE;
}

Matrix4x4 RenderCallbackObject::own_pose() const {
    Matrix4x4 m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

void RenderCallbackObject::bounds(Vector4 &min, Vector4 &max) const {
    min = info.min;
    max = info.max;
}

} // namespace tarrowen

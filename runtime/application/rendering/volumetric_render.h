#pragma once

#include "application/rendering/callback_object.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class RenderSceneGraph;

// The render side of volumetrics: the volumes added by the volumetric world's records, uploaded
// for every view into a raw buffer that the view's shader data binds, with their count.
namespace volumetric_render {

enum : u32 {
    BUFFER_NAME = 0x8169B38E, // the binding of the volume buffer
    COUNT_NAME = 0xDD5F7110,  // the number of volumes in it
    GPU_VOLUME_SIZE = 128,
};

struct Volume {
    u32 node;
    u32 scene_graph_id;
    RenderSceneGraph *scene_graph;
    Vector3 min, max;
    u32 parameter;
    Vector3 a;
    float b, c;
    Vector3 d;
};

struct RenderData {
    explicit RenderData(Allocator &a);

    Array<Volume> volumes;
    Allocator *allocator;
    RawBufferDescription buffer;
    ShaderData shader_data;
};

// The callback block the volumetric world registers: no attach and no per-object draw.
CallbackBlock callbacks();

// The GPU record of one volume: its node's inverse world pose, then the box and the arguments.
void write_gpu_volume(u8 *out, const Volume &v, const Matrix4x4 &node_pose);

} // namespace volumetric_render

} // namespace tarrowen

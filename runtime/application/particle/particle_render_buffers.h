#pragma once

#include "engine/renderer/device/batch_description.h"
#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

class RenderResourceContext;
struct RenderContext;

// The bytes of one output vertex made of the first `count` entries of a visualizer's channel list.
u32 particle_vertex_size(const u8 *channel_list);

// The static quad every billboard particle is drawn as: four corners and six indices, kept inline.
struct ParticleQuadBuffers {
    VertexBufferDescription corners;
    IndexBufferDescription indices;
    float corner_data[8];
    u16 index_data[6];
};

// A visualizer's per-frame vertices, their declaration and the draw that binds them.
struct ParticleDrawBuffers {
    VertexBufferDescription vertices;
    VertexDescription declaration;
    BatchDescription batch;
};

namespace particle_buffers {

// The quad's index buffer first, then its corners.
void create_billboard_quad(RenderResourceContext &context, ParticleQuadBuffers &quad);
// One instance vertex per particle over the quad; the declaration is made last.
void create_billboard_instances(RenderResourceContext &context, ParticleDrawBuffers &instances,
                                const u8 *channel_list, const ParticleQuadBuffers &quad);
// A strip of two vertices per particle, each a side value before the particle's channels.
void create_ribbon_strip(RenderResourceContext &context, ParticleDrawBuffers &strip, const u8 *channel_list);
void release(RenderResourceContext &context, ParticleDrawBuffers &buffers);
void release(RenderResourceContext &context, ParticleQuadBuffers &quad);

// The frame's memory for `count` elements of the buffer, by the kind of buffer it describes; null
// for any other kind.
void *map_dynamic_vertices(RenderContext &context, const RenderResource &buffer, u32 count, u64 pass_value);

// Two strip vertices per record: +1 then -1, each followed by the record's stride - 4 bytes.
void expand_ribbon_vertices(u8 *out, const u8 *records, u32 stride, u32 n);

} // namespace particle_buffers

} // namespace tarrowen

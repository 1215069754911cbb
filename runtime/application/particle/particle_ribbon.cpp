/*
 * Draws a particle cloud as a ribbon, a strip with two vertices per particle. The constructor
 * finds the shader and creates the strip's buffers from the visualizer record. Each draw sorts the
 * visible particles by a key channel, runs the record's output operators into temporary memory,
 * gathers the results in strip order and expands them into the frame's vertex memory. The sorted
 * order is also placed in scratch memory before the operators run, so that they can look up a
 * particle's neighbours.
 */
#include "application/particle/particle_ribbon.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_system.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_line_object.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// Byte offsets into the visualizer record. The channel list has room for its count word and ten
// 20-byte entries: 20 + 4 + 200 = 224.
enum : u32 {
    MATERIAL_KEY = 0,
    CHANNEL_LIST = 20,
    VERTEX_SIZE = 224,
    OUTPUT_COUNT = 228,
    OUTPUT_OFFSET = 232,
    SCRATCH = 240,
    KEY_CHANNEL = 244,
};

u32 word(const u8 *record, u32 offset) {
    return particle_effect::read_u32(record + offset);
}

} // namespace

RibbonVisualizer::RibbonVisualizer(const ParticleVisualizerSetup &s)
    : record(s.record), cloud(s.cloud), shader_name(0), shader(nullptr),
      material(particle_table_material(s.materials, word(s.record, MATERIAL_KEY))), own(*s.allocator),
      strip(), material_word(0) {
    shader = particle_visualizer_shader(s, word(record, MATERIAL_KEY), IdString32("ribbon").id(),
                                        record + CHANNEL_LIST, own, shader_name);
    // Without a resource context no buffers are created here.
    if (s.resource_context)
        particle_buffers::create_ribbon_strip(*s.resource_context, strip, record + CHANNEL_LIST);
}

// The strip's buffers are not released here, since that takes a resource context;
// release_render_resources does it.
RibbonVisualizer::~RibbonVisualizer() {
    ShaderInstance::release(own);
}

void RibbonVisualizer::refresh_shaders(void *shader_manager) {
    refresh_particle_visualizer_shader(shader_manager, shader_name, own);
}

void RibbonVisualizer::release_render_resources(RenderResourceContext &context) {
    material_word = RELEASED_MATERIAL;
    particle_buffers::release(context, strip);
}

void RibbonVisualizer::draw(const ParticleDrawArgs &a) {
    const u32 visible = cloud->visible_count;
    // A single particle spans no segment, so a strip needs at least two.
    if (visible < 2 || strip.vertices.resource.handle == render_resource_handle::NONE) return;
    const ParticleCloudRecord &cloud_record = *cloud->record;
    const u32 vertex_size = word(record, VERTEX_SIZE), scratch_bytes = word(record, SCRATCH);
    const u32 stride = strip.vertices.stride;
    if (stride != vertex_size + 4) return; // the strip was laid out for another record

    // The operators' extra block: the ribbon origin, then the particle indices in strip order.
    Array<u8> &scratch = *static_cast<Array<u8> *>(a.scratch);
    // The block starts after capacity, not visible, scratch entries, so its place does not move as
    // particles come and go.
    const u64 extra = u64(cloud_record.capacity) * scratch_bytes;
    scratch.resize(u32(extra + 12 + 4 * u64(visible)));
    const Matrix4x4 &pose = a.cloud_pose ? *a.cloud_pose : a.camera->pose;
    memcpy(scratch.data() + extra, pose.m[3], 12);
    // Taken only after the resize, which may move the array's memory.
    u32 *order = reinterpret_cast<u32 *>(scratch.data() + extra + 12);
    ParticleChannels view = {cloud->data(), visible, cloud_record.capacity,
                             particle_effect::channel_layout(&cloud_record), cloud->spawn_counter};
    TempAllocator temp;
    Array<float> keys(temp);
    keys.resize(visible);
    const u32 key_channel = word(record, KEY_CHANNEL);
    for (u32 i = 0; i < visible; ++i) {
        order[i] = i;
        keys[i] = *view.element<float>(key_channel, i);
    }
    // Only indices move: keys 0.5, 0.1, 0.3 give the order 1, 2, 0. Particles with equal keys may
    // come out in either order.
    std::sort(order, order + visible, [&](u32 x, u32 y) { return keys[x] < keys[y]; });

    Array<u8> records(temp);
    records.resize(visible * vertex_size);
    const u8 *cursor = record + word(record, OUTPUT_OFFSET);
    // The view is local to this draw, so an operator that changes its count leaves the cloud's
    // visible count alone.
    OutputOperatorContext c = {&cursor,           &view,           records.data(), vertex_size,
                               a.normalized_time, &a.camera->pose, scratch.data(), scratch_bytes};
    particle_operators::run_output_list(cursor, word(record, OUTPUT_COUNT), c);
    const u32 n = view.count < visible ? view.count : visible;
    if (n < 2) return;
    Array<u8> ordered(temp);
    ordered.resize(n * vertex_size);
    // The operators wrote their records in particle order; this gathers them along the ribbon.
    for (u32 k = 0; k < n; ++k)
        memcpy(ordered.data() + u64(k) * vertex_size, records.data() + u64(order[k]) * vertex_size,
               vertex_size);

    RenderContext &context = *static_cast<RenderContext *>(a.render_context);
    const ParticlePassValues &pass = *static_cast<const ParticlePassValues *>(a.pass_values);
    u8 *out =
        static_cast<u8 *>(particle_buffers::map_dynamic_vertices(context, strip.vertices.resource, 2 * n, 0));
    if (!out || !shader || !pass.camera) return;
    // Writes 2 * n * stride bytes, just what was mapped. The earlier stride check makes each
    // copied body exactly vertex_size bytes.
    particle_buffers::expand_ribbon_vertices(out, ordered.data(), stride, n);
    BatchDescription batch;
    batch.copy_from(strip.batch);
    // A strip of v vertices has v - 2 triangles, so 5 particles give 10 vertices and 8 triangles.
    batch.primitive_count = 2 * n - 2;
    batch.vertex_count = 2 * n;
    const ParticleMaterialTextures textures(material);
    render_world_space(context, batch, *shader, pass.camera->view, pass.camera->projection_matrix,
                       pass.device, a.sort_value, pass.sort_key, nullptr, textures.bindings, textures.count);
}

} // namespace tarrowen

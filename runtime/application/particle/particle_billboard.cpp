/*
 * Draws the visible particles of a cloud as instanced billboards, sorted by depth when the record
 * asks for it. The constructor reads the record's channel list to choose a shader, create the quad
 * and instance buffers and find where the position lies in a vertex. A draw maps vertex memory for
 * the visible particles, lets the record's output operators fill it, sorts it in place and submits
 * a copy of the prepared batch. Record fields are read by byte offset, so the offsets here must
 * agree with the billboard row of VISUALIZER_FIELDS.
 */
#include "application/particle/particle_billboard.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_system.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_line_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// Byte offsets into the record, except ENTRY_SIZE, which is the step between channel list entries.
// The list takes 4 + 10 * 20 = 204 bytes, so it ends at 24 + 204 = 228, where VERTEX_SIZE follows.
enum : u32 {
    MATERIAL_KEY = 0,
    SORT_FLAG = 20,
    CHANNEL_LIST = 24,
    VERTEX_SIZE = 228,
    OUTPUT_COUNT = 232,
    OUTPUT_OFFSET = 236,
    SCRATCH = 244,
    ENTRY_SIZE = 20,
};

u32 word(const u8 *record, u32 offset) {
    return particle_effect::read_u32(record + offset);
}

// An entry's first word is its semantic and its third its set, which any_set ignores. The count is
// clamped to ten so that the walk stays inside the list's fixed space.
bool has_channel(const u8 *list, u32 semantic, bool any_set, u32 set) {
    const u32 n = std::min(word(list, 0), u32(particle_effect::MAX_VISUALIZER_CHANNELS));
    for (u32 i = 0; i < n; ++i) {
        const u8 *e = list + 4 + i * ENTRY_SIZE;
        if (word(e, 0) == semantic && (any_set || word(e, 8) == set)) return true;
    }
    return false;
}

} // namespace

// The name is hashed, so a changed suffix order gives a different id. The longest name has 37
// characters, 38 bytes with its terminator; a further suffix has to fit the ten bytes left.
u32 billboard_shader_name(const u8 *list, char (&text)[48]) {
    strcpy(text, "billboard");
    if (has_channel(list, 4, false, 6)) strcat(text, ":PIVOT");
    if (has_channel(list, 4, false, 1)) strcat(text, ":ROTATION");
    if (has_channel(list, 5, true, 0)) strcat(text, ":VERTEX_COLOR");
    return IdString32(text).id();
}

BillboardVisualizer::BillboardVisualizer(const ParticleVisualizerSetup &s)
    : record(s.record), cloud(s.cloud), shader_name(0), shader(nullptr),
      material(particle_table_material(s.materials, word(s.record, MATERIAL_KEY))), own(*s.allocator), quad(),
      instances(), position_offset(NO_OFFSET), material_word(0) {
    const u8 *list = record + CHANNEL_LIST;
    char text[48];
    shader = particle_visualizer_shader(s, word(record, MATERIAL_KEY), billboard_shader_name(list, text),
                                        list, own, shader_name);
    if (s.resource_context) {
        // The quad comes first because creating the instance buffers takes it as an argument.
        particle_buffers::create_billboard_quad(*s.resource_context, quad);
        particle_buffers::create_billboard_instances(*s.resource_context, instances, list, quad);
    }
    const u32 n = std::min(word(list, 0), u32(particle_effect::MAX_VISUALIZER_CHANNELS));
    u32 offset = 0;
    // The position's offset is the sum of the element sizes listed before it: after a single
    // 16-byte element it is 16. With no entry of semantic 0 it stays NO_OFFSET, and draw leaves
    // out the sort.
    for (u32 i = 0; i < n; ++i) {
        const u8 *e = list + 4 + i * ENTRY_SIZE;
        if (word(e, 0) == 0) {
            position_offset = offset;
            break;
        }
        offset += particle_effect::vertex_element_size(word(e, 4));
    }
}

// Only `own` is released, since `shader` may point at the effect material's instance instead.
BillboardVisualizer::~BillboardVisualizer() {
    ShaderInstance::release(own);
}

void BillboardVisualizer::refresh_shaders(void *shader_manager) {
    refresh_particle_visualizer_shader(shader_manager, shader_name, own);
}

void BillboardVisualizer::release_render_resources(RenderResourceContext &context) {
    material_word = RELEASED_MATERIAL;
    particle_buffers::release(context, instances);
    particle_buffers::release(context, quad);
}

// The caller ensures that position_offset + 12 lies within the stride. Vertices of equal depth end
// up in no particular order, as std::sort is not stable.
void sort_back_to_front(u8 *vertices, u32 count, u32 stride, u32 position_offset, const Matrix4x4 &camera) {
    struct Key {
        float depth;
        u32 index;
    };
    // Raw temporary memory: every key is written before it is read.
    TempAllocator temp;
    Key *keys = static_cast<Key *>(temp.allocate(u64(count) * sizeof(Key), 16).pointer);
    const float *forward = camera.m[1], *eye = camera.m[3];
    for (u32 i = 0; i < count; ++i) {
        float p[3];
        memcpy(p, vertices + u64(i) * stride + position_offset, 12);
        keys[i] = {(p[0] - eye[0]) * forward[0] + (p[1] - eye[1]) * forward[1] + (p[2] - eye[2]) * forward[2],
                   i};
    }
    std::sort(keys, keys + count, [](const Key &a, const Key &b) { return a.depth > b.depth; });
    // Permuted in place along its cycles: vertex j takes vertex keys[j].index, and a visited place is
    // marked by pointing at itself. Vertices are whole 16-byte blocks as a rule: copied so, the
    // copies need no call.
    alignas(16) u8 held[4096];
    // A vertex that does not fit `held` cannot be set aside for the cycle walk, so the vertices
    // keep the order they were written in.
    if (stride > sizeof held) return;
    const auto copy = [stride](u8 *to, const u8 *from) {
        if (stride % 16 == 0) {
            for (u32 k = 0; k < stride; k += 16)
                memcpy(to + k, from + k, 16);
        } else {
            memcpy(to, from, stride);
        }
    };
    // With depths 1, 3, 2 the sorted indices are 1, 2, 0: vertex 0 is held, place 0 takes vertex
    // 1, place 1 takes vertex 2, and place 2 closes the cycle with the held one. Each vertex moves
    // once, and places 1 and 2 are then skipped.
    for (u32 i = 0; i < count; ++i) {
        if (keys[i].index == i) continue;
        copy(held, vertices + u64(i) * stride);
        for (u32 j = i;;) {
            const u32 from = keys[j].index;
            keys[j].index = j;
            if (from == i) {
                copy(vertices + u64(j) * stride, held);
                break;
            }
            copy(vertices + u64(j) * stride, vertices + u64(from) * stride);
            j = from;
        }
    }
}

void BillboardVisualizer::draw(const ParticleDrawArgs &a) {
    const u32 visible = cloud->visible_count;
    if (visible == 0 || instances.vertices.resource.handle == render_resource_handle::NONE) return;
    RenderContext &context = *static_cast<RenderContext *>(a.render_context);
    const ParticlePassValues &pass = *static_cast<const ParticlePassValues *>(a.pass_values);
    const ParticleCloudRecord &cloud_record = *cloud->record;
    const u32 stride = instances.vertices.stride;
    const u32 scratch_bytes = word(record, SCRATCH);
    Array<u8> &scratch = *static_cast<Array<u8> *>(a.scratch);
    // Resized before its data pointer goes into the operator context, because growing the array
    // may move it.
    scratch.resize(cloud_record.capacity * scratch_bytes);

    u8 *out = static_cast<u8 *>(
        particle_buffers::map_dynamic_vertices(context, instances.vertices.resource, visible, 0));
    if (!out) return;
    ParticleChannels view = {cloud->data(), visible, cloud_record.capacity,
                             particle_effect::channel_layout(&cloud_record), cloud->spawn_counter};
    const u8 *cursor = record + word(record, OUTPUT_OFFSET);
    OutputOperatorContext c = {&cursor,         &view,          out,          stride, a.normalized_time,
                               &a.camera->pose, scratch.data(), scratch_bytes};
    particle_operators::run_output_list(cursor, word(record, OUTPUT_COUNT), c);
    // Read back from the view, which the operators receive by pointer and may have changed. In the
    // test below, NO_OFFSET must be ruled out first: adding 12 to it wraps to 11, which would pass
    // as lying inside the stride.
    const u32 count = view.count;
    // A record that sorts without a position channel has no depth to sort by.
    if (record[SORT_FLAG] && position_offset != NO_OFFSET && position_offset + 12 <= stride)
        sort_back_to_front(out, count, stride, position_offset, a.camera->pose);
    if (count == 0 || !shader || !pass.camera) return;

    BatchDescription batch;
    batch.copy_from(instances.batch);
    // Set on the local batch, so the prepared one in `instances` keeps its own count from draw to
    // draw.
    batch.instance_count = count;
    const ParticleMaterialTextures textures(material);
    render_world_space(context, batch, *shader, pass.camera->view, pass.camera->projection_matrix,
                       pass.device, a.sort_value, pass.sort_key, nullptr, textures.bindings, textures.count);
}

} // namespace tarrowen

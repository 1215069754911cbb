/*
 * Turns the visible particles of one cloud into render lights. The constructor sizes the buffers
 * for the cloud's full capacity and resolves, once, the byte offset of each channel a light can
 * use. Each gather then runs the output operators into light_data, reads every record back through
 * those offsets and appends pointers to pooled lights to the caller's array. The pool owns these
 * lights and the next gather overwrites them, so the caller's pointers hold one gather's values
 * and must not outlive the visualizer.
 */
#include "application/particle/particle_light.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_system.h"
#include "engine/scene/light.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Byte offsets into the visualizer record, except the last, which is the stride of one channel
// list entry.
enum : u32 {
    LIGHT_CHANNEL_LIST = 0,
    SETTINGS_A = 204,
    BASE_RANGE = 212,
    SETTINGS_B = 220,
    LIGHT_DATA_SIZE = 232,
    LIGHT_OUTPUT_COUNT = 236,
    LIGHT_OUTPUT_OFFSET = 240,
    LIGHT_SCRATCH = 248,
    LIGHT_ENTRY_SIZE = 20,
};

u32 light_word(const u8 *p, u32 offset) {
    return particle_effect::read_u32(p + offset);
}

Vector3 normalised_or_zero(const Vector3 &v) {
    const float length = sqrtf(vector3::dot(v, v));
    return length < 0.0001f ? Vector3{0, 0, 0} : vector3::scale(v, 1.0f / length);
}

} // namespace

LightVisualizer::LightVisualizer(const ParticleVisualizerSetup &s)
    : record(s.record), allocator(s.allocator), cloud(s.cloud), light_data(*s.allocator),
      scratch(*s.allocator), position_offset(NO_OFFSET), color_offset(NO_OFFSET), range_offset(NO_OFFSET),
      tangent_offset(NO_OFFSET), binormal_offset(NO_OFFSET), pool(*s.allocator) {
    const u32 capacity = cloud->record->capacity;
    // The load check keeps both per-particle sizes small; a cloud too large for them gets no lights.
    const u64 data_bytes = u64(capacity) * light_word(record, LIGHT_DATA_SIZE),
              scratch_bytes = u64(capacity) * light_word(record, LIGHT_SCRATCH);
    // With a capacity of 1000, 48 data bytes and 16 scratch bytes per particle, the sum is 64000
    // and both buffers are allocated. When the test fails they stay empty, and the size test in
    // gather_lights then returns before any operator writes.
    if (data_bytes + scratch_bytes < (1u << 28)) {
        light_data.resize(u32(data_bytes));
        scratch.resize(u32(scratch_bytes));
    }
    // Gathers do not clear the records again, so a field that no operator writes stays zero, and
    // one written only at times keeps its last value.
    if (!light_data.empty()) memset(light_data.data(), 0, light_data.size());
    if (!scratch.empty()) memset(scratch.data(), 0, scratch.size());
    const u8 *list = record + LIGHT_CHANNEL_LIST;
    const u32 n = light_word(list, 0) < particle_effect::MAX_VISUALIZER_CHANNELS
                      ? light_word(list, 0)
                      : particle_effect::MAX_VISUALIZER_CHANNELS;
    u32 offset = 0;
    for (u32 i = 0; i < n; ++i) {
        const u8 *e = list + 4 + i * LIGHT_ENTRY_SIZE;
        const u32 semantic = light_word(e, 0), set = light_word(e, 8),
                  size = particle_effect::vertex_element_size(light_word(e, 4));
        // A channel narrower than what is read of it counts as absent: the reads stay inside the data.
        auto take = [&](u32 &field, u32 width) {
            if (size >= width) field = offset;
        };
        if (semantic == 0) take(position_offset, 12);
        if (semantic == 5) take(color_offset, 16);
        if (semantic == 4 && set == 7) take(range_offset, 8);
        if (semantic == 2) take(tangent_offset, 12);
        if (semantic == 3) take(binormal_offset, 12);
        // Every entry advances the offset, including those no field takes, because the channels
        // are packed in list order. Entries of 12, 16 and 8 bytes start at 0, 12 and 28.
        offset += size;
    }
}

LightVisualizer::~LightVisualizer() {
    for (RenderLight *l : pool)
        make_delete(*allocator, l);
}

void LightVisualizer::copy_settings(const u8 *r, LightState &state) {
    // memcpy asks for no alignment and carries the bits whatever the field's type. The two range
    // floats between the groups are left out because gather_lights adds the particle's own range
    // to them.
    memcpy(&state.type, r + SETTINGS_A, 4);
    memcpy(&state.flags, r + SETTINGS_A + 4, 4);
    memcpy(&state.spot_angle_start, r + SETTINGS_B, 4);
    memcpy(&state.spot_angle_end, r + SETTINGS_B + 4, 4);
    memcpy(&state.box_max_z, r + SETTINGS_B + 8, 4);
}

void LightVisualizer::axes(Matrix4x4 &pose, const float *tangent, const float *binormal) {
    // A binormal without a tangent has no effect: the pose keeps the rows the caller gave it.
    if (!tangent) return;
    const Vector3 t = {tangent[0], tangent[1], tangent[2]};
    Vector3 x, z;
    if (binormal) {
        x = {binormal[0], binormal[1], binormal[2]};
        z = vector3::cross(x, t);
    } else {
        // The helper axis is chosen so that a unit tangent is never parallel to it, which would
        // make the cross product vanish. For t = (0, 1, 0), t.z is 0, so z = (0, 0, 1) x t = (-1,
        // 0, 0) and x = t x z = (0, 0, 1).
        z = fabsf(t.z) >= 0.5f ? normalised_or_zero(vector3::cross(t, {1, 0, 0}))
                               : normalised_or_zero(vector3::cross({0, 0, 1}, t));
        x = vector3::cross(t, z);
    }
    const Vector3 rows[3] = {x, t, z};
    for (u32 r = 0; r < 3; ++r) {
        pose.m[r][0] = rows[r].x;
        pose.m[r][1] = rows[r].y;
        pose.m[r][2] = rows[r].z;
        pose.m[r][3] = 0.0f;
    }
}

void LightVisualizer::gather_lights(void *out, float intensity, float normalized_time) {
    const u32 visible = cloud->visible_count;
    const ParticleCloudRecord &cloud_record = *cloud->record;
    const u32 stride = light_word(record, LIGHT_DATA_SIZE);
    // The operators write up to a full cloud of records, so the buffer must hold capacity x stride
    // bytes.
    if (visible == 0 || light_data.size() < u64(cloud_record.capacity) * stride) return;
    ParticleChannels view = {cloud->data(), visible, cloud_record.capacity,
                             particle_effect::channel_layout(&cloud_record), cloud->spawn_counter};
    const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const u8 *cursor = record + light_word(record, LIGHT_OUTPUT_OFFSET);
    OutputOperatorContext c = {
        &cursor,         &view,     light_data.data(), stride,
        normalized_time, &identity, scratch.data(),    light_word(record, LIGHT_SCRATCH)};
    particle_operators::run_output_list(cursor, light_word(record, LIGHT_OUTPUT_COUNT), c);
    // Operators reach view.count through the context and can change it; the smaller count keeps
    // the loop within the particles that were visible at the start.
    const u32 n = view.count < visible ? view.count : visible;

    Array<RenderLight *> &lights = *static_cast<Array<RenderLight *> *>(out);
    float base[2];
    memcpy(base, record + BASE_RANGE, 8);
    // The pool holds pointers, so growing it does not move lights that are already listed.
    while (pool.size() < n) {
        LightState empty = {};
        const Light source(nullptr, 0xFFFFFFFFu, empty, 0);
        pool.push_back(make_new<RenderLight>(*allocator, source, 0));
    }
    for (u32 i = 0; i < n; ++i) {
        const u8 *data = light_data.data() + u64(i) * stride;
        auto at = [&](u32 offset) {
            return offset == NO_OFFSET ? nullptr : reinterpret_cast<const float *>(data + offset);
        };
        RenderLight &light = *pool[i];
        LightState &state = light.state;
        // A pooled light still carries the previous gather's state, so it is cleared before the
        // fields are filled.
        state = {};
        copy_settings(record, state);
        float colour[3] = {1, 1, 1};
        // The first float multiplies the other three: {0.5, 1, 0.4, 0} gives the colour (0.5, 0.2,
        // 0). Without the channel the light is white.
        if (const float *c4 = at(color_offset))
            for (u32 k = 0; k < 3; ++k)
                colour[k] = c4[0] * c4[1 + k];
        memcpy(state.color, colour, sizeof colour);
        state.intensity = intensity;
        const float *range = at(range_offset);
        // The particle's range is added to the record's, not put in its place: base {1, 5} with
        // range {0.5, 2} gives 1.5 and 7.
        state.falloff_start = base[0] + (range ? range[0] : 0.0f);
        state.falloff_end = base[1] + (range ? range[1] : 0.0f);
        Matrix4x4 pose = identity;
        axes(pose, at(tangent_offset), at(binormal_offset));
        if (const float *p = at(position_offset)) memcpy(pose.m[3], p, 12);
        light.world_pose = pose;
        light.node = 0xFFFFFFFFu;
        light.scene_graph = nullptr;
        lights.push_back(&light);
    }
}

} // namespace tarrowen

/*
 * Draws a mesh at each visible particle of one cloud. The draw finds the prepared mesh by the
 * record's key, runs the output operators into the caller's scratch array, and turns each
 * particle's data into a world matrix and a colour through the layout resolved in the constructor.
 * It then submits one batch per mesh range and writes the colour into the constants that each
 * submission returns. The visualizer owns none of what it points to, so the record, the cloud and
 * the mesh table must outlive it.
 */
#include "application/particle/particle_mesh.h"
#include "application/particle/particle_visualizer_shader.h"

#include "application/particle/particle_effect.h"
#include "application/particle/particle_operator.h"
#include "application/particle/particle_system.h"
#include "application/particle/render_particle_world.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_line_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Byte offsets into the visualizer record. The bytes before the channel list hold the mesh key
// that draw compares.
enum : u32 {
    MESH_CHANNEL_LIST = 28,
    MESH_DATA_SIZE = 232,
    MESH_OUTPUT_COUNT = 236,
    MESH_OUTPUT_OFFSET = 240,
    MESH_SCRATCH = 248
};

u32 mesh_word(const u8 *p, u32 offset) {
    return particle_effect::read_u32(p + offset);
}

Vector3 vec(const u8 *data, u32 offset) {
    Vector3 v;
    // Offsets come from summed channel sizes, so the bytes are copied out instead of being read
    // through a Vector3 pointer.
    memcpy(&v, data + offset, 12);
    return v;
}

Vector3 mesh_normalised_or_zero(const Vector3 &v) {
    const float length = sqrtf(vector3::dot(v, v));
    return length < 0.0001f ? Vector3{0, 0, 0} : vector3::scale(v, 1.0f / length);
}

float clamp01(float v) {
    // A NaN fails the first comparison and comes out as 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

ParticleMeshLayout ParticleMeshLayout::of(const u8 *list) {
    // Every field starts as absent, and particle_mesh_instance has a default for each one that
    // stays so.
    ParticleMeshLayout l = {NO_OFFSET, NO_OFFSET, NO_OFFSET, NO_OFFSET, NO_OFFSET, NO_OFFSET, NO_OFFSET};
    const u32 n = mesh_word(list, 0) < particle_effect::MAX_VISUALIZER_CHANNELS
                      ? mesh_word(list, 0)
                      : particle_effect::MAX_VISUALIZER_CHANNELS;
    u32 offset = 0;
    for (u32 i = 0; i < n; ++i) {
        const u8 *e = list + 4 + i * 20;
        const u32 semantic = mesh_word(e, 0), format = mesh_word(e, 4), set = mesh_word(e, 8);
        const u32 size = particle_effect::vertex_element_size(format);
        auto take = [&](u32 &field, u32 width) {
            if (size >= width) field = offset;
        };
        if (semantic == 0) take(l.position, 12);
        // The format decides between a two-float size and a three-float scale, so one entry fills
        // at most one of them. A list with an entry of each kind fills both, and both are then
        // applied.
        if (semantic == 4 && set == 7 && format != 2) take(l.size, 8);
        if (semantic == 4 && set == 7 && format == 2) take(l.scale, 12);
        if (semantic == 2) take(l.tangent, 12);
        if (semantic == 3) take(l.binormal, 12);
        if (semantic == 5) take(l.colour, 4);
        if (semantic == 4 && set == 1 && format == 3) take(l.rotation, 16);
        // Entries that match no field still occupy bytes in the instance data, so they advance the
        // offset too. Sizes of 12, 4 and 16 give offsets 0, 12 and 16.
        offset += size;
    }
    return l;
}

// Position, tangent and binormal are taken into F's frame by G, and the final product with F
// brings them back. A position of (5, 0, 0) therefore ends at (5, 0, 0) whatever the cloud's pose,
// as long as F can be inverted. Defaults do not pass through G, so a particle without a position
// sits at F's origin and one without a tangent takes F's axes.
ParticleMeshInstance particle_mesh_instance(const u8 *data, const ParticleMeshLayout &l, const Matrix4x4 &F,
                                            const Matrix4x4 &G) {
    const u32 NONE = ParticleMeshLayout::NO_OFFSET;
    const Vector3 p = l.position != NONE ? math::transform_point(G, vec(data, l.position)) : Vector3{0, 0, 0};
    Vector3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (l.tangent != NONE) {
        const Vector3 t = math::transform_vector(G, vec(data, l.tangent));
        rows[1] = t;
        if (l.binormal != NONE) {
            rows[0] = math::transform_vector(G, vec(data, l.binormal));
            rows[2] = vector3::cross(rows[0], t);
        } else {
            // The helper axis is x when t leans towards z, and z otherwise, so that the cross
            // product does not vanish for a unit t. For t = (0, 0, 1), row 2 is (0, 1, 0) and row
            // 0 is (-1, 0, 0). A t of almost no length gives zero rows.
            rows[2] = fabsf(t.z) >= 0.5f ? mesh_normalised_or_zero(vector3::cross(t, {1, 0, 0}))
                                         : mesh_normalised_or_zero(vector3::cross({0, 0, 1}, t));
            rows[0] = vector3::cross(t, rows[2]);
        }
    }
    if (l.rotation != NONE) {
        float q[4];
        memcpy(q, data + l.rotation, 16);
        const float n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Dividing by the squared length lets the quaternion have any length. (0, 0, 2, 2) has n =
        // 8 and s = 0.25, so R[0][0] = 1 - 0.25 * 4 = 0 and R[0][1] = 0.25 * 4 = 1: a quarter turn
        // that puts the old row 1 in row 0. An all-zero quaternion leaves R the identity.
        const float s = n > 0.0f ? 2.0f / n : 1.0f;
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        const float R[3][3] = {{1 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)},
                               {s * (x * y - w * z), 1 - s * (x * x + z * z), s * (y * z + w * x)},
                               {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y)}};
        // Each new row mixes all three old ones, so the results are collected here before any row
        // is overwritten.
        Vector3 turned[3];
        for (u32 r = 0; r < 3; ++r)
            turned[r] =
                vector3::add(vector3::add(vector3::scale(rows[0], R[r][0]), vector3::scale(rows[1], R[r][1])),
                             vector3::scale(rows[2], R[r][2]));
        memcpy(rows, turned, sizeof rows);
    }
    // Scaling comes after the turn and multiplies whole rows, so it stretches the mesh along its
    // own axes. A size of {2, 3} doubles rows 0 and 1 and triples row 2.
    if (l.size != NONE) {
        float s[2];
        memcpy(s, data + l.size, 8);
        rows[0] = vector3::scale(rows[0], s[0]);
        rows[1] = vector3::scale(rows[1], s[0]);
        rows[2] = vector3::scale(rows[2], s[1]);
    }
    if (l.scale != NONE) {
        const Vector3 s = vec(data, l.scale);
        rows[0] = vector3::scale(rows[0], s.x);
        rows[1] = vector3::scale(rows[1], s.y);
        rows[2] = vector3::scale(rows[2], s.z);
    }
    Matrix4x4 I = {{{rows[0].x, rows[0].y, rows[0].z, 0},
                    {rows[1].x, rows[1].y, rows[1].z, 0},
                    {rows[2].x, rows[2].y, rows[2].z, 0},
                    {p.x, p.y, p.z, 1}}};
    // Opaque white, which particle_mesh_colour turns into (1, 1, 1, 1).
    u32 colour = 0xFFFFFFFF;
    if (l.colour != NONE) memcpy(&colour, data + l.colour, 4);
    return {math::multiply(I, F), colour};
}

Vector4 particle_mesh_colour(u32 c) {
    // 0x80FF0000 gives (1, 0, 0, 128 / 255), an alpha of about 0.502.
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

float particle_mesh_sort_value(const ParticleCameraView &camera, const Vector3 &p, u32 batches, u32 b) {
    const Vector4 &n = camera.near_plane;
    const float d = clamp01((p.x * n.x + p.y * n.y + p.z * n.z - n.w) / camera.far_distance);
    // Room for the batches is taken off first, then each batch adds its own step, so the batches
    // of one instance keep their order. At half the far distance with 2 batches, batch 0 gets 0.5
    // - 2/65536 and batch 1 gets 0.5 - 1/65536.
    return clamp01(d - float(batches) / 65536.0f) + float(b) / 65536.0f;
}

MeshVisualizer::MeshVisualizer(const ParticleVisualizerSetup &s)
    : record(s.record), cloud(s.cloud), mesh_table(s.mesh_table),
      layout(ParticleMeshLayout::of(s.record + MESH_CHANNEL_LIST)) {}

void MeshVisualizer::draw(const ParticleDrawArgs &a) {
    const u32 visible = cloud->visible_count;
    if (visible == 0 || !mesh_table || !a.render_context) return;
    // The prepared mesh of the record's key: unit, mesh and third word (not the 4 bytes between).
    const Array<ParticleMeshTableEntry *> &table =
        *static_cast<const Array<ParticleMeshTableEntry *> *>(mesh_table);
    u64 unit, key;
    memcpy(&unit, record, 8);
    memcpy(&key, record + 16, 8);
    const u32 mesh = mesh_word(record, 8);
    const ParticleMeshTableEntry *entry = nullptr;
    // The first entry that agrees in all three parts is used.
    for (const ParticleMeshTableEntry *e : table)
        if (e->unit == unit && e->mesh == mesh && e->key == key) {
            entry = e;
            break;
        }
    const UnitMeshResource *source =
        entry ? static_cast<const UnitMeshResource *>(entry->mesh_data) : nullptr;
    const MeshGeometry *geometry = source ? source->geometry : nullptr;
    if (!geometry) return;

    const ParticleCloudRecord &cloud_record = *cloud->record;
    const u32 stride = mesh_word(record, MESH_DATA_SIZE), scratch_bytes = mesh_word(record, MESH_SCRATCH);
    Array<u8> &scratch = *static_cast<Array<u8> *>(a.scratch);
    const u64 data_bytes = u64(cloud_record.capacity) * stride;
    // One array serves both purposes: the instance records come first and the operators' scratch
    // follows at data_bytes. For a capacity of 100, a stride of 48 and 16 scratch bytes that is
    // 4800 + 1600 bytes. The resize has to come before scratch.data() is taken, since it may move
    // the block.
    scratch.resize(u32(data_bytes + u64(cloud_record.capacity) * scratch_bytes));
    ParticleChannels view = {cloud->data(), visible, cloud_record.capacity,
                             particle_effect::channel_layout(&cloud_record), cloud->spawn_counter};
    const u8 *cursor = record + mesh_word(record, MESH_OUTPUT_OFFSET);
    OutputOperatorContext c = {&cursor,
                               &view,
                               scratch.data(),
                               stride,
                               a.normalized_time,
                               &a.camera->pose,
                               scratch.data() + data_bytes,
                               scratch_bytes};
    particle_operators::run_output_list(cursor, mesh_word(record, MESH_OUTPUT_COUNT), c);
    // The operators can change view.count, and only records of particles that were visible at the
    // start are used.
    const u32 n = view.count < visible ? view.count : visible;

    // F = N x the cloud's world matrix, N the mesh node's own transform.
    const Matrix4x4 cloud_pose =
        a.cloud_pose ? *a.cloud_pose : Matrix4x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix4x4 F = math::multiply(entry->node_local, cloud_pose);
    // The inverse depends on the cloud and the mesh node alone, so it is computed once for all
    // particles.
    const Matrix4x4 G = math::inverse(F);
    // The instances live in temporary memory and are gone when draw returns.
    TempAllocator temp;
    Array<ParticleMeshInstance> instances(temp);
    instances.resize(n);
    for (u32 i = 0; i < n; ++i)
        instances[i] = particle_mesh_instance(scratch.data() + u64(i) * stride, layout, F, G);

    RenderContext &context = *static_cast<RenderContext *>(a.render_context);
    const ParticlePassValues &pass = *static_cast<const ParticlePassValues *>(a.pass_values);
    static const u32 PARTICLE_COLOR = IdString32("particle_color").id();
    const u32 batches = geometry->ranges.size(), streams = geometry->streams.size();
    for (const ParticleMeshInstance &m : instances) {
        const Vector3 at = {m.world.m[3][0], m.world.m[3][1], m.world.m[3][2]};
        for (u32 b = 0; b < batches; ++b) {
            const MeshRange &r = geometry->ranges[b];
            // A slot number past the entry's material list counts as no material, and the batch is
            // skipped.
            const RenderMaterial *material =
                r.material_slot < entry->materials.size() ? entry->materials[r.material_slot] : nullptr;
            if (!material || 2 + streams > BATCH_MAX_RESOURCES) continue;
            const Array<ShaderInstance::Slot> &slots = material->instance.slots;
            if (context.recorder_value >= slots.size() || !slots[context.recorder_value].shader) continue;
            BatchDescription batch = {};
            batch.primitive_count = r.primitive_count;
            // Ranges count triangles while the batch wants an index position: first primitive 10
            // starts at index 30.
            batch.first_index = 3 * r.first_primitive;
            batch.instance_count = 1;
            // The order is fixed: vertex channels, then indices, then the streams. Three streams
            // make a resource_count of 5, and the test above has already skipped meshes that need
            // more than BATCH_MAX_RESOURCES.
            batch.resources[0] = geometry->channels.resource;
            batch.resources[1] = geometry->indices.description.resource;
            for (u32 s = 0; s < streams; ++s)
                batch.resources[2 + s] = geometry->streams[s].description.resource;
            batch.resource_count = 2 + streams;
            const ParticleMaterialTextures textures(material);
            u8 *constants = render_world_space(
                context, batch, material->instance, pass.camera->view, pass.camera->projection_matrix,
                pass.device, particle_mesh_sort_value(*a.camera, at, batches, b), pass.sort_key, &m.world,
                textures.bindings, textures.count, pass.store);
            if (!constants) return; // no per-draw constants: nothing more this frame
            const ShaderInstance::Slot &slot = slots[context.recorder_value];
            // The batch has already been submitted here; without a block there is just no place to
            // look up the colour variable.
            if (!slot.block) continue;
            const ShaderVariableLocation where = shader_helper::find_variable(PARTICLE_COLOR, *slot.block);
            const Vector4 colour = particle_mesh_colour(m.colour);
            // The variable can have several offsets, and those marked NONE are passed over. The
            // colour goes in after render_world_space because that call supplies the constants it
            // is written to.
            for (u32 o : where.offsets)
                if (o != ShaderVariableLocation::NONE) memcpy(constants + o, &colour, 16);
        }
    }
}

} // namespace tarrowen

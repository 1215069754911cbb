/*
 * Turns the batches of a render-side mesh into draw commands in a render context. Placement, depth
 * and inverse matrices are worked out once; then each batch takes the shader its material holds
 * for the context's recorder value, and render_raw returns the command whose constants the rest of
 * the loop fills in place. The order there matters: object and store variables go in first, then
 * the handles in those constants are hashed into the pipeline variation, and the bone matrices
 * come last. The batch's description is written too, so drawing changes the mesh it is given.
 */
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_instance.h"
#include "engine/renderer/resources/shader_object.h"
#include "engine/renderer/skinning.h"
#include "engine/scene/draw_description.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_resource/skin.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/murmur_hash.h"

#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

namespace {

// Textures past a material's 64th are left out of the draw, since the bindings sit in a fixed
// array on the stack. One set bit of the mask in a handle is enough to make the variation 0.
enum : u32 { MAX_MATERIAL_BINDINGS = 64, RESOURCE_HANDLE_BITS = 0x7C000000 };

const Matrix4x4 &identity_matrix() {
    static const Matrix4x4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return m;
}

// Where the batches of the mesh sort: the distance past the near plane over the far distance
// (at most 50), kept in [0, 1] and low enough for the batch offsets.
float depth_value(const RenderCamera &camera, const Matrix4x4 &world, u32 batch_count) {
    const CameraPlane &near = camera.planes[0];
    const float far = camera.projection.far_range < 50.0f ? camera.projection.far_range : 50.0f;
    // Row 3 of the world matrix is the object's position. The plane's normal has unit length, so
    // the dividend is a true distance; the camera's planes must have been built by update_frustum
    // before.
    float d = (near.a * world.m[3][0] + near.b * world.m[3][1] + near.c * world.m[3][2] - near.d) / far;
    // Negated so that a NaN, which fails the comparison, also becomes 0.
    if (!(d > 0.0f)) d = 0.0f;
    if (d > 1.0f) d = 1.0f;
    // Leaves room for the i / 65536 that render adds per batch. At d = 1 with 4 batches, the first
    // sorts at 65532/65536 and the last at 65535/65536, still below 1.
    d -= float(batch_count) / 65536.0f;
    return d > 0.0f ? d : 0.0f;
}

// The hash chain over the handles of the shader's resource slots; 0 as soon as one names a
// special resource.
u32 pipeline_variation(const ShaderObject &shader, const u8 *constants) {
    u32 value = 0;
    for (const ShaderResourceContext &c : shader.description.contexts) {
        if (c.kind < ShaderResourceContext::RESOURCE) continue;
        const u32 handle = load_unaligned<u32>(constants, c.offset);
        if (handle & RESOURCE_HANDLE_BITS) return 0;
        // Each hash seeds the next, so the order of the slots counts as well as their handles. A
        // shader without resource slots gives 0.
        value = murmur_hash_32(&handle, 4, value);
    }
    return value;
}

// The bone set's matrices at `offset` of the draw's constants, as many as the constants hold from
// there: a skin's set longer than the shader's palette is cut at its end, not written past it.
void write_bones(u8 *constants, u32 data_size, u32 offset, const Matrix4x4 &object, const Matrix4x4 *poses,
                 const Skin &skin, u32 bone_set) {
    // The offset test also keeps the subtraction below from wrapping around.
    if (bone_set >= skin.sets.size() || offset >= data_size) return;
    const Array<u32> &set = skin.sets[bone_set];
    // Whole matrices of 64 bytes: 1024 bytes of constants and an offset of 256 leave room for 12,
    // so a set of 20 bones writes its first 12.
    const u32 room = (data_size - offset) / u32(sizeof(Matrix4x4));
    // A list of one set, which is why compute_bone_matrices is given index 0 and not bone_set.
    const skinning::BoneSet only = {set.size() < room ? set.size() : room, set.data()};
    u8 *at = constants + offset;
    const skinning::SkinData data = {skin.matrices.data(), skin.node_ids.data(), &only};
    skinning::compute_bone_matrices(reinterpret_cast<Matrix4x4 *>(at), object, poses, data, 0);
}

} // namespace

void MeshObject::render(RenderMeshObject &mesh, RenderContext &context, const RenderCamera &camera,
                        RenderDevice *device, const RenderResourceSet *resources, u64 sort_key_bits,
                        const ShaderData *store) {
    const RenderSceneGraph *graph = mesh.scene_graph;
    // Without a graph, or with a node outside it, the mesh is drawn at the origin. Without a
    // previous matrix the current one stands in, as if the mesh had not moved.
    const bool placed = graph && mesh.node < graph->world.size();
    const Matrix4x4 &world = placed ? graph->world[mesh.node] : identity_matrix();
    const bool has_previous = placed && mesh.node < graph->previous_world.size();
    const Matrix4x4 &previous = has_previous ? graph->previous_world[mesh.node] : world;

    const u32 count = mesh.batches.size();
    const float depth = depth_value(camera, world, count);

    Matrix4x4 inverse_world, inverse_previous;
    const Matrix4x4 *poses = nullptr, *previous_poses = nullptr;
    // The poses stay null for a mesh without skin or graph, and that null is what later skips the
    // bone writes and the unset inverses.
    if (mesh.skin && graph) {
        inverse_world = math::inverse(world);
        inverse_previous = math::inverse(previous);
        poses = graph->world.data();
        previous_poses =
            graph->previous_world.size() == graph->world.size() ? graph->previous_world.data() : poses;
    }

    for (u32 i = 0; i < count; ++i) {
        RenderBatch &b = mesh.batches[i];
        // A skipped batch still uses up its index, so the sort values of the others do not shift.
        if (!b.description || !b.material) continue;
        ErrorContextScope resource("When rendering resource",
                                   load_unaligned<u64>(b.description, DRAW_RESOURCE_TAG));
        ErrorContextScope object("and mesh", load_unaligned<u32>(b.description, DRAW_OBJECT_TAG));
        ErrorContextScope batch("with material", load_unaligned<u32>(b.description, DRAW_BATCH_TAG));

        const RenderMaterial &m = *b.material;
        const u32 slot_index = context.recorder_value;
        // A material with no slot or no shader for this recorder value is not drawn in this
        // context.
        if (slot_index >= m.instance.slots.size()) continue;
        const ShaderInstance::Slot &slot = m.instance.slots[slot_index];
        if (!slot.shader) continue;
        const ShaderObject &shader = *slot.shader;

        ShaderRecord record = {
            shader.resource, shader.description.pass_count, 0,
            static_cast<ShaderPassRecord *>(const_cast<void *>(shader.description.passes))};
        // Without a constant block the size is 0 and the binding carries no constants at all.
        const ShaderConstantLayout layout = {slot.block ? shader.description.data_size : 0};
        const ShaderConstantData constants = {&layout, slot.block ? slot.block->data : nullptr};
        const ShaderBinding binding = {&record, layout.constant_size ? &constants : nullptr};
        const float sort_value = depth + float(i) / 65536.0f;
        u8 *command = static_cast<u8 *>(context.render_raw(b.description, binding,
                                                           mesh.explicit_sort_bits | sort_key_bits,
                                                           m.pass_flags | mesh.pass_flags, sort_value));
        if (!command) continue;
        // The offset counts from the start of the command. An offset of 0 means no constants; data
        // then points at the command itself and must not be written, which has_data guards.
        u8 *data = command + load_unaligned<u32>(command, DRAW_CONSTANT_OFFSET);
        const bool has_data = load_unaligned<u32>(command, DRAW_CONSTANT_OFFSET) != 0;

        ShaderMaterialBinding bindings[MAX_MATERIAL_BINDINGS];
        u32 binding_count = 0;
        for (u32 t = 0; t < m.texture_names.size() && binding_count < MAX_MATERIAL_BINDINGS; ++t)
            bindings[binding_count++] = {m.texture_names[t], m.texture_handles[t]};

        if (has_data) {
            // Filled by position, so the order must follow the members of ShaderDrawContext. The
            // bounding volume is split into its min and max corners.
            const ShaderDrawContext draw = {
                device,
                shader.description.contexts.data(),
                shader.description.contexts.size(),
                data,
                bindings,
                binding_count,
                resources,
                store,
                {mesh.bounding_volume[0], mesh.bounding_volume[1], mesh.bounding_volume[2]},
                {mesh.bounding_volume[3], mesh.bounding_volume[4], mesh.bounding_volume[5]},
                &world,
                &camera.view,
                &camera.projection_matrix,
                &camera.view_projection,
                &previous};
            shader_helper::apply_object_variables(shader.bindings, draw);
            if (store) {
                shader_helper::apply_store_variables(shader.bindings, draw);
                shader_helper::apply_store_arrays(shader.bindings, draw);
                shader_helper::apply_store_resources(shader.bindings, draw);
            }
        }

        // Reads handles back out of the constants, so it has to follow the apply calls above.
        const u32 variation = has_data ? pipeline_variation(shader, data) : 0;
        // The description outlives this draw, so both copies are written even when the variation
        // is 0; otherwise the value of an earlier draw would remain in it.
        for (u8 *target : {command, b.description}) {
            store_unaligned<u32>(target, DRAW_VARIATION_MARK, draw_description::VARIATION_MARKER);
            store_unaligned<u32>(target, DRAW_VARIATION_VALUE, variation);
        }

        if (poses && has_data) {
            const u32 data_size = shader.description.data_size;
            if (shader.bindings.bones_offset != ShaderObjectBindings::NO_OFFSET)
                write_bones(data, data_size, shader.bindings.bones_offset, inverse_world, poses, *mesh.skin,
                            b.bone_set);
            // The previous palette pairs last frame's inverse with the previous poses; a shader
            // may have either palette, both or neither.
            if (shader.bindings.last_bones_offset != ShaderObjectBindings::NO_OFFSET)
                write_bones(data, data_size, shader.bindings.last_bones_offset, inverse_previous,
                            previous_poses, *mesh.skin, b.bone_set);
        }
    }
}

} // namespace tarrowen

#include "application/flow/flow_nodes_material.h"

#include "application/flow/flow_node_operations.h"
#include "application/flow/flow_slots.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list;
using flow::read_slot;
using flow::write_slot;

// +0 mesh, +4 material name, +8 output.
void get_mesh_material(FlowContext *context, const u32 *data, u32) {
    write_slot<Material *>(context, data[2], nullptr);
    const MeshObject *mesh = read_slot<MeshObject *>(context, data[0]);
    if (!mesh || !connected(data[1])) return;
    const u32 name = flow::text_id(context, data[1]);
    for (Material *material : mesh->materials) {
        if (material && material->name == name) {
            write_slot<Material *>(context, data[2], material);
            return;
        }
    }
}

// +0 material, +4 variable name, +8 float, +12 Vector3, +16 out list: the vector first.
void set_variable(FlowContext *context, const u32 *data, u32) {
    Material *material = read_slot<Material *>(context, data[0]);
    if (material && connected(data[1])) {
        const u32 name = flow::text_id(context, data[1]);
        if (connected(data[3])) material->set_vector3(name, read_slot<Vector3>(context, data[3]));
        if (connected(data[2])) material->set_scalar(name, read_slot<float>(context, data[2]));
    }
    fire_list(context, data + 4);
}

// +0 material, +4 flag name, +8 enabled (unconnected: false), +12 out list. Unknown flags and
// materials outside any render world keep their mask.
void set_pass_flag(FlowContext *context, const u32 *data, u32) {
    Material *material = read_slot<Material *>(context, data[0]);
    if (material && connected(data[1]) && material->reference.registered() && render_globals::initialized()) {
        const Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        const IdString32 name(flow::text_id(context, data[1]));
        for (u32 i = 0; i < flags.size(); ++i) {
            if (flags[i] != name) continue;
            const u64 bit = u64(1) << i;
            material->set_shader_pass_flags(flow::read_bool(context, data[2]) ? material->pass_flags | bit
                                                                              : material->pass_flags & ~bit);
            break;
        }
    }
    fire_list(context, data + 3);
}

} // namespace

TriggerFunction material_trigger(u32 type) {
    switch (type) {
    case 243:
        return get_mesh_material;
    case 244:
        return set_variable;
    case 245:
        return set_pass_flag;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

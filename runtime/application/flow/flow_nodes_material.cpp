/*
 * Finds materials on meshes and changes their shader variables and pass flags. material_trigger
 * hands out the function for a node type. The getter writes a Material pointer to its output slot
 * and fires nothing; the two setters read such a pointer from their own material slot. Both
 * setters fire their out list at the end, even when a missing material or name meant that nothing
 * changed.
 */
#include "application/flow/flow_nodes_material.h"

#include "application/flow/flow_node_kinds.h"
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
using flow::lists_at;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// The mesh, the material name, the output.
void get_mesh_material(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_MESH_MATERIAL;
    // Cleared first, so a missing mesh, an unconnected name or a name without a match all give
    // null and not the result of an earlier run.
    write_slot<Material *>(context, data[word(K, "output")], nullptr);
    const MeshObject *mesh = read_slot<MeshObject *>(context, data[word(K, "mesh")]);
    if (!mesh || !connected(data[word(K, "material_name")])) return;
    const u32 name = flow::text_id(context, data[word(K, "material_name")]);
    for (Material *material : mesh->materials) {
        // Entries of the mesh's material list may be null and are skipped. If two materials share
        // the name, the first one wins.
        if (material && material->name == name) {
            write_slot<Material *>(context, data[word(K, "output")], material);
            return;
        }
    }
}

// The material, the variable name, a float and a Vector3: the vector first.
void set_variable(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_MATERIAL_VARIABLE;
    Material *material = read_slot<Material *>(context, data[word(K, "material")]);
    if (material && connected(data[word(K, "variable")])) {
        const u32 name = flow::text_id(context, data[word(K, "variable")]);
        // The two inputs are independent: if both are connected, both calls are made with the same
        // variable name.
        if (connected(data[word(K, "vector")]))
            material->set_vector3(name, read_slot<Vector3>(context, data[word(K, "vector")]));
        if (connected(data[word(K, "value")]))
            material->set_scalar(name, read_slot<float>(context, data[word(K, "value")]));
    }
    fire_list(context, data + lists_at(K));
}

// The material, the flag name and whether it is on (unconnected: false). Unknown flags and
// materials outside any render world keep their mask.
void set_pass_flag(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::SET_MATERIAL_SHADER_PASS_FLAG;
    Material *material = read_slot<Material *>(context, data[word(K, "material")]);
    // The last two conditions must hold before the flag list is fetched and the material's mask is
    // changed.
    if (material && connected(data[word(K, "flag")]) && material->reference.registered() &&
        render_globals::initialized()) {
        const Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        const IdString32 name(flow::text_id(context, data[word(K, "flag")]));
        for (u32 i = 0; i < flags.size(); ++i) {
            if (flags[i] != name) continue;
            // The flag's place in the list is its bit number: index 3 gives 8. The shift is done
            // in 64 bits so that indices from 32 up work too.
            const u64 bit = u64(1) << i;
            // The call takes the whole mask, so the new bit is merged with the current one. With a
            // mask of 5, enabling index 1 gives 7, and disabling index 0 gives 4.
            material->set_shader_pass_flags(flow::read_bool(context, data[word(K, "enabled")])
                                                ? material->pass_flags | bit
                                                : material->pass_flags & ~bit);
            break;
        }
    }
    fire_list(context, data + lists_at(K));
}

} // namespace

TriggerFunction material_trigger(u32 type) {
    switch (type) {
    case kinds::GET_MESH_MATERIAL.type:
        return get_mesh_material;
    case kinds::SET_MATERIAL_VARIABLE.type:
        return set_variable;
    case kinds::SET_MATERIAL_SHADER_PASS_FLAG.type:
        return set_pass_flag;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

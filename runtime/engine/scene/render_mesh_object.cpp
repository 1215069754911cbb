/*
 * Turns a mesh into one prepared draw header per geometry range and keeps those headers current as
 * records arrive. The constructor fills in draw counts, tags and resource heads but only notes
 * material ids; resolve() must run afterwards to turn the ids into material pointers. Merge hashes
 * are written into the headers once a material is known, from the draw range, shader, instance
 * key, resources and textures. apply_record changes flags, materials, resources or skinning, and
 * the skinning case reaches into the materials themselves to choose their shaders again.
 */
#include "engine/scene/render_mesh_object.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/draw_description.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/mesh_object_records.h"
#include "engine/scene/render_material.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "foundation/utility/murmur_hash.h"
#include "foundation/utility/temp_printf.h"

#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

namespace {

// Gives 0 when the range's slot is beyond the geometry's material list; `batch` itself must be a
// valid range index.
u32 slot_name(const MeshGeometry &g, u32 batch) {
    const u32 slot = g.ranges[batch].material_slot;
    return slot < g.materials.size() ? g.materials[slot] : 0;
}

// The user pointer is the number itself, not an address: a weight count of 4 is stored as pointer
// value 4 and comes back as 4. It must not be dereferenced.
u32 skin_weights(const u32 *, u32, void *user_data) {
    return u32(reinterpret_cast<uintptr_t>(user_data));
}

// Needs both a description and a material. The hash covers a flat word list whose order is part of
// the result: four draw words, shader, instance key, type and handle of each resource, then
// texture handles. With 5 resources and 2 textures that is 4 + 2 + 10 + 2 = 18 words, or 72 bytes.
// `words` is only scratch space, cleared on entry so that one array can serve many batches.
void compute_merge_hash(RenderMeshObject &mesh, RenderBatch &b, Array<u32> &words) {
    u8 *d = b.description;
    const RenderMaterial &m = *b.material;
    words.clear();
    for (u32 offset :
         {u32(DRAW_FIRST_INDEX), u32(DRAW_PRIMITIVE_COUNT), u32(DRAW_FIRST_VERTEX), u32(DRAW_VERTEX_COUNT)})
        words.push_back(load_unaligned<u32>(d, offset));
    words.push_back(m.shader);
    words.push_back(mesh.instance_key);
    const RenderResource *heads = draw_description::resources(d);
    for (u32 i = 0; i < draw_description::resource_count(d); ++i) {
        words.push_back(u32(heads[i].type));
        words.push_back(heads[i].handle);
    }
    for (u32 handle : m.texture_handles)
        words.push_back(handle);
    store_unaligned(d, DRAW_MERGE_HASH, murmur_hash_64(words.data(), i32(4 * words.size()), 0));
}

} // namespace

// Geometry and skin are kept as plain pointers, so they must stay alive while they are read
// through this object.
RenderMeshObject::RenderMeshObject(Allocator &a, const MeshObject &mesh, u32 occlusion, u64 resource_tag)
    : RenderObject(MeshObject::class_id), occlusion_id(occlusion), allocator(&a), node(mesh.node),
      scene_graph_id(0), scene_graph(nullptr), geometry(mesh.geometry), mesh_reserved(mesh.reserved),
      skin(mesh.skin), batches(a), culling_flags(mesh.culling_flags), visibility_flags(mesh.visibility_flags),
      pass_flags(mesh.pass_flags), instance_key(0), explicit_sort_bits(0), reserved_word(0) {
    memcpy(bounding_volume, mesh.bounding_volume, sizeof bounding_volume);
    scene_graph_id = mesh.scene_graph ? mesh.scene_graph->render_id : 0;
    // A mesh without geometry has no batches, and the loops over batches then do nothing.
    if (!geometry) return;
    const u32 streams = geometry->streams.size();
    for (u32 i = 0; i < geometry->ranges.size(); ++i) {
        const MeshRange &r = geometry->ranges[i];
        // Room for the channels resource, the index resource and one per vertex stream. With 3
        // streams that is 5 heads: channels at 0, indices at 1, streams at 2 to 4.
        u8 *d = draw_description::allocate(a, 2 + streams);
        if (d) {
            store_unaligned<u32>(d, DRAW_PRIMITIVE_COUNT, r.primitive_count);
            // Ranges count in triangles while the header counts in indices, so a first primitive
            // of 100 becomes index 300.
            store_unaligned<u32>(d, DRAW_FIRST_INDEX, 3 * r.first_primitive);
            store_unaligned<u32>(d, DRAW_INSTANCE_COUNT, 1);
            store_unaligned<u64>(d, DRAW_RESOURCE_TAG, resource_tag);
            store_unaligned<u32>(d, DRAW_OBJECT_TAG, mesh.name);
            store_unaligned<u32>(d, DRAW_BATCH_TAG, slot_name(*geometry, i));
            RenderResource *heads = draw_description::resources(d);
            heads[0] = geometry->channels.resource;
            heads[1] = geometry->indices.description.resource;
            for (u32 s = 0; s < streams; ++s)
                heads[2 + s] = geometry->streams[s].description.resource;
            store_unaligned<u32>(d, DRAW_RESOURCE_COUNT, 2 + streams);
        }
        const Material *m = mesh.batch_material(i);
        // Pushed even when no header could be allocated, so that batch i keeps matching geometry
        // range i. Users of `description` therefore test it for null.
        batches.push_back({d, m ? m->reference.id : u32(MeshObject::NO_ID), nullptr, r.bone_set});
    }
}

// The headers belong to this object and go back to the allocator they came from; the materials are
// only referred to.
RenderMeshObject::~RenderMeshObject() {
    for (RenderBatch &b : batches)
        if (b.description) allocator->deallocate(b.description);
    batches.clear();
}

// Call after changing something the hash covers, such as the instance key. Batches without a
// material are passed over, as the hash reads the material's shader and textures.
void RenderMeshObject::update_merge_hashes(RenderMeshObject &mesh) {
    Array<u32> words(*mesh.allocator);
    for (RenderBatch &b : mesh.batches)
        if (b.description && b.material) compute_merge_hash(mesh, b, words);
}

void RenderMeshObject::resolve(RenderMeshObject &mesh, RenderWorldServices &world) {
    Array<u32> words(*mesh.allocator);
    for (RenderBatch &b : mesh.batches) {
        if (!b.description) continue;
        ErrorContextScope resource("Resource tag:", load_unaligned<u64>(b.description, DRAW_RESOURCE_TAG));
        ErrorContextScope object("Object tag:", load_unaligned<u32>(b.description, DRAW_OBJECT_TAG));
        ErrorContextScope batch("Batch tag:", load_unaligned<u32>(b.description, DRAW_BATCH_TAG));
        const RenderObject *o = static_cast<const RenderObject *>(world.find_object(b.material_id));
        // Object ids are shared by different classes, so the class is checked before the cast; an
        // id of another kind of object is treated like a missing one.
        b.material = o && o->object_class == Material::class_id
                         ? static_cast<RenderMaterial *>(const_cast<RenderObject *>(o))
                         : nullptr;
        if (!b.material) {
            logging::log_error(
                "MeshObject",
                temp_printf("Material id %u of mesh `%s` names no material; its batch draws nothing.",
                            b.material_id,
                            IdString32(load_unaligned<u32>(b.description, DRAW_OBJECT_TAG)).to_string()));
            // Skips the hash, which would read through the null material.
            continue;
        }
        compute_merge_hash(mesh, b, words);
    }
}

void RenderMeshObject::apply_record(RenderMeshObject &mesh, RenderWorldServices &world, u32 kind,
                                    const void *payload) {
    switch (kind) {
    case MeshObject::SET_VISIBILITY:
        mesh.visibility_flags = load_record<MeshVisibilityRecord>(payload).visibility_flags;
        break;
    case MeshObject::SET_PASS_FLAGS:
        mesh.pass_flags = load_record<MeshPassFlagsRecord>(payload).pass_flags;
        break;
    case MeshObject::SET_MATERIALS: {
        const MeshMaterialsRecord r = load_record<MeshMaterialsRecord>(payload);
        // Ids are read from list_offset, counted from the start of the payload, four bytes apart:
        // batch 2 is at list_offset + 8. Surplus ids are ignored, and batches beyond the list keep
        // the id they had.
        for (u32 i = 0; i < r.count && i < mesh.batches.size(); ++i)
            mesh.batches[i].material_id = load_unaligned<u32>(payload, r.list_offset + 4 * i);
        resolve(mesh, world);
        break;
    }
    case MeshObject::SET_INSTANCE_KEY:
        mesh.instance_key = load_record<MeshInstanceKeyRecord>(payload).instance_key;
        update_merge_hashes(mesh);
        break;
    case MeshObject::ADD_RESOURCE: {
        const u32 handle = load_record<MeshResourceRecord>(payload).handle;
        // The resource type sits in bits 26 to 29 of the handle: 0x0C000005 shifted right by 26
        // gives type 3.
        const RenderResource head = {RenderResource::Type((handle >> 26) & 0xF), handle};
        for (RenderBatch &b : mesh.batches)
            if (b.description)
                b.description = draw_description::add_resource(*mesh.allocator, b.description, head);
        break;
    }
    case MeshObject::REMOVE_RESOURCE: {
        const u32 handle = load_record<MeshResourceRecord>(payload).handle;
        for (RenderBatch &b : mesh.batches)
            if (b.description) draw_description::remove_resource(b.description, handle);
        break;
    }
    case MeshObject::SET_SORT_VALUE:
        mesh.explicit_sort_bits = load_record<MeshSortValueRecord>(payload).sort_bits;
        break;
    case MeshObject::SET_SKINNING: {
        const MeshSkinningRecord r = load_record<MeshSkinningRecord>(payload);
        // From list_offset the payload holds n template pointers of 8 bytes, then the function
        // entries. With the list at 32 and n = 3, templates are at 32, 40 and 48 and functions
        // start at 56.
        const u32 n = r.count, function_count = r.function_count, list = r.list_offset;
        // The payload's own functions, when there are any, then "num_skin_weights".
        const ConditionFunctionEntry weights = {IdString32("num_skin_weights").id(), skin_weights,
                                                reinterpret_cast<void *>(uintptr_t(r.skin_weight_count))};
        const ConditionFunctionTable last = {&weights, 1, nullptr};
        const ConditionFunctionTable first = {
            reinterpret_cast<const ConditionFunctionEntry *>(static_cast<const u8 *>(payload) + list + 8 * n),
            function_count, &last};
        const ConditionFunctionTable *chain = function_count ? &first : &last;
        for (u32 i = 0; i < n && i < mesh.batches.size(); ++i) {
            RenderBatch &b = mesh.batches[i];
            if (!b.material) continue;
            bool handled = false;
            // Batches can share a material, which is set up once, by the first batch using it.
            // With materials A, B, A the third batch is skipped and its template pointer is not
            // used.
            for (u32 j = 0; j < i && !handled; ++j)
                handled = mesh.batches[j].material == b.material;
            if (handled) continue;
            ErrorContextScope resource("resource_tag", load_unaligned<u64>(b.description, DRAW_RESOURCE_TAG));
            ErrorContextScope object("object_tag", load_unaligned<u32>(b.description, DRAW_OBJECT_TAG));
            ErrorContextScope batch("batch_tag", load_unaligned<u32>(b.description, DRAW_BATCH_TAG));
            const MaterialTemplate *t = load_unaligned<const MaterialTemplate *>(payload, list + 8 * i);
            RenderMaterial &m = *b.material;
            // Replaces the functions as RenderMaterial::setup does without `keep`, but leaves the
            // material's shader name as it is. Functions and template must both be in place before
            // the refresh, which reads them.
            m.functions.clear();
            for (const ConditionFunctionTable *node = chain; node; node = node->next)
                for (u32 e = 0; e < node->count; ++e)
                    m.functions.push_back(node->entries[e]);
            m.material_template = t;
            RenderMaterial::refresh_shader(m, world.shader_manager());
            if (t) RenderMaterial::apply_template_constants(m, *t);
        }
        break;
    }
    default:
        break;
    }
}

void *make_render_mesh_object(void *source, StateReflectionStream &buffer) {
    const RenderMeshSource &s = *static_cast<const RenderMeshSource *>(source);
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderMeshObject>(world.render_allocator(), world.render_allocator(), *s.mesh,
                                      s.occlusion_id, s.resource_tag);
}

} // namespace tarrowen

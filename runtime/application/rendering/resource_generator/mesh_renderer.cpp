/*
 * Loads, draws and refreshes a modifier that renders one mesh of a unit. Loading turns the
 * configuration's names into ids and, when the unit is at hand, fills the batch from its mesh; for
 * a pending unit, resolve_unit does that step later through the same take_unit. Rendering depends
 * on the mesh index that step leaves behind, and records the target bindings before the draw. The
 * draw uses either the modifier's own shader or a material found through the generator context.
 */
#include "application/rendering/resource_generator/mesh_renderer.h"

#include "application/rendering/resource_generator/generator_pass.h"
#include "application/rendering/resource_generator/modifier_load.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace resource_generator {

namespace {

const char *const LOAD = "tarrowen::resource_generator::MeshRenderer::load";

} // namespace

MeshRenderer::MeshRenderer(Allocator &a)
    : Modifier(MESH_RENDERER), depth_stencil_target(0), unit_resource(0), material(0), mesh(0),
      mesh_index(NO_MESH), unit_pending(false), unit_name(""), mesh_name(""), shader(a), drawn_unit(0),
      drawn_material_or_shader(0), drawn_mesh(0) {
    memset(outputs, 0, sizeof outputs);
}

MeshRenderer::~MeshRenderer() {
    // The instance is released by hand before the members are destroyed.
    ShaderInstance::release(shader);
    batch = MeshBatch();
}

void MeshRenderer::load(ConstConfigItem item, ShaderManager &shader_manager,
                        ResourceManager *resource_manager) {
    // Both texts are kept as pointers for take_unit's report, so the configuration must stay alive
    // until a pending unit is resolved.
    unit_name = item["unit_resource"].c_str();
    mesh_name = item["mesh"].c_str();
    unit_resource = IdString64(unit_name).id();
    mesh = IdString32(mesh_name).id();
    const UnitResource *unit = loaded_unit(resource_manager, unit_resource, unit_pending);
    // A pending unit has to wait for resolve_unit, since take_unit would report its mesh as
    // missing. Without a resource manager nothing is pending, and the null unit leads to that
    // report right here.
    if (!unit_pending) take_unit(unit);

    const ConstConfigItem material_item = item["material"];
    // A material given as a string wins over the shader. Id 0 is what later sends render and
    // reload_shaders to the modifier's own shader.
    material = material_item.type == ConstConfigItem::STRING ? IdString32(material_item.c_str()).id() : 0;
    const char *drawn_text = material_item.c_str();
    if (!material) {
        drawn_text = item["shader"].c_str();
        shader.name = IdString32(drawn_text).id();
        shader_manager.find(shader.name, shader, nullptr);
    }
    drawn_unit = unit_resource;
    drawn_material_or_shader = IdString32(drawn_text).id();
    drawn_mesh = mesh;

    TempAllocator temp;
    Array<u32> names(temp);
    read_names(item, "output", names, OUTPUT_SLOTS, LOAD);
    // read_names makes more than OUTPUT_SLOTS names fatal, which keeps this copy inside `outputs`;
    // slots past the last name stay 0.
    for (u32 i = 0; i < names.size(); ++i)
        outputs[i] = names[i];
    const ConstConfigItem depth = item["depth_stencil_target"];
    if (!depth.is_nil()) depth_stencil_target = IdString32(depth.c_str()).id();
}

// Takes the first mesh of the name. One without geometry still sets the index, so nothing is
// reported and the batch stays as constructed. A null unit skips the loop and ends in the report.
void MeshRenderer::take_unit(const UnitResource *unit) {
    for (u32 i = 0; unit && i < unit->meshes.size(); ++i) {
        if (unit->meshes[i]->name != mesh) continue;
        mesh_index = i;
        if (unit->meshes[i]->geometry) batch.fill(*unit->meshes[i]->geometry);
        break;
    }
    if (mesh_index == NO_MESH)
        report_missing(MISSING_MESH, mesh,
                       temp_printf("unit resource %s holds no mesh %s for a mesh_renderer; it draws nothing",
                                   unit_name, mesh_name));
}

void MeshRenderer::resolve_unit(ResourceManager &resource_manager) {
    if (!unit_pending) return;
    // With the flag cleared, a second call returns at once and does not fill the batch again.
    unit_pending = false;
    take_unit(required_unit(resource_manager, unit_resource, "mesh_renderer unit_resource", unit_name));
}

void MeshRenderer::render(RenderContext &rc, u64 sort_key, GeneratorContext &context) {
    if (mesh_index == NO_MESH) return;
    const ShaderInstance *instance = &shader;
    u64 pass_flags = 0;
    if (material) {
        // The material is looked up on every render and its pointer is not kept, so one that is
        // missing now can still be drawn later.
        const RenderMaterial *m = find_material(context, material, true);
        if (!m) {
            report_missing(MISSING_MATERIAL, material,
                           temp_printf("material %s of a mesh_renderer is in neither the material table nor "
                                       "the modifier registry; mesh skipped",
                                       IdString32(material).to_string()));
            return;
        }
        instance = &m->instance;
        pass_flags = m->pass_flags;
    }
    // The bindings go in under the draw's own sort key and ahead of it, so that the draw finds its
    // targets set.
    rc.begin_commands(sort_key);
    bind_render_targets(rc, context, outputs, OUTPUT_SLOTS, 0);
    bind_depth_stencil(rc, context, depth_stencil_target, 0);
    rc.end_commands();

    const PassDraw d = record_pass_draw(rc, batch.batch, *instance, sort_key, pass_flags);
    apply_object_variables(d, context, context.camera);
    if (context.shader_data) apply_shader_data(d, *context.shader_data);
}

void MeshRenderer::reload_shaders(ShaderManager &shader_manager) {
    // A material brings its own instance, so there is no shader of the modifier to find again when
    // one is set.
    if (!material) shader_manager.find(shader.name, shader, nullptr);
}

} // namespace resource_generator

} // namespace tarrowen

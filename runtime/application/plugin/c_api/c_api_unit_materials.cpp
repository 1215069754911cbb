#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "engine/scene/material.h"
#include "foundation/resource/resource_manager.h"

// The unit C functions of a unit's materials: a missing material is the placeholder with the
// "missing_shader" shader.
namespace tarrowen::plugin_api::unit {

namespace {

const void *material(const Unit &unit, IdString64 name) {
    return unit.resource_manager->get_void_ptr(IdString64("material"), name);
}

} // namespace

void set_material(UnitReference reference, IdString32 slot) {
    RESOLVE(reference, "set_material").set_material(slot.id(), nullptr);
}

void set_material(UnitReference reference, IdString32 slot, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_material");
    unit.set_material(slot.id(), material(unit, name));
}

void set_all_materials(UnitReference reference) {
    RESOLVE(reference, "set_all_materials").set_all_materials(nullptr);
}

void set_all_materials(UnitReference reference, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_all_materials");
    unit.set_all_materials(material(unit, name));
}

void set_material_variation(UnitReference reference, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_material_variation");
    const void *resource = material(unit, name);
    UNIT_API_CHECK(
        !material_resource::is_single(resource), "material_resource->type == material_resource::MATERIAL_SET",
        "set_material_variation",
        "set_material_variation() can only be used with material sets. The provided material was not a "
        "material set.");
    unit.set_material_variation(static_cast<MaterialManager *>(material_resource::object(resource)));
}

} // namespace tarrowen::plugin_api::unit

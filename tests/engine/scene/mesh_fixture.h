/*
 * Supplies the mesh tests with ready geometry, a prototype and a recording render world. A test
 * edits the geometry first if it needs to, then calls make_mesh, and then give_materials to fill
 * the slots and enter their render twins in the world's object table. The mesh itself stays
 * unregistered until a test attaches its reference to the world, which the record tests rely on.
 */
#pragma once

#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_material.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/id_string.h"
#include "support/recording_render_world.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tarrowen::test {

// A mesh of two vertex streams, two material slots ("wood", "metal") and three draw ranges
// (wood, metal, wood), and the render world it registers with.
class MeshFixture : public WithGlobalAllocators {
protected:
    enum : u32 { MESH_CLASS = 3, MATERIAL_CLASS = 6 };

    MeshFixture() : world(a), geometry(a), graph(a, 2) {
        render_globals::init(a);
        // The class ids are static and outlive the fixture, so the destructor sets them back to 0
        // for the next test.
        MeshObject::class_id = MESH_CLASS;
        Material::class_id = MATERIAL_CLASS;
        graph.render_id = 12;
        for (u32 handle : {0x51u, 0x52u}) {
            MeshVertexStream s(a);
            s.description.resource = {RenderResource::VERTEX_BUFFER, handle};
            geometry.streams.push_back(s);
        }
        geometry.channels.resource = {RenderResource::VERTEX_DESCRIPTION, 0x90};
        geometry.indices.description.resource = {RenderResource::INDEX_BUFFER, 0x60};
        // A range is material slot, first primitive, primitive count and bone set: the third one
        // draws 5 primitives from primitive 20, which is index 60, with slot 0.
        geometry.ranges.push_back({0, 4, 10, 0});
        geometry.ranges.push_back({1, 0, 2, 1});
        geometry.ranges.push_back({0, 20, 5, 0});
        geometry.materials.push_back(WOOD);
        geometry.materials.push_back(METAL);
        prototype = {};
        prototype.culling_flags = 0x21;
        prototype.pass_flags = 0x4;
        prototype.name = LID;
        prototype.scene_graph = &graph;
        prototype.node = 1;
        for (u32 i = 0; i < 6; ++i)
            prototype.bounding_volume[i] = float(i) - 2.5f;
        prototype.reserved = 0xABCD;
    }
    ~MeshFixture() override {
        render_globals::shutdown();
        MeshObject::class_id = 0;
        Material::class_id = 0;
    }

    std::unique_ptr<MeshObject> make_mesh() { return std::make_unique<MeshObject>(a, prototype, &geometry); }

    // Gives every slot a registered material (ids 40, 41 ...) with its twin in the world's table.
    void give_materials(MeshObject &mesh) {
        for (u32 i = 0; i < mesh.materials.size(); ++i) {
            Material *m = make_new<Material>(a, a, nullptr);
            m->shader = 0x700 + i;
            m->name = geometry.materials[i];
            world.attach(m->reference, 40 + i);
            mesh.materials[i] = m;
            // The world's table takes a raw pointer and twins owns the object. Slot i matches
            // twins[i] as long as this runs once per test.
            twins.emplace_back(std::make_unique<RenderMaterial>(a, *m, nullptr));
            world.objects[40 + i] = twins.back().get();
        }
    }

    static inline const u32 WOOD = IdString32("wood").id();
    static inline const u32 METAL = IdString32("metal").id();
    static inline const u32 LID = IdString32("lid").id();

    // Declared first so that it is destroyed after the members that are built from it.
    TestAllocator a;
    RecordingRenderWorld world;
    MeshGeometry geometry;
    SceneGraph graph;
    MeshObjectPrototype prototype;
    std::vector<std::unique_ptr<RenderMaterial>> twins;
};

} // namespace tarrowen::test

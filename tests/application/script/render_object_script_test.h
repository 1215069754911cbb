#pragma once

#include "application/rendering/lod_object.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/camera.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "support/recording_render_world.h"
#include "support/script_world.h"

#include <cstring>

namespace tarrowen::test {
using namespace game_data;

// A unit "units/eye" of two nodes (root, head under root) as the global `u`, with its camera
// (`camera`) and LOD object (`lod`) on the root node; a mesh on the root node with one material
// slot "wood" (`mesh`, its material `wood`) and one without materials (`bare_mesh`), both with the
// box (-1, -2, -3) .. (1, 2, 3); a destroyed unit as `dead`. Nothing is in a render world until a
// test attaches it to `render`.
class RenderObjectScriptTest : public ScriptWorldTest {
protected:
    RenderObjectScriptTest() : geometry(allocator), render(allocator) {
        UnitWriter writer;
        UnitCameraRecord eye_camera;
        eye_camera.name = IdString32("eye").id();
        writer.cameras = {eye_camera};
        writer.lod_objects = 1;
        add_unit("units/eye", {{"root"}, {"head", 0}}, writer);
        eye = spawn("units/eye");
        set_unit("u", eye);
        const UnitReference gone = spawn("units/eye");
        world->destroy_unit(&unit(gone));
        set_unit("dead", gone);
        camera = unit(eye).cameras[0];
        lod = unit(eye).lod_objects[0];

        geometry.materials.push_back(IdString32("wood").id());
        MeshObjectPrototype p = {};
        p.name = IdString32("lid").id();
        p.scene_graph = &unit(eye).scene_graph;
        p.node = 0;
        const float box[6] = {-1, -2, -3, 1, 2, 3};
        memcpy(p.bounding_volume, box, sizeof box);
        const float radius = 0.75f;
        memcpy(&p.reserved, &radius, 4);
        mesh = make_new<MeshObject>(allocator, allocator, p, &geometry);
        mesh->materials[0] = make_new<Material>(allocator, allocator, nullptr);
        bare_mesh = make_new<MeshObject>(allocator, allocator, p, nullptr);
        const struct {
            const char *global;
            void *object;
            const char *type;
        } globals[] = {{"camera", camera, "Camera"},
                       {"lod", lod, "LODObject"},
                       {"mesh", mesh, "MeshObject"},
                       {"bare_mesh", bare_mesh, "MeshObject"},
                       {"wood", mesh->materials[0], "Material"}};
        for (const auto &g : globals) {
            push_script_object(env->L, g.object, g.type);
            lua_setglobal(env->L, g.global);
        }
        EXPECT_EQ(run("Camera = tarrowen.Camera Mesh = tarrowen.Mesh LODObject = tarrowen.LODObject "
                      "Unit = tarrowen.Unit Vector3 = tarrowen.Vector3 Quaternion = tarrowen.Quaternion "
                      "Matrix4x4 = tarrowen.Matrix4x4"),
                  "");
    }
    ~RenderObjectScriptTest() override {
        // The objects leave the recording world before it goes.
        camera->reference = {};
        lod->reference = {};
        make_delete(allocator, mesh);
        make_delete(allocator, bare_mesh);
        script_index_offset = 1;
    }

    // Gives the object a render-world link, with the id.
    void attach(RenderObjectReference &reference, u32 id = 9) { render.attach(reference, id); }
    std::vector<RecordingRenderWorld::Record> records() { return render.take_records(); }

    SceneGraph &graph() { return unit(eye).scene_graph; }

    // Components of a returned math value, as text.
    std::string v3(const std::string &expression) {
        return eval("return (function(v) return string.format('%g %g %g', Vector3.x(v), Vector3.y(v), "
                    "Vector3.z(v)) end)(" +
                    expression + ")");
    }
    std::string q4(const std::string &expression) {
        return eval("return string.format('%g %g %g %g', Quaternion.to_elements(" + expression + "))");
    }

    UnitReference eye;
    Camera *camera;
    LODObject *lod;
    MeshGeometry geometry;
    MeshObject *mesh;
    MeshObject *bare_mesh;
    RecordingRenderWorld render;
};

} // namespace tarrowen::test

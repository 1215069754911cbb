#pragma once

// Compiled data of the plainest drawable unit, "quad": one node carries a camera looking down +y
// and a mesh whose quad stands across that axis at y = 2, half a unit either side. Its material
// "quad_colour" embeds the shader that draws it in the layer "mesh" of the "default" context:
// positions times world_view_proj, in red. The shaders are our own assembly.

#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "game_data/material_writer.h"
#include "game_data/shader_block_writer.h"
#include "game_data/unit_writer.h"
#include "platform/dxbc/assembled_shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tarrowen::test {
using namespace game_data;

namespace quad_data {

inline const char *const TRANSFORM_VS = R"(vs_5_0
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xyz : POSITION0
dcl_output_siv o0.xyzw, position
dcl_temps 1
mov r0.xyz, v0.xyzx
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[0].xyzw
dp4 o0.y, r0.xyzw, cb0[1].xyzw
dp4 o0.z, r0.xyzw, cb0[2].xyzw
dp4 o0.w, r0.xyzw, cb0[3].xyzw
ret
)";

inline u32 id32(const char *s) {
    return IdString32(s).id();
}

} // namespace quad_data

// The material's shader block: one template of one pass, selected for the "default" context; its
// data is the per-object constant buffer's binding record, then the buffer with world_view_proj.
// Other materials name their own template and pixel shader; with `colour` (an id32) the buffer
// also holds that vector4 after the matrix, in cb0[4], for the pixel shader too.
inline std::vector<u8> quad_shader_block(u64 compatible_with, const char *material = "quad_colour",
                                         const char *shader = "quad_shader",
                                         const char *pixel_shader = CONSTANT_RED_PS, u32 colour = 0,
                                         bool additive = false,
                                         const char *vertex_shader = quad_data::TRANSFORM_VS) {
    using quad_data::id32;
    enum : u32 { BUFFER_AT = 32, CULL_NONE = 1 };
    const u32 BUFFER_SIZE = colour ? 80 : 64;
    ShaderBlockWriter w;
    // A material's shaders go by the upper half of its resource name.
    w.selection_id = u32(IdString64(material).id() >> 32);
    w.compatible = {compatible_with};
    w.records = {{id32("default"), 1, {{id32(shader), {}}}}};
    ShaderBlockWriter::Template t;
    t.name = id32(shader);
    t.passes = {{id32("mesh"), 0, 0}};
    t.data_size = BUFFER_AT + BUFFER_SIZE;
    t.declarations = {{id32("per_object"), ShaderResourceContext::CONSTANT_BUFFER, 0}};
    t.layouts = {{{{SHADER_MATRIX4X4, 1, id32("world_view_proj"), 0, 0}}, BUFFER_SIZE, BUFFER_AT}};
    if (colour) t.layouts[0].variables.push_back({SHADER_VECTOR4, 1, colour, 64, 0});
    w.templates = {t};
    ShaderBlockWriter::PassProgram pass;
    pass.states = {{1, 0, CULL_NONE, 0}, {10, 0, 0, 0}}; // no culling, no depth
    if (additive) {
        enum : u32 { BLEND_ENABLE = 30, SOURCE = 38, DESTINATION = 46, ONE = 2 };
        pass.states.push_back({BLEND_ENABLE, 0, 1, 0});
        pass.states.push_back({SOURCE, 0, ONE, 0});
        pass.states.push_back({DESTINATION, 0, ONE, 0});
    }
    pass.stages[0] = {{assembled(vertex_shader), 1, {{id32("per_object"), 0, BUFFER_SIZE, 0, 0}}}};
    pass.stages[4] = {{assembled(pixel_shader), 1}};
    if (colour) pass.stages[4][0].constant_buffers = pass.stages[0][0].constant_buffers;
    w.sets = {{{{pass}}, 1}};
    return w.write();
}

// The "material" resource "quad_colour" for a render configuration of that `compatible_with`.
inline std::vector<u8> quad_material(u64 compatible_with, const char *material = "quad_colour",
                                     const char *shader = "quad_shader",
                                     const char *pixel_shader = CONSTANT_RED_PS, u32 colour = 0,
                                     bool additive = false,
                                     const char *vertex_shader = quad_data::TRANSFORM_VS) {
    MaterialWriter w;
    w.template_id = quad_data::id32(shader);
    w.shader_block =
        quad_shader_block(compatible_with, material, shader, pixel_shader, colour, additive, vertex_shader);
    return w.write();
}

// A "unit" resource of one geometry of float3 positions and 16-bit triangle indices, drawn with
// the material resource `material` by each named mesh, with those culling flags; its camera "eye"
// sits at the origin. The meshes and the camera hang on node 0 of the scene graph record `graph`.
inline std::vector<u8> shape_unit(const std::vector<std::array<float, 3>> &positions,
                                  const std::vector<u16> &indices,
                                  const std::vector<const char *> &mesh_names,
                                  const char *material = "quad_colour", u32 culling_flags = 1,
                                  const std::vector<u8> &graph = identity_scene_graph_record()) {
    using quad_data::id32;
    std::array<float, 3> lo = positions[0], hi = positions[0];
    for (const std::array<float, 3> &p : positions)
        for (u32 k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const float half[3] = {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
    const float radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    const std::array<float, 7> bounds = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2], radius};
    MeshRecord geometry;
    MeshRecord::Stream stream;
    stream.bytes.assign(reinterpret_cast<const u8 *>(positions.data()),
                        reinterpret_cast<const u8 *>(positions.data() + positions.size()));
    stream.stored_words = {0, 12, 0, u32(positions.size())}; // update mode, stride, -, vertex count
    geometry.streams = {stream};
    geometry.channels = {{0, 2, 0, 0, 0}};                        // POSITION as float3 from stream 0
    geometry.stored_index_words = {0, 0, u32(indices.size()), 0}; // update mode, 16-bit, index count, -
    geometry.index_bytes.assign(reinterpret_cast<const u8 *>(indices.data()),
                                reinterpret_cast<const u8 *>(indices.data() + indices.size()));
    geometry.ranges = {{0, 0, u32(indices.size() / 3), 0}}; // slot 0, from primitive 0, every triangle
    memcpy(geometry.bounds.data(), bounds.data(), sizeof bounds);
    geometry.materials = {id32("surface")};

    UnitWriter w;
    w.geometries = {geometry};
    w.graph = graph;
    for (const char *name : mesh_names) {
        UnitMeshRecord mesh;
        mesh.name = id32(name);
        mesh.geometry = 1; // the first object of the table (0 is none)
        mesh.flags = culling_flags;
        mesh.bounds = bounds;
        w.meshes.push_back(mesh);
    }
    w.cameras = {UnitCameraRecord{id32("eye"), 0, 0.1f, 100.0f, 1.0f, 1}};
    w.materials = {{id32("surface"), IdString64(material).id()}};
    return w.write();
}

// The "unit" resource "quad", culled in the default context; other units put the quad elsewhere
// on the axis, or name more meshes that share its geometry.
inline std::vector<u8> quad_unit(float y = 2.0f, const std::vector<const char *> &mesh_names = {"quad"}) {
    return shape_unit({{-0.5f, y, -0.5f}, {0.5f, y, -0.5f}, {-0.5f, y, 0.5f}, {0.5f, y, 0.5f}},
                      {0, 1, 2, 2, 1, 3}, mesh_names);
}

} // namespace tarrowen::test

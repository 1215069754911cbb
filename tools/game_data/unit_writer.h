#pragma once

// Writes compiled unit resources, field by field, for tests, fuzz seeds and the level writer.

#include "application/unit/unit_resource.h"
#include "engine/physics/actor_desc.h"
#include "engine/renderer/cullable_twin.h"
#include "engine/scene/light.h"
#include "engine/scene/render_camera.h"
#include "foundation/utility/id_string.h"
#include "game_data/engine_names.h"
#include "game_data/scene_writer.h"

#include <array>
#include <string>

namespace game_data {

// One shape of an actor; the geometry words follow the type (none for triangle and convex meshes).
struct ShapeRecord {
    u32 type = SHAPE_SPHERE;
    u32 shape_template = 0, material_template = 0;
    std::vector<u8> cooked;
    u32 value = 0;
    std::vector<u32> geometry; // height field: rows, columns and three float bits
    u8 height_field_flags = 0;
    float local_pose[16] = {0, 1, 2,  3,  4,  5,  6,  7,
                            8, 9, 10, 11, 12, 13, 14, 15}; // a placeholder, not a pose

    void write(Bytes &b) const {
        b.u32s({type, shape_template, material_template}).raw(local_pose, sizeof local_pose);
        b.byte_array(cooked).u32s({value});
        for (u32 w : geometry)
            b.u32s({w});
        if (type == SHAPE_HEIGHT_FIELD) b.raw(&height_field_flags, 1);
    }
};

struct ActorRecord {
    u32 name = 0, actor_template = 0, node = 0;
    float template_override = 0.0f;
    std::vector<ShapeRecord> shapes;
    u8 flag = 1;
    // The Flow entries of the contact enter, stay and leave and trigger enter and leave events
    // (0xFFFFFFFF: none), then a word the events do not use. The defaults are placeholders.
    std::array<u32, 6> values = {1, 2, 3, 4, 5, 6};

    void write(Bytes &b) const {
        b.u32s({name, actor_template, node}).raw(&template_override, 4).u32s({u32(shapes.size())});
        for (const ShapeRecord &s : shapes)
            s.write(b);
        b.raw(values.data(), 24).raw(&flag, 1);
    }
};

// An actor of one box at the node, without offset: names and templates are IdString32 ids.
inline ActorRecord box_actor(u32 name, u32 node, const float half_extents[3], u32 actor_template,
                             u32 shape_template, u32 material_template) {
    ShapeRecord box;
    box.type = SHAPE_BOX;
    box.shape_template = shape_template;
    box.material_template = material_template;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(box.local_pose, identity, sizeof identity);
    for (int i = 0; i < 3; ++i) {
        u32 bits;
        memcpy(&bits, &half_extents[i], 4);
        box.geometry.push_back(bits);
    }
    ActorRecord a;
    a.name = name;
    a.actor_template = actor_template;
    a.node = node;
    a.shapes = {box};
    return a;
}

// A height-field shape of rows x columns samples, flat at height 0 of material 0 (the physics
// layer's 4-byte samples, row by row), `height_step` metres a step and rows and columns
// `row_spacing` and `column_spacing` apart along the field's x and z; `pose` places the field.
inline ShapeRecord height_field_shape(u32 rows, u32 columns, float height_step, float row_spacing,
                                      float column_spacing, const float pose[16]) {
    ShapeRecord field;
    field.type = SHAPE_HEIGHT_FIELD;
    memcpy(field.local_pose, pose, sizeof field.local_pose);
    const float scales[3] = {height_step, row_spacing, column_spacing};
    field.geometry = {rows, columns};
    for (float scale : scales) {
        u32 bits;
        memcpy(&bits, &scale, 4);
        field.geometry.push_back(bits);
    }
    field.cooked.assign(size_t(rows) * columns * 4, 0);
    return field;
}

// A joint with `type_words` words of type data after its type (the reader decides how many it
// takes).
struct JointRecord {
    u32 name = 0;
    u32 type = 0;
    std::vector<u32> type_data;

    void write(Bytes &b) const {
        const u8 flag = 1;
        b.u32s({name}).raw(&flag, 1).u32s({11, 12}).floats(21, 0.5f).u32s({1, 2, 3, 4, 5, 6}).u32s({type});
        for (u32 w : type_data)
            b.u32s({w});
    }
};

// A joint by field, in record order: actors by name id (0: the world), each side's frame (x and y
// axes, position) in its actor's space, or the unit's for the world.
struct JointFrameRecord {
    u32 name = 0;
    u8 created_at_spawn = 1;
    u32 first_actor = 0, second_actor = 0;
    std::array<float, 3> first_x_axis = {1, 0, 0}, second_x_axis = {1, 0, 0};
    std::array<float, 3> first_y_axis = {0, 1, 0}, second_y_axis = {0, 1, 0};
    std::array<float, 3> vector = {0, 0, 0};
    std::array<float, 3> first_position = {0, 0, 0}, second_position = {0, 0, 0};
    std::array<u32, 6> values = {};
    u32 type = 0;                                         // 0: spherical
    std::vector<u32> type_data = std::vector<u32>(15, 0); // as many words as the type stores

    void write(Bytes &b) const {
        b.u32s({name}).raw(&created_at_spawn, 1).u32s({first_actor, second_actor});
        for (const auto *v : {&first_x_axis, &second_x_axis, &first_y_axis, &second_y_axis, &vector,
                              &first_position, &second_position})
            b.raw(v->data(), 12);
        b.raw(values.data(), 24).u32s({type});
        for (u32 w : type_data)
            b.u32s({w});
    }
};

// A vehicle wheel by field, in record order.
struct VehicleWheelRecord {
    u32 node = 0;
    std::vector<std::array<u32, 2>> nodes;
    std::array<float, 3> position = {0, 0, 0};
    float mass = 20, radius_factor = 1;
    std::array<float, 3> centre_offset = {0, 0, 0};
    float max_brake_torque = 1500, max_hand_brake_torque = 0, max_steer = 0, damping_rate = 0.25f;
    u32 tire_type = 0;
    float lateral_stiffness_x = 2, lateral_stiffness_y = 17.9f, longitudinal_stiffness = 1000;
    std::array<float, 3> tire_force_offset = {0, 0, 0};
    std::vector<float> friction_vs_slip;
    float max_compression = 0.3f, max_droop = 0.1f, spring_strength = 35000, spring_damper_rate = 4500;
    float sprung_mass = 0;
    std::array<float, 3> travel_direction = {0, 0, -1};
    std::array<float, 3> suspension_force_offset = {0, 0, 0};

    void write(Bytes &b) const {
        b.u32s({node, u32(nodes.size())});
        for (const auto &n : nodes)
            b.u32s({n[0], n[1]});
        b.raw(position.data(), 12).raw(&mass, 4).raw(&radius_factor, 4).raw(centre_offset.data(), 12);
        b.raw(&max_brake_torque, 4).raw(&max_hand_brake_torque, 4).raw(&max_steer, 4).raw(&damping_rate, 4);
        b.u32s({tire_type}).raw(&lateral_stiffness_x, 4).raw(&lateral_stiffness_y, 4);
        b.raw(&longitudinal_stiffness, 4).raw(tire_force_offset.data(), 12);
        b.u32s({u32(friction_vs_slip.size())}).raw(friction_vs_slip.data(), 4 * friction_vs_slip.size());
        b.raw(&max_compression, 4).raw(&max_droop, 4).raw(&spring_strength, 4).raw(&spring_damper_rate, 4);
        b.raw(&sprung_mass, 4).raw(travel_direction.data(), 12).raw(suspension_force_offset.data(), 12);
    }
};

// A vehicle by field, in record order; the defaults make a valid four-wheel drive without wheels.
struct VehicleRecord {
    u8 created_at_spawn = 1;
    u32 name = 0;
    u32 physics_type = IdString32("wheeled").id();
    u32 tank_model = IdString32("standard").id();
    u32 chassis_actor = 0;
    u32 chassis_node = 0;
    std::vector<std::array<u32, 2>> nodes;
    float mass = 1200;
    std::array<float, 3> centre_of_mass = {0, 0, 0};
    float inertia_factor = 1, vertical_inertia_factor = 1;
    std::array<float, 3> chassis_centre = {0, 0, 0};
    float engine_peak_torque = 500, engine_max_omega = 600;
    std::array<float, 3> engine_damping = {0.15f, 2.0f, 0.35f};
    u32 differential_type = 3;
    float front_rear_split = 0.45f, front_left_right_split = 0.5f, rear_left_right_split = 0.5f;
    float centre_bias = 1.3f, front_bias = 1.3f, rear_bias = 1.3f;
    u8 automatic_gears = 1;
    float final_ratio = 4, gear_switch_time = 0.5f;
    std::vector<float> gear_ratios = {-4, 0, 4, 2, 1.5f, 1.1f, 1};
    float clutch_strength = 10, ackermann_accuracy = 1;
    std::array<float, 9> rise_rates = {6, 6, 12, 2.5f, 2.5f, 6, 6, 6, 6};
    std::array<float, 9> fall_rates = {10, 10, 12, 5, 5, 10, 10, 10, 10};
    std::vector<std::array<float, 2>> steer_table = {{0, 1}};
    std::vector<VehicleWheelRecord> wheels;

    void write(Bytes &b) const {
        b.raw(&created_at_spawn, 1).u32s({name, physics_type, tank_model, chassis_actor});
        b.u32s({chassis_node, u32(nodes.size())});
        for (const auto &n : nodes)
            b.u32s({n[0], n[1]});
        b.raw(&mass, 4)
            .raw(centre_of_mass.data(), 12)
            .raw(&inertia_factor, 4)
            .raw(&vertical_inertia_factor, 4);
        b.raw(chassis_centre.data(), 12);
        b.raw(&engine_peak_torque, 4).raw(&engine_max_omega, 4).raw(engine_damping.data(), 12);
        b.u32s({differential_type}).raw(&front_rear_split, 4).raw(&front_left_right_split, 4);
        b.raw(&rear_left_right_split, 4).raw(&centre_bias, 4).raw(&front_bias, 4).raw(&rear_bias, 4);
        b.raw(&automatic_gears, 1).raw(&final_ratio, 4).raw(&gear_switch_time, 4);
        b.u32s({u32(gear_ratios.size())}).raw(gear_ratios.data(), 4 * gear_ratios.size());
        b.raw(&clutch_strength, 4)
            .raw(&ackermann_accuracy, 4)
            .raw(rise_rates.data(), 36)
            .raw(fall_rates.data(), 36);
        b.u32s({u32(steer_table.size())}).raw(steer_table.data(), 8 * steer_table.size());
        b.u32s({u32(wheels.size())});
        for (const VehicleWheelRecord &w : wheels)
            w.write(b);
    }
};

// A terrain's layer: its texture resource (0 for none) and role (the height map or a blend mask).
struct TerrainLayerRecord {
    enum : u32 { HEIGHT_MAP = 0, BLEND_MASK = UnitTerrainDesc::Layer::BLEND_MASK };
    u64 texture = 0;
    u32 role = 0;
    std::vector<std::array<u32, 6>> entries = {}; // named groups of values: {name id32, five values}
};

// A terrain at its unit's root node over `bounds` (minimum x, y, z, then maximum), in the culling
// sets of `flags` (CullableTwin's CULL_ bits), over a patch tree of one leaf from 0 to 1 m unless
// `patch_nodes` says otherwise.
struct TerrainRecord {
    u32 name = 0;
    u32 material_slot = 0;
    std::array<float, 6> bounds = {-0.5f, -0.5f, 0, 0.5f, 0.5f, 1};
    u32 flags = CullableTwin::CULL_DEFAULT;
    std::vector<TerrainLayerRecord> layers;
    std::vector<u8> data;
    std::vector<TerrainPatchNode> patch_nodes = {{0, 1, {LEAF, LEAF, LEAF, LEAF}}};
    static constexpr u32 LEAF = TerrainPatchNode::LEAF;

    void write(Bytes &b) const {
        b.u32s({name, 0}).raw(bounds.data(), sizeof bounds).u32s({0, flags});
        b.u32s({u32(patch_nodes.size())});
        b.raw(patch_nodes.data(), patch_nodes.size() * sizeof(TerrainPatchNode));
        b.u32s({material_slot, u32(layers.size())});
        for (const TerrainLayerRecord &l : layers) {
            // The layer's further words are read by nothing the terrain draws.
            b.raw(&l.texture, 8).u32s({0, l.role});
            for (size_t word = 0; word < sizeof(UnitTerrainDesc::Layer::blocks) / 4; ++word)
                b.u32s({0});
            b.u32s({u32(l.entries.size())});
            for (const std::array<u32, 6> &e : l.entries)
                b.raw(e.data(), 24);
        }
        b.byte_array(data);
    }
};

struct UnitMeshRecord {
    u32 name = 0, node = 0;
    u32 geometry = 0, skin = 0; // object table indices
    u32 flags = 0;
    std::array<float, 7> bounds = {}; // box minimum, maximum, then one more value
};

// A camera on a node: near and far range, vertical field of view, projection type.
struct UnitCameraRecord {
    u32 name = 0, node = 0;
    float near_range = 0.1f, far_range = 100.0f, vertical_fov = 1.0f;
    u32 kind = CameraProjection::PERSPECTIVE;
};

// A mover: a capsule of that height and radius that meets what the collision filter sees; the
// events are Flow node indices (NONE: none).
struct MoverRecord {
    enum : u32 { NONE = 0xFFFFFFFF };
    u32 name = 0;
    float height = 1.8f, radius = 0.4f;
    u32 collision_filter = 0;
    float slope_limit = 0.707f; // cosine of the steepest walkable slope
    u32 actor_collision_event = NONE, mover_collision_event = NONE;
};

// A light: the 11 values in file order, its type and flags (LightState's).
struct LightRecord {
    u32 name = 0, node = 0;
    float color[3] = {1, 1, 1};
    float intensity = 1, volumetric_intensity = 0, falloff_start = 0, falloff_end = 5;
    float spot_angle_start = 0, spot_angle_end = 0.8f, box_min_y = 0, box_max_z = 0;
    u32 type = LightState::OMNI, flags = 0;
    u64 material = 0; // IdString64 of a material resource, 0 for none
};

struct IndexListRecord {
    u32 name;
    std::vector<u32> indices;
};

// A compiled unit resource: the 29 fields in order. Object lists that the tests do not look into
// are written as counts of default records.
struct UnitWriter {
    u32 version = UNIT_RESOURCE_VERSION;
    std::vector<MeshRecord> geometries;
    std::vector<std::vector<u8>> skins; // skin records
    std::vector<u8> simple_animation;
    std::vector<IndexListRecord> simple_animation_groups;
    std::vector<u8> graph = scene_graph_record({});
    std::vector<UnitMeshRecord> meshes;
    std::vector<ActorRecord> actors;
    std::vector<UnitCameraRecord> cameras;
    u32 lights = 0; // placeholder records, before `light_records`
    std::vector<LightRecord> light_records;
    u32 lod_objects = 0;
    std::vector<TerrainRecord> terrains;
    std::vector<JointRecord> joints; // placeholder frames, before `joint_records`
    std::vector<JointFrameRecord> joint_records;
    u32 movers = 0; // placeholder records, before `mover_records`
    std::vector<MoverRecord> mover_records;
    std::vector<std::array<std::string, 2>> keyed_texts;
    u8 has_animation = 0;
    std::string state_machine;
    std::vector<u8> script_data;
    std::vector<IndexListRecord> visibility_groups;
    std::vector<u8> flow_data, flow_instance_data;
    std::vector<u8> geometry_extra;
    std::vector<u8> reserved;
    std::vector<u8> physics_scene;
    u64 default_material = 0;
    std::vector<std::pair<u32, u64>> materials; // sorted by slot
    std::vector<u8> data_block_e;
    std::vector<VehicleRecord> vehicles;
    u64 bones = 0;

    static void text(Bytes &b, const std::string &s) { b.u32s({u32(s.size())}).raw(s.data(), s.size()); }
    static void index_lists(Bytes &b, const std::vector<IndexListRecord> &lists) {
        b.u32s({u32(lists.size())});
        for (const IndexListRecord &l : lists)
            b.u32s({l.name}).u32_list(l.indices);
    }

    std::vector<u8> write() const {
        Bytes b;
        b.u32s({version, u32(geometries.size())});
        for (const MeshRecord &g : geometries) {
            const std::vector<u8> bytes = g.write();
            b.raw(bytes.data(), bytes.size());
        }
        b.u32s({u32(skins.size())});
        for (const auto &s : skins)
            b.raw(s.data(), s.size());
        b.byte_array(simple_animation);
        index_lists(b, simple_animation_groups);
        b.raw(graph.data(), graph.size());
        b.u32s({u32(meshes.size())});
        for (const UnitMeshRecord &m : meshes)
            b.u32s({m.name, m.node, m.geometry, m.skin, m.flags}).raw(m.bounds.data(), 28);
        b.u32s({u32(actors.size())});
        for (const ActorRecord &a : actors)
            a.write(b);
        b.u32s({u32(cameras.size())});
        for (const UnitCameraRecord &c : cameras)
            b.u32s({c.name, c.node})
                .raw(&c.near_range, 4)
                .raw(&c.far_range, 4)
                .raw(&c.vertical_fov, 4)
                .u32s({c.kind});
        b.u32s({lights + u32(light_records.size())});
        for (u32 i = 0; i < lights; ++i) {
            const u64 material = 0;
            b.u32s({i, 0}).floats(11, 1.0f).u32s({2, 3}).raw(&material, 8);
        }
        for (const LightRecord &l : light_records)
            b.u32s({l.name, l.node})
                .raw(l.color, 12)
                .raw(&l.intensity, 4)
                .raw(&l.volumetric_intensity, 4)
                .raw(&l.falloff_start, 4)
                .raw(&l.falloff_end, 4)
                .raw(&l.spot_angle_start, 4)
                .raw(&l.spot_angle_end, 4)
                .raw(&l.box_min_y, 4)
                .raw(&l.box_max_z, 4)
                .u32s({l.type, l.flags})
                .raw(&l.material, 8);
        b.u32s({lod_objects});
        for (u32 i = 0; i < lod_objects; ++i)
            b.u32s({i, 5, 1, 10, 20}).u32_list({0, 1}).u32s({0, 0, 0, 1, 1, 1, 0, 2});
        b.u32s({u32(terrains.size())});
        for (const TerrainRecord &t : terrains)
            t.write(b);
        b.u32s({u32(joints.size() + joint_records.size())});
        for (const JointRecord &j : joints)
            j.write(b);
        for (const JointFrameRecord &j : joint_records)
            j.write(b);
        b.u32s({movers + u32(mover_records.size())});
        for (u32 i = 0; i < movers; ++i)
            b.u32s({i, 1, 2, 3, 4, 5, 6});
        for (const MoverRecord &m : mover_records)
            b.u32s({m.name})
                .raw(&m.height, 4)
                .raw(&m.radius, 4)
                .u32s({m.collision_filter})
                .raw(&m.slope_limit, 4)
                .u32s({m.actor_collision_event, m.mover_collision_event});
        b.u32s({u32(keyed_texts.size())});
        for (u32 i = 0; i < keyed_texts.size(); ++i) {
            b.u32s({i});
            text(b, keyed_texts[i][0]);
            text(b, keyed_texts[i][1]);
        }
        b.raw(&has_animation, 1);
        text(b, state_machine);
        b.byte_array(script_data);
        index_lists(b, visibility_groups);
        b.byte_array(flow_data)
            .byte_array(flow_instance_data)
            .byte_array(geometry_extra)
            .byte_array(reserved);
        b.byte_array(physics_scene).raw(&default_material, 8);
        b.u32s({u32(materials.size())});
        for (const auto &m : materials)
            b.u32s({m.first}).raw(&m.second, 8);
        b.byte_array(data_block_e);
        b.u32s({u32(vehicles.size())});
        for (const VehicleRecord &v : vehicles)
            v.write(b);
        b.raw(&bones, 8);
        return b.data;
    }
};

// A geometry extra table of {geometry, offset} pairs followed by `tail` bytes.
inline std::vector<u8> geometry_extra_table(const std::vector<std::array<u32, 2>> &pairs, u32 tail) {
    Bytes b;
    b.u32s({u32(pairs.size())});
    for (const auto &p : pairs)
        b.u32s({p[0], p[1]});
    for (u32 i = 0; i < tail; ++i)
        b.raw(&i, 1);
    return b.data;
}

} // namespace game_data

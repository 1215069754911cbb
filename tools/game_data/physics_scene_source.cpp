// A unit's physics scene from the `physics_scene` member of its source: bodies the physics layer
// reads as one collection per unit, and joints of every kind between them or to the world.
//   physics_scene = {
//     materials = [{ name = "rubber" static_friction = 0.5 dynamic_friction = 0.5 restitution = 0 }]
//     bodies = [{ name = "door" node = "door" type = "dynamic" mass = 10 at_spawn = true
//                 velocity = [0, 0, 0] angular_velocity = [0, 0, 0] on_contact_enter = "door_hit"
//                 shapes = [{ box = [0.5, 0.1, 1] position = [0, 0, 0] rotation = [0, 0, 0, 1]
//                             material = "rubber" template = "default" }] }]
//                 type: dynamic, kinematic or static; a shape is box = [<x>, <y>, <z>],
//                 sphere = <radius> or capsule = [<radius>, <half height>]
//     joints = [{ name = "hinge" type = "revolute" first_body = "door" second_body = "frame"
//                 first_position = [0, 0, 0] first_rotation = [0, 0, 0, 1]
//                 second_position = [0, 0, 0] second_rotation = [0, 0, 0, 1]
//                 break_force = 1000 break_torque = 1000 }]
//   }
// Joint types and their own members:
//   spherical  cone = [<y angle>, <z angle>]          a limit cone
//   revolute   limits = [<lower>, <upper>]            angles; drive_velocity = <radians per second>
//   prismatic  limits = [<lower>, <upper>]            along the frame's x
//   fixed      none
//   distance   max_distance = <m> min_distance = <m> spring = [<stiffness>, <damping>]
//   d6         motions = [six of "locked", "limited", "free": x, y, z, twist, swing 1, swing 2]
//              linear_limit = <m> twist = [<lower>, <upper>] swing = [<y angle>, <z angle>]
// A body takes the handlers an actor does: on_contact_enter = "<global Lua function>", and
// on_contact_stay, on_contact_leave, on_trigger_enter, on_trigger_leave (the unit's Flow calls them).
// Without second_body the joint's second side is the world, its frame in the unit's space at spawn.
// Angles are radians. A body's velocities are given by Unit.apply_initial_actor_velocities, in the
// unit's space. A body's node places it; its shapes take the shape template's collision.

#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/game_sources.h"
#include "game_data/name_ids.h"
#include "game_data/physics_scene_writer.h"
#include "game_data/pxl_collection_writer.h"

#include <algorithm>
#include <cmath>

namespace game_data {

using namespace tarrowen;

namespace {

namespace cw = pxl_collection_writer;
using physx::PxConcreteType, physx::PxDistanceJointFlag, physx::PxGeometryType, physx::PxPrismaticJointFlag,
    physx::PxRevoluteJointFlag, physx::PxRigidBodyFlag, physx::PxSphericalJointFlag;
namespace sw = physics_scene_writer;

// Serial ids: materials, bodies, shapes and joints each in their own range.
enum : u32 { MATERIAL_IDS = 1, BODY_IDS = 0x10000, SHAPE_IDS = 0x20000, JOINT_IDS = 0x30000 };

u32 index_of(const std::vector<std::string> &names, const std::string &name) {
    return u32(std::find(names.begin(), names.end(), name) - names.begin());
}

// An element's unique `name`.
std::string unique_name(const SourceFile &f, const ConfigValue &o, const std::string &kind,
                        std::vector<std::string> &seen) {
    const std::string name = f.text(o, "name", "a " + kind, "\"<name>\"");
    if (index_of(seen, name) < seen.size())
        f.fail(o.get("name"), "a second " + kind + " is named " + quoted(name));
    seen.push_back(name);
    return name;
}

// The member names one of `names` (0-based), or fails naming what it should be.
u32 named(const SourceFile &f, const ConfigValue &o, const char *key, const std::string &owner,
          const std::vector<std::string> &names, const char *what, const char *holder) {
    const std::string name = f.text(o, key, owner, "\"<name>\"");
    const u32 i = index_of(names, name);
    if (i == names.size())
        f.fail(o.get(key),
               owner + " names " + what + " " + quoted(name) + ", which " + holder + " does not have");
    return i;
}

cw::Pose pose_of(const SourceFile &f, const ConfigValue &o, const char *position, const char *rotation,
                 const std::string &owner) {
    cw::Pose p;
    const auto at = f.numbers_or<3>(o, position, owner, {0, 0, 0});
    std::copy(at.begin(), at.end(), p.p);
    if (!o.get(rotation).is_nil()) {
        const auto q = f.numbers<4>(o, rotation, owner);
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (std::fabs(length - 1.0f) > 1e-3f)
            f.fail(o.get(rotation), owner + ": `" + rotation + "` is no unit quaternion (expected " +
                                        rotation + " = [x, y, z, w])");
        // Stored at unit length: the physics layer reads no frame further off it than its own bound.
        for (int i = 0; i < 4; ++i)
            p.q[i] = q[i] / length;
    }
    return p;
}

// A [lower, upper] pair, lower first.
std::array<float, 2> range_or(const SourceFile &f, const ConfigValue &o, const char *key,
                              const std::string &owner, std::array<float, 2> fallback) {
    const auto r = f.numbers_or<2>(o, key, owner, fallback);
    if (r[0] > r[1]) f.fail(o.get(key), owner + ": `" + key + "` is not [<lower>, <upper>], lower first");
    return r;
}

cw::Shape read_shape(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                     const std::vector<std::string> &materials) {
    f.only(o, owner, {"box", "sphere", "capsule", "position", "rotation", "material", "template"});
    cw::Shape s;
    const int forms = !o.get("box").is_nil() + !o.get("sphere").is_nil() + !o.get("capsule").is_nil();
    if (forms != 1)
        f.fail(o, owner + " has " + (forms ? "more than one form" : "no form") +
                      " (expected one of box = [<x>, <y>, <z>], sphere = <radius>, "
                      "capsule = [<radius>, <half height>])");
    if (!o.get("box").is_nil()) {
        const auto half = f.numbers<3>(o, "box", owner);
        s.geometry = PxGeometryType::eBOX, std::copy(half.begin(), half.end(), s.params);
    } else if (!o.get("sphere").is_nil()) {
        s.geometry = PxGeometryType::eSPHERE, s.params[0] = f.number(o, "sphere", owner);
    } else {
        const auto c = f.numbers<2>(o, "capsule", owner);
        s.geometry = PxGeometryType::eCAPSULE, s.params[0] = c[0], s.params[1] = c[1];
    }
    const u32 used = s.geometry == PxGeometryType::eBOX ? 3 : s.geometry == PxGeometryType::eCAPSULE ? 2 : 1;
    for (u32 i = 0; i < used; ++i)
        if (!(s.params[i] > 0)) f.fail(o, owner + ": its sizes must be above 0");
    s.pose = pose_of(f, o, "position", "rotation", owner);
    s.material = MATERIAL_IDS + (o.get("material").is_nil() ? 0
                                                            : named(f, o, "material", owner, materials,
                                                                    "material", "the physics scene"));
    return s;
}

void read_joint_params(const SourceFile &f, const ConfigValue &o, u32 type, const std::string &owner,
                       cw::JointParams &p) {
    switch (type) {
    case PxConcreteType::eSPHERICAL_JOINT:
        if (!o.get("cone").is_nil()) {
            const auto cone = f.numbers<2>(o, "cone", owner);
            p.spherical.flags = PxSphericalJointFlag::eLIMIT_ENABLED, p.spherical.y_angle = cone[0],
            p.spherical.z_angle = cone[1];
        }
        break;
    case PxConcreteType::eREVOLUTE_JOINT: {
        if (!o.get("limits").is_nil()) {
            const auto r = range_or(f, o, "limits", owner, {0, 0});
            p.revolute.flags |= PxRevoluteJointFlag::eLIMIT_ENABLED, p.revolute.lower = r[0],
                                                                     p.revolute.upper = r[1];
        }
        if (!o.get("drive_velocity").is_nil())
            p.revolute.flags |= PxRevoluteJointFlag::eDRIVE_ENABLED,
                p.revolute.drive_velocity = f.number(o, "drive_velocity", owner);
        break;
    }
    case PxConcreteType::ePRISMATIC_JOINT:
        if (!o.get("limits").is_nil()) {
            const auto r = range_or(f, o, "limits", owner, {0, 0});
            p.prismatic.flags = PxPrismaticJointFlag::eLIMIT_ENABLED, p.prismatic.lower = r[0],
            p.prismatic.upper = r[1];
        }
        break;
    case PxConcreteType::eDISTANCE_JOINT: {
        cw::DistanceParams &d = p.distance;
        const u32 both =
            PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED;
        d.flags = 0;
        if (!o.get("max_distance").is_nil())
            d.flags |= PxDistanceJointFlag::eMAX_DISTANCE_ENABLED,
                d.max_distance = f.number(o, "max_distance", owner);
        if (!o.get("min_distance").is_nil())
            d.flags |= PxDistanceJointFlag::eMIN_DISTANCE_ENABLED,
                d.min_distance = f.number(o, "min_distance", owner);
        if (!o.get("spring").is_nil()) {
            const auto s = f.numbers<2>(o, "spring", owner);
            d.flags |= PxDistanceJointFlag::eSPRING_ENABLED, d.stiffness = s[0], d.damping = s[1];
        }
        if (d.min_distance < 0 || d.max_distance < 0 ||
            ((d.flags & both) == both && d.min_distance > d.max_distance))
            f.fail(o, owner + ": `min_distance` and `max_distance` must be 0 or more, min first");
        break;
    }
    case PxConcreteType::eD6_JOINT: {
        cw::D6Params &d = p.d6;
        const ConfigValue &motions = f.list(o, "motions", owner, false);
        if (!o.get("motions").is_nil() && motions.size() != 6)
            f.fail(o.get("motions"), owner + ": `motions` holds " + std::to_string(motions.size()) +
                                         " values (expected six of \"locked\", \"limited\", \"free\")");
        // In the order of PxD6Motion's.
        const char *const kinds[] = {"locked", "limited", "free"};
        for (u32 i = 0; i < motions.size(); ++i) {
            const ConfigValue &m = motions.element(i);
            const std::string text = m.type() == ConfigValue::STRING ? m.c_str() : "";
            d.motion[i] = u32(std::find(std::begin(kinds), std::end(kinds), text) - std::begin(kinds));
            if (d.motion[i] == std::size(kinds))
                f.fail(m, owner + ": motion " + std::to_string(i + 1) +
                              " is not \"locked\", \"limited\" or \"free\"");
        }
        d.linear = f.number_or(o, "linear_limit", owner, d.linear);
        const auto twist = range_or(f, o, "twist", owner, {d.twist_lower, d.twist_upper});
        d.twist_lower = twist[0], d.twist_upper = twist[1];
        const auto swing = f.numbers_or<2>(o, "swing", owner, {d.swing_y, d.swing_z});
        d.swing_y = swing[0], d.swing_z = swing[1];
        break;
    }
    default: // fixed joints have no parameters
        break;
    }
}

// The members each joint type takes besides the common ones.
std::vector<const char *> joint_keys(u32 type) {
    std::vector<const char *> keys = {
        "name",           "type",           "first_body",      "second_body",
        "first_position", "first_rotation", "second_position", "second_rotation",
        "break_force",    "break_torque"};
    const std::vector<std::vector<const char *>> own = {{"cone"},
                                                        {"limits", "drive_velocity"},
                                                        {"limits"},
                                                        {},
                                                        {"max_distance", "min_distance", "spring"},
                                                        {"motions", "linear_limit", "twist", "swing"}};
    const auto &mine = own[type - PxConcreteType::eSPHERICAL_JOINT];
    keys.insert(keys.end(), mine.begin(), mine.end());
    return keys;
}

// What the scene's parts fill in as they are read: the two collections, the tables, and the
// names of the materials and bodies with whether each body moves (dynamic or kinematic).
struct SceneParts {
    cw::Writer shared, instance;
    sw::Scene out;
    std::vector<std::string> materials, bodies;
    std::vector<bool> moving;
};

void read_scene_materials(const SourceFile &f, const ConfigValue &scene, const std::string &owner,
                          SceneParts &p) {
    const ConfigValue &material_list = f.list(scene, "materials", owner);
    for (u32 i = 0; i < material_list.size(); ++i) {
        const ConfigValue &o = material_list.element(i);
        const std::string name = unique_name(f, o, "scene material", p.materials);
        const std::string who = "scene material " + quoted(name);
        f.only(o, who, {"name", "static_friction", "dynamic_friction", "restitution"});
        const float static_friction = f.number_or(o, "static_friction", who, 0.5f),
                    dynamic_friction = f.number_or(o, "dynamic_friction", who, 0.5f),
                    restitution = f.number_or(o, "restitution", who, 0);
        // The physics layer makes no material of other values, and so reads no scene that holds one.
        if (!(static_friction >= 0 && dynamic_friction >= 0)) f.fail(o, who + " has a friction below 0");
        if (!(restitution >= 0 && restitution <= 1))
            f.fail(o.get("restitution"), who + "'s restitution is not from 0 to 1");
        p.shared.material(MATERIAL_IDS + i, static_friction, dynamic_friction, restitution);
    }
    // Shapes without a material take this one.
    if (p.materials.empty()) p.shared.material(MATERIAL_IDS, 0.5f, 0.5f, 0);
}

void read_scene_bodies(const SourceFile &f, const ConfigValue &scene, const std::string &owner,
                       const std::vector<std::string> &node_names,
                       const std::vector<std::string> &actor_names, const GameIndex &game,
                       const BodyEvents &wire_events, SceneParts &p) {
    const ConfigValue &body_list = f.list(scene, "bodies", owner);
    u32 shape_id = SHAPE_IDS;
    for (u32 i = 0; i < body_list.size(); ++i) {
        const ConfigValue &o = body_list.element(i);
        const std::string name = unique_name(f, o, "scene body", p.bodies);
        const std::string who = "scene body " + quoted(name);
        if (index_of(actor_names, name) < actor_names.size())
            f.fail(o.get("name"), who + " has the name of one of the unit's actors");
        f.only(o, who,
               {"name", "node", "type", "mass", "at_spawn", "velocity", "angular_velocity", "shapes",
                "on_contact_enter", "on_contact_stay", "on_contact_leave", "on_trigger_enter",
                "on_trigger_leave"});
        const std::string type = f.text_or(o, "type", who, "dynamic");
        if (type != "dynamic" && type != "kinematic" && type != "static")
            f.fail(o.get("type"),
                   who + " has type " + quoted(type) + " (expected dynamic, kinematic or static)");
        p.moving.push_back(type != "static");
        sw::Actor a;
        a.serial = BODY_IDS + i;
        a.name = id32(name);
        a.node = id32(
            node_names[o.get("node").is_nil() ? 0
                                              : named(f, o, "node", who, node_names, "node", "the unit")]);
        a.flags = f.flag_or(o, "at_spawn", who, true) ? 1 : 0;
        const auto v = f.numbers_or<3>(o, "velocity", who, {0, 0, 0});
        const auto w = f.numbers_or<3>(o, "angular_velocity", who, {0, 0, 0});
        std::copy(v.begin(), v.end(), a.linear), std::copy(w.begin(), w.end(), a.angular);
        if (wire_events) {
            const std::array<u32, 5> events = wire_events(o, who);
            std::copy(events.begin(), events.end(), a.events);
        }
        const ConfigValue &shape_list = f.list(o, "shapes", who);
        if (shape_list.size() == 0)
            f.fail(o, who + " has no shapes (expected shapes = [{ box = [<x>, <y>, <z>] }])");
        std::vector<cw::Shape> shapes;
        for (u32 s = 0; s < shape_list.size(); ++s) {
            const ConfigValue &so = shape_list.element(s);
            const std::string shape_owner = who + "'s shape " + std::to_string(s + 1);
            cw::Shape shape = read_shape(f, so, shape_owner, p.materials);
            const std::string shape_template = f.text_or(so, "template", shape_owner, "default");
            if (!game.shape_templates.count(shape_template))
                f.fail(SourceFile::place(so, "template"), shape_owner + " names shape template " +
                                                              quoted(shape_template) +
                                                              ", which physics_properties does not define");
            shape.id = shape_id++;
            p.out.shape_overrides.push_back({shape.id, id32(shape_template)});
            shapes.push_back(shape);
        }
        const float mass = f.number_or(o, "mass", who, 0);
        if (mass < 0) f.fail(o.get("mass"), who + ": `mass` is below 0");
        if (type == "static")
            p.instance.rigid_static(a.serial, {}, shapes);
        else
            p.instance.rigid_dynamic(a.serial, {}, mass,
                                     type == "kinematic" ? PxRigidBodyFlag::eKINEMATIC : 0, shapes);
        p.out.actors.push_back(a);
    }
}

void read_scene_joints(const SourceFile &f, const ConfigValue &scene, const std::string &owner,
                       SceneParts &p) {
    const ConfigValue &joint_list = f.list(scene, "joints", owner);
    std::vector<std::string> joints;
    // In the order of PxConcreteType's joints.
    const char *const types[] = {"spherical", "revolute", "prismatic", "fixed", "distance", "d6"};
    static_assert(PxConcreteType::eD6_JOINT - PxConcreteType::eSPHERICAL_JOINT == std::size(types) - 1);
    for (u32 i = 0; i < joint_list.size(); ++i) {
        const ConfigValue &o = joint_list.element(i);
        const std::string name = unique_name(f, o, "scene joint", joints);
        const std::string who = "scene joint " + quoted(name);
        const std::string type_name_text =
            f.text(o, "type", who, "\"<spherical, revolute, prismatic, fixed, distance or d6>\"");
        const u32 index =
            u32(std::find(std::begin(types), std::end(types), type_name_text) - std::begin(types));
        const u32 type = PxConcreteType::eSPHERICAL_JOINT + index;
        if (index == std::size(types))
            f.fail(o.get("type"), who + " has type " + quoted(type_name_text) +
                                      " (expected spherical, revolute, prismatic, fixed, distance or d6)");
        f.only(o, who, joint_keys(type));
        const u32 first = named(f, o, "first_body", who, p.bodies, "body", "the physics scene");
        const bool to_world = o.get("second_body").is_nil();
        const u32 second =
            to_world ? 0 : named(f, o, "second_body", who, p.bodies, "body", "the physics scene");
        // The physics layer joins a static body only to one that moves.
        if (!p.moving[first] && (to_world || !p.moving[second]))
            f.fail(o,
                   who + " joins no dynamic or kinematic body (a static body holds to the world as it is)");
        if (!to_world && first == second)
            f.fail(o.get("second_body"), who + " joins body " + quoted(p.bodies[first]) + " to itself");
        const cw::Pose first_frame = pose_of(f, o, "first_position", "first_rotation", who);
        const cw::Pose second_frame = pose_of(f, o, "second_position", "second_rotation", who);
        cw::JointParams params;
        read_joint_params(f, o, type, who, params);
        const float far = 3.4e38f;
        p.instance.joint(JOINT_IDS + i, type, BODY_IDS + first, first_frame, to_world ? 0 : BODY_IDS + second,
                         second_frame, f.number_or(o, "break_force", who, far),
                         f.number_or(o, "break_torque", who, far), params);
        sw::Joint j;
        j.serial = JOINT_IDS + i;
        // The world side's frame in the unit's space, rows (the spawn pose places it).
        Matrix4x4 frame = math::pose_from_quaternion(
            {second_frame.q[0], second_frame.q[1], second_frame.q[2], second_frame.q[3]},
            {second_frame.p[0], second_frame.p[1], second_frame.p[2]});
        memcpy(j.frame, &frame, sizeof j.frame);
        p.out.joints.push_back(j);
        p.out.actors[first].joints.push_back(i);
        if (!to_world) p.out.actors[second].joints.push_back(i);
    }
}

} // namespace

std::vector<u8> compile_physics_scene(const SourceFile &f, const ConfigValue &scene,
                                      const std::vector<std::string> &node_names,
                                      const std::vector<std::string> &actor_names, const GameIndex &game,
                                      const BodyEvents &wire_events) {
    if (scene.is_nil()) return {};
    const std::string owner = "the physics scene";
    if (scene.type() != ConfigValue::OBJECT)
        f.fail(scene, "`physics_scene` is " + std::string(type_name(scene.type())) +
                          ", expected physics_scene = { bodies = [...] joints = [...] }");
    f.only(scene, owner, {"materials", "bodies", "joints"});
    SceneParts p;
    read_scene_materials(f, scene, owner, p);
    read_scene_bodies(f, scene, owner, node_names, actor_names, game, wire_events, p);
    read_scene_joints(f, scene, owner, p);
    p.out.shared = p.shared.bytes();
    p.out.instance = p.instance.bytes();
    return p.out.bytes();
}

} // namespace game_data

// A unit from its source:
//   nodes = [{ name = "root" }, { name = "lid" parent = "root" position = [0, 0, 1]
//              rotation = [0, 0, 0, 1] scale = [1, 1, 1] }]      parents come before children
//   meshes = [{ name = "box" node = "root" box = [0.5, 0.5, 0.5] material = "materials/crate"
//               cast_shadows = false }]
//            or triangles = { positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0]] indices = [[0, 1, 2]]
//                             uvs = [[0, 0], [1, 0], [0, 1]]        (texture coordinates, one a position)
//                             normals = [[0, 0, 1], [0, 0, 1], [0, 0, 1]]   (one a position; without
//                                                    them smooth: the angle-weighted mean of the
//                                                    triangles about each position)
//                             colors = [[1, 0, 0], [0, 1, 0], [0, 0, 1]] }   (one a position, for
//                                                    materials with vertex_colors)
//            or obj = "meshes/rock"                 the faces of the OBJ file meshes/rock.obj
//                                                    instead of box: each triangle counter-clockwise
//                                                    seen from its front, lit by the file's normals
//                                                    (smooth where it has none, obj_mesh.cpp)
//               y_up = true                          (triangles or obj) the source's +y is up: turned
//                                                    so that its up is the engine's +z
//               scale = 0.01 or [1, 1, 2]            (triangles or obj) its positions times that,
//                                                    along the engine's axes, after the turn
//   actors = [{ name = "box" node = "root" template = "dynamic"
//               shapes = [{ box = [0.5, 0.5, 0.5] position = [0, 0, 0] template = "default"
//                           material = "default" }]
//                        or sphere = 0.5              a sphere of that radius
//                        or capsule = [0.3, 1]        a capsule of that radius, its caps' centres
//                                                     that length apart along the shape's x axis
//                        or mesh = "rock"             instead of box: the triangles of the unit's
//                                                     triangles or obj mesh of that name about the
//                                                     actor's node, cooked (for a static actor)
//                        or convex = "rock"           the convex hull of that mesh's positions,
//                                                     cooked (4 to 255 corners; dynamic actors too)
//                           rotation = [0, 0, 0, 1]   (not for height fields) turns the shape
//                        or height_field = [9, 5] spacing = 0.5
//                                                     a flat height field (for a static actor) of
//                                                     9 rows along +y by 5 columns along +x,
//                                                     spacing metres apart (1 unless given), its
//                                                     first sample at the position; heights in
//                                                     steps of 1 cm, -327.68 to 327.67 m, which
//                                                     Unit.terrain_update_height_field sets
//               on_contact_enter = "crate_landed" }]  the unit's Flow calls that global Lua
//                                                     function on the event; also
//                                                     on_contact_stay, on_contact_leave,
//                                                     on_trigger_enter, on_trigger_leave
//   flow_events = { unit_spawned = "crate_spawned" open = "crate_opened" }
//                                                     the unit's Flow calls that global Lua function
//                                                     on its spawn ("unit_spawned"), its unspawn
//                                                     ("unit_unspawned") or Unit.flow_event's name
//   flow = { nodes = [{ name = "lift" kind = "Set Local Position" ... }] links = ["a.out -> lift.in"] }
//                                                     nodes of the engine's kinds and links between
//                                                     their ports (flow_graph_source.cpp)
//   cameras = [{ name = "camera" node = "root" near = 0.1 far = 200 vertical_fov = 1.0 }]
//   lights = [{ name = "lamp" node = "root" type = "omni" color = [1, 0.9, 0.8] intensity = 2
//               falloff_start = 0 falloff_end = 5 spot_angle_start = 0 spot_angle_end = 0.8
//               casts_shadows = false material = "materials/light" }]
//                                                    type: omni, spot, box or directional; angles
//                                                    in radians; material optional; two lights may
//                                                    share a name (Unit.light finds the first)
//   joints = [{ name = "rope" first_actor = "box" first_position = [0, 0, 0.5]
//               second_position = [0, 0, 3] }]       a ball joint; without second_actor the
//                                                    second side is the world, its frame in the
//                                                    unit's space at spawn
//   movers = [{ name = "walker" height = 1.8 radius = 0.4 collision_filter = "default"
//               max_slope_degrees = 45 }]             Unit.set_mover picks one by name
//   vehicles = [{ name = "car" chassis_actor = "body" mass = 1200 engine_peak_torque = 500
//                 wheels = [{ node = "wheel_fl" max_steer = 0.6 tire = "normal" } ...] }]
//                                                    four driven wheels (front left, front right,
//                                                    rear left, rear right) and up to 16 more that
//                                                    roll along; with type = "tank" (tank_model =
//                                                    "standard" or "special") 2 to 20, left and
//                                                    right in turn, driven by their side's thrust;
//                                                    each wheel drawn by the chassis shape
//                                                    of its node (shapes = [{ node = ... }])
//   terrains = [{ name = "hills" material = "materials/ground" size = [40, 40, 4]
//                 height_map = "textures/hills" blend_mask = "textures/hills_mask" levels = 3 }]
//                                                    a height-field terrain about the root node
//                                                    (terrain_source.cpp); its material slot is
//                                                    its name; without a height map it is flat;
//                                                    values = { footstep = 3 } what
//                                                    Unit.query_material gives where a ray hits it
//   physics_scene = { bodies = [...] joints = [...] }  bodies and joints of every kind
//                                                    (physics_scene_source.cpp)
//   data = { health = 100 }                          script data (script_data_source.cpp)
//   bones = "units/arm"                              a .bones resource: a blender drives the unit's
//                                                    nodes of the bones' names (each bone needs one)
//   state_machine = "machines/arm"                   a .state_machine the blender plays from spawn
//                                                    on (needs bones)
//   simple_animation = { length = 2 keys = [{ node = "lid" time = 1 position = [0, 0, 1]
//                                             rotation = [0, 0, 0, 1] scale = [1, 1, 1] }]
//                        groups = [{ name = "open" nodes = ["lid"] }] }
//                                                    node animation without bones: a group plays
//                                                    the keys of its nodes (not the root); a
//                                                    node's pose at time 0 is its keys at 0, else
//                                                    its own
// Without nodes the unit has one root node "root"; `node` defaults to the first node.

#include "engine/geometry/mesh_geometry.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"
#include "game_data/mesh_triangles.h"
#include "game_data/name_ids.h"
#include "game_data/render_data.h"
#include "game_data/scene_nodes.h"
#include "game_data/terrain_source.h"
#include "game_data/unit_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace game_data {

using namespace tarrowen;

namespace {

std::string bytes_of(const std::vector<u8> &data) {
    return std::string(data.begin(), data.end());
}

// The index of the node that member `node` names, the first node without one.
u32 node_index(const SourceFile &f, const ConfigValue &o, const std::string &owner,
               const std::vector<Node> &nodes) {
    if (o.get("node").is_nil()) return 0;
    const std::string name = f.text(o, "node", owner, "\"<node name>\"");
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return u32(i);
    f.fail(o.get("node"), owner + " names node " + quoted(name) + ", which the unit does not have");
}

// The name member of each element of a list, unique within it.
std::string element_name(const SourceFile &f, const ConfigValue &o, const char *kind,
                         std::vector<std::string> &seen) {
    const std::string name = f.text(o, "name", std::string("a ") + kind, "\"<name>\"");
    for (const std::string &s : seen)
        if (s == name) f.fail(o.get("name"), std::string("a second ") + kind + " is named " + quoted(name));
    seen.push_back(name);
    return name;
}

// The unit's Flow: per actor with event handlers, an event node whose port lists each call the
// handler's global Lua function through a call node.
struct ActorEvents {
    enum : u32 { NONE = 0xFFFFFFFF, CONTACT_NODE = 13, TRIGGER_NODE = 12 };
    FlowWriter flow;
    // Slots start past the instance's parent link, on a word pair.
    u32 next_slot = (flow::PARENT_LINK_SIZE + 7) & ~7u;

    // The actor's six event entries.
    std::array<u32, 6> wire(const SourceFile &f, const ConfigValue &o, const std::string &owner) {
        static const char *const KEYS[5] = {"on_contact_enter", "on_contact_stay", "on_contact_leave",
                                            "on_trigger_enter", "on_trigger_leave"};
        std::array<u32, 6> entries = {NONE, NONE, NONE, NONE, NONE, 0};
        for (u32 group = 0; group < 2; ++group) {
            const u32 first = group == 0 ? 0 : 3, ports = group == 0 ? 3 : 2;
            std::vector<std::string> functions;
            for (u32 p = 0; p < ports; ++p)
                functions.push_back(f.text_or(o, KEYS[first + p], owner, ""));
            if (std::all_of(functions.begin(), functions.end(),
                            [](const std::string &s) { return s.empty(); }))
                continue;
            // The event node's slot takes its record: 60 bytes for contacts, 24 for triggers.
            std::vector<u32> data = {next_slot};
            next_slot += group == 0 ? 60 : 24;
            const u32 node = u32(flow.nodes.size());
            flow.add_node(group == 0 ? CONTACT_NODE : TRIGGER_NODE);
            for (u32 p = 0; p < ports; ++p) {
                if (functions[p].empty()) {
                    data.push_back(0);
                    continue;
                }
                data.insert(data.end(), {1, add_lua_call_node(flow, functions[p])});
                entries[first + p] = FlowWriter::entry(node, p);
            }
            flow.nodes[node].data = data;
        }
        return entries;
    }

    void write_to(UnitWriter &unit) {
        if (flow.nodes.empty()) return;
        flow.image.resize((next_slot + 15) & ~15u, 0); // keeps the graph's start values
        unit.flow_data = flow.build();
        unit.flow_instance_data = flow.image;
    }
};

// A node of the graph that takes an element's events: its index in the graph, the element's, and
// how errors name the node.
struct EventNode {
    u32 node, element;
    std::string owner;
    const ConfigValue *key;
};

// The graph's nodes of that kind, each naming an element of the unit (an actor or a mover) by its
// `key` member, in graph order.
std::vector<EventNode> event_nodes(const SourceFile &f, const ConfigValue &graph, const char *kind,
                                   const char *key, const ConfigValue &elements) {
    std::vector<EventNode> found;
    const ConfigValue &nodes = graph.get("nodes");
    for (u32 i = 0; i < nodes.size(); ++i) {
        const ConfigValue &o = nodes.element(i);
        if (std::string(o.get("kind").c_str()) != kind) continue;
        const std::string owner = "node " + quoted(o.get("name").c_str()) + " (" + kind + ")";
        const std::string form = std::string("\"<") + key + " of the unit>\"";
        const std::string name = f.text(o, key, owner, form.c_str());
        u32 index = 0;
        while (index < elements.size() && name != elements.element(index).get("name").c_str())
            ++index;
        if (index == elements.size())
            f.fail(o.get(key),
                   owner + " names " + key + " " + quoted(name) + ", which the unit does not have");
        found.push_back({i, index, owner + ": " + key + " " + quoted(name) + "'s ", &o.get(key)});
    }
    return found;
}

// The graph's Actor Contact Event and Actor Pair Event nodes take the contact or trigger events of
// the actor their `actor` names, which then has no handlers of its own for them.
void route_actor_events(const SourceFile &f, const ConfigValue &graph, u32 first_node,
                        const ConfigValue &actors, std::vector<ActorRecord> &records) {
    for (const bool contact : {true, false})
        for (const EventNode &n :
             event_nodes(f, graph, contact ? "Actor Contact Event" : "Actor Pair Event", "actor", actors)) {
            const u32 first = contact ? 0 : 3, ports = contact ? 3 : 2;
            for (u32 p = 0; p < ports; ++p) {
                u32 &entry = records[n.element].values[first + p];
                if (entry != ActorEvents::NONE)
                    f.fail(*n.key,
                           n.owner + (contact ? "contact" : "trigger") + " events already go elsewhere");
                entry = FlowWriter::entry(first_node + n.node, p);
            }
        }
}

// The graph's Mover Contact Event and Mover Pair Event nodes take what the mover their `mover`
// names runs into: shapes of actors, or other movers; one node each.
void route_mover_events(const SourceFile &f, const ConfigValue &graph, u32 first_node,
                        const ConfigValue &movers, std::vector<MoverRecord> &records) {
    for (const bool contact : {true, false})
        for (const EventNode &n :
             event_nodes(f, graph, contact ? "Mover Contact Event" : "Mover Pair Event", "mover", movers)) {
            MoverRecord &m = records[n.element];
            u32 &entry = contact ? m.actor_collision_event : m.mover_collision_event;
            if (entry != MoverRecord::NONE)
                f.fail(*n.key, n.owner + (contact ? "contacts" : "meetings with movers") +
                                   " already go to another node");
            entry = FlowWriter::entry(first_node + n.node, 0);
        }
}

std::vector<std::string> node_names(const std::vector<Node> &nodes) {
    std::vector<std::string> names;
    for (const Node &n : nodes)
        names.push_back(n.name);
    return names;
}

// The clip of the unit's simple animation groups: one track per node.
void read_simple_animation(const SourceFile &f, const ConfigValue &o, const std::vector<Node> &nodes,
                           UnitWriter &unit) {
    const std::string owner = "the simple animation";
    f.only(o, owner, {"length", "keys", "groups"});
    const std::vector<std::string> names = node_names(nodes);
    ClipSource c;
    c.bone_count = u32(nodes.size());
    c.length = f.number(o, "length", owner);
    if (!(c.length > 0 && c.length < 1000))
        f.fail(o.get("length"), owner + ": `length` is not above 0 and below 1000 seconds");
    for (const Node &n : nodes) {
        c.positions.push_back(n.local.pos);
        c.rotations.push_back(math::quaternion_from_matrix3x3(n.local.rot));
        c.scales.push_back(n.local.scale);
    }
    const ConfigValue &keys = f.list(o, "keys", owner);
    for (u32 i = 0; i < keys.size(); ++i) {
        const ConfigValue &k = keys.element(i);
        const std::string key = owner + "'s key " + std::to_string(i + 1);
        f.only(k, key, {"node", "time", "position", "rotation", "scale"});
        if (k.get("node").is_nil()) f.fail(k, key + " has no `node` (expected node = \"<node name>\")");
        const u32 node = node_index(f, k, key, nodes);
        const float time = f.number(k, "time", key);
        if (!(time >= 0 && time <= c.length))
            f.fail(k.get("time"), key + ": `time` is not from 0 to the length");
        if (!read_clip_key(f, k, key, node, time, c))
            f.fail(k, key + " sets none of position, rotation and scale");
    }
    std::stable_sort(c.keys.begin(), c.keys.end(),
                     [](const ClipKey &a, const ClipKey &b) { return a.time < b.time; });
    unit.simple_animation = write_animation_clip(c);
    const ConfigValue &groups = f.list(o, "groups", owner);
    if (groups.size() == 0)
        f.fail(o, owner + " has no `groups` (expected groups = [{ name = ... nodes = [...] }])");
    std::vector<std::string> seen;
    for (u32 i = 0; i < groups.size(); ++i) {
        const ConfigValue &g = groups.element(i);
        const std::string name = element_name(f, g, "simple animation group", seen);
        const std::string group = "simple animation group " + quoted(name);
        f.only(g, group, {"name", "nodes"});
        // Entries of 0 leave a track's node alone.
        IndexListRecord record = {id32(name), std::vector<u32>(nodes.size(), 0)};
        const ConfigValue &list = f.list(g, "nodes", group, false);
        for (u32 n = 0; n < list.size(); ++n) {
            const ConfigValue &v = list.element(n);
            const auto at = std::find(names.begin(), names.end(),
                                      std::string(v.type() == ConfigValue::STRING ? v.c_str() : ""));
            if (at == names.end() || at == names.begin())
                f.fail(v, group + " names a node the unit does not have, or its root");
            record.indices[size_t(at - names.begin())] = u32(at - names.begin());
        }
        unit.simple_animation_groups.push_back(record);
    }
    std::sort(unit.simple_animation_groups.begin(), unit.simple_animation_groups.end(),
              [](const IndexListRecord &a, const IndexListRecord &b) { return a.name < b.name; });
}

// Bones, the state machine and the simple animation.
void read_animation(const SourceFile &f, const GameIndex &game, const std::vector<Node> &nodes,
                    UnitWriter &unit) {
    const ConfigValue &root = f.root();
    if (!root.get("bones").is_nil()) {
        const std::string bones = f.text(root, "bones", "the unit", "\"<bones resource>\"");
        const auto found = game.bones.find(bones);
        if (found == game.bones.end())
            f.fail(root.get("bones"), "the unit names bones " + quoted(bones) +
                                          ", which the game does not hold (a .bones file)");
        for (const std::string &bone : found->second)
            if (std::none_of(nodes.begin(), nodes.end(), [&](const Node &n) { return n.name == bone; }))
                f.fail(root.get("bones"),
                       "the unit's bones name bone " + quoted(bone) + ", which no node of the unit is");
        unit.has_animation = 1;
        unit.bones = IdString64(bones.c_str()).id();
    }
    if (!root.get("state_machine").is_nil()) {
        const std::string machine = f.text(root, "state_machine", "the unit", "\"<state machine resource>\"");
        if (!game.holds("state_machine", machine))
            f.fail(root.get("state_machine"), "the unit names state machine " + quoted(machine) +
                                                  ", which the game does not hold (a .state_machine file)");
        if (!unit.has_animation)
            f.fail(root.get("state_machine"), "the unit has a state machine but no `bones`");
        unit.state_machine = machine;
    }
    if (!root.get("simple_animation").is_nil()) {
        const ConfigValue &o = root.get("simple_animation");
        if (o.type() != ConfigValue::OBJECT)
            f.fail(o, "the unit: `simple_animation` is no object { length = ... }");
        read_simple_animation(f, o, nodes, unit);
    }
}

// An actor's `terrain` shape: the height field of the unit's terrain of that name, which lies at
// the root node, as the actor must; its templates are those the shape names (in `shape`).
ShapeRecord terrain_shape(const SourceFile &f, const ConfigValue &o, const std::string &owner, u32 node,
                          const std::map<std::string, TerrainSource> &terrains, const ShapeRecord &shape) {
    const std::string name = f.text(o, "terrain", owner, "\"<terrain name>\"");
    const auto found = terrains.find(name);
    if (found == terrains.end())
        f.fail(o.get("terrain"),
               owner + "'s shape names terrain " + quoted(name) + ", which the unit has not");
    if (found->second.height_map.rgba.empty())
        f.fail(o.get("terrain"),
               owner + "'s shape names terrain " + quoted(name) + ", which has no height_map");
    if (node != 0 || !o.get("position").is_nil())
        f.fail(o, owner + "'s terrain shape lies where the terrain does: the actor on the unit's first node, "
                          "the shape without a position");
    ShapeRecord field = terrain_height_field(found->second);
    field.shape_template = shape.shape_template;
    field.material_template = shape.material_template;
    return field;
}

} // namespace

LocalTransform read_local_transform(const SourceFile &f, const ConfigValue &o, const std::string &owner) {
    const auto position = f.numbers_or<3>(o, "position", owner, {0, 0, 0});
    const auto rotation = f.rotation_or_identity(o, owner);
    const auto scale = f.numbers_or<3>(o, "scale", owner, {1, 1, 1});
    LocalTransform t;
    math::matrix3x3_from_quaternion(&t.rot, {rotation[0], rotation[1], rotation[2], rotation[3]});
    t.pos = {position[0], position[1], position[2]};
    t.scale = {scale[0], scale[1], scale[2]};
    return t;
}

namespace {

// Member `triangles`: { positions = [[x, y, z], ...] indices = [[a, b, c], ...] }, each triangle
// counter-clockwise seen from its front; `uvs = [[u, v], ...]`, one a position, are where a texture
// is sampled (without them, at the position's x and y); `normals = [[x, y, z], ...]`, one a
// position, how it is lit (without them, smooth: each position's the mean of its triangles');
// `colors = [[r, g, b], ...]`, one a position from 0 to 1, what a material with vertex colours
// multiplies by.
MeshTriangles read_triangles(const SourceFile &f, const ConfigValue &t, const std::string &owner) {
    const std::string form =
        "triangles = { positions = [[<x>, <y>, <z>], ...] indices = [[<a>, <b>, <c>], ...] }";
    if (t.type() != ConfigValue::OBJECT) f.fail(t, owner + ": `triangles` is not " + form);
    f.only(t, owner + "'s triangles", {"positions", "indices", "uvs", "normals", "colors"});
    const ConfigValue &positions = f.list(t, "positions", owner, false);
    const ConfigValue &indices = f.list(t, "indices", owner, false);
    if (positions.size() < 3 || indices.size() == 0 || indices.size() > MAX_MESH_TRIANGLES)
        f.fail(t, owner + " needs 3 or more positions and 1 to 21845 triangles (" + form + ")");
    const auto number = [](const ConfigValue &n, float &out) {
        if (n.type() == ConfigValue::FLOAT) return out = n.to_float(), std::isfinite(out);
        if (n.type() == ConfigValue::INTEGER) return out = float(n.to_integer()), true;
        return false;
    };
    // Member `key`'s list into `out`, one value of as many numbers as out's a position; false
    // without one.
    const auto per_position = [&](const char *key, const char *value_form, auto &out) {
        const ConfigValue &list = f.list(t, key, owner, false);
        if (t.get(key).is_nil()) return false;
        if (list.size() != positions.size())
            f.fail(t.get(key), owner + " has " + std::to_string(list.size()) + " `" + key + "` for " +
                                   std::to_string(positions.size()) + " positions (one " + value_form +
                                   " a position)");
        for (u32 i = 0; i < positions.size(); ++i) {
            const ConfigValue &v = list.element(i);
            bool read = v.size() == out[i].size();
            for (u32 k = 0; read && k < out[i].size(); ++k)
                read = number(v.element(k), out[i][k]);
            if (!read)
                f.fail(v, owner + ": " + std::string(key, strlen(key) - 1) + " " + std::to_string(i + 1) +
                              " is not " + value_form);
        }
        return true;
    };
    MeshTriangles m;
    m.positions.resize(positions.size());
    per_position("positions", "[<x>, <y>, <z>]", m.positions);
    m.uvs.resize(positions.size());
    if (!per_position("uvs", "[<u>, <v>]", m.uvs))
        for (u32 i = 0; i < positions.size(); ++i)
            m.uvs[i] = {m.positions[i][0], m.positions[i][1]};
    m.normals.resize(positions.size(), {0, 0, 0});
    per_position("normals", "[<x>, <y>, <z>]", m.normals);
    std::vector<std::array<float, 3>> colours(positions.size());
    if (per_position("colors", "[<red>, <green>, <blue>]", colours))
        for (const std::array<float, 3> &c : colours)
            m.colours.push_back({colour_byte(c[0]), colour_byte(c[1]), colour_byte(c[2]), 255});
    // A normal of no length is left to be smoothed.
    for (std::array<float, 3> &n : m.normals)
        if (!normalise(n)) n = {0, 0, 0};
    for (u32 i = 0; i < indices.size(); ++i) {
        const ConfigValue &k = indices.element(i);
        std::array<u32, 3> corner = {};
        for (u32 c = 0; c < 3; ++c) {
            const ConfigValue &n = k.element(c);
            if (k.size() != 3 || n.type() != ConfigValue::INTEGER || n.to_integer() < 0 ||
                u32(n.to_integer()) >= positions.size())
                f.fail(k, owner + ": triangle " + std::to_string(i + 1) +
                              " is not three indices of the positions (from 0 to " +
                              std::to_string(positions.size() - 1) + ")");
            corner[c] = u32(n.to_integer());
        }
        const std::array<float, 3> n = triangle_normal(m, corner);
        if (!(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 0))
            f.fail(k, owner + ": triangle " + std::to_string(i + 1) + " has no area");
        m.indices.push_back(corner);
    }
    // The triangles that share a position are smoothed together.
    std::vector<u64> keys(positions.size());
    for (u32 i = 0; i < positions.size(); ++i)
        keys[i] = i;
    smooth_normals(m, keys);
    return m;
}

} // namespace

MeshRecord triangle_geometry(const MeshTriangles &m, u32 slot, const SkinChannels &skin) {
    std::vector<float> vertices;
    for (u32 v = 0; v < m.positions.size(); ++v) {
        vertices.insert(vertices.end(), m.positions[v].begin(), m.positions[v].end());
        vertices.insert(vertices.end(), m.normals[v].begin(), m.normals[v].end());
        vertices.insert(vertices.end(), m.uvs[v].begin(), m.uvs[v].end());
    }
    std::vector<u16> order;
    for (const std::array<u32, 3> &corners : m.indices)
        for (u32 c : corners)
            order.push_back(u16(c));
    return mesh_geometry_record(vertices, order, slot, m.colours, skin);
}

namespace {

// The mesh's imported file: member `obj`, an OBJ file of the game's sources.
const std::pair<std::string, MeshTriangles> &imported_mesh(const SourceFile &f, const ConfigValue &o,
                                                           const std::string &owner, const GameIndex &game) {
    const std::string name = f.text(o, "obj", owner, "\"<obj file without its extension>\"");
    const auto found = game.obj_meshes.find(name);
    if (found == game.obj_meshes.end())
        f.fail(o.get("obj"),
               owner + " names obj " + quoted(name) + ", which the game does not hold (a .obj file)");
    return found->second;
}

} // namespace

MeshTriangles member_triangles(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                               const GameIndex &game) {
    MeshTriangles m = o.get("triangles").is_nil() ? imported_mesh(f, o, owner, game).second
                                                  : read_triangles(f, o.get("triangles"), owner);
    if (f.flag_or(o, "y_up", owner, false)) turn_y_up_to_z_up(m);
    const ConfigValue &scale = o.get("scale");
    if (!scale.is_nil()) {
        std::array<float, 3> factors;
        if (scale.type() == ConfigValue::INTEGER || scale.type() == ConfigValue::FLOAT)
            factors.fill(f.number(o, "scale", owner));
        else
            factors = f.numbers<3>(o, "scale", owner);
        for (float k : factors)
            if (!(k > 0 && std::isfinite(k)))
                f.fail(scale, owner + "'s scale needs factors above 0: one number, or [<x>, <y>, <z>]");
        scale_mesh(m, factors);
    }
    return m;
}

namespace {

const u32 MAX_HEIGHT_FIELD_SAMPLES = 1024;
// The most wheels a vehicle of the physics layer has.
const u32 MAX_VEHICLE_WHEELS = 20;

// The numbers as the words of a shape record's geometry.
template <size_t N> std::vector<u32> geometry_words(const std::array<float, N> &numbers) {
    std::vector<u32> words(N);
    memcpy(words.data(), numbers.data(), sizeof numbers);
    return words;
}

// A sphere's radius (one number) or a capsule's radius and length: sizes in metres above 0.
template <size_t N>
std::array<float, N> positive_sizes(const SourceFile &f, const ConfigValue &shape, const char *key,
                                    const std::string &owner) {
    std::array<float, N> sizes;
    if constexpr (N == 1)
        sizes[0] = f.number(shape, key, owner + "'s shape");
    else
        sizes = f.numbers<N>(shape, key, owner + "'s shape");
    for (float n : sizes)
        if (!(n > 0 && std::isfinite(n)))
            f.fail(shape.get(key), owner + "'s " + key + " needs sizes in metres above 0");
    return sizes;
}

// A flat height field's shape of `height_field = [<rows>, <columns>]`: rows run along the actor's
// +y, columns along +x and heights up +z, so that the physics layer's field (rows along its x,
// heights along y, columns along z) is turned about (1, 1, 1).
void make_height_field(const SourceFile &f, const ConfigValue &shape, const std::string &owner,
                       ShapeRecord &out) {
    const auto size = f.numbers<2>(shape, "height_field", owner + "'s shape");
    for (float n : size)
        if (!(n >= 2 && n <= float(MAX_HEIGHT_FIELD_SAMPLES)) || n != floorf(n))
            f.fail(shape.get("height_field"),
                   owner + "'s height field needs [<rows>, <columns>], each a whole number from 2 to " +
                       std::to_string(MAX_HEIGHT_FIELD_SAMPLES));
    const float spacing = f.number_or(shape, "spacing", owner + "'s shape", 1.0f);
    if (!(spacing > 0 && spacing <= 1000))
        f.fail(shape.get("spacing"),
               owner + "'s height field spacing must be above 0 and at most 1000 metres");
    float pose[16]; // the turn, at the shape's position
    memcpy(pose, out.local_pose, sizeof pose);
    const float turned[12] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
    memcpy(pose, turned, sizeof turned);
    ShapeRecord field = height_field_shape(u32(size[0]), u32(size[1]), 0.01f, spacing, spacing, pose);
    field.shape_template = out.shape_template;
    field.material_template = out.material_template;
    out = field;
}

} // namespace

namespace {

// The unit's meshes, each with its geometry and the material of its slot; gives the triangle and OBJ
// meshes by name, which mesh actors' shapes take.
std::map<std::string, MeshTriangles> read_meshes(const SourceFile &f, const GameIndex &game,
                                                 const std::vector<Node> &nodes, UnitWriter &unit) {
    const ConfigValue &meshes = f.list(f.root(), "meshes", "the unit");
    std::vector<std::string> names;
    std::map<std::string, MeshTriangles> triangle_meshes;
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &o = meshes.element(i);
        const std::string name = element_name(f, o, "mesh", names), owner = "mesh " + quoted(name);
        f.only(o, owner,
               {"name", "node", "box", "triangles", "obj", "y_up", "scale", "material", "cast_shadows",
                "particle_emitter", "skin"});
        if (int(!o.get("box").is_nil()) + int(!o.get("triangles").is_nil()) + int(!o.get("obj").is_nil()) !=
            1)
            f.fail(o, owner + " needs one of box = [<x>, <y>, <z>], triangles = { positions = [...] "
                              "indices = [...] } or obj = \"<obj file>\"");
        const std::string material =
            named_resource(f, o, "material", owner, "material", game, "\"<material resource>\"");
        refuse_skin_unless_triangles(f, o, owner);
        // Each mesh draws its geometry with the material of its own slot.
        if (!o.get("box").is_nil()) {
            const auto half = f.numbers<3>(o, "box", owner);
            if (!o.get("y_up").is_nil())
                f.fail(o.get("y_up"), owner + ": `y_up` turns triangles and obj meshes, not boxes");
            if (!o.get("scale").is_nil())
                f.fail(o.get("scale"),
                       owner + ": `scale` scales triangles and obj meshes; a box has its size");
            unit.geometries.push_back(box_geometry(half.data(), id32(name)));
        } else {
            const MeshTriangles &m = triangle_meshes[name] = member_triangles(f, o, owner, game);
            MeshSkin skin;
            if (!o.get("skin").is_nil()) {
                skin =
                    read_skin(f, o.get("skin"), owner, m, nodes, node_index(f, o, owner, nodes), "the unit");
                unit.skins.push_back(skin.record);
            }
            unit.geometries.push_back(triangle_geometry(m, id32(name), skin.channels));
        }
        if (game.skinned_materials.count(material) != !o.get("skin").is_nil())
            f.fail(o.get("material"),
                   owner + " names material " + quoted(material) +
                       (o.get("skin").is_nil() ? ", which is skinned, and has no `skin`"
                                               : ", which is not skinned (skinned = true)"));
        // Without the colour channel a material with vertex colours would draw the mesh black.
        if (game.vertex_colour_materials.count(material) &&
            (!triangle_meshes.count(name) || triangle_meshes[name].colours.empty()))
            f.fail(o.get("material"),
                   owner + " names material " + quoted(material) +
                       ", which multiplies by vertex colours, and has none (triangles' colors, or an OBJ "
                       "file's \"v <x> <y> <z> <red> <green> <blue>\")");
        UnitMeshRecord mesh;
        mesh.name = id32(name);
        mesh.node = node_index(f, o, owner, nodes);
        mesh.geometry = u32(unit.geometries.size());                     // 0 is none
        mesh.skin = o.get("skin").is_nil() ? 0 : u32(unit.skins.size()); // counted from 1 until the end
        // Culled in the default context, and with cast_shadows in the shadow casters' too.
        mesh.flags = CullableTwin::CULL_DEFAULT;
        if (f.flag_or(o, "cast_shadows", owner, false)) mesh.flags |= CullableTwin::CULL_SHADOW_CASTER;
        // The mesh particle effects linked to the unit spawn on (mesh_surface).
        if (f.flag_or(o, "particle_emitter", owner, false))
            mesh.flags |= mesh_geometry::KEEP_POSITIONS_AND_SKINNING;
        memcpy(mesh.bounds.data(), unit.geometries.back().bounds.data(), sizeof mesh.bounds);
        unit.meshes.push_back(mesh);
        unit.materials.push_back({id32(name), IdString64(material.c_str()).id()});
    }
    // The skins are the objects after the geometries.
    for (UnitMeshRecord &mesh : unit.meshes)
        if (mesh.skin) mesh.skin += u32(unit.geometries.size());

    return triangle_meshes;
}

// The unit's terrains, each with the material of its slot; gives their sources by name, which
// terrain shapes take.
std::map<std::string, TerrainSource> read_terrains(const SourceFile &f, const GameIndex &game,
                                                   UnitWriter &unit) {
    const ConfigValue &terrains = f.list(f.root(), "terrains", "the unit");
    std::vector<std::string> names;
    std::map<std::string, TerrainSource> terrain_sources;
    for (u32 i = 0; i < terrains.size(); ++i) {
        const ConfigValue &o = terrains.element(i);
        const std::string name = element_name(f, o, "terrain", names);
        const TerrainSource &terrain = terrain_sources[name] = compile_terrain(f, o, name, game);
        unit.terrains.push_back(terrain.record);
        unit.materials.push_back({id32(name), IdString64(terrain.material.c_str()).id()});
    }
    return terrain_sources;
}

// The unit's actors and their shapes (boxes, triangle meshes, height fields and terrains), their
// contact and trigger events wired through `events`.
void read_actors(const SourceFile &f, const GameIndex &game, const std::vector<Node> &nodes,
                 const std::map<std::string, MeshTriangles> &triangle_meshes,
                 const std::map<std::string, TerrainSource> &terrain_sources, ActorEvents &events,
                 UnitWriter &unit) {
    const ConfigValue &actors = f.list(f.root(), "actors", "the unit");
    std::vector<std::string> names;
    for (u32 i = 0; i < actors.size(); ++i) {
        const ConfigValue &o = actors.element(i);
        const std::string name = element_name(f, o, "actor", names), owner = "actor " + quoted(name);
        f.only(o, owner,
               {"name", "node", "template", "shapes", "on_contact_enter", "on_contact_stay",
                "on_contact_leave", "on_trigger_enter", "on_trigger_leave"});
        const std::string actor_template = f.text(o, "template", owner, "\"<actor template>\"");
        check_template(f, SourceFile::place(o, "template"), owner, "actor template", actor_template,
                       game.actor_templates);
        const u32 node = node_index(f, o, owner, nodes);
        const ConfigValue &shapes = f.list(o, "shapes", owner);
        if (shapes.size() == 0)
            f.fail(o, owner + " has no shapes (expected shapes = [{ box = [<x>, <y>, <z>] }])");
        ActorRecord actor;
        for (u32 s = 0; s < shapes.size(); ++s) {
            const ConfigValue &shape = shapes.element(s);
            f.only(shape, owner + "'s shape",
                   {"box", "sphere", "capsule", "mesh", "convex", "height_field", "terrain", "spacing",
                    "position", "rotation", "template", "material", "node"});
            const char *const kinds[] = {"box",    "sphere",       "capsule", "mesh",
                                         "convex", "height_field", "terrain"};
            const int forms = int(std::count_if(std::begin(kinds), std::end(kinds),
                                                [&](const char *k) { return !shape.get(k).is_nil(); }));
            if (forms != 1)
                f.fail(shape,
                       owner + "'s shape needs one of box = [<x>, <y>, <z>], sphere = <radius>, " +
                           "capsule = [<radius>, <length>], mesh = \"<mesh name>\", convex = \"<mesh " +
                           "name>\", height_field = [<rows>, <columns>] or terrain = \"<terrain name>\"");
            const bool is_field = !shape.get("height_field").is_nil(),
                       is_terrain = !shape.get("terrain").is_nil();
            if (!is_field && !shape.get("spacing").is_nil())
                f.fail(shape.get("spacing"),
                       owner + "'s shape has a spacing, which only a height field takes");
            if ((is_field || is_terrain) && !shape.get("rotation").is_nil())
                f.fail(shape.get("rotation"),
                       owner + "'s height field lies as its rows and columns do: it takes no "
                               "rotation");
            const std::string shape_template = f.text_or(shape, "template", owner, "default");
            check_template(f, SourceFile::place(shape, "template"), owner, "shape template", shape_template,
                           game.shape_templates);
            const std::string material = f.text_or(shape, "material", owner, "default");
            check_template(f, SourceFile::place(shape, "material"), owner, "physics material", material,
                           game.physics_materials);
            const float no_size[3] = {0, 0, 0};
            ActorRecord one = box_actor(id32(name), id32(nodes[node].name), no_size, id32(actor_template),
                                        id32(shape_template), id32(material));
            ShapeRecord &record = one.shapes[0];
            const LocalTransform pose = read_local_transform(f, shape, owner + "'s shape");
            for (int row = 0; row < 3; ++row)
                memcpy(record.local_pose + 4 * row, pose.rot.m[row], 12);
            memcpy(record.local_pose + 12, &pose.pos, 12);
            if (!shape.get("box").is_nil()) {
                record.geometry = geometry_words(f.numbers<3>(shape, "box", owner + "'s shape"));
            } else if (!shape.get("sphere").is_nil()) {
                record.type = SHAPE_SPHERE;
                record.geometry = geometry_words(positive_sizes<1>(f, shape, "sphere", owner));
            } else if (!shape.get("capsule").is_nil()) {
                record.type = SHAPE_CAPSULE;
                record.geometry = geometry_words(positive_sizes<2>(f, shape, "capsule", owner));
            } else if (!shape.get("mesh").is_nil() || !shape.get("convex").is_nil()) {
                // A triangle mesh shape (static actors), or the convex hull of the mesh's positions:
                // the mesh about the actor's node, cooked.
                const bool convex = !shape.get("convex").is_nil();
                const char *key = convex ? "convex" : "mesh";
                const std::string mesh = f.text(shape, key, owner, "\"<mesh name>\"");
                const auto found = triangle_meshes.find(mesh);
                if (found == triangle_meshes.end())
                    f.fail(shape.get(key), owner + "'s shape names mesh " + quoted(mesh) +
                                               ", which is no triangles or obj mesh of the unit");
                record.type = convex ? SHAPE_CONVEX_MESH : SHAPE_TRIANGLE_MESH;
                record.geometry.clear();
                record.cooked =
                    convex ? cooked_convex_mesh(found->second) : cooked_triangle_mesh(found->second);
                if (record.cooked.empty())
                    f.fail(shape.get(key), owner + "'s shape: the convex hull of mesh " + quoted(mesh) +
                                               " needs 4 to 255 corners and a volume");
            }
            if (is_field) make_height_field(f, shape, owner, record);
            if (is_terrain) record = terrain_shape(f, shape, owner, node, terrain_sources, record);
            // The node a shape belongs to: a vehicle's chassis and wheels find theirs by it.
            record.value = id32(shape.get("node").is_nil() ? nodes[node].name
                                                           : f.text(shape, "node", owner, "\"<node name>\""));
            if (s == 0)
                actor = one;
            else
                actor.shapes.push_back(record);
        }
        actor.values = events.wire(f, o, owner);
        unit.actors.push_back(actor);
    }
}

void read_cameras(const SourceFile &f, const std::vector<Node> &nodes, UnitWriter &unit) {
    const ConfigValue &cameras = f.list(f.root(), "cameras", "the unit");
    std::vector<std::string> names;
    for (u32 i = 0; i < cameras.size(); ++i) {
        const ConfigValue &o = cameras.element(i);
        const std::string name = element_name(f, o, "camera", names), owner = "camera " + quoted(name);
        f.only(o, owner, {"name", "node", "near", "far", "vertical_fov"});
        unit.cameras.push_back({id32(name), node_index(f, o, owner, nodes),
                                f.number_or(o, "near", owner, 0.1f), f.number_or(o, "far", owner, 1000.0f),
                                f.number_or(o, "vertical_fov", owner, 1.0f), 1});
    }
}

void read_lights(const SourceFile &f, const GameIndex &game, const std::vector<Node> &nodes,
                 UnitWriter &unit) {
    // Lights may share a name, as the engine's lights do: Unit.light finds the first of it.
    const ConfigValue &lights = f.list(f.root(), "lights", "the unit");
    for (u32 i = 0; i < lights.size(); ++i) {
        const ConfigValue &o = lights.element(i);
        const std::string name = f.text(o, "name", "a light", "\"<name>\""), owner = "light " + quoted(name);
        f.only(o, owner,
               {"name", "node", "type", "color", "intensity", "falloff_start", "falloff_end",
                "spot_angle_start", "spot_angle_end", "casts_shadows", "material"});
        LightRecord light;
        light.name = id32(name);
        light.node = node_index(f, o, owner, nodes);
        const std::string type = f.text_or(o, "type", owner, "omni");
        // In the order of LightState's types.
        const char *const types[] = {"omni", "spot", "box", "directional"};
        static_assert(LightState::DIRECTIONAL == std::size(types) - 1);
        light.type = u32(std::find(std::begin(types), std::end(types), type) - std::begin(types));
        if (light.type == std::size(types))
            f.fail(o.get("type"),
                   owner + " has type " + quoted(type) + " (expected omni, spot, box or directional)");
        const auto color = f.numbers_or<3>(o, "color", owner, {1, 1, 1});
        memcpy(light.color, color.data(), sizeof light.color);
        light.intensity = f.number_or(o, "intensity", owner, 1.0f);
        light.falloff_start = f.number_or(o, "falloff_start", owner, 0.0f);
        light.falloff_end = f.number_or(o, "falloff_end", owner, 5.0f);
        light.spot_angle_start = f.number_or(o, "spot_angle_start", owner, 0.0f);
        light.spot_angle_end = f.number_or(o, "spot_angle_end", owner, 0.8f);
        light.flags = f.flag_or(o, "casts_shadows", owner, false) ? LightState::CASTS_SHADOWS : 0u;
        if (!o.get("material").is_nil()) {
            const std::string material = f.text(o, "material", owner, "\"<material resource>\"");
            if (!game.holds("material", material))
                f.fail(o.get("material"), owner + " names material " + quoted(material) +
                                              ", which the game does not hold (a .material file)");
            light.material = IdString64(material.c_str()).id();
        }
        unit.light_records.push_back(light);
    }
}

// Ball joints between the unit's actors, or an actor and the world.
void read_joints(const SourceFile &f, const std::vector<std::string> &actor_names, UnitWriter &unit) {
    const ConfigValue &joints = f.list(f.root(), "joints", "the unit");
    std::vector<std::string> names;
    for (u32 i = 0; i < joints.size(); ++i) {
        const ConfigValue &o = joints.element(i);
        const std::string name = element_name(f, o, "joint", names), owner = "joint " + quoted(name);
        f.only(o, owner, {"name", "first_actor", "second_actor", "first_position", "second_position"});
        JointFrameRecord j;
        j.name = id32(name);
        u32 *sides[2] = {&j.first_actor, &j.second_actor};
        const char *keys[2] = {"first_actor", "second_actor"};
        for (int side = 0; side < 2; ++side) {
            if (side == 1 && o.get(keys[side]).is_nil()) continue;
            const std::string actor = f.text(o, keys[side], owner, "\"<actor name>\"");
            if (std::find(actor_names.begin(), actor_names.end(), actor) == actor_names.end())
                f.fail(o.get(keys[side]),
                       owner + " names actor " + quoted(actor) + ", which the unit does not have");
            *sides[side] = id32(actor);
        }
        j.first_position = f.numbers_or<3>(o, "first_position", owner, j.first_position);
        j.second_position = f.numbers_or<3>(o, "second_position", owner, j.second_position);
        unit.joint_records.push_back(j);
    }
}

void read_movers(const SourceFile &f, const GameIndex &game, UnitWriter &unit) {
    const ConfigValue &movers = f.list(f.root(), "movers", "the unit");
    std::vector<std::string> names;
    for (u32 i = 0; i < movers.size(); ++i) {
        const ConfigValue &o = movers.element(i);
        const std::string name = element_name(f, o, "mover", names), owner = "mover " + quoted(name);
        f.only(o, owner, {"name", "height", "radius", "collision_filter", "max_slope_degrees"});
        MoverRecord m;
        m.name = id32(name);
        m.height = f.number_or(o, "height", owner, m.height);
        m.radius = f.number_or(o, "radius", owner, m.radius);
        if (!(m.height > 0 && m.radius > 0)) f.fail(o, owner + ": `height` and `radius` must be above 0");
        const std::string filter = f.text_or(o, "collision_filter", owner, "default");
        check_template(f, SourceFile::place(o, "collision_filter"), owner, "collision filter", filter,
                       game.collision_filters);
        m.collision_filter = id32(filter);
        const float slope = f.number_or(o, "max_slope_degrees", owner, 45);
        if (!(slope >= 0 && slope <= 90))
            f.fail(o.get("max_slope_degrees"), owner + ": `max_slope_degrees` is not 0 to 90");
        m.slope_limit = std::cos(slope * 3.14159265f / 180);
        unit.mover_records.push_back(m);
    }
}

// The unit's vehicle, at most one, of four wheels on its chassis actor's nodes.
void read_vehicles(const SourceFile &f, const GameIndex &game, const std::vector<Node> &nodes,
                   const std::vector<std::string> &actor_names, UnitWriter &unit) {
    const ConfigValue &vehicles = f.list(f.root(), "vehicles", "the unit");
    if (vehicles.size() > 1) f.fail(vehicles, "the unit has more than one vehicle");
    for (u32 i = 0; i < vehicles.size(); ++i) {
        const ConfigValue &o = vehicles.element(i);
        const std::string name = f.text(o, "name", "a vehicle", "\"<name>\""),
                          owner = "vehicle " + quoted(name);
        f.only(o, owner,
               {"name", "type", "tank_model", "chassis_actor", "mass", "engine_peak_torque", "wheels"});
        VehicleRecord v;
        v.name = id32(name);
        const std::string type = f.text_or(o, "type", owner, "wheeled");
        if (type != "wheeled" && type != "tank")
            f.fail(o.get("type"), owner + "'s type " + quoted(type) + " is neither \"wheeled\" nor \"tank\"");
        const bool tank = type == "tank";
        v.physics_type = id32(type);
        if (!tank && !o.get("tank_model").is_nil())
            f.fail(o.get("tank_model"), owner + " has a tank_model, which only type = \"tank\" takes");
        const std::string model = f.text_or(o, "tank_model", owner, "standard");
        if (model != "standard" && model != "special")
            f.fail(o.get("tank_model"),
                   owner + "'s tank_model " + quoted(model) + " is neither \"standard\" nor \"special\"");
        v.tank_model = id32(model);
        const std::string chassis = f.text(o, "chassis_actor", owner, "\"<actor name>\"");
        const auto actor = std::find(actor_names.begin(), actor_names.end(), chassis);
        if (actor == actor_names.end())
            f.fail(o.get("chassis_actor"),
                   owner + " names actor " + quoted(chassis) + ", which the unit does not have");
        v.chassis_actor = id32(chassis);
        v.chassis_node = unit.actors[size_t(actor - actor_names.begin())].node;
        v.mass = f.number_or(o, "mass", owner, v.mass);
        v.engine_peak_torque = f.number_or(o, "engine_peak_torque", owner, v.engine_peak_torque);
        const ConfigValue &wheels = f.list(o, "wheels", owner);
        // The physics layer's drives: four driven wheels and up to 16 more that roll along, or a
        // tank's pairs, left then right, each side driven by its thrust.
        const u32 count = wheels.size();
        if (tank ? count < 2 || count > MAX_VEHICLE_WHEELS || count % 2
                 : count < 4 || count > MAX_VEHICLE_WHEELS)
            f.fail(SourceFile::place(o, "wheels"),
                   owner + " has " + std::to_string(count) + " wheels, " +
                       (tank ? "expected pairs, 2 to 20 wheels (left, right, left, right, ...)"
                             : "expected 4 to 20 (front left, front right, rear left, rear right, then "
                               "undriven ones)"));
        for (u32 k = 0; k < wheels.size(); ++k) {
            const ConfigValue &w = wheels.element(k);
            const std::string wheel = owner + "'s wheel " + std::to_string(k + 1);
            f.only(w, wheel, {"node", "max_steer", "tire"});
            if (tank && !w.get("max_steer").is_nil())
                f.fail(w.get("max_steer"), wheel + " has a max_steer, and a tank steers by its thrusts");
            VehicleWheelRecord r;
            const u32 index = node_index(f, w, wheel, nodes);
            if (o.get("wheels").element(k).get("node").is_nil())
                f.fail(w, wheel + " has no `node` (expected node = \"<node name>\")");
            r.node = id32(nodes[index].name);
            // Where the wheel's node sits in the chassis.
            r.position = {nodes[index].world.m[3][0], nodes[index].world.m[3][1], nodes[index].world.m[3][2]};
            r.max_steer = f.number_or(w, "max_steer", wheel, k < 2 && !tank ? 0.6f : 0.0f);
            const std::string tire = f.text_or(w, "tire", wheel, "");
            if (!tire.empty()) {
                check_template(f, w.get("tire"), wheel, "tire type", tire, game.tire_types);
                r.tire_type = id32(tire);
            }
            v.wheels.push_back(r);
        }
        unit.vehicles.push_back(v);
    }
}

} // namespace

std::string compile_unit(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the unit",
           {"nodes", "meshes", "actors", "cameras", "lights", "joints", "movers", "vehicles", "terrains",
            "data", "bones", "state_machine", "simple_animation", "physics_scene", "flow_events", "flow"});
    const std::vector<Node> nodes = read_nodes(f, "the unit");
    UnitWriter unit;
    unit.graph = graph_record(nodes);
    unit.script_data = unit_script_data(f, f.root().get("data"));
    read_animation(f, game, nodes, unit);

    const std::map<std::string, MeshTriangles> triangle_meshes = read_meshes(f, game, nodes, unit);
    const std::map<std::string, TerrainSource> terrain_sources = read_terrains(f, game, unit);
    std::sort(unit.materials.begin(), unit.materials.end());

    const ConfigValue &actors = f.list(f.root(), "actors", "the unit");
    ActorEvents events;
    read_actors(f, game, nodes, triangle_meshes, terrain_sources, events, unit);
    events.next_slot = add_flow_events(f, f.root().get("flow_events"), events.flow, events.next_slot);
    const u32 first_graph_node = u32(events.flow.nodes.size());
    events.next_slot = add_flow_graph(f, f.root().get("flow"), events.flow, events.next_slot, &game);
    route_actor_events(f, f.root().get("flow"), first_graph_node, actors, unit.actors);

    read_cameras(f, nodes, unit);
    read_lights(f, game, nodes, unit);

    std::vector<std::string> actor_names;
    for (u32 i = 0; i < actors.size(); ++i)
        actor_names.push_back(actors.element(i).get("name").c_str());
    std::vector<std::string> node_names;
    for (const Node &n : nodes)
        node_names.push_back(n.name);
    unit.physics_scene = compile_physics_scene(
        f, f.root().get("physics_scene"), node_names, actor_names, game,
        [&](const ConfigValue &body, const std::string &owner) {
            const std::array<u32, 6> entries = events.wire(f, body, owner);
            return std::array<u32, 5>{entries[0], entries[1], entries[2], entries[3], entries[4]};
        });
    events.write_to(unit);

    read_joints(f, actor_names, unit);
    read_movers(f, game, unit);
    route_mover_events(f, f.root().get("flow"), first_graph_node, f.list(f.root(), "movers", "the unit"),
                       unit.mover_records);
    read_vehicles(f, game, nodes, actor_names, unit);
    return bytes_of(unit.write());
}

std::string empty_unit_resource() {
    UnitWriter unit;
    unit.graph = identity_scene_graph_record();
    return bytes_of(unit.write());
}

std::vector<NavigationTriangle> box_triangles(const float half[3]) {
    // The corners by bits x, y, z; each face counter-clockwise seen from outside.
    static const u8 FACES[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                   {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    auto corner = [&](u8 c, float *out) {
        for (int k = 0; k < 3; ++k)
            out[k] = (c >> k & 1) ? half[k] : -half[k];
    };
    std::vector<NavigationTriangle> out;
    for (const auto &face : FACES)
        for (const u8 *t : {face, face + 1}) {
            NavigationTriangle triangle;
            corner(face[0], &triangle[0]);
            corner(t == face ? face[1] : face[2], &triangle[3]);
            corner(t == face ? face[2] : face[3], &triangle[6]);
            out.push_back(triangle);
        }
    return out;
}

std::vector<NavigationTriangle> unit_mesh_triangles(const SourceFile &f, const GameIndex &game) {
    const std::vector<Node> nodes = read_nodes(f, "the unit");
    const ConfigValue &meshes = f.list(f.root(), "meshes", "the unit");
    std::vector<NavigationTriangle> out;
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &o = meshes.element(i);
        const std::string owner = "mesh " + std::to_string(i + 1);
        std::vector<NavigationTriangle> triangles;
        if (!o.get("box").is_nil()) {
            const auto half = f.numbers<3>(o, "box", owner);
            triangles = box_triangles(half.data());
        } else {
            // The unit compiled: its triangles read as they did then.
            const MeshTriangles m = member_triangles(f, o, owner, game);
            for (const std::array<u32, 3> &corner : m.indices) {
                NavigationTriangle triangle;
                for (u32 k = 0; k < 3; ++k)
                    for (u32 c = 0; c < 3; ++c)
                        triangle[k * 3 + c] = m.positions[corner[k]][c];
                triangles.push_back(triangle);
            }
        }
        const Matrix4x4 &pose = nodes[node_index(f, o, owner, nodes)].world;
        for (NavigationTriangle &t : triangles)
            for (u32 k = 0; k < 3; ++k) {
                const Vector3 p = math::transform_point(pose, {t[k * 3], t[k * 3 + 1], t[k * 3 + 2]});
                t[k * 3] = p.x, t[k * 3 + 1] = p.y, t[k * 3 + 2] = p.z;
            }
        out.insert(out.end(), triangles.begin(), triangles.end());
    }
    return out;
}

} // namespace game_data

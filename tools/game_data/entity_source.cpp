// An entity resource from its source: entities in order, parents before their children, each with
// the components it has.
//   entities = [
//       { name = "cart" transform = { position = [0, 0, 1] rotation = [0, 0, 0, 1] scale = [1, 1, 1] }
//         debug_name = "the cart"            a debug name component (at most 31 bytes)
//         tags = ["vehicle", "wooden"]       a tag component with these tags
//         data = { health = 5 alive = true label = "oak" color = [1, 0, 0] stats = { speed = 2 } } }
//                                            a data component: true or false, numbers, strings and
//                                            lists of numbers; a table's members are keyed "stats.speed"
//         scene_graph = "scenes/cart"        a scene-graph component: a copy of the scene's nodes,
//                                            under the entity's transform
//         animation = { bones = "units/cart" state_machine = "machines/cart" }
//                                            animation components: a blender of the bones that poses
//                                            the scene graph's nodes of their names, played by the
//                                            state machine (without one, by scripts)
//         meshes = [{ scene = "scenes/cart" mesh = "body" node = "bed"
//                     materials = [{ slot = "body" set = "materials/wood" material = "oak" }] }]
//                                            mesh components: a mesh of a .scene at the entity's
//                                            transform, or on a node of its scene graph, its slot (by
//                                            default the mesh's name) filled with a material of a
//                                            .material_set (by default the set's first)
//         actors = [{ template = "static" mass = 0 position = [0, 0, 0] rotation = [0, 0, 0, 1]
//                     node = "bed" shapes = [{ scene = "scenes/cart" mesh = "bed" }
//                                            { box = [1, 1, 1] } { sphere = 1 } { capsule = [0.3, 1] }
//                                            { plane = [0, 0, 1] }
//                                            { scene = "scenes/cart" convex = "bed" }] }]
//                                            actor components: physics actors of the templates at
//                                            their place in the entity (or on a node of its scene
//                                            graph), each shape a box, a sphere, a capsule (radius,
//                                            and its caps' centres that far apart along its x axis),
//                                            a plane through its position facing along the normal
//                                            (static actors), a scene's triangles or obj mesh (static
//                                            actors) or its convex hull (a scene's convex = true
//                                            mesh), with its own position, rotation, template and
//                                            material
//       { name = "wheel" parent = "cart" transform = { position = [1, 0, 0] } }
//   ]
// A child's transform is linked to its parent's. `EntityManager.spawn(world, "entities/cart", pose)`
// spawns them and returns the first, whose transform the pose replaces.

#include "application/entity/debug_name_component.h"
#include "application/entity/mesh_component.h"
#include "application/entity/property_block.h"
#include "application/entity/transform_component.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/murmur_hash.h"
#include "game_data/entity_writer.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

using EntityShape = EntityActorWriter::Shape;

// The key scripts give as "stats.speed": each part hashed on from the key before it.
u32 chained_key(u32 key, const std::string &part) {
    return u32(murmur_hash_64(part.data(), i32(part.size()), key) >> 32);
}

// Sets the members of `object` into the block, doubling it while a value does not fit.
void set_data(const SourceFile &f, const ConfigValue &object, u32 key, const std::string &prefix,
              const std::string &owner, std::vector<u8> &block) {
    for (ConfigValue::Iterator it = object.begin(); it != object.end(); ++it) {
        const ConfigValue &v = it.value();
        const std::string name = prefix + it.key().c_str();
        const u32 id = chained_key(key, it.key().c_str());
        if (v.type() == ConfigValue::OBJECT) {
            set_data(f, v, id, name + ".", owner, block);
            continue;
        }
        const u8 flag = v.type() == ConfigValue::BOOL && v.to_bool() ? 1 : 0;
        float number = 0;
        std::string text;
        std::vector<float> numbers;
        PropertyValue value = {PropertyValue::NONE, nullptr, 0};
        switch (v.type()) {
        case ConfigValue::BOOL:
            value = {PropertyValue::BOOL, &flag, 1};
            break;
        case ConfigValue::INTEGER:
        case ConfigValue::FLOAT:
            number = number_of(v);
            value = {PropertyValue::FLOAT, &number, 4};
            break;
        case ConfigValue::STRING:
            text = v.c_str();
            value = {PropertyValue::STRING, text.c_str(), text.size() + 1};
            break;
        case ConfigValue::ARRAY:
            for (u32 i = 0; i < v.size(); ++i) {
                const ConfigValue::Type t = v.element(i).type();
                if (t != ConfigValue::INTEGER && t != ConfigValue::FLOAT)
                    f.fail(v.element(i), owner + "'s data " + quoted(name) + " holds " + type_name(t) +
                                             " (expected a list of numbers)");
                numbers.push_back(number_of(v.element(i)));
            }
            value = {PropertyValue::FLOATS, numbers.data(), 4 * numbers.size()};
            break;
        default:
            f.fail(v, owner + "'s data " + quoted(name) + " is " + type_name(v.type()) +
                          " (expected true or false, a number, a string, a list of numbers or a table)");
        }
        while (!property_block::set(block.data(), id, value)) {
            const u32 capacity = u32(block.size()) * 2;
            if (capacity > property_block::MAX_CAPACITY)
                f.fail(v, owner + "'s data does not fit the " + std::to_string(property_block::MAX_CAPACITY) +
                              " bytes of a data component");
            std::vector<u8> larger(capacity);
            property_block::init(larger.data(), capacity);
            property_block::rebuild(block.data(), larger.data());
            block = std::move(larger);
        }
    }
}

// The scene whose scene graph an entity's scene-graph component copies, and its nodes' names.
struct EntityGraph {
    std::string scene;
    const std::vector<std::string> *nodes = nullptr; // null: the entity has no scene graph
};

// Member `node` of a mesh or an actor: the name of a node of the entity's scene graph, 0 (its root,
// or the entity's transform) without it.
u32 graph_node(const SourceFile &f, const ConfigValue &o, const std::string &owner,
               const EntityGraph &graph) {
    if (o.get("node").is_nil()) return 0;
    const std::string node = f.text(o, "node", owner, "\"<node of the entity's scene graph>\"");
    if (!graph.nodes)
        f.fail(o.get("node"), owner + " names node " + quoted(node) +
                                  ", but the entity has no scene graph (scene_graph = \"<scene>\")");
    if (!std::count(graph.nodes->begin(), graph.nodes->end(), node))
        f.fail(o.get("node"), owner + " names node " + quoted(node) + ", which the scene graph of " +
                                  quoted(graph.scene) + " does not have");
    return IdString32(node.c_str()).id();
}

// The mesh component's records of member `meshes`: each a mesh of a scene on a node of the entity's
// scene graph, its slots filled from material sets.
void add_meshes(const SourceFile &f, const ConfigValue &o, const std::string &owner, const GameIndex &game,
                const EntityGraph &graph, std::vector<u8> &out) {
    const ConfigValue &meshes = f.list(o, "meshes", owner);
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &m = meshes.element(i);
        const std::string mesh_owner = owner + "'s mesh " + std::to_string(i + 1);
        f.only(m, mesh_owner, {"scene", "mesh", "node", "materials"});
        const std::string scene =
            named_resource(f, m, "scene", mesh_owner, "scene", game, "\"<scene resource>\"");
        const std::string mesh = f.text(m, "mesh", mesh_owner, "\"<mesh of the scene>\"");
        const auto listed = game.scene_meshes.find(scene);
        if (listed == game.scene_meshes.end() ||
            !std::count(listed->second.begin(), listed->second.end(), mesh))
            f.fail(m.get("mesh"), mesh_owner + " names mesh " + quoted(mesh) + ", which scene " +
                                      quoted(scene) + " does not hold");
        const ConfigValue &materials = f.list(m, "materials", mesh_owner);
        // The scene, the mesh, in the default culling set, the geometry's own object data, its
        // node, then the slots.
        std::vector<u8> record(MeshComponent::RECORD_BYTES, 0);
        const u64 scene_id = IdString64(scene.c_str()).id();
        const u32 words[2] = {IdString32(mesh.c_str()).id(), 1};
        const u32 node_and_count[2] = {graph_node(f, m, mesh_owner, graph), materials.size()};
        memcpy(record.data(), &scene_id, 8);
        memcpy(record.data() + 8, words, 8);
        memcpy(record.data() + 48, node_and_count, 8);
        for (u32 k = 0; k < materials.size(); ++k) {
            const ConfigValue &e = materials.element(k);
            const std::string entry = mesh_owner + "'s material " + std::to_string(k + 1);
            f.only(e, entry, {"slot", "set", "material"});
            const std::string set =
                named_resource(f, e, "set", entry, "material", game, "\"<material set>\"");
            if (!game.material_sets.count(set))
                f.fail(e.get("set"),
                       entry + " names " + quoted(set) + ", which is no material set (a .material_set file)");
            const u64 set_id = IdString64(set.c_str()).id();
            const std::string material = f.text_or(e, "material", entry, "");
            const u32 slot_words[2] = {IdString32(f.text_or(e, "slot", entry, mesh).c_str()).id(),
                                       material.empty() ? 0u : IdString32(material.c_str()).id()};
            const size_t at = record.size();
            record.resize(at + MeshComponent::MATERIAL_ENTRY_BYTES);
            memcpy(record.data() + at, &set_id, 8);
            memcpy(record.data() + at + 8, slot_words, 8);
        }
        out.insert(out.end(), record.begin(), record.end());
    }
}

// A resource's name (IdString64) at the end of a component's records.
void append_name(std::vector<u8> &data, const std::string &resource) {
    const u64 id = IdString64(resource.c_str()).id();
    data.insert(data.end(), reinterpret_cast<const u8 *>(&id), reinterpret_cast<const u8 *>(&id) + 8);
}

// A physics template the properties define, by name ("default" without the member).
u32 physics_template(const SourceFile &f, const ConfigValue &o, const char *key, const std::string &owner,
                     const char *what, const std::set<std::string> &known) {
    const std::string name = f.text_or(o, key, owner, "default");
    check_template(f, SourceFile::place(o, key), owner, what, name, known);
    return IdString32(name.c_str()).id();
}

// The pose of an actor or shape: its rotation rows, position and scale.
void pose_into(const SourceFile &f, const ConfigValue &o, const std::string &owner, float pose[15]) {
    const LocalTransform local = read_local_transform(f, o, owner);
    memcpy(pose, &local, 15 * sizeof(float));
}

// A shape of an entity's actor: a box, a sphere, a capsule, a plane, or a scene's triangles or obj
// mesh, which the scene's writer cooked as a triangle mesh of its name and, when the scene asks, as
// a convex mesh.
EntityShape entity_shape(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                         const GameIndex &game) {
    f.only(o, owner,
           {"box", "sphere", "capsule", "plane", "scene", "mesh", "convex", "position", "rotation",
            "template", "material"});
    const char *const kinds[] = {"box", "sphere", "capsule", "plane", "mesh", "convex"};
    if (std::count_if(std::begin(kinds), std::end(kinds),
                      [&](const char *k) { return !o.get(k).is_nil(); }) != 1)
        f.fail(o, owner + " needs one of box = [<x>, <y>, <z>], sphere = <radius>, capsule = [<radius>, "
                          "<length>], plane = [<x>, <y>, <z>] or scene = \"<scene>\" with mesh or convex = "
                          "\"<its triangles or obj mesh>\"");
    const bool scene_mesh = !o.get("mesh").is_nil() || !o.get("convex").is_nil();
    if (!scene_mesh && !o.get("scene").is_nil())
        f.fail(o.get("scene"), owner + " names a scene but no `mesh` or `convex` of it");
    enum : u32 { SPHERE = 0, BOX = 1, CAPSULE = 2, MESH = 3, CONVEX = 4, PLANE = 6 };
    EntityShape s = {};
    s.material = physics_template(f, o, "material", owner, "physics material", game.physics_materials);
    s.shape_template = physics_template(f, o, "template", owner, "shape template", game.shape_templates);
    pose_into(f, o, owner, s.pose);
    if (scene_mesh) {
        const bool convex = !o.get("convex").is_nil();
        const char *key = convex ? "convex" : "mesh";
        s.kind = convex ? CONVEX : MESH;
        const std::string scene = named_resource(f, o, "scene", owner, "scene", game, "\"<scene resource>\"");
        const std::string mesh = f.text(o, key, owner, "\"<triangles or obj mesh of the scene>\"");
        const auto &index = convex ? game.scene_convex_meshes : game.scene_triangle_meshes;
        const auto listed = index.find(scene);
        if (listed == index.end() || !std::count(listed->second.begin(), listed->second.end(), mesh))
            f.fail(o.get(key), owner + " names mesh " + quoted(mesh) + ", which is no " +
                                   (convex ? "convex = true mesh" : "triangles or obj mesh") + " of scene " +
                                   quoted(scene));
        const u64 scene_id = IdString64(scene.c_str()).id();
        const u32 mesh_id = IdString32(mesh.c_str()).id();
        memcpy(s.geometry.data(), &scene_id, 8);
        memcpy(s.geometry.data() + 8, &mesh_id, 4);
        return s;
    }
    float sizes[3] = {0, 0, 0};
    u32 positive = 3;
    if (!o.get("box").is_nil()) {
        s.kind = BOX;
        const auto half = f.numbers<3>(o, "box", owner);
        std::copy(half.begin(), half.end(), sizes);
    } else if (!o.get("sphere").is_nil()) {
        s.kind = SPHERE, positive = 1;
        sizes[0] = f.number(o, "sphere", owner);
    } else if (!o.get("capsule").is_nil()) {
        s.kind = CAPSULE, positive = 2;
        const auto radius_length = f.numbers<2>(o, "capsule", owner);
        std::copy(radius_length.begin(), radius_length.end(), sizes);
    } else {
        // An endless plane through the shape's position, facing along the normal.
        s.kind = PLANE, positive = 0;
        auto normal = f.numbers<3>(o, "plane", owner);
        if (!normalise(normal)) f.fail(o.get("plane"), owner + ": the plane's normal has no length");
        std::copy(normal.begin(), normal.end(), sizes);
    }
    for (u32 k = 0; k < positive; ++k)
        if (!(sizes[k] > 0 && std::isfinite(sizes[k]))) f.fail(o, owner + ": its sizes must be above 0");
    memcpy(s.geometry.data(), sizes, 12);
    return s;
}

// The actor component's records of member `actors`: each of an actor template, a mass and shapes,
// placed in the entity.
void add_actors(const SourceFile &f, const ConfigValue &o, const std::string &owner, const GameIndex &game,
                const EntityGraph &graph, std::vector<u8> &out) {
    const ConfigValue &actors = f.list(o, "actors", owner);
    for (u32 i = 0; i < actors.size(); ++i) {
        const ConfigValue &a = actors.element(i);
        const std::string actor_owner = owner + "'s actor " + std::to_string(i + 1);
        f.only(a, actor_owner, {"template", "mass", "position", "rotation", "node", "shapes"});
        if (a.get("template").is_nil())
            f.fail(a, actor_owner + " has no `template` (expected template = \"<actor template>\")");
        EntityActorWriter actor;
        actor.actor_template =
            physics_template(f, a, "template", actor_owner, "actor template", game.actor_templates);
        actor.mass = f.number_or(a, "mass", actor_owner, 0);
        if (!(actor.mass >= 0 && std::isfinite(actor.mass)))
            f.fail(a.get("mass"), actor_owner + ": `mass` is not a number of kilograms, 0 or more");
        pose_into(f, a, actor_owner, actor.pose);
        actor.node = graph_node(f, a, actor_owner, graph);
        const ConfigValue &shapes = f.list(a, "shapes", actor_owner);
        if (shapes.size() == 0)
            f.fail(a, actor_owner + " has no shapes (expected shapes = [{ box = [<x>, <y>, <z>] }])");
        for (u32 k = 0; k < shapes.size(); ++k)
            actor.shapes.push_back(
                entity_shape(f, shapes.element(k), actor_owner + "'s shape " + std::to_string(k + 1), game));
        const std::vector<u8> record = actor.write();
        out.insert(out.end(), record.begin(), record.end());
    }
}

// Member `animation`: { bones = "units/arm" state_machine = "machines/arm" }, a blender of the
// bones resource that poses the nodes of the entity's scene graph named as the bones, driven by the
// state machine (which makes the blender) or, without one, by scripts.
void add_animation(const SourceFile &f, const ConfigValue &o, const std::string &owner, const GameIndex &game,
                   const EntityGraph &graph, u32 entity, EntityRecordWriter &blenders,
                   EntityRecordWriter &machines) {
    const ConfigValue &animation = o.get("animation");
    const std::string name = owner + "'s animation";
    if (animation.type() != ConfigValue::OBJECT)
        f.fail(animation, name + " is not { bones = \"<bones>\" state_machine = \"<state machine>\" }");
    f.only(animation, name, {"bones", "state_machine"});
    if (!graph.nodes)
        f.fail(animation, name +
                              " poses the nodes of the entity's scene graph, and it has none (scene_graph = "
                              "\"<scene>\")");
    const std::string bones = named_resource(f, animation, "bones", name, "bones", game, "\"<bones>\"");
    EntityRecordWriter &record = animation.get("state_machine").is_nil() ? blenders : machines;
    if (!animation.get("state_machine").is_nil())
        append_name(record.data, named_resource(f, animation, "state_machine", name, "state_machine", game,
                                                "\"<state machine>\""));
    append_name(record.data, bones);
    record.indices.push_back(entity);
}

} // namespace

std::vector<u8> entity_bytes(const SourceFile &f, const ConfigValue &list, const GameIndex &game) {
    std::vector<std::string> names;
    std::vector<u32> parents;
    EntityRecordWriter transforms = {IdString32("transform").id(), {}, {}};
    EntityRecordWriter debug_names = {IdString32("debug_name").id(), {}, {}};
    EntityRecordWriter tags = {IdString32("tag").id(), {}, {}};
    EntityRecordWriter data = {IdString32("data").id(), {}, {}};
    EntityRecordWriter meshes = {IdString32("mesh").id(), {}, {}};
    EntityRecordWriter actors = {IdString32("actor").id(), {}, {}};
    EntityRecordWriter scene_graphs = {IdString32("scene_graph").id(), {}, {}};
    EntityRecordWriter blenders = {IdString32("animation_blender").id(), {}, {}};
    EntityRecordWriter machines = {IdString32("animation_state_machine").id(), {}, {}};
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        const std::string name = f.text(o, "name", "an entity", "\"<name>\"");
        const std::string owner = "entity " + quoted(name);
        f.only(o, owner,
               {"name", "parent", "transform", "debug_name", "tags", "data", "scene_graph", "animation",
                "meshes", "actors"});
        if (std::count(names.begin(), names.end(), name))
            f.fail(o.get("name"), "a second entity is named " + quoted(name));
        u32 parent = entity_resource::NO_PARENT;
        if (!o.get("parent").is_nil()) {
            const std::string p = f.text(o, "parent", owner, "\"<entity name>\"");
            const auto at = std::find(names.begin(), names.end(), p);
            if (at == names.end())
                f.fail(o.get("parent"), owner + " names parent " + quoted(p) +
                                            ", which no entity before it is (parents come first)");
            parent = u32(at - names.begin());
        }
        names.push_back(name);
        parents.push_back(parent);
        if (!o.get("debug_name").is_nil()) {
            const std::string debug_name = f.text(o, "debug_name", owner, "\"<name>\"");
            if (debug_name.size() >= DebugNameComponent::NAME_BYTES)
                f.fail(o.get("debug_name"), owner + "'s `debug_name` is " +
                                                std::to_string(debug_name.size()) +
                                                " bytes (expected at most " +
                                                std::to_string(DebugNameComponent::NAME_BYTES - 1) + ")");
            debug_names.indices.push_back(i);
            const size_t at = debug_names.data.size();
            debug_names.data.resize(at + DebugNameComponent::NAME_BYTES, 0);
            memcpy(debug_names.data.data() + at, debug_name.data(), debug_name.size());
        }
        if (!o.get("tags").is_nil()) {
            const ConfigValue &list = f.list(o, "tags", owner, false);
            std::vector<u32> words = {list.size()};
            for (u32 k = 0; k < list.size(); ++k) {
                if (list.element(k).type() != ConfigValue::STRING)
                    f.fail(list.element(k), owner + "'s tag " + std::to_string(k + 1) + " is " +
                                                type_name(list.element(k).type()) + " (expected \"<tag>\")");
                words.push_back(IdString32(list.element(k).c_str()).id());
            }
            tags.indices.push_back(i);
            const size_t at = tags.data.size();
            tags.data.resize(at + 4 * words.size());
            memcpy(tags.data.data() + at, words.data(), 4 * words.size());
        }
        if (!o.get("data").is_nil()) {
            if (o.get("data").type() != ConfigValue::OBJECT)
                f.fail(o.get("data"),
                       owner + ": `data` is not a table (expected data = { <key> = <value> })");
            std::vector<u8> block(property_block::FIRST_CAPACITY);
            property_block::init(block.data(), u32(block.size()));
            set_data(f, o.get("data"), 0, "", owner, block);
            data.indices.push_back(i);
            data.data.insert(data.data.end(), block.begin(), block.end());
        }
        EntityGraph graph;
        if (!o.get("scene_graph").is_nil()) {
            graph.scene = named_resource(f, o, "scene_graph", owner, "scene", game, "\"<scene resource>\"");
            const auto nodes = game.scene_nodes.find(graph.scene);
            if (nodes != game.scene_nodes.end()) graph.nodes = &nodes->second;
            scene_graphs.indices.push_back(i);
            append_name(scene_graphs.data, graph.scene);
        }
        if (!o.get("animation").is_nil()) add_animation(f, o, owner, game, graph, i, blenders, machines);
        // One record an instance: an entity of two meshes is listed twice.
        add_meshes(f, o, owner, game, graph, meshes.data);
        meshes.indices.insert(meshes.indices.end(), o.get("meshes").size(), i);
        add_actors(f, o, owner, game, graph, actors.data);
        actors.indices.insert(actors.indices.end(), o.get("actors").size(), i);
        const ConfigValue &t = o.get("transform");
        if (t.is_nil()) continue;
        if (t.type() != ConfigValue::OBJECT)
            f.fail(t, owner + ": `transform` is not an object { position = ... }");
        const std::string component = owner + "'s transform";
        f.only(t, component, {"position", "rotation", "scale"});
        const LocalTransform local = read_local_transform(f, t, component);
        // The local transform, then the name of the parent's node it hangs from (none: its root).
        std::vector<u8> record(TransformComponent::SPAWN_RECORD_BYTES, 0);
        memcpy(record.data(), &local, sizeof local);
        const u32 node = TransformComponent::NO_NODE;
        memcpy(record.data() + sizeof(TransformSlot), &node, 4);
        transforms.indices.push_back(i);
        transforms.data.insert(transforms.data.end(), record.begin(), record.end());
    }
    std::vector<EntityRecordWriter> records;
    // Scene graphs before the blenders that pose them and the meshes and actors on their nodes.
    for (const EntityRecordWriter *r :
         {&transforms, &debug_names, &tags, &data, &scene_graphs, &blenders, &machines, &meshes, &actors})
        if (!r->indices.empty()) records.push_back(*r);
    return entity_resource_bytes(parents, records);
}

std::string compile_entity(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the entity resource", {"entities"});
    const ConfigValue &list = f.list(f.root(), "entities", "the entity resource");
    if (list.size() == 0)
        f.fail(f.root(), "the entity resource has no entities (expected entities = [{ ... }])");
    const std::vector<u8> bytes = entity_bytes(f, list, game);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

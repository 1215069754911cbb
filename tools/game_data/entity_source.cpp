// An entity resource from its source: entities in order, parents before their children, each with
// the components it has.
//   entities = [
//       { name = "cart" transform = { position = [0, 0, 1] rotation = [0, 0, 0, 1] scale = [1, 1, 1] }
//         debug_name = "the cart"            a debug name component (at most 31 bytes)
//         tags = ["vehicle", "wooden"]       a tag component with these tags
//         data = { health = 5 alive = true label = "oak" color = [1, 0, 0] stats = { speed = 2 } } }
//                                            a data component: true or false, numbers, strings and
//                                            lists of numbers; a table's members are keyed "stats.speed"
//         meshes = [{ scene = "scenes/cart" mesh = "body"
//                     materials = [{ slot = "body" set = "materials/wood" material = "oak" }] }]
//                                            mesh components: a mesh of a .scene at the entity's
//                                            transform, its slot (by default the mesh's name)
//                                            filled with a material of a .material_set (by
//                                            default the set's first)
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
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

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

// The mesh component's records of member `meshes`: each a mesh of a scene, its slots filled from
// material sets.
void add_meshes(const SourceFile &f, const ConfigValue &o, const std::string &owner, const GameIndex &game,
                std::vector<u8> &out) {
    const ConfigValue &meshes = f.list(o, "meshes", owner);
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &m = meshes.element(i);
        const std::string mesh_owner = owner + "'s mesh " + std::to_string(i + 1);
        f.only(m, mesh_owner, {"scene", "mesh", "materials"});
        const std::string scene =
            named_resource(f, m, "scene", mesh_owner, "scene", game, "\"<scene resource>\"");
        const std::string mesh = f.text(m, "mesh", mesh_owner, "\"<mesh of the scene>\"");
        const auto listed = game.scene_meshes.find(scene);
        if (listed == game.scene_meshes.end() ||
            !std::count(listed->second.begin(), listed->second.end(), mesh))
            f.fail(m.get("mesh"), mesh_owner + " names mesh " + quoted(mesh) + ", which scene " +
                                      quoted(scene) + " does not hold");
        const ConfigValue &materials = f.list(m, "materials", mesh_owner);
        // The scene, the mesh, in the default culling set, the geometry's own object data, the
        // entity's root node, then the slots.
        std::vector<u8> record(MeshComponent::RECORD_BYTES, 0);
        const u64 scene_id = IdString64(scene.c_str()).id();
        const u32 words[2] = {IdString32(mesh.c_str()).id(), 1};
        const u32 count = materials.size();
        memcpy(record.data(), &scene_id, 8);
        memcpy(record.data() + 8, words, 8);
        memcpy(record.data() + 52, &count, 4);
        for (u32 k = 0; k < count; ++k) {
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

} // namespace

std::vector<u8> entity_bytes(const SourceFile &f, const ConfigValue &list, const GameIndex &game) {
    std::vector<std::string> names;
    std::vector<u32> parents;
    EntityRecordWriter transforms = {IdString32("transform").id(), {}, {}};
    EntityRecordWriter debug_names = {IdString32("debug_name").id(), {}, {}};
    EntityRecordWriter tags = {IdString32("tag").id(), {}, {}};
    EntityRecordWriter data = {IdString32("data").id(), {}, {}};
    EntityRecordWriter meshes = {IdString32("mesh").id(), {}, {}};
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        const std::string name = f.text(o, "name", "an entity", "\"<name>\"");
        const std::string owner = "entity " + quoted(name);
        f.only(o, owner, {"name", "parent", "transform", "debug_name", "tags", "data", "meshes"});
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
        // One record an instance: an entity of two meshes is listed twice.
        add_meshes(f, o, owner, game, meshes.data);
        meshes.indices.insert(meshes.indices.end(), o.get("meshes").size(), i);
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
    for (const EntityRecordWriter *r : {&transforms, &debug_names, &tags, &data, &meshes})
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

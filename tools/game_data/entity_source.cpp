// An entity resource from its source: entities in order, parents before their children, each with
// the components it has.
//   entities = [
//       { name = "cart" transform = { position = [0, 0, 1] rotation = [0, 0, 0, 1] scale = [1, 1, 1] } }
//       { name = "wheel" parent = "cart" transform = { position = [1, 0, 0] } }
//   ]
// A child's transform is linked to its parent's. `EntityManager.spawn(world, "entities/cart", pose)`
// spawns them and returns the first, whose transform the pose replaces.

#include "application/entity/transform_component.h"
#include "foundation/utility/id_string.h"
#include "game_data/entity_writer.h"
#include "game_data/game_sources.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

std::vector<u8> entity_bytes(const SourceFile &f, const ConfigValue &list) {
    enum : u32 { NO_PARENT = 0xFFFFFFFF, NO_NODE = 0xFFFFFFFF };
    std::vector<std::string> names;
    std::vector<u32> parents;
    test::EntityRecordWriter transforms = {IdString32("transform").id(), {}, {}};
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        const std::string name = f.text(o, "name", "an entity", "\"<name>\"");
        const std::string owner = "entity " + quoted(name);
        f.only(o, owner, {"name", "parent", "transform"});
        if (std::count(names.begin(), names.end(), name))
            f.fail(o.get("name"), "a second entity is named " + quoted(name));
        u32 parent = NO_PARENT;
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
        const u32 node = NO_NODE;
        memcpy(record.data() + 64, &node, 4);
        transforms.indices.push_back(i);
        transforms.data.insert(transforms.data.end(), record.begin(), record.end());
    }
    std::vector<test::EntityRecordWriter> records;
    if (!transforms.indices.empty()) records.push_back(transforms);
    return test::entity_resource_bytes(parents, records);
}

std::string compile_entity(const SourceFile &f) {
    f.only(f.root(), "the entity resource", {"entities"});
    const ConfigValue &list = f.list(f.root(), "entities", "the entity resource");
    if (list.size() == 0)
        f.fail(f.root(), "the entity resource has no entities (expected entities = [{ ... }])");
    const std::vector<u8> bytes = entity_bytes(f, list);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

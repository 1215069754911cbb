// The "physics_properties" resource "global" from the game's global.physics_properties (without
// one, the defaults below). Collision groups are named once; shapes and filters list theirs.
//   collision_groups = ["default", "debris"]               at most 62
//   materials = [{ name = "default" static_friction = 0.5 dynamic_friction = 0.5 restitution = 0
//                  density = 1000 }]
//   shapes = [{ name = "default" groups = ["default"] collides_with = ["default", "debris"]
//               trigger = false scene_query = true simulation = true contacts = true ccd = false }]
//   actors = [{ name = "dynamic" dynamic = true kinematic = false mass = 1 linear_damping = 0.01
//               angular_damping = 0.05 }]
//   filters = [{ name = "default" groups = ["default"] collides_with = ["default"] }]
//   tires = [{ name = "normal" friction = [1.0] }]           one friction per material, in order
// Without `groups` a shape or filter is in every group, without `collides_with` it meets every
// group.

#include "engine/physics/actor_shape_flags.h"
#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/physics_properties_writer.h"

#include <algorithm>
#include <vector>

namespace game_data {

using namespace tarrowen;

namespace {

// Goes through the same parser and checks as a file from the game, so an edit here must follow the
// same rules. It lists no tires, so the material list stays empty for the built-in properties.
const char DEFAULTS[] = R"(
collision_groups = ["default"]
materials = [{ name = "default" static_friction = 0.5 dynamic_friction = 0.5 restitution = 0 density = 1000 }]
shapes = [{ name = "default" groups = ["default"] }]
actors = [
    { name = "dynamic" dynamic = true mass = 1 linear_damping = 0.01 angular_damping = 0.05 }
    { name = "static" dynamic = false mass = 0 }
]
filters = [{ name = "default" }]
)";

// The low 62 bits, one for each group the source may name. It is a fixed value, so it also covers
// bits that no listed group uses.
const uint64_t EVERY_GROUP = 0x3FFFFFFFFFFFFFFFull;

// The compiled tables hold this id in place of the name. The names themselves survive only in the
// sets of the GameIndex.
u32 property_id(const std::string &name) {
    return IdString32(name.c_str()).id();
}

// The name of a list element, unique in its list, recorded in `names`.
std::string unique_name(const SourceFile &f, const ConfigValue &o, const char *kind,
                        std::set<std::string> &names) {
    // The element has no known name yet, so errors about the name itself call it "a shape
    // template" or the like. Callers build their quoted owner text from the result.
    const std::string name = f.text(o, "name", std::string("a ") + kind, "\"<name>\"");
    // The set must be empty when a list begins, which is why each section clears its own set
    // before its loop. A name left from an earlier run would count as a second use.
    if (!names.insert(name).second)
        f.fail(o.get("name"), std::string("a second ") + kind + " is named " + quoted(name));
    return name;
}

// The position of a name in this list is its bit number in every mask, so reordering
// collision_groups changes the compiled masks.
struct Groups {
    std::vector<std::string> names;

    uint64_t mask(const SourceFile &f, const ConfigValue &o, const char *key,
                  const std::string &owner) const {
        // A missing key and a list without elements differ: the first gives every group, the
        // second would leave the mask at 0, no group at all.
        if (o.get(key).is_nil()) return EVERY_GROUP;
        const ConfigValue &list = f.list(o, key, owner, false);
        uint64_t mask = 0;
        for (u32 i = 0; i < list.size(); ++i) {
            const ConfigValue &g = list.element(i);
            const auto at = std::find(names.begin(), names.end(), std::string(g.c_str()));
            if (g.type() != ConfigValue::STRING || at == names.end())
                f.fail(g, owner + ": `" + key + "` names " +
                              (g.type() == ConfigValue::STRING ? quoted(g.c_str()) : "a non-string") +
                              ", which collision_groups does not list");
            // With groups "default" and "debris", a list of just "debris" has position 1 and gives
            // mask 2, and both together give 3. Naming a group twice sets the same bit again and
            // changes nothing. The shift relies on fail not returning, since an unknown name has
            // no valid position.
            mask |= 1ull << (at - names.begin());
        }
        return mask;
    }
};

} // namespace

// Reads a set that compile_physics_properties fills, so that has to run first: against a set still
// empty, every name is rejected.
void check_template(const SourceFile &f, const ConfigValue &at, const std::string &owner, const char *what,
                    const std::string &name, const std::set<std::string> &known) {
    if (!known.count(name))
        f.fail(at,
               owner + " names " + what + " " + quoted(name) + ", which physics_properties does not define");
}

// Returns the compiled resource and, as a second result, refills the name sets in `game`. Groups
// are read before anything that builds a mask, and materials before tires, whose friction count
// depends on them.
std::string compile_physics_properties(const SourceFile *source, GameIndex &game) {
    const SourceFile defaults("physics_properties (built in)", DEFAULTS);
    // A given source replaces the defaults as a whole and nothing is merged: if it leaves out the
    // "dynamic" actor, there is none. `f` refers to one of two objects that both live until the
    // function returns.
    const SourceFile &f = source ? *source : defaults;
    const std::string whole = "the physics properties";
    f.only(f.root(), whole, {"collision_groups", "materials", "shapes", "actors", "filters", "tires"});
    Groups groups;
    const ConfigValue &group_list = f.list(f.root(), "collision_groups", whole, false);
    for (u32 i = 0; i < group_list.size(); ++i) {
        const ConfigValue &g = group_list.element(i);
        if (g.type() != ConfigValue::STRING) f.fail(g, whole + ": a collision group is not a \"<name>\"");
        // A repeated name would take up a second bit that no mask could ever use, because the
        // lookup in Groups stops at the first match.
        if (std::count(groups.names.begin(), groups.names.end(), std::string(g.c_str())))
            f.fail(g, whole + ": collision group " + quoted(g.c_str()) + " is listed twice");
        groups.names.push_back(g.c_str());
    }
    // Checked before the first mask is built. 62 groups use bits 0 to 61, exactly those in
    // EVERY_GROUP; one more would lie outside it, and a shape without `groups` would not be in it.
    if (groups.names.size() > 62) f.fail(group_list, whole + " has more than 62 collision groups");

    physics_properties_writer::Properties p;
    game.physics_materials.clear();
    const ConfigValue &materials = f.list(f.root(), "materials", whole);
    for (u32 i = 0; i < materials.size(); ++i) {
        const ConfigValue &o = materials.element(i);
        const std::string name = unique_name(f, o, "physics material", game.physics_materials);
        const std::string owner = "physics material " + quoted(name);
        f.only(o, owner, {"name", "static_friction", "dynamic_friction", "restitution", "density"});
        // The values are positional, with dynamic friction ahead of static friction, the reverse
        // of the key order above. A material with nothing but a name gets 0.5, 0.5, 0 and 1000.
        p.materials.push_back({property_id(name), f.number_or(o, "dynamic_friction", owner, 0.5f),
                               f.number_or(o, "static_friction", owner, 0.5f),
                               f.number_or(o, "restitution", owner, 0),
                               f.number_or(o, "density", owner, 1000), 0, 0});
    }
    game.shape_templates.clear();
    const ConfigValue &shapes = f.list(f.root(), "shapes", whole);
    for (u32 i = 0; i < shapes.size(); ++i) {
        const ConfigValue &o = shapes.element(i);
        const std::string name = unique_name(f, o, "shape template", game.shape_templates);
        const std::string owner = "shape template " + quoted(name);
        f.only(
            o, owner,
            {"name", "groups", "collides_with", "trigger", "scene_query", "simulation", "contacts", "ccd"});
        // Flags mark departures from the defaults, so a template with only a name compiles to 0.
        // Three keys default to true and set a NO_ flag when turned off: `trigger = true
        // scene_query = false` gives SHAPE_FLAG_TRIGGER and SHAPE_FLAG_NO_SCENE_QUERY.
        u32 flags = 0;
        if (f.flag_or(o, "trigger", owner, false)) flags |= SHAPE_FLAG_TRIGGER;
        if (!f.flag_or(o, "scene_query", owner, true)) flags |= SHAPE_FLAG_NO_SCENE_QUERY;
        if (!f.flag_or(o, "simulation", owner, true)) flags |= SHAPE_FLAG_NO_SIMULATION;
        if (!f.flag_or(o, "contacts", owner, true)) flags |= SHAPE_FLAG_NO_CONTACT_SOLVING;
        if (f.flag_or(o, "ccd", owner, false)) flags |= SHAPE_FLAG_CCD;
        p.shapes.push_back({property_id(name), flags, groups.mask(f, o, "groups", owner),
                            groups.mask(f, o, "collides_with", owner)});
    }
    game.actor_templates.clear();
    const ConfigValue &actors = f.list(f.root(), "actors", whole);
    for (u32 i = 0; i < actors.size(); ++i) {
        const ConfigValue &o = actors.element(i);
        const std::string name = unique_name(f, o, "actor template", game.actor_templates);
        const std::string owner = "actor template " + quoted(name);
        f.only(o, owner, {"name", "dynamic", "kinematic", "mass", "linear_damping", "angular_damping"});
        const bool dynamic = f.flag_or(o, "dynamic", owner, false);
        const u32 flags = (dynamic ? ActorTemplate::DYNAMIC : 0u) |
                          (f.flag_or(o, "kinematic", owner, false) ? ActorTemplate::KINEMATIC : 0u);
        // The default mass follows `dynamic`: 1 with it, 0 without. Damping left out is 0, not the
        // 0.01 and 0.05 of the built-in "dynamic" actor. The 0.1 and the three zeros are the same
        // for every actor and have no key.
        p.actors.push_back({property_id(name),
                            flags,
                            f.number_or(o, "mass", owner, dynamic ? 1.0f : 0.0f),
                            0.1f,
                            {0, 0, 0},
                            f.number_or(o, "linear_damping", owner, 0),
                            f.number_or(o, "angular_damping", owner, 0)});
    }
    std::set<std::string> &filter_names = game.collision_filters;
    filter_names.clear();
    const ConfigValue &filters = f.list(f.root(), "filters", whole);
    for (u32 i = 0; i < filters.size(); ++i) {
        const ConfigValue &o = filters.element(i);
        const std::string name = unique_name(f, o, "collision filter", filter_names);
        const std::string owner = "collision filter " + quoted(name);
        f.only(o, owner, {"name", "groups", "collides_with"});
        p.filters.push_back({property_id(name), groups.mask(f, o, "groups", owner),
                             groups.mask(f, o, "collides_with", owner)});
    }
    game.tire_types.clear();
    const ConfigValue &tires = f.list(f.root(), "tires", whole);
    for (u32 i = 0; i < tires.size(); ++i) {
        const ConfigValue &o = tires.element(i);
        const std::string name = unique_name(f, o, "tire type", game.tire_types);
        const std::string owner = "tire type " + quoted(name);
        f.only(o, owner, {"name", "friction"});
        const ConfigValue &friction = f.list(o, "friction", owner, false);
        physics_properties_writer::Tire tire = {property_id(name), {}};
        for (u32 k = 0; k < friction.size(); ++k) {
            const ConfigValue &v = friction.element(k);
            // Both number types are accepted, so a friction may be written 1 or 1.0.
            if (v.type() != ConfigValue::INTEGER && v.type() != ConfigValue::FLOAT)
                f.fail(v, owner + ": a friction is not a number");
            tire.friction.push_back(v.type() == ConfigValue::INTEGER ? float(v.to_integer()) : v.to_float());
        }
        // The materials are still in source order here and their list is complete. Equal lengths
        // are also what keeps the index into `friction` in range when the frictions are reordered
        // below.
        if (tire.friction.size() != p.materials.size())
            f.fail(SourceFile::place(o, "friction"), owner + " has " + std::to_string(tire.friction.size()) +
                                                         " frictions, one per physics material (" +
                                                         std::to_string(p.materials.size()) + ") expected");
        // Both lists grow together and are not sorted later, so an entry has the same index in
        // each.
        p.tire_types.push_back(tire.id);
        p.tires.push_back(tire);
    }
    // Each table is looked up by binary search.
    auto by_id = [](const auto &a, const auto &b) { return a.id < b.id; };
    // Has to be taken before the sort below, which destroys the only other record of the order the
    // frictions were written in.
    std::vector<u32> source_order;
    for (const auto &m : p.materials)
        source_order.push_back(m.id);
    std::sort(p.materials.begin(), p.materials.end(), by_id);
    // Tires list their frictions in the source's material order, the table in the sorted one.
    for (physics_properties_writer::Tire &t : p.tires) {
        // For materials with ids 9 and 4 in the source and frictions 1.0 and 0.6, the sorted table
        // is 4, 9. Id 4 was at position 1 and takes 0.6, id 9 was at position 0 and takes 1.0, so
        // the result is 0.6, 1.0.
        std::vector<float> sorted;
        for (const auto &m : p.materials)
            sorted.push_back(t.friction[size_t(std::find(source_order.begin(), source_order.end(), m.id) -
                                               source_order.begin())]);
        t.friction = sorted;
    }
    // Tire frictions are checked against the material list: with tires it lists the materials.
    if (!p.tires.empty())
        for (const auto &m : p.materials)
            p.material_list.push_back(m.id);
    // These three can be sorted on their own, since nothing refers to their entries by position.
    std::sort(p.shapes.begin(), p.shapes.end(), by_id);
    std::sort(p.actors.begin(), p.actors.end(), by_id);
    std::sort(p.filters.begin(), p.filters.end(), by_id);
    const std::vector<uint8_t> bytes = physics_properties_writer::write(p);
    // The string is only a container for binary data. Building it from the iterators keeps zero
    // bytes, where a C string would end at the first one.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

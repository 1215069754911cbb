// A level from its source:
//   units = [{ unit = "units/crate" name = "crate_1" position = [0, 0, 1] rotation = [0, 0, 0, 1]
//              scale = [1, 1, 1] material = "materials/crate" }]
//   volumes = [{ name = "yard" points = [[0, 0], [10, 0], [10, 10]] bottom = 0 top = 5 }]
//   levels = [{ level = "levels/shed" name = "shed" position = [20, 0, 0] }]
//   data = { weather = "rain" }                      script data (script_data_source.cpp)
//   entities = [{ name = "cart" transform = {} }]    as in an entity resource (entity_source.cpp)
//   stories = [{ name = "slide" start = 0 end = 2
//                curves = [{ unit = "crate_1" axis = "x" keys = [[0, 0], [2, 4]] }] }]
//                                                    a curve moves the named level unit's root along
//                                                    the axis, its keys [time, position] in order
//   navigation = { generate = true entity_radius = 0.4 entity_height = 2 step_max = 0.6 }
//                                                    a "navdata" resource of the level's name,
//                                                    generated from its units' meshes and those of
//                                                    the levels nested in it, each where it stands
//   navigation_mesh = { vertices = [[0, 0, 0], [2, 0, 0], [2, 2, 0]] polygons = [[0, 1, 2]] }
//                                                    convex polygons of 3 to 6 vertex indices (from 0),
//                                                    counter-clockwise from above; shared edges link them
//   scatter = [{ unit = "units/tuft" spawn_distance = 30 placements = [{ position = [1, 2, 0] }] }]
//                                                    brushes the scatter system spawns near its
//                                                    observers (scatter_source.cpp)
//   flow_events = { level_loaded = "yard_loaded" }  the level's Flow calls that global Lua function on
//                                                    Level.trigger_level_loaded, trigger_level_shutdown
//                                                    or trigger_event's name (flow_events_source.cpp)
//   flow = { nodes = [...] links = [...] }          nodes and links, as a unit's (flow_graph_source.cpp),
//                                                    and a level's own: a Unit Flow with level_unit =
//                                                    "<unit's name>" binds that level unit, a Physics
//                                                    Volume's volume = { box = [...] shape = "..." }
//                                                    is a trigger box of the level
// A volume's outline is convex, its points in order round it; nested levels are spawned with it.

#include "application/level/level.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"
#include "game_data/level_flow_parts.h"
#include "game_data/level_writer.h"
#include "game_data/navigation_block.h"
#include "game_data/story_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace game_data {

using namespace tarrowen;

namespace {

// Members left out keep the writer's default position and scale, and the rotation becomes the
// identity. Units and nested levels share this, and the navigation code reads the same members
// through it, so a mesh stands where its unit is placed.
LevelWriter::Placement placement(const SourceFile &f, const ConfigValue &o, const std::string &owner) {
    LevelWriter::Placement p;
    p.position = f.numbers_or<3>(o, "position", owner, p.position);
    p.rotation = f.rotation_or_identity(o, owner);
    p.scale = f.numbers_or<3>(o, "scale", owner, p.scale);
    return p;
}

// Turns an outline and two heights into a `Volume` of points and triangles and a `VolumeShape` of
// bounds and areas. The two are pushed together, so entry i of `volumes` and of `volume_shapes`
// describe the same volume.
void add_volume(const SourceFile &f, const ConfigValue &o, const std::string &owner, LevelWriter &level) {
    LevelWriter::Volume v;
    LevelWriter::VolumeShape shape;
    v.name = IdString32(f.text(o, "name", "a volume", "\"<name>\"").c_str()).id();
    const ConfigValue &points = f.list(o, "points", owner, false);
    if (points.size() < 3)
        f.fail(o, owner + " has fewer than 3 points (expected points = [[<x>, <y>], ...])");
    for (u32 i = 0; i < points.size(); ++i) {
        const ConfigValue &p = points.element(i);
        const bool sound =
            p.size() == 2 &&
            (p.element(0).type() == ConfigValue::INTEGER || p.element(0).type() == ConfigValue::FLOAT) &&
            (p.element(1).type() == ConfigValue::INTEGER || p.element(1).type() == ConfigValue::FLOAT);
        if (!sound) f.fail(p, owner + ": a point is not [<x>, <y>]");
        // A source may write 10 or 10.5, which arrive as different types, and each is read through
        // its own accessor.
        auto number = [](const ConfigValue &n) {
            return n.type() == ConfigValue::INTEGER ? float(n.to_integer()) : n.to_float();
        };
        v.points.push_back({number(p.element(0)), number(p.element(1))});
    }
    // Both corners start at the first point, not at zero, so that a volume far from the origin
    // gets tight bounds. Heights default to 0 and 1, so `bottom = 2` without a `top` is refused;
    // equal heights pass and give a flat volume.
    shape.min = {v.points[0][0], v.points[0][1], f.number_or(o, "bottom", owner, 0.0f)};
    shape.max = {v.points[0][0], v.points[0][1], f.number_or(o, "top", owner, 1.0f)};
    if (shape.max[2] < shape.min[2]) f.fail(o.get("top"), owner + ": `top` lies below `bottom`");
    for (const auto &p : v.points)
        for (int a = 0; a < 2; ++a)
            shape.min[a] = std::min(shape.min[a], p[a]), shape.max[a] = std::max(shape.max[a], p[a]);
    // A fan from the first point, which a convex outline allows.
    for (u32 i = 1; i + 1 < v.points.size(); ++i) {
        const auto &a = v.points[0], &b = v.points[i], &c = v.points[i + 1];
        // A list of n points gives n - 2 triangles, so four make {0, 1, 2} and {0, 2, 3}.
        v.triangles.push_back({0, i, i + 1});
        // Half the cross product of two edges, with `fabs` so that neither winding gives a
        // negative area. For [0, 0], [10, 0], [10, 10] it is |10 * 10 - 10 * 0| / 2 = 50. Entry i
        // belongs to triangle i.
        shape.areas.push_back(std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) *
                              0.5f);
    }
    level.volumes.push_back(v);
    level.volume_shapes.push_back(shape);
}

// The story table of the level's stories; `unit_names` are the level units' names by index.
std::vector<u8> story_table(const SourceFile &f, const ConfigValue &stories,
                            const std::vector<std::string> &unit_names) {
    std::vector<std::pair<u32, std::vector<u8>>> table;
    for (u32 i = 0; i < stories.size(); ++i) {
        const ConfigValue &o = stories.element(i);
        const std::string name = f.text(o, "name", "a story", "\"<name>\"");
        const std::string owner = "story " + quoted(name);
        f.only(o, owner, {"name", "start", "end", "curves"});
        StoryWriter story;
        story.start = f.number_or(o, "start", owner, 0.0f);
        story.end = f.number_or(o, "end", owner, 1.0f);
        if (story.end < story.start) f.fail(o.get("end"), owner + ": `end` lies before `start`");
        const ConfigValue &curves = f.list(o, "curves", owner);
        for (u32 c = 0; c < curves.size(); ++c) {
            const ConfigValue &curve = curves.element(c);
            const std::string curve_owner = owner + " curve " + std::to_string(c + 1);
            f.only(curve, curve_owner, {"unit", "axis", "keys"});
            const std::string unit = f.text(curve, "unit", curve_owner, "\"<level unit name>\"");
            // Curves refer to units by their position in the level, so the name is turned into an
            // index; with two units of one name the first is taken. An index left at the list's
            // size means no match.
            u32 index = 0;
            while (index < unit_names.size() && unit_names[index] != unit)
                ++index;
            if (index == unit_names.size())
                f.fail(curve.get("unit"),
                       curve_owner + " names unit " + quoted(unit) + ", which the level does not hold");
            const std::string axis = f.text(curve, "axis", curve_owner, "\"x\", \"y\" or \"z\"");
            if (axis != "x" && axis != "y" && axis != "z")
                f.fail(curve.get("axis"), curve_owner + ": `axis` is not \"x\", \"y\" or \"z\"");
            const ConfigValue &keys = f.list(curve, "keys", curve_owner, false);
            if (keys.size() == 0)
                f.fail(curve, curve_owner + " has no keys (expected keys = [[<time>, <position>], ...])");
            std::vector<std::vector<float>> values;
            for (u32 k = 0; k < keys.size(); ++k) {
                const ConfigValue &key = keys.element(k);
                auto is_number = [](const ConfigValue &n) {
                    return n.type() == ConfigValue::INTEGER || n.type() == ConfigValue::FLOAT;
                };
                if (key.size() != 2 || !is_number(key.element(0)) || !is_number(key.element(1)))
                    f.fail(key, curve_owner + ": a key is not [<time>, <position>]");
                auto number = [](const ConfigValue &n) {
                    return n.type() == ConfigValue::INTEGER ? float(n.to_integer()) : n.to_float();
                };
                values.push_back({number(key.element(0)), number(key.element(1))});
                // Times may repeat but not fall: 0, 2, 2 passes, while 0, 2, 1 fails at the third
                // key.
                if (k > 0 && values[k][0] < values[k - 1][0])
                    f.fail(key, curve_owner + ": the keys' times go down");
            }
            // The check above leaves one letter, x, y or z, so the subtraction gives 0, 1 or 2.
            story.curves.push_back(StoryWriter::channel(index, 0, u32(axis[0] - 'x'), values));
        }
        table.push_back({IdString32(name.c_str()).id(), story.write()});
    }
    return StoryWriter::table(table);
}

// The level's navigation mesh block; each bad polygon names its own line.
std::vector<u8> navigation_mesh(const SourceFile &f, const ConfigValue &o) {
    const std::string owner = "the navigation mesh";
    if (o.type() != ConfigValue::OBJECT) f.fail(o, owner + " is not { vertices = [...] polygons = [...] }");
    f.only(o, owner, {"vertices", "polygons"});
    auto is_number = [](const ConfigValue &n) {
        return n.type() == ConfigValue::INTEGER || n.type() == ConfigValue::FLOAT;
    };
    std::vector<Vector3> vertices;
    const ConfigValue &points = f.list(o, "vertices", owner, false);
    for (u32 i = 0; i < points.size(); ++i) {
        const ConfigValue &p = points.element(i);
        if (p.size() != 3 || !is_number(p.element(0)) || !is_number(p.element(1)) || !is_number(p.element(2)))
            f.fail(p, owner + ": a vertex is not [<x>, <y>, <z>]");
        auto number = [](const ConfigValue &n) {
            return n.type() == ConfigValue::INTEGER ? float(n.to_integer()) : n.to_float();
        };
        vertices.push_back({number(p.element(0)), number(p.element(1)), number(p.element(2))});
    }
    const ConfigValue &list = f.list(o, "polygons", owner, false);
    if (list.size() == 0)
        f.fail(o, owner + " has no polygons (expected polygons = [[<vertex index>, ...], ...])");
    std::vector<std::vector<u32>> polygons;
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &p = list.element(i);
        std::vector<u32> corners;
        for (u32 j = 0; j < p.size(); ++j) {
            const ConfigValue &c = p.element(j);
            if (c.type() != ConfigValue::INTEGER || c.to_integer() < 0)
                f.fail(p, owner + ": polygon " + std::to_string(i + 1) + " is not a list of vertex indices");
            // Holding large values at 16777215 keeps the conversion to u32 from wrapping round to
            // a small, valid index; the held value then fails the bound below, unless the mesh has
            // more vertices than that.
            corners.push_back(u32(c.to_integer() > 0xFFFFFF ? 0xFFFFFF : c.to_integer()));
        }
        // An empty polygon comes through the loop above and fails here, with 0 vertices.
        if (corners.size() < 3 || corners.size() > 6)
            f.fail(p, owner + ": polygon " + std::to_string(i + 1) + " has " +
                          std::to_string(corners.size()) + " vertices (expected 3 to 6)");
        for (u32 c : corners)
            if (c >= vertices.size())
                f.fail(p, owner + ": polygon " + std::to_string(i + 1) + " names vertex " +
                              std::to_string(c) + ", past the " + std::to_string(vertices.size()) +
                              " vertices (counted from 0)");
        polygons.push_back(corners);
    }
    std::string error;
    std::vector<u8> block = navigation_block(vertices, polygons, error);
    // What the checks above let pass can still be refused as a whole: an empty block means
    // failure, and `error` says why.
    if (block.empty()) f.fail(o, owner + ": " + error);
    return block;
}

// Null until `set_navigation_generator` is called; `compile_level_navigation` calls through it,
// and refuses a level that asks for generated navigation while this is null.
NavigationGenerator navigation_generator = nullptr;

// The `navigation` member's parameters; false when it asks for no generated navigation.
bool read_navigation(const SourceFile &f, NavigationGeneration &out) {
    const ConfigValue &o = f.root().get("navigation");
    if (o.is_nil()) return false;
    const std::string owner = "the navigation";
    if (o.type() != ConfigValue::OBJECT)
        f.fail(o, owner + " is not { generate = true entity_radius = <metres> ... }");
    f.only(o, owner, {"generate", "entity_radius", "entity_height", "step_max"});
    // Each size falls back to the value already in `out`, so the defaults live in
    // `NavigationGeneration`.
    out.entity_radius = f.number_or(o, "entity_radius", owner, out.entity_radius);
    out.entity_height = f.number_or(o, "entity_height", owner, out.entity_height);
    out.step_max = f.number_or(o, "step_max", owner, out.step_max);
    const std::pair<const char *, float> sizes[] = {{"entity_radius", out.entity_radius},
                                                    {"entity_height", out.entity_height},
                                                    {"step_max", out.step_max}};
    // The test is negated as a whole so that a NaN, for which both comparisons are false, is
    // refused too. The sizes are checked even with `generate` false.
    for (const auto &size : sizes)
        if (!(size.second > 0 && size.second <= 100))
            f.fail(o.get(size.first), owner + ": `" + size.first + "` is not above 0 and at most 100 metres");
    return f.flag_or(o, "generate", owner, false);
}

} // namespace

// Has to run before the levels that ask for generated navigation are compiled; a later call
// replaces the generator.
void set_navigation_generator(NavigationGenerator generator) {
    navigation_generator = generator;
}

namespace {

Matrix4x4 placement_pose(const LevelWriter::Placement &p) {
    LocalTransform t;
    math::matrix3x3_from_quaternion(&t.rot, {p.rotation[0], p.rotation[1], p.rotation[2], p.rotation[3]});
    t.pos = {p.position[0], p.position[1], p.position[2]};
    t.scale = {p.scale[0], p.scale[1], p.scale[2]};
    return matrix4x4_from_local_transform(t);
}

// A level nesting another twice, that one the next twice, and so on, places its innermost units
// 2^depth times: the generator's input is held to this, counted as it is gathered.
enum : u32 { MAX_NESTED_PLACEMENTS = 4096, MAX_GENERATED_TRIANGLES = 1u << 21 };

// The meshes of the level's units placed by `pose`, and those of its nested levels by theirs
// within it; `chain` holds the levels it lies in, outermost first; `placements` counts the nested
// levels placed so far.
void add_level_triangles(const SourceFile &f, const Matrix4x4 &pose, const GameIndex &game,
                         std::vector<std::string> &chain, u32 &placements, NavigationGeneration &input) {
    // Gathers into `input` depth first: this level's own units, then each nested level by a
    // recursive call with that level's pose. The calls share `chain`, `placements` and `input`, so
    // the limits hold for the whole tree and not per level.
    const ConfigValue &units = f.list(f.root(), "units", "the level");
    for (u32 i = 0; i < units.size(); ++i) {
        const ConfigValue &u = units.element(i);
        const auto found = game.unit_triangles.find(u.get("unit").c_str());
        if (found == game.unit_triangles.end()) continue;
        // `faces` holds three indices a triangle, hence the division. The test comes before the
        // append and counts the unit's whole mesh, so exactly 2097152 triangles still pass.
        if (input.faces.size() / 3 + found->second.size() > MAX_GENERATED_TRIANGLES)
            f.fail(u, "unit " + std::to_string(i + 1) + " takes the navigation past " +
                          std::to_string(MAX_GENERATED_TRIANGLES) +
                          " triangles of meshes (the level's and its nested levels' units)");
        // The inner pose is the left operand and the enclosing one the right, here and for nested
        // levels below. The order matters, as matrix products do not commute.
        const Matrix4x4 unit_pose =
            math::multiply(placement_pose(placement(f, u, "unit " + std::to_string(i + 1))), pose);
        for (const NavigationTriangle &triangle : found->second)
            for (u32 k = 0; k < 3; ++k) {
                const Vector3 v = math::transform_point(
                    unit_pose, {triangle[k * 3], triangle[k * 3 + 1], triangle[k * 3 + 2]});
                // Corners are not shared between triangles. The index is taken before the corner's
                // three floats are added: at the second triangle `vertices` holds 9 floats, so its
                // first corner gets 9 / 3 = 3.
                input.faces.push_back(unsigned(input.vertices.size() / 3));
                input.vertices.insert(input.vertices.end(), {v.x, v.y, v.z});
            }
    }
    const ConfigValue &nested = f.list(f.root(), "levels", "the level");
    for (u32 i = 0; i < nested.size(); ++i) {
        const ConfigValue &o = nested.element(i);
        const std::string name = o.get("level").c_str();
        // Only the levels this one lies in are looked at, so a level may appear twice side by
        // side. Without this test a loop would recurse until one of the limits stopped it, with a
        // less helpful message.
        if (std::find(chain.begin(), chain.end(), name) != chain.end()) {
            std::string loop;
            for (const std::string &level : chain)
                loop += level + " < ";
            f.fail(o.get("level"),
                   "nested level " + std::to_string(i + 1) + " lies in itself: " + loop + name);
        }
        const auto source = game.level_sources.find(name);
        // A level with no source in the index is passed over here; `named_resource` reports a
        // missing level when the level naming it is compiled.
        if (source == game.level_sources.end()) continue;
        // Counted over all branches and not lowered on return. Levels that each nest the next
        // twice add 2 + 4 + 8 and so on: 11 steps make 4094 placements and pass, a twelfth goes
        // beyond 4096.
        if (++placements > MAX_NESTED_PLACEMENTS)
            f.fail(o, "nested level " + std::to_string(i + 1) + " takes the navigation past " +
                          std::to_string(MAX_NESTED_PLACEMENTS) + " nested levels placed");
        const SourceFile inner(source->second.first, source->second.second);
        chain.push_back(name);
        add_level_triangles(inner, math::multiply(placement_pose(placement(f, o, "nested level")), pose),
                            game, chain, placements, input);
        // Keeps `chain` to the path from the outermost level to this one.
        chain.pop_back();
    }
}

// The levels nested below one, followed through the game's level sources as the engine loads
// them: a level that lies in itself, through any number of others, or a chain of levels deeper
// than the engine reads fails at the line of the file that closes the loop or goes one level too
// deep. `height` keeps, per level already walked, the longest chain below it, so that a level
// reached twice is walked once.
void check_nesting(const SourceFile &f, const GameIndex &game, std::vector<std::string> &chain,
                   std::map<std::string, u32> &height) {
    const ConfigValue &nested = f.list(f.root(), "levels", "the level");
    // The longest chain of nested levels under this one; it stays 0 when no level with a source is
    // nested.
    u32 below = 0;
    for (u32 i = 0; i < nested.size(); ++i) {
        const ConfigValue &o = nested.element(i);
        const std::string name = o.get("level").c_str();
        auto print_chain = [&] {
            std::string text;
            for (const std::string &level : chain)
                text += level + " < ";
            return text + name;
        };
        if (std::find(chain.begin(), chain.end(), name) != chain.end())
            f.fail(o.get("level"),
                   "nested level " + std::to_string(i + 1) + " lies in itself: " + print_chain());
        const auto source = game.level_sources.find(name);
        if (source == game.level_sources.end()) continue;
        const auto known = height.find(name);
        // A level already walked is normally skipped. If its known height would pass the limit at
        // this depth, it is walked again, so that the failure names the file and line that go too
        // deep. Were the limit 4, a level of height 2 met below a chain of 2 would give 2 + 1 + 2
        // = 5 and be walked again.
        if (known == height.end() || chain.size() + 1 + known->second > Level::MAX_NESTING) {
            // `chain` starts with the outermost level, which therefore counts towards the limit.
            if (chain.size() + 1 > Level::MAX_NESTING)
                f.fail(o.get("level"), "nested level " + std::to_string(i + 1) + " nests levels more than " +
                                           std::to_string(Level::MAX_NESTING) +
                                           " deep, as the engine reads them: " + print_chain());
            const SourceFile inner(source->second.first, source->second.second);
            chain.push_back(name);
            check_nesting(inner, game, chain, height);
            chain.pop_back();
        }
        // The recursive call or an earlier one has filled `height[name]`, so the lookup adds no
        // entry.
        below = std::max(below, 1 + height[name]);
    }
    // The caller pops `chain` only after this returns, so the last entry is still this level.
    height[chain.back()] = below;
}

} // namespace

void check_level_nesting(const SourceFile &f, const GameIndex &game) {
    // The name without its extension is the form in which `levels` entries name a level, so the
    // outermost level is recognised when one nested in it leads back to it: "levels/yard.level"
    // gives "levels/yard".
    std::vector<std::string> chain = {f.name().substr(0, f.name().rfind('.'))};
    std::map<std::string, u32> height;
    check_nesting(f, game, chain, height);
}

// Returns the generated navigation's bytes, or an empty string when the level asks for none;
// failures found here go through `f.fail`, so an empty result does not stand for an error.
std::string compile_level_navigation(const SourceFile &f, const GameIndex &game) {
    NavigationGeneration input;
    if (!read_navigation(f, input)) return {};
    const ConfigValue &o = f.root().get("navigation");
    std::vector<std::string> chain = {f.name().substr(0, f.name().rfind('.'))};
    u32 placements = 0;
    // The outermost level has no placement in a source and takes the default one.
    add_level_triangles(f, placement_pose({}), game, chain, placements, input);
    // Tested before the generator, so a level without meshes gets this message in a build with or
    // without one.
    if (input.faces.empty())
        f.fail(o, "the navigation is generated from the level's units' meshes, and its units have none");
    if (!navigation_generator)
        f.fail(o, "this build of the data writer has no navigation generator (the level asks for "
                  "generate = true)");
    std::string error;
    std::string bytes = navigation_generator(input, error);
    if (bytes.empty()) f.fail(o, "the navigation generation failed: " + error);
    return bytes;
}

std::string named_resource(const SourceFile &f, const ConfigValue &o, const char *key,
                           const std::string &owner, const char *type, const GameIndex &game,
                           const char *expected) {
    // Hands back the name only once the index holds a resource of that type, so callers can hash
    // it at once; a hash alone could not be traced back to a line of the source.
    const std::string name = f.text(o, key, owner, expected);
    if (!game.holds(type, name))
        f.fail(o.get(key), owner + " names " + type + " " + quoted(name) +
                               ", which the game does not hold (a ." + type + " file)");
    return name;
}

// Compiles the level resource in one pass over the root's members. Units come before stories and
// flow, as those name units and need their indices. Generated navigation is not part of these
// bytes: `compile_level_navigation` makes it, and loops through other levels are found by
// `check_level_nesting`.
std::string compile_level(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the level",
           {"units", "volumes", "levels", "data", "entities", "stories", "navigation", "navigation_mesh",
            "scatter", "flow_events", "flow"});
    NavigationGeneration navigation;
    // Only the checks matter here: a bad size fails the level, while the values read and the
    // answer are dropped.
    read_navigation(f, navigation);
    LevelWriter level;
    level.script_data = level_script_data(f, f.root().get("data"));
    const ConfigValue &entities = f.list(f.root(), "entities", "the level");
    if (entities.size()) level.entities = entity_bytes(f, entities, game);
    level.prototype = [] {
        const std::string bytes = empty_unit_resource();
        return std::vector<u8>(bytes.begin(), bytes.end());
    }();
    const ConfigValue &units = f.list(f.root(), "units", "the level");
    std::vector<std::string> unit_names;
    for (u32 i = 0; i < units.size(); ++i) {
        const ConfigValue &o = units.element(i);
        const std::string owner = "unit " + std::to_string(i + 1);
        f.only(o, owner, {"unit", "name", "position", "rotation", "scale", "material"});
        LevelWriter::Unit u;
        u.resource = IdString64(named_resource(f, o, "unit", owner, "unit", game).c_str()).id();
        // An unnamed unit gets a name from the file and its place, as in "levels/yard.level#2" for
        // the second. The id is the hash of that name, so for unnamed units it changes when units
        // are reordered.
        unit_names.push_back(f.text_or(o, "name", owner, f.name() + "#" + std::to_string(i + 1)));
        u.id = IdString64(unit_names.back().c_str()).id();
        if (!o.get("material").is_nil())
            u.material = IdString64(named_resource(f, o, "material", owner, "material", game).c_str()).id();
        u.placement = placement(f, o, owner);
        // Pushed once per pass, like `unit_names`, so both lists share one index, which stories
        // and flow bindings rely on.
        level.units.push_back(u);
    }
    const ConfigValue &volumes = f.list(f.root(), "volumes", "the level");
    for (u32 i = 0; i < volumes.size(); ++i) {
        const ConfigValue &o = volumes.element(i);
        const std::string owner = "volume " + quoted(f.text(o, "name", "a volume", "\"<name>\""));
        f.only(o, owner, {"name", "points", "bottom", "top"});
        add_volume(f, o, owner, level);
    }
    const ConfigValue &nested = f.list(f.root(), "levels", "the level");
    for (u32 i = 0; i < nested.size(); ++i) {
        const ConfigValue &o = nested.element(i);
        const std::string owner = "nested level " + std::to_string(i + 1);
        f.only(o, owner, {"level", "name", "position", "rotation", "scale"});
        LevelWriter::Nested n;
        n.name = named_resource(f, o, "level", owner, "level", game);
        // Catches a level that directly names itself; longer loops take the walk in
        // `check_nesting`.
        if (n.name + ".level" == f.name()) f.fail(o.get("level"), owner + " names the level itself");
        n.id = IdString64(f.text_or(o, "name", owner, n.name).c_str()).id();
        n.placement = placement(f, o, owner);
        level.nested.push_back(n);
    }
    const ConfigValue &stories = f.list(f.root(), "stories", "the level");
    if (stories.size()) level.stories = story_table(f, stories, unit_names);
    if (!f.root().get("navigation_mesh").is_nil())
        level.navigation_mesh = navigation_mesh(f, f.root().get("navigation_mesh"));
    if (!f.root().get("flow_events").is_nil() || !f.root().get("flow").is_nil()) {
        // Slots start past the instance's parent link, as a unit's do.
        FlowWriter flow;
        // Events and graph share one writer and one instance image: the graph's slots begin at the
        // end the events return.
        u32 end = add_flow_events(f, f.root().get("flow_events"), flow, 32);
        LevelFlowParts parts;
        end = add_flow_graph(f, f.root().get("flow"), flow, end, &game, &parts);
        // Rounds up to 16 bytes: 36 gives (36 + 15) & ~15 = 48, and 32 stays 32.
        flow.image.resize((end + 15) & ~15u, 0); // keeps the graph's start values
        level.flow = flow.build();
        level.flow_instance = flow.image;
        // The graph is not handed the units' indices and leaves names behind, which are settled
        // here to the first unit so named.
        for (const LevelFlowParts::UnitFlow &u : parts.unit_flows) {
            const auto named = std::find(unit_names.begin(), unit_names.end(), u.unit);
            if (named == unit_names.end())
                f.fail(*u.place,
                       "the level's flow takes unit " + quoted(u.unit) + ", which the level has not");
            level.bindings.push_back({u32(named - unit_names.begin()), u.node, 0});
        }
        level.trigger_actors = parts.volumes;
    }
    const ConfigValue &scatter = f.list(f.root(), "scatter", "the level");
    // Left out when empty, like stories and entities, so the writer's default stands.
    if (scatter.size()) level.scatter = compile_scatter(f, scatter, game);
    const std::vector<u8> bytes = level.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

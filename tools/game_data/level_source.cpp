// A level from its source:
//   units = [{ unit = "units/crate" name = "crate_1" position = [0, 0, 1] rotation = [0, 0, 0, 1]
//              scale = [1, 1, 1] material = "materials/crate" }]
//   volumes = [{ name = "yard" points = [[0, 0], [10, 0], [10, 10]] bottom = 0 top = 5 }]
//   levels = [{ level = "levels/shed" name = "shed" position = [20, 0, 0] }]
//   data = { weather = "rain" }                      script data (script_data_source.cpp)
//   entities = [{ name = "cart" transform = {} }]    as in an entity resource (entity_source.cpp)
// A volume's outline is convex, its points in order round it; nested levels are spawned with it.

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/level_writer.h"

#include <cmath>

namespace game_data {

using namespace tarrowen;

namespace {

test::LevelWriter::Placement placement(const SourceFile &f, const ConfigValue &o, const std::string &owner) {
    test::LevelWriter::Placement p;
    p.position = f.numbers_or<3>(o, "position", owner, p.position);
    p.rotation = f.rotation_or_identity(o, owner);
    p.scale = f.numbers_or<3>(o, "scale", owner, p.scale);
    return p;
}

// A resource member that names a resource of the game.
std::string resource(const SourceFile &f, const ConfigValue &o, const char *key, const std::string &owner,
                     const char *type, const GameIndex &game) {
    const std::string name = f.text(o, key, owner, "\"<resource name>\"");
    if (!game.holds(type, name))
        f.fail(o.get(key), owner + " names " + type + " " + quoted(name) +
                               ", which the game does not hold (a ." + type + " file)");
    return name;
}

void add_volume(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                test::LevelWriter &level) {
    test::LevelWriter::Volume v;
    test::LevelWriter::VolumeShape shape;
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
        auto number = [](const ConfigValue &n) {
            return n.type() == ConfigValue::INTEGER ? float(n.to_integer()) : n.to_float();
        };
        v.points.push_back({number(p.element(0)), number(p.element(1))});
    }
    shape.min = {v.points[0][0], v.points[0][1], f.number_or(o, "bottom", owner, 0.0f)};
    shape.max = {v.points[0][0], v.points[0][1], f.number_or(o, "top", owner, 1.0f)};
    if (shape.max[2] < shape.min[2]) f.fail(o.get("top"), owner + ": `top` lies below `bottom`");
    for (const auto &p : v.points)
        for (int a = 0; a < 2; ++a)
            shape.min[a] = std::min(shape.min[a], p[a]), shape.max[a] = std::max(shape.max[a], p[a]);
    // A fan from the first point, which a convex outline allows.
    for (u32 i = 1; i + 1 < v.points.size(); ++i) {
        const auto &a = v.points[0], &b = v.points[i], &c = v.points[i + 1];
        v.triangles.push_back({0, i, i + 1});
        shape.areas.push_back(std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) *
                              0.5f);
    }
    level.volumes.push_back(v);
    level.volume_shapes.push_back(shape);
}

} // namespace

std::string compile_level(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the level", {"units", "volumes", "levels", "data", "entities"});
    test::LevelWriter level;
    level.script_data = level_script_data(f, f.root().get("data"));
    const ConfigValue &entities = f.list(f.root(), "entities", "the level");
    if (entities.size()) level.entities = entity_bytes(f, entities);
    level.prototype = [] {
        const std::string bytes = empty_unit_resource();
        return std::vector<u8>(bytes.begin(), bytes.end());
    }();
    const ConfigValue &units = f.list(f.root(), "units", "the level");
    for (u32 i = 0; i < units.size(); ++i) {
        const ConfigValue &o = units.element(i);
        const std::string owner = "unit " + std::to_string(i + 1);
        f.only(o, owner, {"unit", "name", "position", "rotation", "scale", "material"});
        test::LevelWriter::Unit u;
        u.resource = IdString64(resource(f, o, "unit", owner, "unit", game).c_str()).id();
        u.id = IdString64(f.text_or(o, "name", owner, f.name() + "#" + std::to_string(i + 1)).c_str()).id();
        if (!o.get("material").is_nil())
            u.material = IdString64(resource(f, o, "material", owner, "material", game).c_str()).id();
        u.placement = placement(f, o, owner);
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
        test::LevelWriter::Nested n;
        n.name = resource(f, o, "level", owner, "level", game);
        if (n.name + ".level" == f.name()) f.fail(o.get("level"), owner + " names the level itself");
        n.id = IdString64(f.text_or(o, "name", owner, n.name).c_str()).id();
        n.placement = placement(f, o, owner);
        level.nested.push_back(n);
    }
    const std::vector<u8> bytes = level.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data

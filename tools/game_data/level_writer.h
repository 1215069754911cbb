#pragma once

// Writes compiled level blocks for the game data writer, tests and fuzz seeds: the header, the unit records
// at 168, then every table and record after them, each 4-byte aligned.

#include "foundation/utility/id_string.h"
#include "game_data/engine_names.h"
#include "game_data/unit_writer.h"

#include <array>
#include <string>

namespace game_data {

// A script-data block: count, then entries {L, L keys, type, value}.
struct ScriptDataWriter {
    Bytes b;
    u32 count = 0;

    ScriptDataWriter &path(std::initializer_list<u32> keys) {
        ++count;
        b.u32s({u32(keys.size())});
        for (u32 k : keys)
            b.u32s({k});
        return *this;
    }
    ScriptDataWriter &path_words(const std::vector<u32> &keys) {
        ++count;
        b.u32s({u32(keys.size())});
        for (u32 k : keys)
            b.u32s({k});
        return *this;
    }
    ScriptDataWriter &boolean(std::initializer_list<u32> keys, bool v) {
        path(keys).u32s_({1, v ? 1u : 0u});
        return *this;
    }
    ScriptDataWriter &number(std::initializer_list<u32> keys, float v) {
        path(keys).u32s_({2});
        b.raw(&v, 4);
        return *this;
    }
    ScriptDataWriter &string(std::initializer_list<u32> keys, const std::string &s) {
        path(keys).u32s_({3, u32(s.size())});
        b.raw(s.data(), s.size());
        while (b.data.size() % 4)
            b.data.push_back(0);
        return *this;
    }
    ScriptDataWriter &empty_path() {
        ++count;
        b.u32s({0});
        return *this;
    }
    ScriptDataWriter &u32s_(std::initializer_list<u32> words) {
        b.u32s(words);
        return *this;
    }
    std::vector<u8> write() const {
        Bytes out;
        out.u32s({count}).raw(b.data.data(), b.data.size());
        return out.data;
    }
};

struct LevelWriter {
    struct Placement {
        std::array<float, 3> position = {0, 0, 0};
        std::array<float, 4> rotation = {0, 0, 0, 1};
        std::array<float, 3> scale = {1, 1, 1};
    };
    struct Unit {
        u64 id = 0, resource = 0, material = 0;
        Placement placement;
        std::vector<std::array<u32, 12>> node_overrides;
        std::vector<u32> object_sets;
        std::vector<u8> script_data; // a whole block; empty: none
    };
    struct TriggerActor {
        std::array<float, 16> pose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::array<float, 3> box = {1, 1, 1};
        u32 node = 0, actor_template = 0, shape_template = 0;
        std::vector<u32> object_sets;
    };
    struct Effect {
        u64 name = 0;
        Placement placement;
        u32 start = 1;
        std::vector<u32> object_sets;
    };
    struct Volume {
        std::vector<std::array<float, 2>> points;
        std::vector<std::array<u32, 3>> triangles;
        u32 name = 0;
    };
    // A volume's box and its triangles' areas; a volume without one spans -1 to 1 and each of its
    // triangles has area 1, with no total.
    struct VolumeShape {
        std::array<float, 3> min = {-1, -1, -1}, max = {1, 1, 1};
        std::vector<float> areas;
    };
    struct Nested {
        u64 id = 0;
        std::string name;
        Placement placement;
    };
    struct LightOverride {
        u32 unit = 0, light = 0;
        std::array<u8, 64> settings{};
    };
    struct MaterialOverride {
        u32 unit = 0;
        std::vector<std::pair<u32, u64>> pairs;
    };
    struct NestedOverride {
        u32 kind = 0;
        std::vector<u64> path;
        std::vector<u8> value;
    };

    std::vector<Unit> units;
    u32 background = 0;
    std::vector<u8> prototype; // a unit resource; empty: none
    std::vector<std::vector<u8>> volume_units;
    std::vector<u8> flow, flow_instance; // the instance defaults to the Flow's image size of zeros
    std::vector<TriggerActor> trigger_actors;
    std::vector<std::array<u32, 3>> bindings;
    std::vector<u8> script_data = ScriptDataWriter().write();
    std::vector<Effect> effects;
    std::vector<std::vector<std::array<float, 3>>> splines;
    std::vector<Volume> volumes;
    std::vector<VolumeShape> volume_shapes; // by volume index
    std::vector<std::string> object_set_names;
    std::vector<Nested> nested;
    std::vector<u8> navigation_mesh, scatter, stories, entities; // empty: none
    std::vector<LightOverride> light_overrides;
    std::vector<MaterialOverride> material_overrides;
    bool has_nested_overrides = false;
    std::vector<NestedOverride> nested_overrides;

    static u64 name_id(const std::string &name) { return IdString64(name.c_str()).id(); }

    struct Out {
        std::vector<u8> data = std::vector<u8>(168, 0);
        u32 here() {
            while (data.size() % 4)
                data.push_back(0);
            return u32(data.size());
        }
        u32 put(const void *p, size_t n) {
            const u32 at = here();
            data.insert(data.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
            return at;
        }
        u32 put(const std::vector<u8> &v) { return put(v.data(), v.size()); }
        u32 words(const std::vector<u32> &w) { return put(w.data(), w.size() * 4); }
        void set(u32 offset, u32 value) { memcpy(data.data() + offset, &value, 4); }
        template <typename T> u32 lists(const std::vector<T> &items) {
            std::vector<u32> entries;
            for (const T &item : items)
                entries.insert(entries.end(), {u32(item.object_sets.size()), words(item.object_sets)});
            return words(entries);
        }
    };
    static void placement(Bytes &b, const Placement &p) {
        b.raw(p.position.data(), 12).raw(p.rotation.data(), 16).raw(p.scale.data(), 12);
    }

    std::vector<u8> write() const {
        Out o;
        for (const Unit &u : units) {
            Bytes b;
            b.raw(&u.id, 8).u32s({0, 0}).raw(&u.resource, 8).raw(&u.material, 8);
            placement(b, u.placement);
            b.u32s({u32(u.node_overrides.size()), 0});
            o.put(b.data);
        }
        for (size_t i = 0; i < units.size(); ++i)
            if (!units[i].node_overrides.empty())
                o.set(u32(168 + 80 * i + 76),
                      o.put(units[i].node_overrides.data(), 48 * units[i].node_overrides.size()));
        std::vector<u32> script_table;
        for (const Unit &u : units)
            script_table.push_back(u.script_data.empty() ? 0 : o.put(u.script_data));
        o.set(4, u32(units.size()));
        o.set(8, background);
        o.set(12, o.words(script_table));
        Bytes lights;
        lights.u32s({u32(light_overrides.size())});
        for (const LightOverride &l : light_overrides)
            lights.u32s({l.unit, l.light}).raw(l.settings.data(), 64);
        o.set(16, o.put(lights.data));
        if (!prototype.empty()) {
            o.set(20, o.put(prototype));
            o.set(24, u32(prototype.size()));
        }
        if (!flow.empty()) {
            o.set(28, o.put(flow));
            std::vector<u8> instance = flow_instance;
            if (instance.empty()) instance.resize(word_at(flow, 80));
            o.set(32, o.put(instance));
        }
        std::vector<u8> actors;
        for (const TriggerActor &t : trigger_actors) {
            Bytes b;
            b.raw(t.pose.data(), 64).raw(t.box.data(), 12).u32s({t.node, t.actor_template, t.shape_template});
            actors.insert(actors.end(), b.data.begin(), b.data.end());
        }
        o.set(36, u32(trigger_actors.size()));
        o.set(40, o.put(actors));
        o.set(44, u32(bindings.size()));
        o.set(48, o.put(bindings.data(), 12 * bindings.size()));
        if (!navigation_mesh.empty()) o.set(52, o.put(navigation_mesh));
        o.set(56, o.put(script_data));
        std::vector<u8> effect_bytes;
        for (const Effect &e : effects) {
            Bytes b;
            b.raw(&e.name, 8);
            placement(b, e.placement);
            b.u32s({e.start, 0});
            effect_bytes.insert(effect_bytes.end(), b.data.begin(), b.data.end());
        }
        o.set(60, u32(effects.size()));
        o.set(64, o.put(effect_bytes));
        Bytes spline_bytes;
        for (const auto &s : splines)
            spline_bytes.u32s({u32(s.size()), u32(s.size())}).raw(s.data(), 12 * s.size());
        o.set(68, u32(splines.size()));
        o.set(72, o.put(spline_bytes.data));
        Bytes volume_bytes;
        for (size_t vi = 0; vi < volumes.size(); ++vi) {
            const Volume &v = volumes[vi];
            const VolumeShape shape = vi < volume_shapes.size() ? volume_shapes[vi] : VolumeShape();
            const u32 p = u32(v.points.size()), t = u32(v.triangles.size());
            const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            volume_bytes.raw(identity.data(), 64).raw(shape.min.data(), 12).raw(shape.max.data(), 12);
            volume_bytes.raw(identity.data(), 64);
            float total = 0;
            for (float a : shape.areas)
                total += a;
            volume_bytes.u32s({v.name}).raw(&total, 4).u32s({t, 172 + 8 * p, p});
            volume_bytes.raw(v.points.data(), 8 * p);
            for (size_t i = 0; i < v.triangles.size(); ++i)
                volume_bytes.floats(1, shape.areas.empty() ? 1.0f : shape.areas[i])
                    .u32s({v.triangles[i][0], v.triangles[i][1], v.triangles[i][2]});
        }
        o.set(76, u32(volumes.size()));
        o.set(80, o.put(volume_bytes.data));
        std::vector<u32> volume_table;
        for (const auto &v : volume_units)
            volume_table.insert(volume_table.end(), {v.empty() ? 0 : o.put(v), u32(v.size())});
        o.set(84, u32(volume_units.size()));
        o.set(88, o.words(volume_table));
        std::vector<u32> names;
        for (const std::string &n : object_set_names)
            names.push_back(o.put(n.c_str(), n.size() + 1));
        o.set(92, u32(names.size()));
        o.set(96, o.words(names));
        o.set(100, o.lists(units));
        o.set(104, o.lists(effects));
        o.set(108, o.lists(trigger_actors));
        Bytes nested_bytes;
        for (const Nested &n : nested) {
            const u64 name = name_id(n.name);
            const u32 size = u32(64 + ((n.name.size() + 1 + 3) & ~size_t(3)));
            nested_bytes.raw(&n.id, 8).raw(&name, 8);
            placement(nested_bytes, n.placement);
            nested_bytes.u32s({size, 0}).raw(n.name.c_str(), n.name.size() + 1);
            while (nested_bytes.data.size() % 4)
                nested_bytes.raw("", 1);
        }
        o.set(116, u32(nested.size()));
        o.set(120, o.put(nested_bytes.data));
        if (!scatter.empty()) o.set(124, o.put(scatter));
        if (!stories.empty()) o.set(132, o.put(stories));
        if (!entities.empty()) o.set(136, o.put(entities));
        Bytes materials;
        materials.u32s({u32(material_overrides.size())});
        for (const MaterialOverride &m : material_overrides) {
            materials.u32s({m.unit, u32(m.pairs.size())});
            for (const auto &p : m.pairs)
                materials.u32s({p.first}).raw(&p.second, 8);
        }
        o.set(140, o.put(materials.data));
        if (has_nested_overrides) {
            std::vector<std::array<u32, 3>> parts; // path, value, entry
            for (const NestedOverride &n : nested_overrides)
                parts.push_back({o.put(n.path.data(), 8 * n.path.size()), o.put(n.value), 0});
            const u32 table = o.words({u32(nested_overrides.size())});
            for (size_t i = 0; i < nested_overrides.size(); ++i) {
                const u32 entry = o.words({nested_overrides[i].kind, u32(nested_overrides[i].path.size()),
                                           parts[i][0], parts[i][1], 0});
                if (i) o.set(parts[i - 1][2] + 16, entry);
                parts[i][2] = entry;
            }
            o.set(144, table);
        }
        return o.data;
    }

    static u32 word_at(const std::vector<u8> &v, size_t offset) {
        u32 w = 0;
        if (offset + 4 <= v.size()) memcpy(&w, v.data() + offset, 4);
        return w;
    }
};

} // namespace game_data

/*
 * Builds the whole level block in memory as one growing byte buffer whose first HEADER_SIZE bytes
 * are reserved for the header. Callers fill LevelWriter's plain vectors and call write(), which
 * appends each table through Out, keeps the offset that each append returns in a local
 * LevelHeader, and copies that header over the reserved bytes last. Offsets count from the start
 * of the block. The unit records must be appended first, because their offsets are later
 * recomputed from HEADER_SIZE instead of being remembered. ScriptDataWriter is a separate chained
 * builder whose finished block is handed to a unit or to the level as ready bytes.
 */
#pragma once

// Writes compiled level blocks for the game data writer, tests and fuzz seeds: the header, the unit records
// at 168, then every table and record after them, each 4-byte aligned.

#include "application/flow/flow_data.h"
#include "application/level/level_resource.h"
#include "foundation/utility/id_string.h"
#include "game_data/engine_names.h"
#include "game_data/unit_writer.h"

#include <array>
#include <cstddef>
#include <string>

namespace game_data {

// A script-data block: count, then entries {L, L keys, type, value}.
struct ScriptDataWriter {
    Bytes b;
    u32 count = 0;

    // Starts an entry and counts it; the type and value must follow from the caller, which
    // boolean, number and string do. For keys {7, 9}, boolean(keys, true) appends the words 2, 7,
    // 9, SCRIPT_BOOL, 1.
    ScriptDataWriter &path(const std::vector<u32> &keys) {
        ++count;
        b.u32s({u32(keys.size())});
        for (u32 k : keys)
            b.u32s({k});
        return *this;
    }
    ScriptDataWriter &boolean(const std::vector<u32> &keys, bool v) {
        path(keys).u32s_({level_resource::SCRIPT_BOOL, v ? 1u : 0u});
        return *this;
    }
    ScriptDataWriter &number(const std::vector<u32> &keys, float v) {
        path(keys).u32s_({level_resource::SCRIPT_NUMBER});
        // The float's bits are copied as they are, not converted to an integer.
        b.raw(&v, 4);
        return *this;
    }
    ScriptDataWriter &string(const std::vector<u32> &keys, const std::string &s) {
        path(keys).u32s_({level_resource::SCRIPT_STRING, u32(s.size())});
        b.raw(s.data(), s.size());
        // The length word holds the unpadded size, so a reader has to round it up to find the next
        // entry: a 5-byte string stores 5 and takes 8 bytes. Padding by the buffer's size works
        // because everything else appended here is whole words.
        while (b.data.size() % 4)
            b.data.push_back(0);
        return *this;
    }
    // An entry that is counted but has a key count of zero and neither type nor value after it.
    ScriptDataWriter &empty_path() {
        ++count;
        b.u32s({0});
        return *this;
    }
    ScriptDataWriter &u32s_(std::initializer_list<u32> words) {
        b.u32s(words);
        return *this;
    }
    // The count goes in front only now, since it is not known until the entries are in. With no
    // entries the block is a single zero word.
    std::vector<u8> write() const {
        Bytes out;
        out.u32s({count}).raw(b.data.data(), b.data.size());
        return out.data;
    }
};

struct LevelWriter {
    // The defaults leave a thing where it is: no translation, the identity quaternion with its 1
    // in the last place, and unit scale.
    struct Placement {
        std::array<float, 3> position = {0, 0, 0};
        std::array<float, 4> rotation = {0, 0, 0, 1};
        std::array<float, 3> scale = {1, 1, 1};
    };
    struct Unit {
        u64 id = 0, resource = 0, material = 0;
        Placement placement;
        std::vector<std::array<u32, 12>> node_overrides;
        // Written by Out::lists, apart from the unit record, in the same order as the units.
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
        // The rest of the override after the unit and light words, which take the other 8 bytes of
        // LIGHT_OVERRIDE_SIZE.
        std::array<u8, level_resource::LIGHT_OVERRIDE_SIZE - 8> settings{};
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
    // The instance is written only when there is a flow; set alone, it is ignored.
    std::vector<u8> flow, flow_instance; // the instance defaults to the Flow's image size of zeros
    std::vector<TriggerActor> trigger_actors;
    std::vector<std::array<u32, 3>> bindings;
    // Defaults to a block with a count of zero, not to no bytes, so the header's script data
    // offset leads to a readable count even when nothing is set.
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
    // Tells an empty table from no table: when true with no overrides, a count of zero is written
    // and located; when false, the header offset stays 0 and nested_overrides is ignored.
    bool has_nested_overrides = false;
    std::vector<NestedOverride> nested_overrides;

    static u64 name_id(const std::string &name) { return IdString64(name.c_str()).id(); }

    struct Out {
        std::vector<u8> data = std::vector<u8>(level_resource::HEADER_SIZE, 0);
        // Pads the buffer before giving its end, so calling it can grow the data. After a 6-byte
        // name put at 200 the buffer ends at 206, and the next put pads to 208 and returns that.
        u32 here() {
            while (data.size() % 4)
                data.push_back(0);
            return u32(data.size());
        }
        // Returns the offset where the bytes start. With n of 0 it still returns the aligned end,
        // a nonzero offset at which nothing was written, so callers that want 0 for "none" must
        // test for emptiness first.
        u32 put(const void *p, size_t n) {
            const u32 at = here();
            data.insert(data.end(), static_cast<const u8 *>(p), static_cast<const u8 *>(p) + n);
            return at;
        }
        u32 put(const std::vector<u8> &v) { return put(v.data(), v.size()); }
        u32 words(const std::vector<u32> &w) { return put(w.data(), w.size() * 4); }
        // Patches a word that has already been appended; it never grows the buffer, so offset + 4
        // must lie within it.
        void set(u32 offset, u32 value) { memcpy(data.data() + offset, &value, 4); }
        // Appends each item's set list, then a table of {count, offset} pairs in item order, and
        // returns the table's offset. If the lists {3, 5} and {} start at 400, the first fills 400
        // to 407, the second is empty at 408, and the table, also at 408, reads 2, 400, 0, 408.
        template <typename T> u32 lists(const std::vector<T> &items) {
            std::vector<u32> entries;
            for (const T &item : items)
                entries.insert(entries.end(), {u32(item.object_sets.size()), words(item.object_sets)});
            return words(entries);
        }
    };
    // Appends 40 bytes: position, rotation, scale. Effects and nested levels share this layout,
    // while unit records copy the same fields into their struct.
    static void placement(Bytes &b, const Placement &p) {
        b.raw(p.position.data(), 12).raw(p.rotation.data(), 16).raw(p.scale.data(), 12);
    }

    // The unit records, then their node overrides and script data, which the records and the header
    // locate.
    void put_units(Out &o, LevelHeader &h) const {
        using namespace level_resource;
        // The overrides are copied below as one run of bytes, which is right only while the array
        // has exactly the stored size.
        static_assert(sizeof(std::array<u32, 12>) == NODE_OVERRIDE_SIZE);
        for (const Unit &u : units) {
            UnitRecord r = {};
            r.unit_id = u.id;
            r.resource = u.resource;
            r.material = u.material;
            memcpy(r.position, u.placement.position.data(), sizeof r.position);
            memcpy(r.rotation, u.placement.rotation.data(), sizeof r.rotation);
            memcpy(r.scale, u.placement.scale.data(), sizeof r.scale);
            r.node_override_count = u32(u.node_overrides.size());
            o.put(&r, sizeof r);
        }
        // A second pass, because the records must stay contiguous: only once all are in can the
        // variable-length overrides follow. Each record's field is then patched at an address
        // worked out from its index, which relies on the first record standing right at
        // HEADER_SIZE. A unit without overrides keeps offset 0.
        for (size_t i = 0; i < units.size(); ++i)
            if (!units[i].node_overrides.empty())
                o.set(u32(HEADER_SIZE + UNIT_RECORD_SIZE * i + offsetof(UnitRecord, node_overrides)),
                      o.put(units[i].node_overrides.data(),
                            NODE_OVERRIDE_SIZE * units[i].node_overrides.size()));
        std::vector<u32> script_table;
        // One word per unit, in unit order, with 0 for a unit that has no script data, so the
        // table can be indexed by unit.
        for (const Unit &u : units)
            script_table.push_back(u.script_data.empty() ? 0 : o.put(u.script_data));
        h.unit_count = u32(units.size());
        h.background_unit_count = background;
        h.unit_script_data = o.words(script_table);
    }

    std::vector<u8> light_override_bytes() const {
        Bytes lights;
        lights.u32s({u32(light_overrides.size())});
        for (const LightOverride &l : light_overrides)
            lights.u32s({l.unit, l.light}).raw(l.settings.data(), l.settings.size());
        return lights.data;
    }

    std::vector<u8> trigger_actor_bytes() const {
        Bytes actors;
        for (const TriggerActor &t : trigger_actors)
            actors.raw(t.pose.data(), 64)
                .raw(t.box.data(), 12)
                .u32s({t.node, t.actor_template, t.shape_template});
        return actors.data;
    }

    std::vector<u8> effect_bytes() const {
        Bytes b;
        for (const Effect &e : effects) {
            b.raw(&e.name, 8);
            placement(b, e.placement);
            b.u32s({e.start, 0});
        }
        return b.data;
    }

    std::vector<u8> spline_bytes() const {
        Bytes b;
        // Each spline is an 8-byte head with the point count in both words, then 12 bytes per
        // point. Records vary in length, so finding one means walking those before it.
        for (const auto &s : splines)
            b.u32s({u32(s.size()), u32(s.size())}).raw(s.data(), 12 * s.size());
        return b.data;
    }

    std::vector<u8> volume_bytes() const {
        Bytes b;
        for (size_t vi = 0; vi < volumes.size(); ++vi) {
            const Volume &v = volumes[vi];
            // volume_shapes may be shorter than volumes; the volumes past its end get the default
            // shape.
            const VolumeShape shape = vi < volume_shapes.size() ? volume_shapes[vi] : VolumeShape();
            const u32 p = u32(v.points.size()), t = u32(v.triangles.size());
            const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            b.raw(identity.data(), 64).raw(shape.min.data(), 12).raw(shape.max.data(), 12);
            b.raw(identity.data(), 64);
            float total = 0;
            for (float a : shape.areas)
                total += a;
            // The triangles' offset is relative to this volume's own start, not the block's: with
            // 3 points it is VOLUME_RECORD_SIZE + 24. The total stays 0 when no areas are given.
            b.u32s({v.name}).raw(&total, 4).u32s({t, level_resource::VOLUME_RECORD_SIZE + 8 * p, p});
            b.raw(v.points.data(), 8 * p);
            // Areas are looked up by triangle index, so a shape that gives any must give one for
            // every triangle.
            for (size_t i = 0; i < v.triangles.size(); ++i)
                b.floats(1, shape.areas.empty() ? 1.0f : shape.areas[i])
                    .u32s({v.triangles[i][0], v.triangles[i][1], v.triangles[i][2]});
        }
        return b.data;
    }

    // The object set names, then which sets each unit, effect and trigger actor belongs to.
    void put_object_sets(Out &o, LevelHeader &h) const {
        std::vector<u32> names;
        // Names are stored with their terminating zero and found through a table of offsets, so
        // they need no lengths.
        for (const std::string &n : object_set_names)
            names.push_back(o.put(n.c_str(), n.size() + 1));
        h.object_set_count = u32(names.size());
        h.object_set_names = o.words(names);
        h.unit_object_sets = o.lists(units);
        h.effect_object_sets = o.lists(effects);
        h.trigger_actor_object_sets = o.lists(trigger_actors);
    }

    std::vector<u8> nested_level_bytes() const {
        Bytes b;
        for (const Nested &n : nested) {
            const u64 name = name_id(n.name);
            // The record's full length, with the name, its terminator and padding. It has to agree
            // with the padding loop below: a 5-letter name needs 6 bytes and is rounded up to 8,
            // and the loop adds the missing 2.
            const u32 size =
                u32(level_resource::NESTED_RECORD_MIN_SIZE + ((n.name.size() + 1 + 3) & ~size_t(3)));
            b.raw(&n.id, 8).raw(&name, 8);
            placement(b, n.placement);
            b.u32s({size, 0}).raw(n.name.c_str(), n.name.size() + 1);
            while (b.data.size() % 4)
                b.raw("", 1);
        }
        return b.data;
    }

    std::vector<u8> material_override_bytes() const {
        Bytes materials;
        materials.u32s({u32(material_overrides.size())});
        for (const MaterialOverride &m : material_overrides) {
            materials.u32s({m.unit, u32(m.pairs.size())});
            // The pair is written member by member to get 12 packed bytes; copying it whole would
            // bring in any padding the compiler puts between the u32 and the u64.
            for (const auto &p : m.pairs)
                materials.u32s({p.first}).raw(&p.second, 8);
        }
        return materials.data;
    }

    // Each override's path and value, then the table's count and its entries, each linked to the
    // next; returns the table's offset.
    u32 put_nested_overrides(Out &o) const {
        // Paths and values go out before the count word so that the entries can follow the count
        // with nothing in between.
        std::vector<std::array<u32, 3>> parts; // path, value, entry
        for (const NestedOverride &n : nested_overrides)
            parts.push_back({o.put(n.path.data(), 8 * n.path.size()), o.put(n.value), 0});
        const u32 table = o.words({u32(nested_overrides.size())});
        for (size_t i = 0; i < nested_overrides.size(); ++i) {
            const u32 entry = o.words({nested_overrides[i].kind, u32(nested_overrides[i].path.size()),
                                       parts[i][0], parts[i][1], 0});
            // An entry's last word is the offset of the one after it, unknown until that one is
            // appended, so each step goes back and fills in its predecessor. The last entry keeps
            // its 0, which ends the chain.
            if (i) o.set(parts[i - 1][2] + level_resource::OVERRIDE_ENTRY_SIZE - 4, entry); // the next entry
            parts[i][2] = entry;
        }
        return table;
    }

    // Optional parts are put only when non-empty, so their header offsets stay 0 otherwise. The
    // other tables are located even when they hold nothing, and their count tells a reader so.
    std::vector<u8> write() const {
        using namespace level_resource;
        Out o;
        LevelHeader h = {};
        // Must come before any other put, so that the unit records land directly behind the
        // header.
        put_units(o, h);
        h.light_overrides = o.put(light_override_bytes());
        if (!prototype.empty()) {
            h.prototype_offset = o.put(prototype);
            h.prototype_size = u32(prototype.size());
        }
        if (!flow.empty()) {
            h.flow_data = o.put(flow);
            std::vector<u8> instance = flow_instance;
            // The default size is read out of the flow's own bytes; a flow too short to hold that
            // field gives 0 and so an empty instance.
            if (instance.empty()) instance.resize(word_at(flow, offsetof(flow::FlowData, instance_size)));
            h.flow_instance_data = o.put(instance);
        }
        h.trigger_actor_count = u32(trigger_actors.size());
        h.trigger_actors = o.put(trigger_actor_bytes());
        h.flow_binding_count = u32(bindings.size());
        // Copied as one run, so FLOW_BINDING_SIZE has to equal the 12 bytes of a three-word
        // binding.
        h.flow_bindings = o.put(bindings.data(), FLOW_BINDING_SIZE * bindings.size());
        if (!navigation_mesh.empty()) h.navigation_mesh = o.put(navigation_mesh);
        h.script_data = o.put(script_data);
        h.effect_count = u32(effects.size());
        h.effects = o.put(effect_bytes());
        h.spline_count = u32(splines.size());
        h.splines = o.put(spline_bytes());
        h.volume_count = u32(volumes.size());
        h.volumes = o.put(volume_bytes());
        std::vector<u32> volume_table;
        // Each unit's bytes are appended while the table is gathered aside, so the table of
        // {offset, size} pairs lands after them. An empty one keeps its place as {0, 0}.
        for (const auto &v : volume_units)
            volume_table.insert(volume_table.end(), {v.empty() ? 0 : o.put(v), u32(v.size())});
        h.volume_unit_count = u32(volume_units.size());
        h.volume_units = o.words(volume_table);
        put_object_sets(o, h);
        h.nested_level_count = u32(nested.size());
        h.nested_levels = o.put(nested_level_bytes());
        if (!scatter.empty()) h.scatter = o.put(scatter);
        if (!stories.empty()) h.stories = o.put(stories);
        if (!entities.empty()) h.entities = o.put(entities);
        h.material_overrides = o.put(material_override_bytes());
        if (has_nested_overrides) h.nested_overrides = put_nested_overrides(o);
        // Done last because the header is filled in as the parts are placed; until now those bytes
        // were only the zeros that Out starts with.
        memcpy(o.data.data(), &h, sizeof h);
        return o.data;
    }

    // Copies the bytes instead of casting the pointer, so the offset need not be aligned. A word
    // that does not fit wholly inside v reads as 0.
    static u32 word_at(const std::vector<u8> &v, size_t offset) {
        u32 w = 0;
        if (offset + 4 <= v.size()) memcpy(&w, v.data() + offset, 4);
        return w;
    }
};

} // namespace game_data

// The script data of units and levels from a settings object: `data = { health = 100 name = "crate"
// open = true parts = { lid = 2 } path = [1, 2] }` is what `Unit.get_data(unit, "parts", "lid")`
// reads. String keys are their 32-bit ids, list elements keys 1 .. n, as scripts address them. A
// level's data is flat: its entries cannot make tables.

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/dynamic_data_store.h"
#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/level_writer.h"

#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

// The value types of the script data store.
enum : u32 { DATA_BOOL = 1, DATA_NUMBER = 2, DATA_STRING = 3 };

// Calls `visit(key, value)` for each member of an object or element of a list.
template <typename F> void each_member(const ConfigValue &v, F &&visit) {
    if (v.type() == ConfigValue::ARRAY) {
        for (u32 i = 0; i < v.size(); ++i)
            visit(i + 1, v.element(i), std::to_string(i + 1));
        return;
    }
    for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
        visit(IdString32(it.key().c_str()).id(), it.value(), std::string(it.key().c_str()));
}

u32 word_at(const Array<u8> &bytes, u32 offset) {
    u32 w;
    memcpy(&w, bytes.data() + offset, 4);
    return w;
}

void fill_store(const SourceFile &f, DynamicDataStore &store, u32 node, const ConfigValue &table,
                const std::string &path) {
    each_member(table, [&](u32 key, const ConfigValue &v, const std::string &name) {
        const std::string at = path.empty() ? name : path + "." + name;
        switch (v.type()) {
        case ConfigValue::BOOL: {
            const u32 b = v.to_bool() ? 1 : 0;
            store.set_value(node, key, DATA_BOOL, 4, &b);
            break;
        }
        case ConfigValue::INTEGER:
        case ConfigValue::FLOAT: {
            const float n = v.type() == ConfigValue::INTEGER ? float(v.to_integer()) : v.to_float();
            store.set_value(node, key, DATA_NUMBER, 4, &n);
            break;
        }
        case ConfigValue::STRING:
            store.set_value(node, key, DATA_STRING, u32(strlen(v.c_str()) + 1), v.c_str());
            break;
        case ConfigValue::ARRAY:
        case ConfigValue::OBJECT: {
            const u32 empty = DynamicDataStore::NONE;
            store.set_value(node, key, DynamicDataStore::TABLE, 4, &empty);
            // The new entry ends the chain; its payload is the nested table's node.
            u32 entry = word_at(store.data(), node);
            while (word_at(store.data(), entry + 4) != DynamicDataStore::NONE)
                entry = word_at(store.data(), entry + 4);
            fill_store(f, store, entry + DynamicDataStore::HEADER_SIZE, v, at);
            break;
        }
        default:
            f.fail(v, "data `" + at + "` is null (expected true or false, a number, a string or a table)");
        }
    });
}

} // namespace

std::vector<u8> unit_script_data(const SourceFile &f, const ConfigValue &data) {
    if (data.is_nil()) return {};
    if (data.type() != ConfigValue::OBJECT) f.fail(data, "`data` is not an object { key = value ... }");
    DynamicDataStore store(memory_globals::default_allocator());
    fill_store(f, store, 0, data, "");
    return std::vector<u8>(store.data().begin(), store.data().end());
}

std::vector<u8> level_script_data(const SourceFile &f, const ConfigValue &data) {
    ScriptDataWriter w;
    if (data.is_nil()) return w.write();
    if (data.type() != ConfigValue::OBJECT) f.fail(data, "`data` is not an object { key = value ... }");
    // One entry a key.
    struct Walker {
        const SourceFile &f;
        ScriptDataWriter &w;
        std::vector<u32> keys;
        void walk(const ConfigValue &table, const std::string &path) {
            each_member(table, [&](u32 key, const ConfigValue &v, const std::string &name) {
                const std::string at = path.empty() ? name : path + "." + name;
                keys.push_back(key);
                add(v, at);
                keys.pop_back();
            });
        }
        void add(const ConfigValue &v, const std::string &at) {
            switch (v.type()) {
            case ConfigValue::BOOL:
                w.boolean(keys, v.to_bool());
                break;
            case ConfigValue::INTEGER:
            case ConfigValue::FLOAT: {
                w.number(keys, v.type() == ConfigValue::INTEGER ? float(v.to_integer()) : v.to_float());
                break;
            }
            case ConfigValue::STRING:
                w.string(keys, v.c_str());
                break;
            case ConfigValue::ARRAY:
            case ConfigValue::OBJECT:
                // The level's entries set values in tables that exist: they make none.
                f.fail(v, "data `" + at + "` is a table, which level data cannot hold (its values are flat)");
            default:
                f.fail(v,
                       "data `" + at + "` is null (expected true or false, a number, a string or a table)");
            }
        }
    } walker{f, w, {}};
    walker.walk(data, "");
    return w.write();
}

} // namespace game_data

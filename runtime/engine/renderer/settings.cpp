/*
 * Stores named values in an array sorted by name id and converts them from configuration values
 * and to and from dynamic ones. load fills and sorts the array, and find, get and matches rely on
 * that order for their binary search. Value is a tagged union without a destructor, so its setters
 * go through clear, and the table clears its entries' values before it empties the array. Integers
 * are stored as floats, so numbers have a single kind.
 */
#include "engine/renderer/settings.h"

#include "engine/renderer/sorted_search.h"

#include "foundation/collection/dynamic_string.h"
#include "foundation/config/config_value.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

using Entry = render_settings::Entry;

u32 lower_bound_entry(const Array<Entry> &entries, u32 name) {
    return lower_bound_by_key(entries.data(), entries.size(), name, [](const Entry &e) { return e.name; });
}

} // namespace

// Each payload is freed with the allocator it carries itself, so no allocator has to be passed in.
// Resetting the kind makes a second call harmless.
void render_settings::Value::clear() {
    if (kind == FLOAT_ARRAY)
        make_delete(floats->allocator(), floats);
    else if (kind == STRING)
        make_delete(string->allocator(), string);
    kind = NONE;
    floats = nullptr;
}

void render_settings::Value::set_float(float value) {
    clear();
    kind = FLOAT;
    f = value;
}

void render_settings::Value::set_bool(bool value) {
    clear();
    kind = BOOL;
    b = value ? 1 : 0;
}

// The old payload is freed before `values` is read, so `values` must not point into this value's
// own array. A count of 0 gives an empty array and `values` is not read.
void render_settings::Value::set_float_array(Allocator &a, const float *values, u32 count) {
    make_float_array(a);
    floats->resize(count);
    if (count) memcpy(floats->data(), values, sizeof(float) * count);
}

// The old payload is freed before `text` is copied, so `text` must not point into this value's own
// string. Null is stored as an empty string.
void render_settings::Value::set_string(Allocator &a, const char *text) {
    clear();
    string = make_new<DynamicString>(a, a, text ? text : "");
    kind = STRING;
}

void render_settings::Value::make_float_array(Allocator &a) {
    clear();
    floats = make_new<Array<float>>(a, a);
    kind = FLOAT_ARRAY;
}

void render_settings::Value::make_string(Allocator &a) {
    set_string(a, "");
}

render_settings::~render_settings() {
    clear();
}

void render_settings::clear() {
    // Emptying the array alone would leak the strings and float arrays, since Value has no
    // destructor to free them.
    for (Entry &e : entries)
        e.value.clear();
    entries.clear();
}

render_settings::Entry *render_settings::find(render_settings &table, u32 name) {
    // The search gives the place where the name would be inserted, which may be the end or another
    // entry, so both the bound and the name are checked.
    const u32 at = lower_bound_entry(table.entries, name);
    return at < table.entries.size() && table.entries[at].name == name ? &table.entries[at] : nullptr;
}

const render_settings::Entry *render_settings::find(const render_settings &table, u32 name) {
    return find(const_cast<render_settings &>(table), name);
}

const render_settings::Entry *render_settings::get(const render_settings &table, const char *name) {
    // Shared by every failed lookup, so callers can read `value.kind` without a null test.
    static const Entry none = {{NONE, {}}, 0};
    const Entry *e = find(table, IdString32(name).id());
    return e ? e : &none;
}

void render_settings::load(render_settings &table, ConstConfigItem object) {
    table.clear();
    const u32 n = object.size();
    table.entries.resize(n);
    for (u32 i = 0; i < n; ++i) {
        // The setters start with clear(), which acts on the old kind, so the kind must be valid
        // before init_variable runs.
        table.entries[i].value.kind = NONE;
        init_variable(table.allocator(), table.entries[i], object.member(i), object.member_key(i));
    }
    // Sorting moves only the kind, the payload word and the name; strings and arrays stay where
    // they are. Entries with equal names end up in no particular order.
    std::sort(table.entries.begin(), table.entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
}

void render_settings::init_variable(Allocator &a, Entry &entry, ConstConfigItem value, const char *name) {
    entry.name = IdString32(name).id();
    switch (value.type) {
    case ConstConfigItem::BOOL:
        entry.value.set_bool(value.value != 0);
        break;
    case ConstConfigItem::FLOAT:
        entry.value.set_float(value.to_float());
        break;
    case ConstConfigItem::INTEGER:
        // A float holds integers exactly up to 16777216; beyond that they are rounded, so 16777217
        // is stored as 16777216.
        entry.value.set_float(float(value.to_integer()));
        break;
    case ConstConfigItem::STRING:
        entry.value.set_string(a, value.c_str());
        break;
    case ConstConfigItem::ARRAY: {
        entry.value.make_float_array(a);
        const u32 n = value.size();
        entry.value.floats->resize(n);
        for (u32 i = 0; i < n; ++i) {
            // Elements that are not floats are read as integers, so [1, 2.5] becomes 1.0 and 2.5.
            const ConstConfigItem element = value.element(i);
            (*entry.value.floats)[i] =
                element.type == ConstConfigItem::FLOAT ? element.to_float() : float(element.to_integer());
        }
        break;
    }
    default:
        // Reported under this source's fixed name and line, as crash reports have always shown it.
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/renderer/settings", 146,
                             "tarrowen::render_settings::init_variable",
                             "Unsupported value type for setting '%s'", name);
    }
}

// Follows the same conversions as init_variable, but an unsupported type leaves the value at NONE
// instead of raising an error. `a` supplies only the new payload; the old one goes back to its own
// allocator.
void render_settings::assign(Allocator &a, Value &value, const ConfigValue &from) {
    switch (from.type()) {
    case ConfigValue::INTEGER:
        value.set_float(float(from.to_integer()));
        break;
    case ConfigValue::FLOAT:
        value.set_float(from.to_float());
        break;
    case ConfigValue::BOOL:
        value.set_bool(from.to_bool());
        break;
    case ConfigValue::STRING:
    case ConfigValue::BYTE_STRING:
        value.set_string(a, from.c_str());
        break;
    case ConfigValue::ARRAY: {
        value.make_float_array(a);
        const u32 n = from.size();
        value.floats->resize(n);
        for (u32 i = 0; i < n; ++i) {
            const ConfigValue &element = from.element(i);
            (*value.floats)[i] =
                element.type() == ConfigValue::FLOAT ? element.to_float() : float(element.to_integer());
        }
        break;
    }
    default:
        value.clear();
    }
}

void render_settings::to_dynamic(const Value &value, ConfigValue &out) {
    switch (value.kind) {
    case FLOAT:
        // The original number type is not kept: an integer 3 passed through assign comes back here
        // as the float 3.0.
        out.set_float(value.f);
        break;
    case BOOL:
        out.set_bool(value.b != 0);
        break;
    case STRING:
        out.set_string(value.string->c_str());
        break;
    case FLOAT_ARRAY:
        out.make_array();
        // push_back appends, so the array is brought to length zero first.
        out.resize(0);
        for (float f : *value.floats)
            out.push_back().set_float(f);
        break;
    default:
        out.reset();
    }
}

bool render_settings::matches(const render_settings &table, ConstConfigItem condition) {
    const u32 n = condition.type == ConstConfigItem::OBJECT ? condition.size() : 0;
    for (u32 i = 0; i < n; ++i) {
        const Entry *e = find(table, IdString32(condition.member_key(i)).id());
        // This comes before the type switch, so a condition on a missing setting fails even when
        // its type would be skipped below.
        if (!e) return false;
        const ConstConfigItem member = condition.member(i);
        const Value &v = e->value;
        switch (member.type) {
        case ConstConfigItem::BOOL:
            if (v.kind != BOOL || (v.b != 0) != member.to_bool()) return false;
            break;
        case ConstConfigItem::INTEGER:
            // Both sides are compared as floats: a condition of 3 matches a stored 3.0, but a
            // boolean setting never matches 1.
            if (v.kind != FLOAT || v.f != float(member.to_integer())) return false;
            break;
        case ConstConfigItem::FLOAT:
            if (v.kind != FLOAT || v.f != member.to_float()) return false;
            break;
        case ConstConfigItem::STRING:
            if (v.kind != STRING || strcmp(v.string->c_str(), member.c_str()) != 0) return false;
            break;
        default:
            break; // arrays and objects are no condition
        }
    }
    return true;
}

} // namespace tarrowen

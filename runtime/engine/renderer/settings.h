#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"

namespace tarrowen {

struct ConfigValue;
struct DynamicString;

// A table of named, typed render values (the render settings and the render caps), sorted by name
// id so that lookups are binary searches. Strings and float arrays are owned by their entry and come
// from the table's allocator.
struct render_settings {
    enum Kind : u32 { NONE = 0, FLOAT = 1, FLOAT_ARRAY = 2, STRING = 3, BOOL = 4 };

    // One value: a kind and one payload word. Every setter frees the old payload first.
    struct Value {
        u32 kind;
        union {
            float f;
            u8 b;
            Array<float> *floats;
            DynamicString *string;
        };

        void clear();
        void set_float(float value);
        void set_bool(bool value);
        void set_float_array(Allocator &a, const float *values, u32 count);
        void set_string(Allocator &a, const char *text);
        void make_float_array(Allocator &a);
        void make_string(Allocator &a);
    };

    struct Entry {
        Value value;
        u32 name; // IdString32 of the setting's name
    };

    explicit render_settings(Allocator &a) : entries(a) {}
    ~render_settings();
    render_settings(const render_settings &) = delete;
    render_settings &operator=(const render_settings &) = delete;

    Allocator &allocator() const { return entries.allocator(); }
    // Frees every payload and empties the table.
    void clear();

    // The entry of the name id, or null.
    static Entry *find(render_settings &table, u32 name);
    static const Entry *find(const render_settings &table, u32 name);
    // The entry of the name, or a shared entry of kind NONE; never null.
    static const Entry *get(const render_settings &table, const char *name);

    // Rebuilds the table from an object's members (name: value), sorted by name id.
    static void load(render_settings &table, ConstConfigItem object);
    // Sets the entry's name and value from a configuration value; an unsupported type is fatal.
    static void init_variable(Allocator &a, Entry &entry, ConstConfigItem value, const char *name);
    // Sets the value from a dynamic value; types that are no setting clear it.
    static void assign(Allocator &a, Value &value, const ConfigValue &from);
    // The value as a dynamic value (nil for NONE), on `out`'s allocator.
    static void to_dynamic(const Value &value, ConfigValue &out);
    // True when every member (setting name: value) of the condition equals the setting of that
    // name; a nil or empty condition holds. Members of other types than bool, number and string are
    // skipped.
    static bool matches(const render_settings &table, ConstConfigItem condition);

    Array<Entry> entries;
};

} // namespace tarrowen

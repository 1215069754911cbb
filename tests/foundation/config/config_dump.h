/*
 * Two recursive walks over a config tree that let tests compare whole trees in one expectation.
 * One turns the tree into a short text that keeps types apart, the other checks which allocator
 * its contents live on. Both only read the tree.
 */
#pragma once

#include "foundation/config/config_value.h"

#include <cstdio>
#include <string>

namespace tarrowen::test {

// A compact text of a tree that shows every type: nil, true, 7, f2.5, 'text', [..], {key:..}.
inline std::string dump(const ConfigValue &v) {
    switch (v.type()) {
    case ConfigValue::NIL:
        return "nil";
    case ConfigValue::BOOL:
        return v.to_bool() ? "true" : "false";
    case ConfigValue::INTEGER:
        return std::to_string(v.to_integer());
    case ConfigValue::FLOAT: {
        char text[32];
        // The f keeps a whole float apart from an integer: 1.0 prints as f1 and the integer 1 as
        // 1.
        snprintf(text, sizeof text, "f%g", double(v.to_float()));
        return text;
    }
    case ConfigValue::STRING:
        return "'" + std::string(v.c_str()) + "'";
    case ConfigValue::ARRAY: {
        std::string s = "[";
        for (u32 i = 0; i < v.size(); ++i)
            s += (i ? "," : "") + dump(v.element(i));
        return s + "]";
    }
    case ConfigValue::OBJECT: {
        std::string s = "{";
        for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
            s += (s.size() > 1 ? "," : "") + std::string(it.key().c_str()) + ":" + dump(it.value());
        return s + "}";
    }
    default:
        return "?";
    }
}

// True when every string, array and object of the tree (keys included) lives on `a`.
inline bool all_on(const ConfigValue &v, Allocator *a) {
    switch (v.type()) {
    case ConfigValue::STRING:
        return v.allocator() == a;
    case ConfigValue::ARRAY:
        if (v.allocator() != a) return false;
        for (u32 i = 0; i < v.size(); ++i)
            if (!all_on(v.element(i), a)) return false;
        return true;
    case ConfigValue::OBJECT:
        if (v.allocator() != a) return false;
        for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
            if (&it.key().allocator() != a || !all_on(it.value(), a)) return false;
        return true;
    default:
        // Nil and scalar values own no memory, and allocator() can be null for them, so they pass
        // without being asked.
        return true;
    }
}

} // namespace tarrowen::test

#pragma once

#include "foundation/config/config_value.h"
#include "foundation/config/const_config_item.h"

// How every settings reader takes a value: a key of another type than the one it expects counts as
// absent, and the reader's default applies. Where a float is expected an integer is taken too.
namespace tarrowen::settings {

inline bool bool_or(ConstConfigItem item, bool fallback) {
    return item.type == ConstConfigItem::BOOL ? item.to_bool() : fallback;
}

inline i32 integer_or(ConstConfigItem item, i32 fallback) {
    return item.type == ConstConfigItem::INTEGER ? item.to_integer() : fallback;
}

inline float float_or(ConstConfigItem item, float fallback) {
    if (item.type == ConstConfigItem::FLOAT) return item.to_float();
    if (item.type == ConstConfigItem::INTEGER) return float(item.to_integer());
    return fallback;
}

inline const char *string_or(ConstConfigItem item, const char *fallback) {
    return item.type == ConstConfigItem::STRING ? item.c_str() : fallback;
}

// The user settings: keys are read at their top, not in a platform section. A read makes the user
// settings an object and inserts an absent key as nil, which saving leaves out. A user value
// overrides only when it has the type the reader expects.
inline ConfigValue &user_setting(ConfigValue &user_settings, const char *key) {
    return user_settings[key];
}

inline bool user_bool(ConfigValue &user_settings, const char *key, bool &out) {
    const ConfigValue &v = user_setting(user_settings, key);
    if (v.type() != ConfigValue::BOOL) return false;
    out = v.to_bool();
    return true;
}

inline bool user_integer(ConfigValue &user_settings, const char *key, i32 &out) {
    const ConfigValue &v = user_setting(user_settings, key);
    if (v.type() != ConfigValue::INTEGER) return false;
    out = v.to_integer();
    return true;
}

inline bool user_float(ConfigValue &user_settings, const char *key, float &out) {
    const ConfigValue &v = user_setting(user_settings, key);
    if (v.type() == ConfigValue::FLOAT)
        out = v.to_float();
    else if (v.type() == ConfigValue::INTEGER)
        out = float(v.to_integer());
    else
        return false;
    return true;
}

// Element `index` of a user array, which the read grows to at least index + 1 elements.
inline bool user_array_integer(ConfigValue &array, u32 index, i32 &out) {
    const ConfigValue &v = array.at(index);
    if (v.type() != ConfigValue::INTEGER) return false;
    out = v.to_integer();
    return true;
}

} // namespace tarrowen::settings

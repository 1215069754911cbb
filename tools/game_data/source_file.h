#pragma once

// One source file of a game, in the engine's settings syntax, read field by field. Every reader
// that finds the text wrong throws a `SourceError` whose message names the file, the line and the
// form it expected: "units/crate.unit: line 4: actor `box` has no `template` (expected template =
// "<actor template>")".

#include "foundation/config/config_value.h"

#include <array>
#include <string>
#include <vector>

namespace game_data {

using tarrowen::ConfigValue;

struct SourceError {
    std::string message;
};

class SourceFile {
public:
    // Parses the text; a text that is not settings syntax throws with the parser's line.
    SourceFile(std::string name, std::string text);
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const std::string &name() const { return _name; }
    const ConfigValue &root() const { return _root; }
    // The line where the value starts (1 for values not read from the text).
    unsigned line(const ConfigValue &value) const;
    [[noreturn]] void fail(const ConfigValue &at, const std::string &what) const;
    // Where errors about the member point: the member, or its object when it is missing.
    static const ConfigValue &place(const ConfigValue &object, const char *key) {
        return object.get(key).is_nil() ? object : object.get(key);
    }

    // Members of `object`; `owner` names it in errors ("actor `box`") and `form` is the expected
    // form of the value ("<actor template>"). The optional readers return the default when the
    // member is missing, and throw when it is there with the wrong type.
    std::string text(const ConfigValue &object, const char *key, const std::string &owner,
                     const char *form) const;
    std::string text_or(const ConfigValue &object, const char *key, const std::string &owner,
                        const std::string &fallback) const;
    float number(const ConfigValue &object, const char *key, const std::string &owner) const;
    float number_or(const ConfigValue &object, const char *key, const std::string &owner,
                    float fallback) const;
    bool flag_or(const ConfigValue &object, const char *key, const std::string &owner, bool fallback) const;
    template <size_t N>
    std::array<float, N> numbers(const ConfigValue &object, const char *key, const std::string &owner) const {
        std::array<float, N> out{};
        read_numbers(member(object, key, owner, ConfigValue::ARRAY, numbers_form(N).c_str()), owner, key,
                     out.data(), N);
        return out;
    }
    template <size_t N>
    std::array<float, N> numbers_or(const ConfigValue &object, const char *key, const std::string &owner,
                                    const std::array<float, N> &fallback) const {
        if (object.get(key).is_nil()) return fallback;
        return numbers<N>(object, key, owner);
    }
    // Member "rotation", a unit quaternion [x, y, z, w]; no rotation without one.
    std::array<float, 4> rotation_or_identity(const ConfigValue &object, const std::string &owner) const;
    // The list member (nil: an empty list); each element must be an object when `objects`.
    const ConfigValue &list(const ConfigValue &object, const char *key, const std::string &owner,
                            bool objects = true) const;
    // Fails for members of the object other than these: a misspelt key is an error, not a default.
    void only(const ConfigValue &object, const std::string &owner,
              std::initializer_list<const char *> keys) const;
    void only(const ConfigValue &object, const std::string &owner,
              const std::vector<const char *> &keys) const;

private:
    const ConfigValue &member(const ConfigValue &object, const char *key, const std::string &owner,
                              ConfigValue::Type type, const char *form) const;
    void read_numbers(const ConfigValue &list, const std::string &owner, const char *key, float *out,
                      size_t n) const;
    static std::string numbers_form(size_t n);

    std::string _name, _text;
    ConfigValue _root;
};

// A name as errors quote it: `crate`. The overloads for every kind of argument keep the calls
// ours where a unity batch also includes <iomanip>: argument-dependent lookup finds std::quoted
// too, and its templates match a non-const string or a C string better than one const overload.
inline std::string quoted(const std::string &name) {
    return "`" + name + "`";
}
inline std::string quoted(std::string &name) {
    return quoted(static_cast<const std::string &>(name));
}
inline std::string quoted(const char *name) {
    return quoted(std::string(name));
}

// A number value as a float, whether written whole or not.
inline float number_of(const ConfigValue &v) {
    return v.type() == ConfigValue::INTEGER ? float(v.to_integer()) : v.to_float();
}

// "a number", "a string", ...: what a value of that type is called in errors.
const char *type_name(ConfigValue::Type type);

} // namespace game_data

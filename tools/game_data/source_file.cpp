/*
 * Parses a settings text into a tree of values and hands out its members as checked C++ types. The
 * constructor keeps the text beside the tree, because line() turns a value's source offset back
 * into a line number by counting through that text. The typed readers go through member() for
 * presence and type, and problems end in fail(), which throws a SourceError with file and line.
 * The optional readers test for nil first, so a fallback replaces a missing member but never one
 * of the wrong type.
 */
#include "game_data/source_file.h"

#include "foundation/config/settings_text.h"
#include "foundation/memory/memory_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace game_data {

using namespace tarrowen;

namespace {

// Whole numbers parse as INTEGER, so a field that wants a float has to accept both types;
// number_of() does the conversion.
bool is_number(const ConfigValue &v) {
    return v.type() == ConfigValue::INTEGER || v.type() == ConfigValue::FLOAT;
}

// "line 3: Unexpected character" from "Parse error 'Unexpected character' at line 3:\n\n...".
std::string parse_problem(const char *error) {
    // The detail ends at the whole phrase "' at line ", not at the next quote, so a message that
    // itself contains an apostrophe stays in one piece. An error of another shape is returned as
    // it came.
    const char *open = strchr(error, '\'');
    const char *close = open ? strstr(open + 1, "' at line ") : nullptr;
    if (!close) return error;
    const std::string detail(open + 1, close);
    const char *digits = close + strlen("' at line ");
    return "line " + std::string(digits, strcspn(digits, ":\n")) + ": " + detail +
           " (expected the settings syntax: key = value)";
}

} // namespace

const char *type_name(ConfigValue::Type type) {
    switch (type) {
    case ConfigValue::NIL:
        return "null";
    case ConfigValue::BOOL:
        return "true or false";
    case ConfigValue::INTEGER:
    case ConfigValue::FLOAT:
        return "a number";
    case ConfigValue::ARRAY:
        return "a list";
    case ConfigValue::OBJECT:
        return "an object";
    default:
        return "a string";
    }
}

SourceFile::SourceFile(std::string name, std::string text)
    : _name(std::move(name)), _text(std::move(text)), _root(memory_globals::default_allocator()) {
    // A parse error carries its line in the parser's own message, so it is thrown directly instead
    // of through fail(), which needs a parsed value to point at.
    if (const char *error = config::parse_with_offsets(_text.c_str(), u32(_text.size()), _root))
        throw SourceError{_name + ": " + parse_problem(error)};
    // A text that leaves the root nil becomes an object without members, so readers can query the
    // root without a special case.
    if (_root.is_nil()) _root.make_object();
    if (_root.type() != ConfigValue::OBJECT) fail(_root, "expected key = value members");
}

unsigned SourceFile::line(const ConfigValue &value) const {
    const size_t at = std::min<size_t>(config::source_offset(value), _text.size());
    return 1 + unsigned(std::count(_text.begin(), _text.begin() + long(at), '\n'));
}

void SourceFile::fail(const ConfigValue &at, const std::string &what) const {
    throw SourceError{_name + ": line " + std::to_string(line(at)) + ": " + what};
}

const ConfigValue &SourceFile::member(const ConfigValue &object, const char *key, const std::string &owner,
                                      ConfigValue::Type type, const char *form) const {
    const ConfigValue &v = object.get(key);
    // A missing member has no position of its own, so the error points at the object that lacks
    // it; a wrong type points at the member.
    if (v.is_nil()) fail(object, owner + " has no `" + key + "` (expected " + key + " = " + form + ")");
    // FLOAT here means any number, so `mass = 2` passes as well as `mass = 2.5`. Other types must
    // match exactly.
    const bool matches = type == ConfigValue::FLOAT ? is_number(v) : v.type() == type;
    if (!matches)
        fail(v, owner + ": `" + key + "` is " + type_name(v.type()) + ", expected " + key + " = " + form);
    return v;
}

std::string SourceFile::text(const ConfigValue &object, const char *key, const std::string &owner,
                             const char *form) const {
    return member(object, key, owner, ConfigValue::STRING, form).c_str();
}

std::string SourceFile::text_or(const ConfigValue &object, const char *key, const std::string &owner,
                                const std::string &fallback) const {
    if (object.get(key).is_nil()) return fallback;
    return member(object, key, owner, ConfigValue::STRING, "\"<name>\"").c_str();
}

float SourceFile::number(const ConfigValue &object, const char *key, const std::string &owner) const {
    const ConfigValue &v = member(object, key, owner, ConfigValue::FLOAT, "<number>");
    // Too large for a float: the engine's readers refuse what is not finite.
    if (!std::isfinite(number_of(v))) fail(v, owner + ": `" + key + "` is not a finite number");
    return number_of(v);
}

float SourceFile::number_or(const ConfigValue &object, const char *key, const std::string &owner,
                            float fallback) const {
    return object.get(key).is_nil() ? fallback : number(object, key, owner);
}

bool SourceFile::flag_or(const ConfigValue &object, const char *key, const std::string &owner,
                         bool fallback) const {
    if (object.get(key).is_nil()) return fallback;
    return member(object, key, owner, ConfigValue::BOOL, "true or false").to_bool();
}

// Builds the expected form for error messages: n = 2 gives "[<number>, <number>]", n = 0 gives
// "[]".
std::string SourceFile::numbers_form(size_t n) {
    std::string form = "[";
    for (size_t i = 0; i < n; ++i)
        form += i ? ", <number>" : "<number>";
    return form + "]";
}

void SourceFile::read_numbers(const ConfigValue &list, const std::string &owner, const char *key, float *out,
                              size_t n) const {
    // Length and element types are checked before anything is written to `out`. The length test
    // comes first, so element(i) is not asked for an index past the end.
    bool sound = list.size() == n;
    for (u32 i = 0; sound && i < n; ++i)
        sound = is_number(list.element(i));
    if (!sound)
        fail(list, owner + ": `" + key + "` holds " + std::to_string(list.size()) + " values, expected " +
                       key + " = " + numbers_form(n));
    for (u32 i = 0; i < n; ++i) {
        out[i] = number_of(list.element(i));
        if (!std::isfinite(out[i])) fail(list, owner + ": `" + key + "` holds a number that is not finite");
    }
}

std::array<float, 4> SourceFile::rotation_or_identity(const ConfigValue &object,
                                                      const std::string &owner) const {
    // The identity fallback has length 1 and passes the test below, so a failure there means the
    // member exists and can be pointed at.
    const auto q = numbers_or<4>(object, "rotation", owner, {0, 0, 0, 1});
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The tolerance admits rounded decimals: [0, 0, 0.7071, 0.7071] passes, [0, 0, 1, 1] with
    // length 1.414 fails. The quaternion is returned as written, not normalised.
    if (std::fabs(length - 1.0f) > 1e-3f)
        fail(object.get("rotation"),
             owner + ": `rotation` is no unit quaternion (expected rotation = [x, y, z, w])");
    return q;
}

const ConfigValue &SourceFile::list(const ConfigValue &object, const char *key, const std::string &owner,
                                    bool objects) const {
    const ConfigValue &v = object.get(key);
    if (v.is_nil()) return v;
    // Called for its type check alone; the result is the same member as `v`.
    member(object, key, owner, ConfigValue::ARRAY, objects ? "[{ ... }, ...]" : "[...]");
    for (u32 i = 0; objects && i < v.size(); ++i)
        if (v.element(i).type() != ConfigValue::OBJECT)
            fail(v.element(i), owner + ": `" + key + "` holds " + type_name(v.element(i).type()) +
                                   ", expected an object { ... } per element");
    return v;
}

void SourceFile::only(const ConfigValue &object, const std::string &owner,
                      std::initializer_list<const char *> keys) const {
    // The explicit vector selects the other overload; passing `keys` on as it is would call this
    // function again without end.
    only(object, owner, std::vector<const char *>(keys));
}

void SourceFile::only(const ConfigValue &object, const std::string &owner,
                      const std::vector<const char *> &keys) const {
    for (ConfigValue::Iterator it = object.begin(); it != object.end(); ++it) {
        const char *key = it.key().c_str();
        // Keys are compared by content, since equal strings need not share an address. The first
        // unknown member throws, and the message lists the accepted keys in the order given.
        if (std::none_of(keys.begin(), keys.end(), [&](const char *k) { return strcmp(k, key) == 0; })) {
            std::string known;
            for (const char *k : keys)
                known += std::string(known.empty() ? "" : ", ") + k;
            fail(it.value(), owner + " has an unknown member `" + key + "` (known: " + known + ")");
        }
    }
}

} // namespace game_data

// A network configuration from its source: field types, game objects and RPC messages, each list
// in the order the configuration numbers them.
//   types = [
//       { name = "flag" type = "BOOL" }                  also STRING, UINT64, RESOURCE_ID
//       { name = "count" type = "INT" bits = 8 min = 0 }
//       { name = "speed" type = "FLOAT" bits = 16 min = 0 max = 10 }   also VECTOR3
//       { name = "turn" type = "QUATERNION" bits = 32 }
//       { name = "mass" type = "PURE" bits = 24 exponent_bits = 8 }     also VECTOR3PURE
//       { name = "counts" type = "ARRAY" element = "count" max_size = 4 }
//   ]   any type may add interpolated = true
//   objects = [{ name = "crate" fields = [{ name = "speed" type = "speed" }] }]
//   messages = [{ name = "hello" reliable = true session_bound = true arguments = ["count"] }]

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/name_ids.h"
#include "game_data/network_config_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

// Pairs the spelling a source uses for a type with the code stored in its record.
struct FieldType {
    const char *name;
    u8 code;
};
// Matched exactly, so "bool" is not found. An entry without its own case in `read_field_type` is
// read as a type without parameters.
const FieldType FIELD_TYPES[] = {{"BOOL", BOOL},
                                 {"INT", INT},
                                 {"FLOAT", FLOAT},
                                 {"VECTOR3", VECTOR3},
                                 {"QUATERNION", QUATERNION},
                                 {"STRING", STRING},
                                 {"UINT64", UINT64},
                                 {"RESOURCE_ID", RESOURCE_ID},
                                 {"ARRAY", ARRAY},
                                 {"PURE", PURE},
                                 {"VECTOR3PURE", VECTOR3PURE}};

// The engine reads a configuration only when every type, object and message passes its checks:
// each is refused here first, at its line.
u8 bits(const SourceFile &f, const ConfigValue &o, const std::string &owner, float fallback, u32 low,
        u32 high) {
    const float b = f.number_or(o, "bits", owner, fallback);
    // Written as a negated test so that a NaN, which fails every comparison, is refused too.
    // Fractions such as 7.5 fail the floor test, and the fallback goes through the same checks.
    if (!(b >= float(low) && b <= float(high) && b == std::floor(b)))
        f.fail(o.get("bits"),
               owner + ": `bits` is not " + std::to_string(low) + " to " + std::to_string(high));
    return u8(b);
}

// Arrays nested in the array, itself counted.
u32 array_depth(const std::vector<TypeRecord> &types, const TypeRecord &t) {
    // For an array, `a` is the index of its element type. An array of INT gives 1, and an array of
    // those gives 2. The recursion ends because an element type always lies before the array that
    // names it.
    return t.type == ARRAY ? 1 + array_depth(types, types[t.a]) : 0;
}

// Takes an index into `types` but returns a type code, so callers compare the result with STRING
// and the like, not with an index.
u32 innermost_element(const std::vector<TypeRecord> &types, u32 type) {
    while (types[type].type == ARRAY)
        type = types[type].a;
    return types[type].type;
}

// The names of the types read so far, which later types, fields and arguments name.
struct TypeNames {
    // `names` runs parallel to the layout's type records: the position of a name here is the index
    // of its record there. Both must grow together and in the same order.
    const SourceFile &f;
    std::vector<std::string> names;

    // The search covers just the types already added, so an array can name neither itself nor a
    // later type. It relies on `fail` not returning: otherwise the number of names would go out as
    // an index past the end.
    u32 index(const ConfigValue &at, const std::string &owner, const std::string &name) const {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end())
            f.fail(at, owner + " names type `" + name + "`, which no type before it defines");
        return u32(it - names.begin());
    }
};

// The fields of type `o` after its code (`known`); types before it are `types`.
TypeRecord read_field_type(const SourceFile &f, const ConfigValue &o, const std::string &owner,
                           const FieldType &known, const TypeNames &names,
                           const std::vector<TypeRecord> &types) {
    // Each case first limits the members its type may have, then builds the record. The name id
    // and the interpolated flag are left for `compile_network_config` to set, since they are the
    // same for every type.
    TypeRecord t;
    switch (known.code) {
    case BOOL:
        f.only(o, owner, {"name", "type", "interpolated"});
        t = bool_type();
        break;
    case INT:
        f.only(o, owner, {"name", "type", "bits", "min", "interpolated"});
        // An INT is described by its lowest value and its bit count, so it takes no `max`. `min`
        // has no fallback here, while `bits` falls back to 32.
        t = int_type(i32(f.number(o, "min", owner)), bits(f, o, owner, 32, 1, 32));
        break;
    case FLOAT:
    case VECTOR3:
        f.only(o, owner, {"name", "type", "bits", "min", "max", "interpolated"});
        // The quantiser's steps are counted in 32 bits: 31 is the most that fits.
        t = float_type(known.code, f.number(o, "min", owner), f.number(o, "max", owner),
                       bits(f, o, owner, 31, 1, 31));
        // Compares the two limits as the record stores them, so limits that become equal when
        // stored are refused as well. Equal limits would leave the quantiser a range of no width.
        if (!(t.b != t.a)) f.fail(o.get("max"), owner + ": `max` equals `min`");
        break;
    case QUATERNION:
        f.only(o, owner, {"name", "type", "bits", "interpolated"});
        t = plain_type(QUATERNION, bits(f, o, owner, 32, 5, 95));
        break;
    case PURE:
    case VECTOR3PURE: {
        f.only(o, owner, {"name", "type", "bits", "exponent_bits", "interpolated"});
        // Two bits are the least that hold a sign and an exponent of one bit.
        const u8 b = bits(f, o, owner, 32, 2, 32);
        // The mantissa keeps what the sign and the exponent leave: 1 to 24 bits of a float's.
        const float e = f.number(o, "exponent_bits", owner);
        if (!(e >= 1 && e <= 8 && e <= b - 1 && e == std::floor(e)))
            f.fail(o.get("exponent_bits"), owner + ": `exponent_bits` is not 1 to 8 and 1 to `bits` - 1");
        // At the default of 32 bits just an exponent of 8 passes: with 7 the limit is 7 + 24 = 31,
        // and 32 is over it. The header's example, 24 bits with an exponent of 8, is well within
        // 32.
        if (b > e + 24) f.fail(o.get("bits"), owner + ": `bits` leaves more than 24 bits to the mantissa");
        t = pure_type(known.code, b, u32(e));
        break;
    }
    case ARRAY: {
        f.only(o, owner, {"name", "type", "element", "max_size", "interpolated"});
        const std::string element = f.text(o, "element", owner, "\"<type name>\"");
        const float size = f.number(o, "max_size", owner);
        if (!(size >= 1 && size <= 65535))
            f.fail(o.get("max_size"), owner + ": `max_size` is not 1 to 65535");
        // The record keeps the element as an index, which the three checks below follow through
        // `types`. The array itself is not in that list yet, so they are given its element index
        // or the record `t`.
        t = array_type(names.index(o.get("element"), owner, element), i32(size));
        if (innermost_element(types, t.a) == STRING)
            f.fail(o.get("element"), owner + ": an array cannot hold STRING elements");
        if (array_depth(types, t) > network_config::MAX_ARRAY_DEPTH)
            f.fail(o.get("element"), owner + ": arrays nest more than " +
                                         std::to_string(network_config::MAX_ARRAY_DEPTH) + " deep");
        // The limit is on the unpacked size, so a modest `max_size` can still fail when the
        // element is itself a large array.
        if (network_config::unpacked_size(types, t) > network_config::MAX_FIELD_SIZE)
            f.fail(o.get("max_size"), owner + ": a field of the type takes more than " +
                                          std::to_string(network_config::MAX_FIELD_SIZE) + " bytes");
        break;
    }
    default:
        // STRING, UINT64 and RESOURCE_ID come here: they have no parameters beyond their code.
        f.only(o, owner, {"name", "type", "interpolated"});
        t = plain_type(known.code);
        break;
    }
    return t;
}

// Turns the fields into two parallel lists in source order, `fields` with type indices and `ids`
// with hashed field names. An entry must be added to both or the names would shift against their
// types.
ObjectRecord read_object(const SourceFile &f, const ConfigValue &o, const std::string &name,
                         const std::string &owner, const TypeNames &names,
                         const std::vector<TypeRecord> &types) {
    f.only(o, owner, {"name", "fields"});
    ObjectRecord r;
    r.name_id = id32(name);
    const ConfigValue &fields = f.list(o, "fields", owner);
    // Summed in 64 bits so that a total past the 32-bit limit is still there to be refused after
    // the loop, instead of wrapping to a small number.
    u64 data_size = 0;
    if (fields.size() > NetworkConfig::MAX_OBJECT_FIELDS) f.fail(fields, owner + " has more than 32 fields");
    for (u32 k = 0; k < fields.size(); ++k) {
        const ConfigValue &field = fields.element(k);
        const std::string field_name = f.text(field, "name", owner + "'s field", "\"<field name>\"");
        f.only(field, "field `" + field_name + "`", {"name", "type"});
        const std::string type = f.text(field, "type", "field `" + field_name + "`", "\"<type name>\"");
        const u32 index = names.index(field.get("type"), "field `" + field_name + "`", type);
        const TypeRecord &t = types[index];
        // Looking at the type itself is enough, because an array of STRING was already refused
        // when the types were read.
        if (t.type == STRING)
            f.fail(field.get("type"),
                   owner + "'s field `" + field_name + "` is a STRING: objects cannot hold one");
        // A copy of the object could not smooth such a field.
        if (t.interpolated && (t.type == RESOURCE_ID || t.type == UINT64 || t.type == ARRAY))
            f.fail(field.get("type"), owner + "'s field `" + field_name + "` is of the interpolated type `" +
                                          type + "`, which cannot be interpolated");
        data_size += network_config::unpacked_size(types, t);
        r.fields.push_back(index);
        r.ids.push_back(id32(field_name));
    }
    if (data_size > ~u32(0)) f.fail(fields, owner + ": its fields take more than 4 GiB");
    return r;
}

// Arguments are kept as type indices in source order. Unlike an object's fields, they may be
// STRING and have no names of their own.
MessageRecord read_message(const SourceFile &f, const ConfigValue &o, const std::string &name,
                           const std::string &owner, const TypeNames &names) {
    f.only(o, owner, {"name", "reliable", "session_bound", "arguments"});
    // Checked before the record is built from the name. A name of 63 bytes passes and one of 64
    // does not.
    if (name.size() >= NetworkConfig::MESSAGE_NAME_SIZE)
        f.fail(o.get("name"), owner + ": the name is longer than 63 bytes");
    MessageRecord m(name);
    m.name_id = id32(name);
    // A message that sets neither flag is reliable and not session bound.
    m.reliable = f.flag_or(o, "reliable", owner, true);
    m.session_bound = f.flag_or(o, "session_bound", owner, false);
    const ConfigValue &arguments = f.list(o, "arguments", owner, false);
    for (u32 k = 0; k < arguments.size(); ++k) {
        const ConfigValue &a = arguments.element(k);
        // The element must be known to be a string before its text is read below.
        if (a.type() != ConfigValue::STRING) f.fail(a, owner + ": an argument is not a \"<type name>\"");
        m.arguments.push_back(names.index(a, owner, a.c_str()));
    }
    return m;
}

} // namespace

// Reads the types first, because objects and messages refer to them by index, then the objects and
// the messages, and hands the finished layout to the writer. The types keep their source order to
// the end: sorting them would break the indices held by arrays, fields and arguments.
std::string compile_network_config(const SourceFile &f) {
    f.only(f.root(), "the network configuration", {"types", "objects", "messages"});
    ConfigLayout layout;
    TypeNames type_names = {f, {}};

    const ConfigValue &types = f.list(f.root(), "types", "the network configuration");
    for (u32 i = 0; i < types.size(); ++i) {
        const ConfigValue &o = types.element(i);
        const std::string name = f.text(o, "name", "a type", "\"<type name>\""),
                          owner = "type `" + name + "`";
        // Types are looked up by name and the first match wins, so a second type of the same name
        // could never be reached.
        if (std::count(type_names.names.begin(), type_names.names.end(), name))
            f.fail(o.get("name"), "a second type is named `" + name + "`");
        const std::string code = f.text(o, "type", owner, "\"BOOL\", \"INT\", \"FLOAT\", ...");
        const auto *known = std::find_if(std::begin(FIELD_TYPES), std::end(FIELD_TYPES),
                                         [&](const auto &t) { return code == t.name; });
        if (known == std::end(FIELD_TYPES))
            f.fail(o.get("type"), owner + ": unknown type \"" + code +
                                      "\" (expected BOOL, INT, FLOAT, VECTOR3, QUATERNION, STRING, UINT64, "
                                      "RESOURCE_ID, ARRAY, PURE or VECTOR3PURE)");
        // Read before its own name and record are added, so it sees just the types ahead of it.
        // With "count" as type 0, an array "counts" that names it stores element index 0 and
        // becomes type 1.
        TypeRecord t = read_field_type(f, o, owner, *known, type_names, layout.types);
        t.interpolated = f.flag_or(o, "interpolated", owner, false) ? 1 : 0;
        t.name_id = id32(name);
        layout.types.push_back(t);
        // Added in the same step as the record above, which keeps a name's position equal to its
        // type's index.
        type_names.names.push_back(name);
    }

    const ConfigValue &objects = f.list(f.root(), "objects", "the network configuration");
    for (u32 i = 0; i < objects.size(); ++i) {
        const ConfigValue &o = objects.element(i);
        const std::string name = f.text(o, "name", "an object", "\"<object name>\""),
                          owner = "object `" + name + "`";
        f.only(o, owner, {"name", "fields"});
        layout.objects.push_back(read_object(f, o, name, owner, type_names, layout.types));
    }

    const ConfigValue &messages = f.list(f.root(), "messages", "the network configuration");
    for (u32 i = 0; i < messages.size(); ++i) {
        const ConfigValue &o = messages.element(i);
        const std::string name = f.text(o, "name", "a message", "\"<message name>\""),
                          owner = "message `" + name + "`";
        layout.messages.push_back(read_message(f, o, name, owner, type_names));
    }
    // Objects and messages are found by binary search on their name ids.
    std::sort(layout.objects.begin(), layout.objects.end(),
              [](const ObjectRecord &x, const ObjectRecord &y) { return x.name_id < y.name_id; });
    // Reordering is harmless to the layout, since no record refers to an object or a message by
    // its position.
    std::sort(layout.messages.begin(), layout.messages.end(),
              [](const MessageRecord &x, const MessageRecord &y) { return x.name_id < y.name_id; });
    return write_network_config(layout);
}

} // namespace game_data

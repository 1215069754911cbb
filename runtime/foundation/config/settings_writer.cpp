#include "foundation/config/settings_text.h"

#include <cstring>

namespace tarrowen::config {

namespace {

void write_value(WriteOptions options, const ConfigValue &v, StringStream &out, u32 indent);

void write_tabs(StringStream &out, u32 n) {
    for (u32 i = 0; i < n; ++i)
        out << '\t';
}

// Only double quotes and backslashes are escaped; line feeds and tabs go out as they are.
void write_quoted(StringStream &out, const char *bytes, u32 n) {
    out << '"';
    for (u32 i = 0; i < n; ++i) {
        if (bytes[i] == '"' || bytes[i] == '\\') out << '\\';
        out << bytes[i];
    }
    out << '"';
}

void write_string(StringStream &out, const char *text) {
    write_quoted(out, text, u32(strlen(text)));
}

void write_byte_string(StringStream &out, const DynamicString &bytes) {
    write_quoted(out, bytes.c_str(), bytes.length());
}

bool is_bare_key(const char *key) {
    for (const char *c = key; *c; ++c) {
        bool word =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!word) return false;
    }
    return true;
}

void write_member(WriteOptions options, ConfigValue::Iterator member, StringStream &out, u32 indent) {
    const char *key = member.key().c_str();
    if (is_bare_key(key))
        out << key;
    else
        write_string(out, key);
    out << " = ";
    write_value(options, member.value(), out, indent);
}

void write_object(WriteOptions options, const ConfigValue &object, StringStream &out, u32 indent) {
    out << '{';
    for (ConfigValue::Iterator it = object.begin(); it != object.end(); ++it) {
        if (it.value().is_nil()) continue;
        out << '\n';
        write_tabs(out, indent + 1);
        write_member(options, it, out, indent + 1);
    }
    out << '\n';
    write_tabs(out, indent);
    out << '}';
}

void write_array(WriteOptions options, const ConfigValue &array, StringStream &out, u32 indent) {
    out << '[';
    for (u32 i = 0; i < array.size(); ++i) {
        if (options.multiline_arrays) {
            out << '\n';
            write_tabs(out, indent + 1);
        } else {
            out << ' ';
        }
        write_value(options, array.element(i), out, indent + 1);
    }
    if (options.multiline_arrays) {
        out << '\n';
        write_tabs(out, indent);
    } else {
        out << ' ';
    }
    out << ']';
}

void write_value(WriteOptions options, const ConfigValue &v, StringStream &out, u32 indent) {
    switch (v.type()) {
    case ConfigValue::NIL:
        out << "null";
        break;
    case ConfigValue::BOOL:
        out << (v.to_bool() ? "true" : "false");
        break;
    case ConfigValue::INTEGER:
        out << v.to_integer();
        break;
    case ConfigValue::FLOAT:
        out << v.to_float(); // "%g": 2.0 reads back as the integer 2
        break;
    case ConfigValue::STRING:
        write_string(out, v.c_str());
        break;
    case ConfigValue::BYTE_STRING:
        write_byte_string(out, *v._payload.string);
        break;
    case ConfigValue::ARRAY:
        write_array(options, v, out, indent);
        break;
    case ConfigValue::OBJECT:
        write_object(options, v, out, indent);
        break;
    }
}

} // namespace

void write(WriteOptions options, const ConfigValue &root, StringStream &out) {
    for (ConfigValue::Iterator it = root.begin(); it != root.end(); ++it) {
        if (it.value().is_nil()) continue;
        out << '\n';
        write_member(options, it, out, 0);
    }
    out << '\n';
}

void append_ini_extension(char *text, u32 capacity) {
    u32 length = u32(strnlen(text, capacity));
    if (length + 1 >= capacity) return; // full, or not terminated within the buffer
    u32 room = capacity - 1 - length;
    u32 n = room < 4 ? room : 4;
    memcpy(text + length, ".ini", n);
    text[length + n] = 0;
}

} // namespace tarrowen::config

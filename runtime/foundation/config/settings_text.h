#pragma once

#include "foundation/collection/string_stream.h"
#include "foundation/config/config_value.h"

// The settings text: a JSON-like notation with comments, in which settings.ini, the files it
// includes and the user settings are written.
namespace tarrowen::config {

// Parses `length` bytes of settings text into `target`, whose allocator gives every string, array and
// object of the tree. The byte at text[length] must exist and be 0. Returns null on success, else
// "Parse error '%s' at line %i:\n\n%s", valid until the next failing parse. A failed parse leaves
// what it had built in the target. Parses must not run on two threads at once.
const char *parse(const char *text, u32 length, ConfigValue &target);

// As `parse`, and every value of the tree keeps the byte offset in the text where it starts in
// its flags' bits above the type (`source_offset`), so that tools can name a value's line. Offsets
// past 2^29 bytes are cut.
const char *parse_with_offsets(const char *text, u32 length, ConfigValue &target);
inline u32 source_offset(const ConfigValue &v) {
    return v._flags >> 3;
}

struct WriteOptions {
    bool multiline_arrays; // each array element on its own line
};

// Appends the members of a root object as settings text; nil members are left out.
void write(WriteOptions options, const ConfigValue &root, StringStream &out);

// Appends as much of ".ini" as fits a zero-terminated text whose buffer holds `capacity` bytes.
void append_ini_extension(char *text, u32 capacity);

} // namespace tarrowen::config

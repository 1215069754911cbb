/*
 * Turns a settings file into one merged `ConfigValue` tree. `load_settings` starts an empty
 * include chain and calls `load_settings_file`, which parses the file and then expands its
 * includes; expansion calls `load_settings_file` again for each named file, so the two recurse
 * into each other. The chain is the state they share and what stops a file from including itself.
 * Read, parse and cycle errors end in `TW_ERROR`, so the loaders return no status.
 */
#include "application/application/settings_loading.h"

#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/string_stream.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/network/file_system.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

// The parser takes a 32-bit length and needs a byte behind the text.
const u32 SETTINGS_MAX_LENGTH = 0xFFFFFFFEu;

// Lists the chain from the outermost file to the repeated one, for example `a.ini -> b.ini ->
// a.ini`.
[[noreturn]] void include_cycle(const SettingsIncludeChain &chain, const char *name) {
    TempAllocator2048 temp;
    StringStream text(temp);
    for (const char *file : chain.names)
        text << file << " -> ";
    text << name;
    TW_ERROR("Settings files include each other without end: %s", text.c_str());
}

} // namespace

SettingsText read_settings_text(FileSystem &files, const char *name, Allocator &a, u32 max_length) {
    InputBufferResult opened = files.open_input(name, a, false);
    if (opened.error) return {nullptr, 0, opened.error};
    InputBuffer &in = *opened.buffer.object;
    const u64 remaining = in.size - in.stream_position();
    if (remaining > max_length)
        return {nullptr, 0, temp_printf("`%s` is larger than %u bytes", name, max_length)};

    const u32 length = u32(remaining);
    char *text = static_cast<char *>(a.allocate(u64(length) + 1, 1).pointer);
    u32 at = 0;
    // One refill may bring only part of the file, so copying goes on until `length` bytes are in.
    // The clamp keeps a fuller buffer from writing over the byte reserved for the 0.
    while (at < length) {
        u32 n = in.available();
        if (n == 0 && (n = in.refill(1)) == 0) break; // the file ended early
        if (n > length - at) n = length - at;
        memcpy(text + at, in.cursor, n);
        in.cursor += n;
        at += n;
    }
    text[at] = 0;
    return {text, at, nullptr};
}

void load_settings_without_includes(FileSystem &files, const char *name, ConfigValue &out) {
    ErrorContextScope context("Loading", name);
    TempAllocator2048 temp;
    const SettingsText read = read_settings_text(files, name, temp, SETTINGS_MAX_LENGTH);
    if (read.error)
        TW_ERROR("Game data not found (it is read from the folder of the engine's executable).\n\n%s",
                 read.error);
    if (const char *error = config::parse(read.text, read.length, out))
        TW_ERROR("Settings file `%s` does not parse.\n\n%s", name, error);
}

void expand_settings_includes(FileSystem &files, ConfigValue &value, SettingsIncludeChain &chain) {
    if (value.type() != ConfigValue::OBJECT) return;

    ConfigValue::Iterator include = value.find("INCLUDE");
    if (include != value.end()) {
        TempAllocator2048 temp;
        // Taken out first: merging inserts members, which may move the one being read.
        ConfigValue names(temp);
        names = include.value();
        value.remove("INCLUDE");

        // A lone name counts as an array of one.
        const u32 count = names.type() == ConfigValue::ARRAY ? names.size() : 1;
        for (u32 i = 0; i < count; ++i) {
            const ConfigValue &name = names.type() == ConfigValue::ARRAY ? names.element(i) : names;
            // ".ini" goes on even when the name ends with it already.
            DynamicString file(temp, name.c_str());
            file.append(".ini");
            ConfigValue included(*value.allocator());
            // `included` comes back with its own includes already merged in; `file` outlives the
            // call, as the chain holds its pointer meanwhile.
            load_settings_file(files, file.c_str(), included, chain);
            merge_settings(value, included);
        }
    }

    // Nested objects come after the merge, so their own includes win over an outer one: if the
    // outer include sets `a.x` to 1 and the include inside `a` sets it to 2, `a.x` ends as 2.
    for (ConfigValue::Iterator it = value.begin(); it != value.end(); ++it)
        if (it.value().type() == ConfigValue::OBJECT) expand_settings_includes(files, it.value(), chain);
}

void load_settings_file(FileSystem &files, const char *name, ConfigValue &out, SettingsIncludeChain &chain) {
    const u64 id = IdString64(name).id();
    for (u64 on_chain : chain.ids)
        if (on_chain == id) include_cycle(chain, name);

    // Popped once the file is done, so two files may both include a third; only a file still being
    // loaded counts as a cycle.
    chain.ids.push_back(id);
    chain.names.push_back(name);
    load_settings_without_includes(files, name, out);
    expand_settings_includes(files, out, chain);
    chain.ids.pop_back();
    chain.names.pop_back();
}

void load_settings(FileSystem &files, const char *name, ConfigValue &out) {
    TempAllocator256 temp;
    SettingsIncludeChain chain(temp);
    load_settings_file(files, name, out, chain);
}

// Merging `{a: {y: 3}}` into `{a: {x: 1, y: 2}}` gives `{a: {x: 1, y: 3}}`; an array is replaced
// whole.
void merge_settings(ConfigValue &destination, const ConfigValue &source) {
    for (ConfigValue::Iterator it = source.begin(); it != source.end(); ++it) {
        // Inside the loop, so a source without members leaves a non-object destination as it was.
        if (destination.type() != ConfigValue::OBJECT) destination.make_object();
        ConfigValue &member = destination[it.key().c_str()];
        if (member.type() == ConfigValue::OBJECT && it.value().type() == ConfigValue::OBJECT)
            merge_settings(member, it.value());
        else
            member = it.value();
    }
}

} // namespace tarrowen

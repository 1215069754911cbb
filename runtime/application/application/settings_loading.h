#pragma once

#include "foundation/collection/array.h"

// Loading settings.ini and the files it includes. A member "INCLUDE" (a name, or an array of names)
// of any object pulls the files "<name>.ini" into that object; included files win over the file
// that includes them, and later includes over earlier ones.
namespace tarrowen {

class FileSystem;
struct ConfigValue;

// The files being loaded, outermost first. A file that is already on the chain would include
// itself without end.
struct SettingsIncludeChain {
    explicit SettingsIncludeChain(Allocator &a) : ids(a), names(a) {}

    Array<u64> ids;            // IdString64 of each name
    Array<const char *> names; // the callers' texts, alive while their file is on the chain
};

// The file's bytes and a 0 behind them, from the given allocator; on failure `text` is null and
// `error` says why.
struct SettingsText {
    char *text;
    u32 length;
    const char *error;
};
SettingsText read_settings_text(FileSystem &files, const char *name, Allocator &a, u32 max_length);

// Reads one settings file into `out`, includes left as they are. A file that cannot be read or
// parsed ends the process: the game cannot run on part of its settings.
void load_settings_without_includes(FileSystem &files, const char *name, ConfigValue &out);
// Resolves the includes of `value` and of every object in it, in place.
void expand_settings_includes(FileSystem &files, ConfigValue &value, SettingsIncludeChain &chain);
// One file with its includes; the file is on the chain while they load.
void load_settings_file(FileSystem &files, const char *name, ConfigValue &out, SettingsIncludeChain &chain);
void load_settings(FileSystem &files, const char *name, ConfigValue &out);

// Merges `source` into `destination`: members that are objects on both sides merge key by key,
// any other member of the source replaces the destination's with a copy.
void merge_settings(ConfigValue &destination, const ConfigValue &source);

} // namespace tarrowen

#pragma once

namespace tarrowen {

class Allocator;
class LuaEnvironment;

namespace script_interface_localizer {

// Registers `Localizer`: `Localizer(name)` makes a localizer for the loaded "strings" resource of
// that name, and `lookup` finds a text in it by its key.
void load(LuaEnvironment &env);

// The process-wide cache of looked-up texts, for the resource the last lookup named. Making it
// replaces the one there is; without a cache (or when its allocation fails) every lookup searches
// the resource.
void create_cache(Allocator &allocator);
void destroy_cache();

} // namespace script_interface_localizer
} // namespace tarrowen

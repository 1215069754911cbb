#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"

#include <cstring>

namespace tarrowen {

class ResourceManager;
struct UnitResource;

namespace resource_generator {

// Fatal load errors of every modifier name the generator's source.
inline constexpr const char *GENERATOR_SOURCE =
    "runtime/application/rendering/resource_generator/resource_generator";

// Calls f(piece, length) for each piece of the text between separators.
template <typename F> void split(const char *text, char separator, F f) {
    for (;;) {
        const char *end = strchr(text, separator);
        if (!end) {
            f(text, u32(strlen(text)));
            return;
        }
        f(text, u32(end - text));
        text = end + 1;
    }
}

// The name ids of the key: an array of strings or one string of names separated by a space. Any
// other form, or more than `limit` names, is fatal, reported from `function`.
void read_names(ConstConfigItem item, const char *key, Array<u32> &out, u32 limit, const char *function);

// The unit of the name id for a modifier that loads. A game's units load after the render
// configuration: one that is not loaded yet gives null and sets `pending`. Without a resource
// manager: null.
const UnitResource *loaded_unit(ResourceManager *resource_manager, u64 name, bool &pending);
// The pending unit, once the game's packages are loaded: the resource manager ends the process when
// it is not loaded, with the configuration's `key` and `text` in the error context.
const UnitResource *required_unit(ResourceManager &resource_manager, u64 name, const char *key,
                                  const char *text);

} // namespace resource_generator

} // namespace tarrowen

#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"

#include <cstring>

namespace tarrowen {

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

} // namespace resource_generator

} // namespace tarrowen

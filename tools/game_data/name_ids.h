#pragma once

#include "foundation/utility/id_string.h"

#include <string>

namespace game_data {

// The 32-bit id the engine looks a name up by (node, slot, layer, variable and shader names).
inline tarrowen::u32 id32(const char *name) {
    return tarrowen::IdString32(name).id();
}
inline tarrowen::u32 id32(const std::string &name) {
    return id32(name.c_str());
}

} // namespace game_data

#pragma once

#include "foundation/types.h"

#include <cstring>

namespace game_data {

// A float's bits, as the engine's records store it in a word.
inline tarrowen::u32 float_bits(float f) {
    tarrowen::u32 w;
    memcpy(&w, &f, 4);
    return w;
}

} // namespace game_data

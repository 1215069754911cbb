#pragma once

#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"
#include "game_data/vector_field_writer.h"

#include <cstring>
#include <utility>
#include <vector>

// Effect blocks of vector fields for tests (game_data/vector_field_writer.h builds them).
namespace tarrowen::test {
using namespace game_data;

// Adds the constant to every result: results (register 1) += c. With `timed`, c is the "time"
// parameter.
inline std::vector<u8> adding_block(float x, float y, float z, float w, bool timed = false) {
    const std::vector<u32> code = {
        1, 1, 1, float_bits(x), float_bits(y), float_bits(z), float_bits(w), vector_language::OPCODE_END};
    if (!timed) return vector_field_block(2, code);
    return vector_field_block(2, code, {{IdString32("time").id(), 12}});
}

// Results = positions (register 0) times the constant.
inline std::vector<u8> scaling_block(float x, float y, float z, float w) {
    return vector_field_block(2, {9, 1, 0, float_bits(x), float_bits(y), float_bits(z), float_bits(w),
                                  vector_language::OPCODE_END});
}

} // namespace tarrowen::test

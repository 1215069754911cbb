#pragma once

#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"

#include <cstring>
#include <utility>
#include <vector>

// Effect blocks of vector fields: {unused, registers, code size, parameter count}, the code, then
// {name, byte offset} per parameter.
namespace tarrowen::test {

inline u32 float_bits(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

inline std::vector<u8> vector_field_block(u32 registers, const std::vector<u32> &code,
                                          const std::vector<std::pair<u32, u32>> &parameters = {}) {
    std::vector<u32> words = {0, registers, u32(code.size() * 4), u32(parameters.size())};
    words.insert(words.end(), code.begin(), code.end());
    for (const auto &p : parameters) {
        words.push_back(p.first);
        words.push_back(p.second);
    }
    std::vector<u8> bytes(words.size() * 4);
    memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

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

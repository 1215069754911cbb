#pragma once

#include "foundation/types.h"
#include "game_data/engine_names.h"
#include "game_data/float_bits.h"

#include <cstring>
#include <utility>
#include <vector>

// Effect blocks of vector fields: {unused, registers, code size, parameter count}, the code, then
// {name, byte offset} per parameter. The game data writer and the tests build them alike.
namespace game_data {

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

} // namespace game_data

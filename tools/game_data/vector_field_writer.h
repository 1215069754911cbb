/*
 * Packs a vector program into one byte block: a header, the code words, then a name id and an
 * offset for each parameter, with nothing between the parts.
 */
#pragma once

#include "engine/physics/vector_field_block.h"
#include "foundation/types.h"
#include "game_data/engine_names.h"
#include "game_data/float_bits.h"

#include <cstring>
#include <utility>
#include <vector>

// Effect blocks of vector fields in the layout vector_field_block.h declares. The game data writer
// and the tests build them alike.
namespace game_data {

inline std::vector<u8> vector_field_block(u32 registers, const std::vector<u32> &code,
                                          const std::vector<std::pair<u32, u32>> &parameters = {}) {
    // The code's size is in bytes but the parameters' is a count: five code words and one
    // parameter store 20 and 1.
    const VectorFieldBlockHeader header = {0, registers, u32(code.size() * sizeof(u32)),
                                           u32(parameters.size())};
    std::vector<u8> bytes(sizeof header + header.code_size +
                          parameters.size() * sizeof(vector_language::NamedConstant));
    memcpy(bytes.data(), &header, sizeof header);
    // An empty vector's data() may be null, which memcpy must not get even for zero bytes.
    if (!code.empty()) memcpy(bytes.data() + sizeof header, code.data(), header.code_size);
    u8 *at = bytes.data() + sizeof header + header.code_size;
    for (const auto &p : parameters) {
        const vector_language::NamedConstant named = {p.first, p.second};
        memcpy(at, &named, sizeof named);
        at += sizeof named;
    }
    return bytes;
}

} // namespace game_data

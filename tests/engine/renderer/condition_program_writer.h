#pragma once

#include "foundation/types.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {

// Builds a condition program image: header, constant pool, instructions.
struct ConditionProgramWriter {
    enum Op : u16 { CALL = 0, PUSH = 1, COMPARE = 2, JUMP_IF_FALSE = 3, END = 4 };

    ConditionProgramWriter &op(Op o, u32 operand, bool immediate = true) {
        code.push_back(u16(o << 13 | (immediate ? 0x1000 : 0) | (operand & 0xFFF)));
        return *this;
    }
    ConditionProgramWriter &push(u32 v) { return op(PUSH, v); }
    // Pushes a value through the constant pool.
    ConditionProgramWriter &push_constant(u32 v) {
        constants.push_back(v);
        return op(PUSH, u32(constants.size() - 1), false);
    }
    ConditionProgramWriter &call(u32 arguments) { return op(CALL, arguments); }
    ConditionProgramWriter &compare(u32 k) { return op(COMPARE, k); }
    ConditionProgramWriter &jump_if_false(u32 target) { return op(JUMP_IF_FALSE, target); }
    ConditionProgramWriter &end() { return op(END, 0); }

    std::vector<u8> bytes() const {
        const u16 offset = u16(8 + 4 * constants.size());
        std::vector<u8> out(offset + 2 * code.size());
        const u16 header[4] = {version, u16(code.size()), offset, 0};
        memcpy(out.data(), header, 8);
        if (!constants.empty()) memcpy(out.data() + 8, constants.data(), 4 * constants.size());
        if (!code.empty()) memcpy(out.data() + offset, code.data(), 2 * code.size());
        return out;
    }

    u16 version = 1;
    std::vector<u32> constants;
    std::vector<u16> code;
};

} // namespace tarrowen::test

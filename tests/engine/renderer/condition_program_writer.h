/*
 * Assembles condition programs for the tests through chained calls that collect constants and
 * instruction words, which bytes() then lays out as one image. Jump targets count instructions,
 * not bytes.
 */
#pragma once

#include "engine/renderer/condition_program.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {

// Builds a condition program image: header, constant pool, instructions.
struct ConditionProgramWriter {
    using P = ConditionProgram;
    using Op = P::Opcode;

    // The operand is masked to its field, so a value too large for it loses its high bits
    // silently; such values need push_constant.
    ConditionProgramWriter &op(Op o, u32 operand, bool immediate = true) {
        code.push_back(
            u16(o << P::OPCODE_SHIFT | (immediate ? P::IMMEDIATE : 0) | (operand & P::OPERAND_MASK)));
        return *this;
    }
    ConditionProgramWriter &push(u32 v) { return op(P::PUSH, v); }
    // Pushes a value through the constant pool.
    ConditionProgramWriter &push_constant(u32 v) {
        constants.push_back(v);
        // With the immediate flag clear, the operand is the index of the constant just added.
        return op(P::PUSH, u32(constants.size() - 1), false);
    }
    ConditionProgramWriter &call(u32 arguments) { return op(P::CALL, arguments); }
    ConditionProgramWriter &compare(u32 k) { return op(P::COMPARE, k); }
    ConditionProgramWriter &jump_if_false(u32 target) { return op(P::JUMP_IF_FALSE, target); }
    ConditionProgramWriter &end() { return op(P::END, 0); }

    std::vector<u8> bytes() const {
        const u16 offset = u16(P::HEADER_SIZE + 4 * constants.size());
        std::vector<u8> out(offset + 2 * code.size());
        const u16 header[4] = {version, u16(code.size()), offset, 0};
        memcpy(out.data(), header, P::HEADER_SIZE);
        // data() of an empty vector may be null, which memcpy must not be given even for zero
        // bytes.
        if (!constants.empty()) memcpy(out.data() + P::HEADER_SIZE, constants.data(), 4 * constants.size());
        if (!code.empty()) memcpy(out.data() + offset, code.data(), 2 * code.size());
        return out;
    }

    u16 version = P::VERSION;
    std::vector<u32> constants;
    std::vector<u16> code;
};

} // namespace tarrowen::test

/*
 * Runs a compiled condition as a small stack machine and packs a status and a value into one u64.
 * evaluate checks the header, then steps through the 16-bit instructions, which pass values to
 * each other on the caller's stack. A call pops a name id, has the scope find the function and
 * leaves its answer on the stack. Whatever is on top at the end is the condition's value.
 */
#include "engine/renderer/condition_program.h"

#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

namespace {

// A program without backward jumps runs each instruction at most once; one that loops this long
// never stops.
enum : u32 { STEP_LIMIT = 1u << 20 };

u64 result(u32 status, u32 value) {
    return u64(value) << 32 | status;
}

// The instruction offset comes from the data and may be odd, so the bytes are copied instead of
// read through a cast pointer.
u16 read_u16(const u8 *p) {
    u16 v;
    memcpy(&v, p, 2);
    return v;
}

u32 compare(u32 k, u32 a, u32 b) {
    switch (k) {
    case 1:
        return a < b;
    case 2:
        return a > b;
    case 3:
        return a <= b;
    case 4:
        return a >= b;
    case 5:
        return a == b;
    case 6:
        return a != b;
    case 7:
        return a != 0 && b != 0;
    case 8:
        return a != 0 || b != 0;
    default:
        return 0;
    }
}

} // namespace

ConditionScope::Found ConditionScope::lookup(u32 name) const {
    static const u32 defined = IdString32("defined").id();
    for (const ConditionFunctionTable *node = first; node; node = node->next) {
        for (u32 i = 0; i < node->count; ++i) {
            const ConditionFunctionEntry &e = node->entries[i];
            if (e.name != name) continue;
            return {e.function, name == defined ? data : e.user_data};
        }
    }
    return {nullptr, name == defined ? data : nullptr};
}

u64 ConditionProgram::evaluate(const void *program, u32 size, u32 *stack, const ConditionScope &scope) {
    const u8 *bytes = static_cast<const u8 *>(program);
    if (size < HEADER_SIZE) return result(MALFORMED, 0);
    const u32 version = read_u16(bytes);
    if (version != VERSION) return result(UNSUPPORTED_VERSION, version);
    const u32 count = read_u16(bytes + 2);
    const u32 offset = read_u16(bytes + 4);
    // Both terms come from 16-bit fields, so the sum cannot wrap around in 32 bits.
    if (offset < HEADER_SIZE || offset + 2 * count > size) return result(MALFORMED, 0);
    // An offset of 20 leaves 12 bytes after the header, which is 3 constants; a partial one at the
    // end is not counted.
    const u32 constants = (offset - HEADER_SIZE) / 4;
    const u8 *code = bytes + offset;

    u32 sp = 0;
    u32 steps = 0;
    for (u32 pc = 0; pc < count; ++pc) {
        if (++steps > STEP_LIMIT) return result(MALFORMED, 0);
        const u32 instruction = read_u16(code + 2 * pc);
        const u32 opcode = instruction >> OPCODE_SHIFT;
        const u32 operand = instruction & OPERAND_MASK;
        u32 value = operand;
        // Without the immediate bit the operand is a pool index, so operand 2 reads bytes 16 to
        // 19. For a compare it picks the operator instead and never goes to the pool.
        if (!(instruction & IMMEDIATE) && opcode <= JUMP_IF_FALSE && opcode != COMPARE) {
            if (operand >= constants) return result(MALFORMED, 0);
            memcpy(&value, bytes + HEADER_SIZE + 4 * operand, 4);
        }

        switch (opcode) {
        case CALL: {
            if (sp >= STACK_SIZE) return result(STACK_FULL, 0);
            if (sp == 0) return result(MALFORMED, 0);
            const u32 name = stack[--sp];
            const ConditionScope::Found f = scope.lookup(name);
            if (!f.function) return result(UNKNOWN_FUNCTION, name);
            if (value > sp) return result(MALFORMED, 0);
            // With 7, 9 and a name on the stack and a value of 2, the function gets {7, 9} in
            // place and its answer overwrites the 7.
            sp -= value;
            stack[sp] = f.function(stack + sp, value, f.user_data);
            ++sp;
            break;
        }
        case PUSH:
            if (sp >= STACK_SIZE) return result(STACK_FULL, 0);
            stack[sp++] = value;
            break;
        case COMPARE:
            if (sp >= STACK_SIZE) return result(STACK_FULL, 0);
            if (operand == 0) {
                if (sp < 1) return result(MALFORMED, 0);
                stack[sp - 1] = stack[sp - 1] == 0;
            } else {
                if (sp < 2) return result(MALFORMED, 0);
                stack[sp - 2] = compare(operand, stack[sp - 2], stack[sp - 1]);
                --sp;
            }
            break;
        case JUMP_IF_FALSE:
            if (sp < 1) return result(MALFORMED, 0);
            // The tested entry stays on the stack whether or not the jump is taken.
            if (stack[sp - 1] != 0) break;
            if (value > count) return result(MALFORMED, 0);
            pc = value - 1; // the loop's advance lands on the target; 0 wraps to 0 with it
            break;
        case END:
            // The loop's advance then moves past count, which ends the run.
            pc = count;
            break;
        default:
            break;
        }
    }
    if (sp < 1) return result(MALFORMED, 0);
    return result(OK, stack[sp - 1]);
}

} // namespace tarrowen

#pragma once

#include "foundation/types.h"

namespace tarrowen {

// A named condition: (first argument, argument count, user data) -> u32. Never fails: what it cannot
// find answers 0.
using ConditionFunction = u32 (*)(const u32 *arguments, u32 count, void *user_data);

struct ConditionFunctionEntry {
    u32 name; // IdString32
    ConditionFunction function;
    void *user_data;
};

// One node of a scope's chain of function tables.
struct ConditionFunctionTable {
    const ConditionFunctionEntry *entries;
    u32 count;
    const ConditionFunctionTable *next;
};

struct ConditionScope {
    struct Found {
        ConditionFunction function;
        void *user_data;
    };

    // The first entry of the name, walking the nodes in order; {null, null} when none has it. The
    // name "defined" gets the scope's own data instead of the entry's.
    Found lookup(u32 name) const;

    const ConditionFunctionTable *first;
    void *data;
};

// A compiled condition: a little-endian header {u16 version (1), u16 instruction count, u16 byte
// offset of the instructions, u16 unused}, a pool of u32 constants up to the instructions, then u16
// instructions: opcode in bits 13-15 (call, push, compare, jump_if_false, end), bit 12 immediate,
// operand in bits 0-11.
struct ConditionProgram {
    enum : u32 { STACK_SIZE = 32, VERSION = 1, HEADER_SIZE = 8 };
    enum Opcode : u32 { CALL = 0, PUSH = 1, COMPARE = 2, JUMP_IF_FALSE = 3, END = 4 };
    enum : u32 { OPCODE_SHIFT = 13, IMMEDIATE = 0x1000, OPERAND_MASK = 0xFFF };
    enum Status : u32 {
        OK = 0,
        STACK_FULL = 1,
        UNKNOWN_FUNCTION = 3,    // the value is the name id
        UNSUPPORTED_VERSION = 4, // the value is the version found
        // Programs come with resource data: reading outside the program, a constant past the pool,
        // a jump past the instructions, too few entries for an operation or a program that does not
        // stop are refused.
        MALFORMED = 5,
    };

    // Runs the program of `size` bytes on the caller's 32-entry stack; the result holds the status
    // in its low and the value in its high 32 bits.
    static u64 evaluate(const void *program, u32 size, u32 *stack, const ConditionScope &scope);

    static u32 status(u64 result) { return u32(result); }
    static u32 value(u64 result) { return u32(result >> 32); }
};

} // namespace tarrowen

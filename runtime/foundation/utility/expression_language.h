#pragma once

#include "foundation/types.h"

// A postfix language over 32-bit floats. A program is little-endian words: an operator, a host
// variable, the end marker, or else a literal float (the markers lie among the NaNs).
namespace tarrowen::expression_language {

enum : u32 {
    WORD_KIND_MASK = 0xFFF00000,
    WORD_OPERATOR = 0x7F800000,
    WORD_VARIABLE = 0x7F900000,
    WORD_END = 0x7FA00000,
    WORD_PAYLOAD_MASK = 0x000FFFFF,
    OPCODE_COUNT = 31,
};

// The host's value stack; slot 0 is the bottom.
struct Stack {
    float *data;
    u32 count;
    u32 capacity;
};

// Pops the operator's operands and pushes its result. Checks neither count nor capacity: programs
// are validated when they are loaded. An opcode above 30 is an assertion failure.
void compute_function(u32 opcode, Stack &stack, u32 &random_state);

// Runs a program from an empty stack. A missing program, and a push onto a full stack, give 0.
// The result is the bottom of the stack.
float evaluate(const u32 *program, const float *variables, Stack &stack, u32 &random_state);

// Checks a program from compiled data before it is ever evaluated: it ends within `word_count`
// words, knows every opcode, reads only variables below `variable_count`, never pops an empty
// stack and leaves a value for the result. On success `stack_depth` is the deepest stack it builds.
bool validate(const u32 *program, u32 word_count, u32 variable_count, u32 &stack_depth);

} // namespace tarrowen::expression_language

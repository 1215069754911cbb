#pragma once

#include "foundation/types.h"

namespace tarrowen::animation_expression {

// The stack of a state machine's expressions: deeper programs evaluate to 0.
enum : u32 { STACK_SIZE = 32 };

// Runs a compiled expression of a state (or a constraint) over the machine's variables on a stack
// of STACK_SIZE floats; its random operation draws from and advances `seed`. A null program, and a
// push onto the full stack, give 0. Programs come from loaded resources, which validated them.
float evaluate(const u32 *program, const float *variables, float *stack, u32 &seed);

} // namespace tarrowen::animation_expression

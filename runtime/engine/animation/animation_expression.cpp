/*
 * Runs a compiled expression on the caller's stack memory by wrapping it as an empty stack of
 * STACK_SIZE floats.
 */
#include "engine/animation/animation_expression.h"

#include "foundation/utility/expression_language.h"

namespace tarrowen::animation_expression {

float evaluate(const u32 *program, const float *variables, float *stack, u32 &seed) {
    expression_language::Stack s = {stack, 0, STACK_SIZE};
    return expression_language::evaluate(program, variables, s, seed);
}

} // namespace tarrowen::animation_expression

/*
 * Runs postfix programs on a float stack supplied by the host. A program must pass validate first,
 * which simulates the stack depth with the same operand table that compute_function pops by.
 * evaluate relies on that and walks the words up to the end marker, pushing values and handing
 * operators to compute_function. The random state belongs to the caller and changes only when
 * opcode 13 runs.
 */
#include "foundation/utility/expression_language.h"

#include "foundation/utility/assert.h"

#include <cmath>
#include <cstring>

namespace tarrowen::expression_language {

namespace {

// Operands popped by each opcode; every operator but no-op 5 then pushes one result.
const u8 operand_count[OPCODE_COUNT] = {2, 2, 2, 2, 1, 0, 1, 1, 1, 2, 4, 4, 8, 2, 1, 1,
                                        2, 1, 3, 1, 1, 3, 2, 2, 2, 1, 1, 1, 1, 1, 2};

float from_bits(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

u32 to_bits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

// NaN fails both comparisons and comes out as 0.
float clamp01(float v) {
    return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f);
}

// True when a and b compare equal or either is NaN.
bool equal_or_unordered(float a, float b) {
    return !(a < b || a > b);
}

// Takes the lower of two ramps, clamped to 0..1: lo 0, peak 2, hi 6 and x 3 give rise 1.5 and fall
// 0.75, so 0.75. An edge of zero width counts as 1, which avoids a division by zero and leaves a
// flat shoulder on that side.
float triangle(float x, float lo, float peak, float hi) {
    float rise = equal_or_unordered(peak, lo) ? 1.0f : (x - lo) / (peak - lo);
    float fall = equal_or_unordered(hi, peak) ? 1.0f : (hi - x) / (hi - peak);
    float m = fall < rise ? fall : rise;
    return clamp01(m);
}

enum Rounding { CEILING, FLOOR };

// Rounds through a 32-bit integer; values it cannot hold, and integral values, stay as they are.
float round_integral(float a, Rounding mode) {
    // The negated test also catches NaN; converting such values to i32 would be undefined.
    if (!(fabsf(a) < 2147483648.0f)) return a;
    i32 t = i32(a);
    if (float(t) == a) return a;
    // The conversion cut towards zero, so only one sign needs a step: ceiling takes 2.5 to 2, then
    // 3, while -2.5 is already right at -2.
    if (mode == CEILING) return float(a > 0.0f ? t + 1 : t);
    return float(a < 0.0f ? t - 1 : t);
}

} // namespace

void compute_function(u32 opcode, Stack &stack, u32 &random_state) {
    TW_ASSERT(opcode < OPCODE_COUNT, "Unknown opcode");
    if (opcode == 5) return;
    u32 n = operand_count[opcode];
    // The popped operands stay readable in their slots, o[0] being the one pushed first: 7, 2 and
    // opcode 1 give 5.
    stack.count -= n;
    const float *o = stack.data + stack.count;
    float r = 0.0f;
    switch (opcode) {
    case 0:
        r = o[0] + o[1];
        break;
    case 1:
        r = o[0] - o[1];
        break;
    case 2:
        r = o[0] * o[1];
        break;
    case 3:
        r = o[0] / o[1];
        break;
    case 4:
        r = from_bits(to_bits(o[0]) ^ 0x80000000u);
        break;
    case 6:
        r = sinf(o[0]);
        break;
    case 7:
        r = cosf(o[0]);
        break;
    case 8:
        r = from_bits(to_bits(o[0]) & 0x7FFFFFFFu);
        break;
    case 9:
        // Soft equality: 1 when equal, falling to 0 at a distance of 1, so 2.0 and 2.25 give 0.75.
        r = 1.0f - clamp01(fabsf(o[0] - o[1]));
        break;
    case 10:
        r = (1.0f - clamp01(fabsf(o[2] - o[3]))) * (1.0f - clamp01(fabsf(o[0] - o[1])));
        break;
    case 11:
        r = triangle(o[0], o[1], o[2], o[3]);
        break;
    case 12:
        r = triangle(o[0], o[1], o[2], o[3]) * triangle(o[4], o[5], o[6], o[7]);
        break;
    case 13: {
        // The state wraps modulo 2^32 and is then scaled to 0..1: from state 0, u is about 0.236,
        // and bounds 10 and 20 give about 12.36.
        random_state = random_state * 1664525u + 1013904223u;
        float u = float(random_state) * 0x1p-32f;
        r = o[0] + u * (o[1] - o[0]);
        break;
    }
    case 14:
        r = acosf(o[0]);
        break;
    case 15:
        r = asinf(o[0]);
        break;
    case 16:
        r = atan2f(o[0], o[1]);
        break;
    case 17:
        r = round_integral(o[0], CEILING);
        break;
    case 18:
        r = o[0] > o[2] ? o[2] : (o[0] > o[1] ? o[0] : o[1]);
        break;
    case 19:
        r = round_integral(o[0], FLOOR);
        break;
    case 20:
        // Not negative below zero either: -1.25 minus its floor -2 gives 0.75.
        r = o[0] - round_integral(o[0], FLOOR);
        break;
    case 21:
        r = (1.0f - o[2]) * o[0] + o[2] * o[1];
        break;
    case 22:
        r = o[0] < o[1] ? o[0] : o[1];
        break;
    case 23:
        r = o[0] > o[1] ? o[0] : o[1];
        break;
    case 24:
    case 30:
        r = fmodf(o[0], o[1]);
        break;
    case 25:
        r = sqrtf(o[0]);
        break;
    case 26:
        r = o[0] * o[0];
        break;
    case 27:
        r = tanf(o[0]);
        break;
    case 28:
        r = o[0] * from_bits(0x3C8EFA35);
        break;
    case 29:
        r = o[0] * from_bits(0x42652EE0);
        break;
    }
    // Needs no capacity check, since every opcode that gets here has popped at least one value.
    stack.data[stack.count++] = r;
}

float evaluate(const u32 *program, const float *variables, Stack &stack, u32 &random_state) {
    stack.count = 0;
    if (!program) return 0.0f;
    for (const u32 *w = program;; ++w) {
        // Positive infinity has the bits of operator 0, so it cannot appear as a literal.
        u32 kind = *w & WORD_KIND_MASK;
        if (kind == WORD_OPERATOR) {
            compute_function(*w & WORD_PAYLOAD_MASK, stack, random_state);
        } else if (kind == WORD_END) {
            return stack.data[0];
        } else {
            if (stack.count == stack.capacity) return 0.0f;
            stack.data[stack.count++] =
                kind == WORD_VARIABLE ? variables[*w & WORD_PAYLOAD_MASK] : from_bits(*w);
        }
    }
}

bool validate(const u32 *program, u32 word_count, u32 variable_count, u32 &stack_depth) {
    u32 depth = 0, deepest = 0;
    for (u32 i = 0; i < word_count; ++i) {
        u32 word = program[i];
        u32 kind = word & WORD_KIND_MASK;
        u32 payload = word & WORD_PAYLOAD_MASK;
        if (kind == WORD_END) {
            if (depth == 0) return false;
            stack_depth = deepest;
            return true;
        }
        if (kind == WORD_OPERATOR) {
            if (payload >= OPCODE_COUNT) return false;
            if (payload == 5) continue;
            // Tested before the subtraction because depth is unsigned and would wrap.
            if (depth < operand_count[payload]) return false;
            depth -= operand_count[payload];
        } else if (kind == WORD_VARIABLE && payload >= variable_count) {
            return false;
        }
        ++depth;
        if (depth > deepest) deepest = depth;
    }
    // Without an end marker evaluate would read past the program.
    return false;
}

} // namespace tarrowen::expression_language

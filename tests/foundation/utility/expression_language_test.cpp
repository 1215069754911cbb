/*
 * Builds small word programs by hand and checks what evaluation, validation and a direct operator
 * call make of them. Three encoders produce the words, and `run` hands them to `evaluate` with a
 * local stack and, unless the caller passes one, a throwaway random state. `apply` narrows this to
 * one operator over literal operands, so that a table can cover many opcodes. Validation is tested
 * apart, since it gets only the words, their count and the number of host variables.
 */
#include "foundation/utility/expression_language.h"
#include "support/crash_capture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::expression_language;
using tarrowen::test::CrashCapture;

namespace {

// A literal word is the float's own bit pattern without a tag: 2.0f becomes 0x40000000. A cast
// would convert the value to the integer 2 instead.
u32 lit(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}
constexpr u32 op(u32 opcode) {
    return WORD_OPERATOR | opcode;
}
constexpr u32 var(u32 index) {
    return WORD_VARIABLE | index;
}
constexpr u32 END = WORD_END;

// `capacity` must not exceed 16, the size of the local storage; a smaller one makes the stack fill
// early.
float run(const std::vector<u32> &program, const float *variables = nullptr, u32 capacity = 16,
          u32 *random = nullptr) {
    float storage[16];
    Stack stack = {storage, 0, capacity};
    u32 state = 0;
    // Both arms are lvalues, so `evaluate` advances the caller's own state and not a copy.
    return evaluate(program.data(), variables, stack, random ? *random : state);
}

// One operator over the given operands.
float apply(u32 opcode, std::vector<float> operands) {
    std::vector<u32> program;
    for (float f : operands)
        program.push_back(lit(f));
    program.push_back(op(opcode));
    program.push_back(END);
    return run(program);
}

} // namespace

TEST(ExpressionLanguage, ProgramsAndOperandOrder) {
    float variables[] = {3.5f};
    // Raw words pin the encoding independently of the helpers: variable 0 gives 3.5, 0x40000000 is
    // 2.0f, operator 2 multiplies and the last word ends the program.
    EXPECT_EQ(run({0x7F900000, 0x40000000, 0x7F800002, 0x7FA00000}, variables), 7.0f);
    EXPECT_EQ(run({lit(2), lit(3), op(1), END}), -1.0f);
    EXPECT_EQ(run({lit(1), lit(0), op(3), END}), INFINITY);
    EXPECT_EQ(run({lit(4), lit(9), END}), 4.0f); // the bottom of the stack, not the top
    EXPECT_EQ(run({lit(4), op(5), END}), 4.0f);
    EXPECT_EQ(run({lit(1), lit(2), lit(3), END}, nullptr, 2), 0.0f); // the third push finds the stack full
    u32 state = 0;
    float storage[2];
    Stack stack = {storage, 0, 2};
    EXPECT_EQ(evaluate(nullptr, nullptr, stack, state), 0.0f);
}

TEST(ExpressionLanguage, Operators) {
    const float nan = NAN;
    struct Case {
        u32 opcode;
        std::vector<float> operands;
        float result;
    } cases[] = {
        {0, {1.5f, 2}, 3.5f},
        {2, {3, -2}, -6},
        {4, {0.0f}, -0.0f},
        {8, {-2.5f}, 2.5f},
        {9, {1, 3}, 0},
        {9, {2, 2}, 1},
        {9, {nan, 1}, 1},
        {9, {1, 1.25f}, 0.75f},
        {10, {0, 0.5f, 1, 1.25f}, 0.375f},
        {11, {0.5f, 0, 0.5f, 1}, 1},
        {11, {0, 0, 0.5f, 1}, 0},
        {11, {1.5f, 0, 0.5f, 1}, 0},
        {11, {0.25f, 0, 0.5f, 1}, 0.5f},
        {11, {-1, 0, 0, 1}, 1}, // flat left flank
        {12, {0.25f, 0, 0.5f, 1, 0.75f, 0, 0.5f, 1}, 0.25f},
        {16, {1, 0}, atan2f(1, 0)},
        {17, {-1.5f}, -1},
        {17, {1.25f}, 2},
        {17, {-0.5f}, 0},
        {19, {-1.5f}, -2},
        {19, {1.5f}, 1},
        {19, {3e9f}, 3e9f},
        {19, {-7}, -7},
        {20, {-1.25f}, 0.75f},
        {18, {5, 0, 2}, 2},
        {18, {nan, 1, 2}, 1},
        {18, {-1, 0, 2}, 0},
        {21, {2, 4, 0.25f}, 2.5f},
        {22, {nan, 1}, 1},
        {23, {nan, 1}, 1},
        {22, {-1, 1}, -1},
        {23, {-1, 1}, 1},
        {24, {-7, 3}, -1},
        {30, {7, -3}, 1},
        {26, {-3}, 9},
        {28, {180}, 180 * 0.017453292f},
        {29, {1}, 57.295776f},
    };
    // Opcode 11 shows how operands are ordered: a point, then left foot, peak and right foot, so
    // 0.25 over 0, 0.5, 1 is halfway up and gives 0.5. Opcode 12 multiplies two such results, 0.5
    // * 0.5 = 0.25.
    for (const Case &c : cases) {
        float r = apply(c.opcode, c.operands);
        EXPECT_EQ(r, c.result) << "opcode " << c.opcode << " first operand " << c.operands[0];
        // -0.0f compares equal to 0.0f, so the sign needs its own check: negating 0 must give -0,
        // while opcode 17 on -0.5 must give +0.
        EXPECT_EQ(std::signbit(r), std::signbit(c.result)) << "opcode " << c.opcode;
    }
    // NaN is unequal to itself, so these results cannot go through the table.
    EXPECT_TRUE(std::isnan(apply(25, {-1})));
    EXPECT_TRUE(std::signbit(apply(4, {nan})));
}

TEST(ExpressionLanguage, RandomAdvancesTheHostState) {
    u32 state = 0;
    float r = run({lit(2), lit(2), op(13), END}, nullptr, 16, &state);
    // Equal bounds leave one possible result, yet the state still moves on.
    EXPECT_EQ(r, 2.0f);
    EXPECT_EQ(state, 1013904223u);
    r = run({lit(0), lit(10), op(13), END}, nullptr, 16, &state);
    // Unsigned arithmetic wraps modulo 2^32, and the new state scaled by 2^-32 picks the point
    // between the bounds.
    u32 next = 1013904223u * 1664525u + 1013904223u;
    EXPECT_EQ(state, next);
    EXPECT_EQ(r, 0.0f + float(next) * 0x1p-32f * 10.0f);
}

TEST(ExpressionLanguage, UnknownOpcodeAsserts) {
    CrashCapture capture;
    float storage[4] = {1, 2};
    Stack stack = {storage, 2, 4};
    u32 state = 0;
    EXPECT_EQ(capture.exit_code_of([&] { compute_function(31, stack, state); }), 0xFA718003u);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "Unknown opcode");
    EXPECT_NE(capture.reports[0].details.find("tarrowen::expression_language::compute_function"),
              std::string::npos);
}

TEST(ExpressionLanguage, ValidateRefusesWhatEvaluationCannotSurvive) {
    struct Case {
        std::vector<u32> program;
        bool ok;
        u32 depth;
    } cases[] = {
        {{var(0), lit(2), op(2), END}, true, 2},
        {{lit(1), lit(2), lit(3), op(18), END}, true, 3},
        {{lit(1), op(5), END}, true, 1},
        {{op(5), lit(1), END}, true, 1},
        {{lit(1), lit(2), END}, true, 2},
        {{lit(1), lit(2), op(2)}, false, 0}, // no end word within the words
        {{lit(1), op(0), END}, false, 0},    // pops an empty slot
        {{END}, false, 0},                   // nothing left for the result
        {{lit(1), op(31), END}, false, 0},   // unknown opcode
        {{var(2), END}, false, 0},           // variable beyond the host's
        {{lit(1), op(12), END}, false, 0},   // needs eight operands
        {{0x7FB00000, END}, true, 1},        // other NaNs are literals
    };
    for (const Case &c : cases) {
        u32 depth = 0;
        EXPECT_EQ(validate(c.program.data(), u32(c.program.size()), 2, depth), c.ok)
            << ::testing::PrintToString(c.program);
        if (c.ok) {
            // The depth is the highest stack level reached, not the final one: multiplying two
            // operands ends at 1 but reports 2. It is compared for accepted programs only.
            EXPECT_EQ(depth, c.depth);
        }
    }
}

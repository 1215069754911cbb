// The text form of vector programs: what the engine runs from it, and the lines it refuses.
#include "foundation/utility/id_string.h"
#include "foundation/utility/vector_language.h"
#include "game_data/vector_program.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

// The float's bits are copied, not converted: 1.0f becomes 0x3F800000, the way a constant stands
// in a program's code. A cast to u32 would give 1.
u32 float_word(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

// Each row reads opcode, destination, operands. The named streams take the first registers in
// order, so `position` and r0 are both 0, `velocity` and r1 both 1. A constant puts four words
// where a register puts one, a single number being repeated, and the opcode's low two bits differ
// with the operand that is constant: 5 for the second, 10 for the first, 23 for both.
TEST(VectorProgramText, InstructionsAssembleToTheWordsTheLanguageRuns) {
    const struct {
        const char *line;
        std::vector<u32> words; // before the end instruction
    } cases[] = {
        {"add position, position, velocity", {0, 0, 0, 1}},
        {"sub r2, velocity, [1, 2, 3, 4]",
         {5, 2, 1, float_word(1), float_word(2), float_word(3), float_word(4)}},
        {"mul r3, 0.5, r2",
         {10, 3, float_word(0.5f), float_word(0.5f), float_word(0.5f), float_word(0.5f), 2}},
        {"cross r4, [0, 0, 1, 0], -1",
         {23, 4, 0, 0, float_word(1), 0, float_word(-1), float_word(-1), float_word(-1), float_word(-1)}},
        {"select r1, r0, r1", {24, 1, 0, 1}},
        {"normalize r2, r1", {28, 2, 1}},
        {"move r2, [1, 1, 1, 1]", {31, 2, float_word(1), float_word(1), float_word(1), float_word(1)}},
        {"sin r5, r0", {32, 5, 0}},
        {"random r2", {34, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        game_data::VectorProgram p;
        std::string error;
        ASSERT_TRUE(game_data::assemble_vector_program({c.line}, {"position", "velocity"}, p, error))
            << error;
        std::vector<u32> expected = c.words;
        expected.push_back(vector_language::OPCODE_END);
        EXPECT_EQ(p.code, expected);
        // The register count comes from the assembler and is not part of the words compared above,
        // so it is checked here together with them.
        EXPECT_TRUE(
            vector_language::validate(p.code.data(), u32(p.code.size()), p.register_count, 2, nullptr, 0));
    }
}

// With dt = 0.5 the first line makes r1 = (0, 0, 0.5, 0). The two adds then move each position by
// (0.5, 0.5, 1, 0.5), so (1, 2, 3, 0) ends as (1.5, 2.5, 4, 0.5). The empty line assembles to
// nothing.
TEST(VectorProgramText, NamedConstantsAreFilledByTheEngineBeforeItRuns) {
    game_data::VectorProgram p;
    std::string error;
    ASSERT_TRUE(game_data::assemble_vector_program(
        {"mul r1, dt, [0, 0, 1, 0]", "", "add position, position, r1", "add position, position, dt"},
        {"position"}, p, error))
        << error;
    // `position` is register 0 and r1 the highest one named.
    EXPECT_EQ(p.register_count, 2u);
    // "dt" named twice: both operands are its.
    ASSERT_EQ(p.constants.size(), 2u);
    std::vector<vector_language::NamedConstant> table;
    for (const auto &c : p.constants) {
        EXPECT_EQ(c.name, IdString32("dt").id());
        table.push_back({c.name, c.offset});
    }
    ASSERT_TRUE(vector_language::validate(p.code.data(), u32(p.code.size()), p.register_count, 1,
                                          table.data(), u32(table.size())));
    const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The value is written into the code's own words at both offsets, so this has to come before
    // the run.
    vector_language::set_named_constant(p.code.data(), table.data(), u32(table.size()), IdString32("dt"), dt);

    alignas(16) float position[3][4] = {{0, 0, 0, 0}, {1, 2, 3, 0}, {-1, 0, 5, 1}};
    const u64 base = u64(reinterpret_cast<uintptr_t>(position));
    const u32 stride = 16;
    const vector_language::Streams streams = {1, &base, &stride};
    alignas(16) static u8 memory[4096];
    const vector_language::Scratch scratch = {sizeof memory, memory};
    vector_language::run(p.code.data(), p.register_count, 3, &streams, &scratch);
    const float expected[3][4] = {{0.5f, 0.5f, 1, 0.5f}, {1.5f, 2.5f, 4, 0.5f}, {-0.5f, 0.5f, 6, 1.5f}};
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(position[i][k], expected[i][k]) << i << " " << k;
}

// Line numbers count from 1, and a good first line does not hide a bad second one. `dt` is neither
// a stream nor a register here, so it cannot be written to.
TEST(VectorProgramText, LinesThatDoNotAssembleSayWhichAndWhy) {
    const struct {
        std::vector<std::string> lines;
        const char *error;
    } cases[] = {
        {{"add r0, r0, r0", "jump r1"}, "line 2: `jump` is no instruction"},
        {{"add dt, r0, r0"}, "line 1: the destination `dt` is no register"},
        {{"add [1, 0, 0, 0], r0, r0"}, "line 1: the destination `constant` is no register"},
        {{"move 2, r0"}, "line 1: the destination `constant` is no register"},
        {{"add r0, r0"}, "line 1: `,` expected"},
        {{"move r0, [1, 2, 3]"}, "line 1: a constant of four numbers expected"},
        {{"move r64, r0"}, "line 1: register r64 is past r63"},
        {{"random r0, r1"}, "line 1: more after the instruction's operands"},
    };
    for (const auto &c : cases) {
        game_data::VectorProgram p;
        std::string error;
        EXPECT_FALSE(game_data::assemble_vector_program(c.lines, {"position"}, p, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace tarrowen::test

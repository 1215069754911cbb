/*
 * Runs small programs for a vector interpreter and checks what they leave in the output streams. A
 * program is an array of 32-bit words: an instruction is an opcode, a destination register and
 * operands that are either one register index or four inline float words, and opcode 35 ends the
 * program. The low registers are streams with one value per item, the remaining ones temporaries
 * in scratch memory. Host builds the streams, validates a program and runs it; some tests call the
 * interpreter's functions directly.
 */
#include "foundation/utility/vector_language.h"
#include "support/crash_capture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::vector_language;
using tarrowen::test::CrashCapture;

namespace {

// Equality compares the 16 bytes, so results must match bit for bit: 0 and -0 differ, while NaNs
// with the same bits are equal.
struct alignas(16) Item {
    float x, y, z, w;
    bool operator==(const Item &o) const { return memcmp(this, &o, 16) == 0; }
};

std::ostream &operator<<(std::ostream &s, const Item &i) {
    return s << "(" << i.x << ", " << i.y << ", " << i.z << ", " << i.w << ")";
}

u32 bits(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

// Appends the four words of a constant operand.
void constant(std::vector<u32> &code, Item c) {
    for (float f : {c.x, c.y, c.z, c.w})
        code.push_back(bits(f));
}

// The host side: streams over std::vectors and a scratch block of the given size.
struct Host {
    std::vector<std::vector<Item>> streams;
    std::vector<u64> bases;
    std::vector<u32> strides;
    std::vector<Item> scratch_items;

    // bases holds raw addresses into the streams, so the inner vectors must not be resized once
    // the Host exists. The extra scratch item keeps the block non-empty when scratch_bytes is 0.
    Host(u32 stream_count, u32 items, u32 scratch_bytes) : streams(stream_count, std::vector<Item>(items)) {
        for (auto &s : streams) {
            bases.push_back(u64(reinterpret_cast<uintptr_t>(s.data())));
            strides.push_back(16);
        }
        scratch_items.resize(scratch_bytes / 16 + 1);
    }
    // scratch_bytes must not exceed what the constructor was given, as the block is not resized
    // here. A failed ASSERT_TRUE leaves only this helper, so the calling test goes on to compare
    // streams the program never touched.
    void run(const std::vector<u32> &code, u32 registers, u32 items, u32 scratch_bytes) {
        ASSERT_TRUE(validate(code.data(), u32(code.size()), registers, u32(streams.size()), nullptr, 0));
        Streams s = {u32(streams.size()), bases.data(), strides.data()};
        Scratch scratch = {scratch_bytes, scratch_items.data()};
        vector_language::run(code.data(), registers, items, &s, &scratch);
    }
};

} // namespace

TEST(VectorLanguage, AddConstantToAStream) {
    Host host(2, 300, 0);
    for (u32 i = 0; i < 300; ++i)
        host.streams[0][i] = {float(i), 1, 2, 3};
    // Opcode 1 adds a constant to a register: r1 = r0 + (1, 0, 0, 0), where 0x3F800000 is the bit
    // pattern of 1.0f. Item 5 goes from (5, 1, 2, 3) to (6, 1, 2, 3).
    host.run({1, 1, 0, 0x3F800000, 0, 0, 0, 35}, 2, 300, 0);
    for (u32 i = 0; i < 300; ++i)
        ASSERT_EQ(host.streams[1][i], (Item{float(i) + 1, 1, 2, 3})) << i;
}

TEST(VectorLanguage, NoItemsReadsNoProgram) {
    // 36 is not a known opcode, so the run has to notice the zero item count before it acts on the
    // first word.
    u32 garbage[] = {36, 36, 36};
    Streams s = {0, nullptr, nullptr};
    Scratch scratch = {0, nullptr};
    vector_language::run(garbage, 0, 0, &s, &scratch);
}

TEST(VectorLanguage, BatchesFollowTheScratchSize) {
    // Temporary 0 starts as the scratch holds it (zero) and counts the batches that passed:
    // out = t0; t0 = t0 + (1, 1, 1, 1).
    struct Case {
        // A temporary takes 16 bytes per item, so with 8 of them 16384 / (8 * 16) = 128 items fit
        // in a batch, and 300 items split into 128, 128 and 44. With 16 temporaries the batch
        // halves to 64.
        u32 temporaries, scratch_bytes;
        std::vector<u32> batch_sizes;
    } cases[] = {
        {8, 16384, {128, 128, 44}},
        {16, 16384, {64, 64, 64, 64, 44}},
    };
    for (const Case &c : cases) {
        Host host(1, 300, c.scratch_bytes);
        std::vector<u32> code = {30, 0, 1, 1, 1, 1};
        constant(code, {1, 1, 1, 1});
        code.push_back(35);
        host.run(code, 1 + c.temporaries, 300, c.scratch_bytes);
        u32 item = 0;
        for (u32 b = 0; b < c.batch_sizes.size(); ++b)
            for (u32 k = 0; k < c.batch_sizes[b]; ++k, ++item)
                ASSERT_EQ(host.streams[0][item].x, float(b))
                    << c.temporaries << " temporaries, item " << item;
        EXPECT_EQ(item, 300u);
    }

    // Without temporaries no scratch is needed at all.
    Host host(1, 200, 0);
    std::vector<u32> code = {31, 0};
    constant(code, {4, 3, 2, 1});
    code.push_back(35);
    host.run(code, 1, 200, 0);
    EXPECT_EQ(host.streams[0][199], (Item{4, 3, 2, 1}));
}

TEST(VectorLanguage, Instructions) {
    const float nan = NAN;
    Item a = {1, 2, 3, 4}, b = {1, 1, 1, 1};
    struct Case {
        // In the names r marks a register operand and c a constant one, in operand order. Select
        // keeps a lane of the second operand where the first is above zero; -1, 0 and NaN all give
        // 0.
        const char *name;
        std::vector<u32> code; // registers: 0 = a, 1 = b, 2 = out
        std::vector<Item> constants;
        std::vector<u32> tail; // a register operand behind the constants
        Item expected;
    } cases[] = {
        {"add rr", {0, 2, 0, 1}, {}, {}, {2, 3, 4, 5}},
        {"subtract rc", {5, 2, 0}, {{1, 1, 1, 1}}, {}, {0, 1, 2, 3}},
        {"subtract cr", {6, 2}, {{1, 1, 1, 1}}, {0}, {0, -1, -2, -3}},
        {"multiply cc", {11, 2}, {{2, 3, 4, 5}, {2, 2, 2, 2}}, {}, {4, 6, 8, 10}},
        {"divide rr", {12, 2, 0, 1}, {}, {}, {1, 2, 3, 4}},
        {"dot rr", {16, 2, 0, 1}, {}, {}, {10, 10, 10, 10}},
        {"cross cc", {23, 2}, {{1, 0, 0, 0}, {0, 1, 0, 0}}, {}, {0, 0, 1, 0}},
        {"select cc", {27, 2}, {{1, -1, 0, nan}, {5, 6, 7, 8}}, {}, {5, 0, 0, 0}},
        {"select cr", {26, 2}, {{1, -1, 0, 1}}, {0}, {1, 0, 0, 4}},
        {"normalize", {29, 2}, {{3, 0, 4, 0}}, {}, {0.6f, 0, 0.8f, 0}},
        {"copy", {30, 2, 0}, {}, {}, {1, 2, 3, 4}},
        {"load", {31, 2}, {{9, 8, 7, 6}}, {}, {9, 8, 7, 6}},
        {"sine", {33, 2}, {{0, 1, -2, 0.5f}}, {}, {sinf(0), sinf(1), sinf(-2), sinf(0.5f)}},
    };
    for (const Case &c : cases) {
        std::vector<u32> code = c.code;
        for (const Item &k : c.constants)
            constant(code, k);
        code.insert(code.end(), c.tail.begin(), c.tail.end());
        code.push_back(35);
        Host host(3, 3, 0);
        for (u32 i = 0; i < 3; ++i) {
            host.streams[0][i] = a;
            host.streams[1][i] = b;
        }
        host.run(code, 3, 3, 0);
        for (u32 i = 0; i < 3; ++i)
            EXPECT_EQ(host.streams[2][i], c.expected) << c.name;
    }

    // A zero vector normalizes to NaN in every lane.
    Host host(1, 1, 0);
    std::vector<u32> code = {29, 0};
    constant(code, {0, 0, 0, 0});
    code.push_back(35);
    host.run(code, 1, 1, 0);
    Item r = host.streams[0][0];
    EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z) && std::isnan(r.w));
}

TEST(VectorLanguage, DestinationMayBeAnOperand) {
    Host host(2, 20, 0);
    for (u32 i = 0; i < 20; ++i)
        host.streams[0][i] = {float(i), 1, 2, 3};
    // copy r0 onto itself, r0 = r0 + r0, r1 = r0 x r0 (zero), r1 = r1 + r0
    host.run({30, 0, 0, 0, 0, 0, 0, 20, 1, 0, 0, 0, 1, 1, 0, 35}, 2, 20, 0);
    // Item 5 starts as (5, 1, 2, 3): doubling r0 gives (10, 2, 4, 6), the cross product of r0 with
    // itself is zero, and adding r0 leaves r1 equal to it.
    for (u32 i = 0; i < 20; ++i) {
        EXPECT_EQ(host.streams[0][i], (Item{2.0f * i, 2, 4, 6}));
        EXPECT_EQ(host.streams[1][i], (Item{2.0f * i, 2, 4, 6}));
    }
}

TEST(VectorLanguage, RandomFromStateZero) {
    set_random_state(0);
    Host host(1, 2, 0);
    host.run({34, 0, 35}, 1, 2, 0);
    Item r = host.streams[0][0];
    EXPECT_NEAR(r.w, 0.2360680f, 1e-6f);
    EXPECT_NEAR(r.z, 0.2785669f, 1e-6f);
    EXPECT_NEAR(r.y, 0.8195338f, 1e-6f);
    EXPECT_NEAR(r.x, 0.6678669f, 1e-6f);
    EXPECT_NE(host.streams[0][1], r);
    set_random_state(0);
    // This is about 0.236068, the value found in w above, so w takes the first number drawn after
    // the state is set.
    EXPECT_EQ(random_float(), float(1013904223u) * 0x1p-32f);
}

TEST(VectorLanguage, NamedConstantsAreWrittenEverywhere) {
    // r0 = (0,0,0,0) + time; r0 = r0 * time
    std::vector<u32> code = {3, 0};
    constant(code, {0, 0, 0, 0});
    constant(code, {0, 0, 0, 0});
    code.push_back(9);
    code.push_back(0);
    code.push_back(0);
    constant(code, {0, 0, 0, 0});
    code.push_back(35);
    u32 time = IdString32("time").id();
    // Offsets count bytes: words 6 and 13 start the second operand of the add and the constant of
    // the multiply, giving 24 and 52. The entry named other covers the add's first operand, which
    // stays zero, so the result is (0 + 3) * 3 = 9.
    NamedConstant constants[] = {{time, 24}, {time, 52}, {IdString32("other").id(), 8}};
    ASSERT_TRUE(validate(code.data(), u32(code.size()), 1, 1, constants, 3));
    const float t[4] = {3, 3, 3, 3};
    set_named_constant(code.data(), constants, 3, IdString32("time"), t);

    Host host(1, 1, 0);
    host.run(code, 1, 1, 0);
    EXPECT_EQ(host.streams[0][0], (Item{9, 9, 9, 9}));

    // Offsets that do not address a constant operand are refused.
    for (u32 offset : {0u, 4u, 12u, 28u, 44u, 60u, 68u, 1000u}) {
        // Refused are the opcode at 0, the destinations at 4 and 44, the insides of constants at
        // 12, 28 and 60, the end word at 68 and an offset past the program's 72 bytes.
        NamedConstant bad = {time, offset};
        EXPECT_FALSE(validate(code.data(), u32(code.size()), 1, 1, &bad, 1)) << offset;
    }
}

TEST(VectorLanguage, ValidateRefusesUnsafePrograms) {
    struct Case {
        std::vector<u32> code;
        u32 registers, streams;
        bool ok;
    } cases[] = {
        {{0, 1, 0, 1, 35}, 2, 1, true},
        {{0, 2, 0, 1, 35}, 2, 1, false}, // destination beyond R
        {{0, 1, 0, 9, 35}, 2, 1, false}, // operand beyond R
        {{0, 1, 0, 1}, 2, 1, false},     // no end
        {{0, 1, 0}, 2, 1, false},        // instruction cut short
        {{36, 35}, 2, 1, false},         // unknown opcode
        {{35}, 65, 1, false},            // too many registers
        {{35}, 1, 2, false},             // more streams than registers
        {{34, 0, 35}, 1, 1, true},
        {{31, 0, 7, 7, 7, 7, 35}, 1, 0, true}, // constant words are not register indices
    };
    for (const Case &c : cases)
        EXPECT_EQ(validate(c.code.data(), u32(c.code.size()), c.registers, c.streams, nullptr, 0), c.ok)
            << ::testing::PrintToString(c.code);
}

TEST(VectorLanguage, UnknownOpcodeAsserts) {
    CrashCapture capture;
    u32 code[] = {36, 0, 35};
    alignas(16) Item item = {};
    float *pointers[1] = {&item.x};
    u32 strides[1] = {16};
    Registers registers = {1, pointers, strides};
    // execute is called directly because validate refuses opcode 36, so the assert could not be
    // reached through Host.
    EXPECT_EQ(capture.exit_code_of([&] { vector_language_internal::execute(code, 1, &registers); }),
              0xFA718003u);
    ASSERT_EQ(capture.reports.size(), 1u);
    EXPECT_EQ(capture.reports[0].message, "Unknown opcode.");
    EXPECT_NE(capture.reports[0].details.find("in function `vector_language_internal::execute`"),
              std::string::npos);
}

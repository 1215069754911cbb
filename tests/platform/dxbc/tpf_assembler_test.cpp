/*
 * Checks the shader assembler in three ways: token words for small programs, exact messages for
 * refused sources, and whole shaders passed to external tools. The encoding tests turn source text
 * into a container with assembled, and program_tokens copies the code chunk out as 32-bit words.
 * Tests that look at signatures open the same container again and read ISGN or OSGN themselves.
 * The last test writes its shaders to a temporary directory and runs vkd3d-compiler and spirv-val
 * on them, so both have to be on the PATH.
 */
#include "dxbc/dxbc_container.h"
#include "game_data/terrain_shaders.h"
#include "game_data/text_shaders.h"
#include "platform/dxbc/assembled_shader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace tarrowen::test {
namespace {

// A textured, vertex-coloured pass like the debug GUI's.
const char *const GUI_VS = R"(vs_5_0
dcl_globalFlags refactoringAllowed
dcl_constantbuffer cb0[4], immediateIndexed
dcl_input v0.xy : POSITION0
dcl_input v1.xyzw : COLOR0
dcl_input v2.xy : TEXCOORD0
dcl_output_siv o0.xyzw, position
dcl_output o1.xyzw : COLOR0
dcl_output o2.xy : TEXCOORD0
dcl_temps 1
mul r0.xyzw, v0.yyyy, cb0[1].xyzw
mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw
add o0.xyzw, r0.xyzw, cb0[3].xyzw   // translation row
mov o1.xyzw, v1.xyzw
mov o2.xy, v2.xyxx
ret
)";

// Puts saturate and source negation into one instruction, so the compile test at the end feeds
// both modifiers to vkd3d. v0 is declared but not read; the sample takes its coordinates from v2.
const char *const GUI_PS = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_input_ps linear v1.xyzw : COLOR0
dcl_input_ps linear v2.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v2.xyxx, t0.xyzw, s0
mul_sat o0.xyzw, r0.xyzw, -v1.xyzw
ret
)";

// Level 0 of t0, whatever the coordinates' derivatives: sample_l has the most operands.
const char *const LEVEL_ZERO_PS = R"(ps_5_0
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v2.xy : TEXCOORD0
dcl_output o0.xyzw
dcl_temps 1
sample_l r0.xyzw, v2.xyxx, t0.xyzw, s0, l(0.0)
mov o0.xyzw, r0.xyzw
ret
)";

// Copies out the chunk tagged code. The ps_5_0 and vs_5_0 tests find their program under SHEX, the
// default, while the vs_4_0 tests have to pass SHDR. The open is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value; a bad container therefore fails here
// and the caller still runs on.
std::vector<u32> program_tokens(const std::vector<u8> &container,
                                u32 code = dxbc::fourcc('S', 'H', 'E', 'X')) {
    dxbc::ContainerReader reader;
    EXPECT_EQ(reader.open(container.data(), container.size()), dxbc::ContainerError::NONE);
    const dxbc::Chunk shex = reader.find(code);
    std::vector<u32> tokens(shex.size / 4);
    // An absent chunk has null data, so there is nothing to copy.
    if (shex.data) memcpy(tokens.data(), shex.data, shex.size);
    return tokens;
}

TEST(TpfAssembler, constant_red_pixel_shader_has_the_hand_computed_tokens_and_signatures) {
    const std::vector<u8> container = assembled(CONSTANT_RED_PS);
    // The top byte of an instruction's first word is its length in tokens: 0x08000036 is a mov of
    // 8, one for the opcode, two for the destination and five for the immediate with its four
    // values. The second word counts the whole program: 2 + 3 + 8 + 1 = 14.
    const std::vector<u32> expected = {
        0x00000050, 14,                                                      // ps_5_0, length in tokens
        0x03000065, 0x001020F2, 0,                                           // dcl_output o0.xyzw
        0x08000036, 0x001020F2, 0, 0x00004002, 0x3F800000, 0, 0, 0x3F800000, // mov o0.xyzw, l(1, 0, 0, 1)
        0x0100003E,                                                          // ret
    };
    EXPECT_EQ(program_tokens(container), expected);

    dxbc::ContainerReader reader;
    ASSERT_EQ(reader.open(container.data(), container.size()), dxbc::ContainerError::NONE);
    const dxbc::Chunk isgn = reader.find(dxbc::fourcc('I', 'S', 'G', 'N'));
    // The shader declares no inputs, yet the chunk is present and consists of its two header words
    // alone.
    ASSERT_EQ(isgn.size, 8u);
    const dxbc::Chunk osgn = reader.find(dxbc::fourcc('O', 'S', 'G', 'N'));
    // One element: name offset 32, index 0, no system value, float, register 0, mask xyzw.
    const u32 element[8] = {1, 8, 32, 0, 0, 3, 0, 0x0F};
    // The two header words and one six-word element take 8 + 24 = 32 bytes, so the name starts at
    // 32. Its 10 bytes with the terminator round up to 12.
    ASSERT_EQ(osgn.size, 32u + 12u); // "SV_Target" and its terminator, padded to 4
    EXPECT_EQ(memcmp(osgn.data, element, sizeof(element)), 0);
    EXPECT_STREQ((const char *)osgn.data + 32, "SV_Target");
}

TEST(TpfAssembler, saturate_write_masks_swizzles_and_negation_encode) {
    // The write mask starts at bit 4: x|z is 1 + 4 = 5, hence 0x52. A swizzle starts there too,
    // with two bits per component and x first: wzyx is 3 + (2 << 2) + (1 << 4) = 0x1B, hence the
    // 1B6 at the end of the operand. Bit 31 announces the extended word that follows, and the
    // register number comes after that.
    const std::vector<u32> expected = {
        0x00010040, 9,             // vs_4_0
        0x06002036,                // mov, 6 tokens, saturate
        0x00100052, 1,             // r1.xz: temp, mask x|z
        0x801011B6, 0x00000041, 2, // -v2.wzyx: input, swizzle 3 2 1 0, extended: negate
        0x0100003E,
    };
    EXPECT_EQ(
        program_tokens(assembled("vs_4_0\nmov_sat r1.xz, -v2.wzyx\nret\n"), dxbc::fourcc('S', 'H', 'D', 'R')),
        expected);
}

// A constant buffer element read at a temp's component plus a number: the number, then the temp with
// one component selected.
TEST(TpfAssembler, a_relative_constant_buffer_read_encodes_its_number_then_its_temp) {
    // The source operand fills five of the mov's 8 tokens: its own word, buffer 0, the number 9,
    // then the two words of r2.y. In 0x06208E46, bits 20-21 say that there are two indices, and
    // the 3 in bits 25-27 marks the second as a number plus a register.
    const std::vector<u32> expected = {
        0x00010040, 11,    // vs_4_0
        0x08000036,        // mov, 8 tokens
        0x001000F2, 1,     // r1.xyzw
        0x06208E46, 0,  9, // cb0[... + 9].xyzw: second index a number plus a relative temp
        0x0010001A, 2,     // r2.y
        0x0100003E,
    };
    EXPECT_EQ(program_tokens(assembled("vs_4_0\nmov r1.xyzw, cb0[r2.y + 9].xyzw\nret\n"),
                             dxbc::fourcc('S', 'H', 'D', 'R')),
              expected);
}

// Flow control carries its test in bit 18 and no destination; integer textures return type 4.
TEST(TpfAssembler, flow_control_comparisons_and_integer_textures_encode) {
    const std::vector<u8> container = assembled(R"(ps_5_0
dcl_resource_texture2d (uint,uint,uint,uint) t1
dcl_output o0.xyzw
dcl_temps 1
mov r0.x, l(0)
loop
uge r0.y, r0.x, l(3)
breakc_nz r0.y
iadd r0.x, r0.x, l(1)
endloop
if_z r0.x
movc o0.xyzw, r0.yyyy, l(1.0), l(0.0)
endif
ld r0.xyzw, r0.xxxx, t1.xyzw
ret
)");
    // Kept in a variable because the expected header below takes its length word from it.
    const std::vector<u32> tokens = program_tokens(container);
    // Spells out the start of the program, up to and including breakc_nz. The instructions after
    // it are covered by the searches further down.
    const std::vector<u32> expected = {
        0x00000050, u32(tokens.size()), // ps_5_0
        0x04001858, 0x00107000,
        1,          0x4444, // dcl_resource_texture2d (uint x4) t1
        0x03000065, 0x001020F2,
        0,             // dcl_output o0.xyzw
        0x02000068, 1, // dcl_temps 1
        0x05000036, 0x00100012,
        0,          0x00004001,
        0,          // mov r0.x, l(0)
        0x01000030, // loop
        0x07000050, 0x00100022,
        0,          0x00100006,
        0,          0x00004001,
        3, // uge r0.y, r0.x, l(3)
        0x03040003, 0x00100556,
        0, // breakc_nz r0.y
    };
    // Stops the test here if the program came out short, since the loop below indexes tokens by
    // the length of expected.
    ASSERT_GE(tokens.size(), expected.size());
    // Starts behind the two header words. The expected length was taken from the tokens
    // themselves, so comparing it would prove nothing.
    for (u32 i = 2; i < expected.size(); ++i)
        EXPECT_EQ(tokens[i], expected[i]) << "token " << i;
    // endloop, if_z (test bit clear), endif and ret stand where they belong.
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), 0x01000016u), tokens.end());
    // With bit 18 set, as if_nz has it, this word would be 0x0304001F.
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), 0x0300001Fu), tokens.end());
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), 0x01000015u), tokens.end());
    // As the last token, ret also shows that no padding follows the code.
    EXPECT_EQ(tokens.back(), 0x0100003Eu);
}

// Reads a structured, a raw and a typed buffer, drops pixels and writes depth.
const char *const BUFFER_DEPTH_PS = R"(ps_5_0
dcl_resource_structured t0, 16
dcl_resource_raw t1
dcl_resource_buffer (float,float,float,float) t2
dcl_input_ps_siv linear noperspective v0.xyzw, position
dcl_output o0.xyzw
dcl_output oDepth
dcl_temps 2
ftou r1.x, v0.x
ld_structured r0.xyzw, r1.x, l(0), t0.xyzw
ld_raw r1.y, l(4), t1.x
ld r1.zw, r1.xxxx, t2.xyzw
discard_nz r1.y
mov o0.xyzw, r0.xyzw
mov oDepth, r1.z
ret
)";

TEST(TpfAssembler, buffer_loads_discard_and_depth_output_encode) {
    const std::vector<u8> container = assembled(BUFFER_DEPTH_PS);
    const std::vector<u32> tokens = program_tokens(container);
    // Each run is one complete instruction, and its first word gives the run's own length:
    // 0x090000A7 heads nine words. oDepth is the single word 0x0000C001 because it has no register
    // number, so its mov takes 4 tokens where a mov to an indexed register takes 5.
    const std::vector<std::vector<u32>> runs = {
        {0x040000A2, 0x00107000, 0, 16},     // dcl_resource_structured t0, 16
        {0x030000A1, 0x00107000, 1},         // dcl_resource_raw t1
        {0x04000858, 0x00107000, 2, 0x5555}, // dcl_resource_buffer (float x4) t2
        {0x02000065, 0x0000C001},            // dcl_output oDepth
        {0x090000A7, 0x001000F2, 0, 0x00100006, 1, 0x00004001, 0, 0x00107E46, 0}, // ld_structured
        {0x070000A5, 0x00100022, 1, 0x00004001, 4, 0x00107006, 1},                // ld_raw r1.y
        {0x0304000D, 0x00100556, 1},                                              // discard_nz r1.y
        {0x04000036, 0x0000C001, 0x00100AA6, 1},                                  // mov oDepth, r1.z
    };
    // Searches the whole program for each run, so the test does not depend on where an instruction
    // stands or on what lies between two of them.
    for (const std::vector<u32> &run : runs)
        EXPECT_NE(std::search(tokens.begin(), tokens.end(), run.begin(), run.end()), tokens.end())
            << "missing the run starting 0x" << std::hex << run[0];

    // SV_Depth: its system value, no register, one component.
    dxbc::ContainerReader reader;
    ASSERT_EQ(reader.open(container.data(), container.size()), dxbc::ContainerError::NONE);
    const dxbc::Chunk osgn = reader.find(dxbc::fourcc('O', 'S', 'G', 'N'));
    // Two header words and two elements of six words, one for o0 and one for oDepth. The names lie
    // behind them, so the chunk must be at least this large before the copy.
    u32 words[2 + 12];
    ASSERT_GE(osgn.size, sizeof words);
    memcpy(words, osgn.data, sizeof words);
    EXPECT_EQ(words[0], 2u);
    // Skips the header and the element of o0. Within an element the words are name offset,
    // semantic index, system value, component type, register and mask, which is why 2, 4 and 5 are
    // checked below.
    const u32 *depth = words + 2 + 6;
    // The name offset counts from the start of the chunk's data, not from the element.
    EXPECT_STREQ((const char *)osgn.data + depth[0], "SV_Depth");
    EXPECT_EQ(depth[2], 65u);
    EXPECT_EQ(depth[4], 0xFFFFFFFFu);
    EXPECT_EQ(depth[5], 1u);
}

// The vertex program's instance index: an unsigned SV_InstanceID element of the input signature.
TEST(TpfAssembler, an_instance_index_input_declares_its_system_value) {
    // The program does nothing but declare the input, so the signature element has to come from
    // the declaration and not from a use of v1.
    const std::vector<u8> container = assembled("vs_5_0\ndcl_input_sgv v1.x, instance_id\nret\n");
    const std::vector<u32> tokens = program_tokens(container);
    // The last word is the system value. The same 8 has to turn up in the signature, as checked
    // below.
    const std::vector<u32> run = {0x04000060, 0x00101012, 1, 8}; // dcl_input_sgv v1.x, instance_id
    EXPECT_NE(std::search(tokens.begin(), tokens.end(), run.begin(), run.end()), tokens.end());
    dxbc::ContainerReader reader;
    ASSERT_EQ(reader.open(container.data(), container.size()), dxbc::ContainerError::NONE);
    const dxbc::Chunk isgn = reader.find(dxbc::fourcc('I', 'S', 'G', 'N'));
    u32 words[2 + 6];
    ASSERT_GE(isgn.size, sizeof words);
    memcpy(words, isgn.data, sizeof words);
    // One element, which fills words 2 to 7: name offset, semantic index, system value, type,
    // register, mask.
    EXPECT_EQ(words[0], 1u);
    EXPECT_STREQ((const char *)isgn.data + words[2], "SV_InstanceID");
    EXPECT_EQ(words[4], 8u) << "system value";
    EXPECT_EQ(words[5], 1u) << "unsigned";
    EXPECT_EQ(words[6], 1u) << "register";
}

// Calls the assembler directly, because the assembled helper would report each refusal as a test
// failure.
TEST(TpfAssembler, bad_source_is_refused_with_its_line) {
    struct Case {
        const char *source;
        const char *error;
    };
    const Case cases[] = {
        {"gs_5_0\nret\n", "line 1: unknown profile 'gs_5_0'"},
        {"vs_5_0\nfoo r0, r1\nret\n", "line 2: unknown instruction 'foo'"},
        {"vs_5_0\n\nmov l(1.0), r0\nret\n", "line 3: an immediate cannot be written"},
        {"vs_5_0\nmov r0.yx, r1\nret\n", "line 2: bad component selection"},
        {"vs_5_0\ndcl_input v0.xyzw\nret\n", "line 2: semantic expected after ':'"},
        {"vs_5_0\nadd r0, r1\nret\n", "line 2: add takes 2 sources"},
        {"vs_5_0\nmov r0, l(1.0, 2.0)\nret\n", "line 2: an immediate has 1 or 4 values"},
        {"vs_5_0\nmov r0, cb0[r1 + 2]\nret\n", "line 2: a relative element is cbN[rM.x + element]"},
        {"ps_5_0\nret\nmov o0, r0\n", "line 3: code after ret"},
        {"ps_5_0\nmov o0, r0\n", "line 2: program must end with ret"},
        {"vs_5_0\nmov r0, r1 r2\nret\n", "line 2: unexpected 'r2'"},
        {"vs_5_0\ndcl_input vThreadID.x\nret\n", "line 2: vThreadID is for compute shaders"},
        {"cs_5_0\ndcl_thread_group 64, 1\nret\n", "line 2: three group sizes expected"},
        {"cs_5_0\ndcl_uav_raw t0\nret\n", "line 2: unordered-access view expected"},
        {"cs_5_0\ndcl_uav_typed_texture2d (float,float,float,float) t0\nret\n",
         "line 2: unordered-access view expected"},
        {"ps_5_0\ndcl_resource_structured t0, 6\nret\n",
         "line 2: a structure stride (a multiple of 4) expected"},
        {"ps_5_0\ndcl_resource_raw u0\nret\n", "line 2: resource expected"},
        {"vs_5_0\nmov oDepth, r0.x\nret\n", "line 2: oDepth is for pixel shaders"},
        {"ps_5_0\nmov r0.x, oDepth\nret\n", "line 2: oDepth cannot be read"},
        {"ps_5_0\ndcl_input oDepth\nret\n", "line 2: oDepth is declared with dcl_output"},
        {"ps_5_0\ndcl_input_sgv v1.x, instance_id\nret\n", "line 2: dcl_input_sgv is for vertex shaders"},
        {"vs_5_0\ndcl_input_sgv v1.x, vertex_id\nret\n", "line 2: only the instance_id system value"},
    };
    for (const Case &c : cases) {
        // A new allocator and array per case, so that nothing left by one refused source reaches
        // the next.
        TestAllocator a;
        Array<u8> out(a);
        char error[160];
        EXPECT_FALSE(dxbc::assemble(c.source, out, error, sizeof(error))) << c.source;
        // Compares the whole text, so a message has to fit the buffer with its terminator to pass.
        EXPECT_STREQ(error, c.error) << c.source;
    }
}

// A matrix row of a palette at the index a vertex brings.
const char *const PALETTE_VS = R"(vs_5_0
dcl_constantbuffer cb0[40], dynamicIndexed
dcl_input v0.xyz : POSITION0
dcl_input v1.xyzw : BLENDINDICES0
dcl_output_siv o0.xyzw, position
dcl_temps 1
ishl r0.xyzw, v1.xyzw, l(2, 2, 2, 2)
mov o0.xyzw, cb0[r0.w + 8].xyzw
ret
)";

// vkd3d's own compiler turns each assembled shader into SPIR-V that the SPIR-V validator accepts.
TEST(TpfAssembler, every_shader_compiles_with_vkd3d_and_validates_as_spirv) {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X
    // characters in place.
    char dir[] = "/tmp/ulm_tpf_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The generated sources are kept in named strings because the table below stores their c_str()
    // pointers, which have to stay valid until the loop ends.
    const std::string text_ps = game_data::text_ps(false), weighted_text_ps = game_data::text_ps(true);
    const std::string terrain_ps = game_data::terrain_ps({{0.5f, 0.4f, 0.3f}, {0.2f, 0.7f, 0.2f}});
    const std::string textured_terrain_ps =
        game_data::terrain_ps({{0.5f, 0.4f, 0.3f}, {1, 1, 1}}, {true, false, true, false});
    // The names become file names in shell commands that are not quoted, so they must contain no
    // spaces or shell characters.
    const std::pair<const char *, const char *> shaders[] = {
        {"pass_through_vs", PASS_THROUGH_VS},
        {"constant_red_ps", CONSTANT_RED_PS},
        {"gui_vs", GUI_VS},
        {"gui_ps", GUI_PS},
        {"buffer_depth_ps", BUFFER_DEPTH_PS},
        {"level_zero_ps", LEVEL_ZERO_PS},
        {"palette_vs", PALETTE_VS},
        {"raw_write_cs", RAW_WRITE_CS},
        {"thread_id_cs", THREAD_ID_CS},
        {"text_vs", game_data::TEXT_VS},
        {"text_ps", text_ps.c_str()},
        {"weighted_text_ps", weighted_text_ps.c_str()},
        {"terrain_vs", game_data::TERRAIN_VS},
        {"terrain_ps", terrain_ps.c_str()},
        {"textured_terrain_ps", textured_terrain_ps.c_str()}};
    for (const auto &shader : shaders) {
        const std::vector<u8> container = assembled(shader.second);
        // assembled has already recorded the assembler's message; this adds the shader's name and
        // stops before an empty file reaches the compiler.
        ASSERT_FALSE(container.empty()) << shader.first;
        const std::string base = std::string(dir) + "/" + shader.first;
        FILE *f = fopen((base + ".dxbc").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(container.data(), 1, container.size(), f);
        // Closed before the compiler starts, so that the buffered bytes are in the file when it is
        // read.
        fclose(f);
        // The compiler starts the log with > and the validator appends to it with >>, so neither
        // tool's messages mix with the test's output.
        const std::string compile = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o " + base + ".spv " + base +
                                    ".dxbc > " + base + ".log 2>&1";
        // A missing tool also gives a nonzero status and fails the test. With EXPECT the loop goes
        // on, so one bad shader does not hide the results of those after it.
        EXPECT_EQ(system(compile.c_str()), 0) << shader.first << ": " << compile;
        const std::string validate = "spirv-val " + base + ".spv >> " + base + ".log 2>&1";
        EXPECT_EQ(system(validate.c_str()), 0) << shader.first << ": " << validate;
        // The files go whether or not the tools succeeded, since the rmdir after the loop removes
        // only an empty directory.
        unlink((base + ".dxbc").c_str());
        unlink((base + ".spv").c_str());
        unlink((base + ".log").c_str());
    }
    rmdir(dir);
}

} // namespace
} // namespace tarrowen::test

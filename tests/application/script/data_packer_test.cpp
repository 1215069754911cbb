/*
 * Checks the packing of script values into bits: first the bit writer and reader alone, then round
 * trips through Lua, then the refusals. Two Lua functions wrap the packer, so a case is one line
 * of script whose result is compared as text. Packing goes through the shared templates and
 * details buffers, while unpacking parses its templates into a local array. Both sides need the
 * same template list, because the bytes carry no types.
 */
#include "application/script/utility/data_packer.h"
#include "foundation/memory/generic_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "script_module_test_support.h"

#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace tarrowen::data_packer;

namespace {

// pack(templates, data) -> the used details bytes; templates and data stand at arguments 3 and 4,
// where the leaderboard module has them.
int pack(lua_State *L) {
    // Forces exactly two arguments, then each nil inserted at index 1 shifts them up by one:
    // templates move from 1 to 3, data from 2 to 4.
    lua_settop(L, 2);
    lua_pushnil(L);
    lua_insert(L, 1);
    lua_pushnil(L);
    lua_insert(L, 1);
    LuaStack stack{L, 0, 0};
    const u32 count = parse_data_templates(templates, stack, 3);
    // The buffer is shared between calls, so bits of an earlier pack must not show up in this
    // result.
    memset(details, 0, sizeof details);
    const u32 bytes = pack_data(memory_globals::generic_allocator(), count, stack);
    // The length is passed along because packed bytes may contain zeros.
    lua_pushlstring(L, reinterpret_cast<const char *>(details), bytes);
    return 1;
}

// unpack(bytes, templates) -> the sequence.
int unpack(lua_State *L) {
    size_t size = 0;
    const char *bytes = luaL_checklstring(L, 1, &size);
    LuaStack stack{L, 0, 0};
    DataTemplate tmpl[MAX_TEMPLATES];
    const u32 count = parse_data_templates(tmpl, stack, 2);
    unpack_data(memory_globals::generic_allocator(), reinterpret_cast<const u8 *>(bytes), u32(size), tmpl,
                count, stack);
    return 1;
}

} // namespace

class DataPackerTest : public ScriptModuleTest {
protected:
    void SetUp() override {
        ScriptModuleTest::SetUp();
        set_function("INT", script_int);
        set_function("UINT", script_uint);
        set_function("STRING", script_string);
        set_function("pack", pack);
        set_function("unpack", unpack);
        // BOOL and NUMBER are plain numbers, while INT, UINT and STRING are functions that take a
        // size. seq needs tostring because table.concat raises on booleans.
        ASSERT_EQ(run("BOOL, NUMBER = 0, 1\n"
                      "function round(t, d) return unpack(pack(t, d), t) end\n"
                      "function seq(t) local s = {} for i = 1, #t do s[i] = tostring(t[i]) end\n"
                      "  return table.concat(s, ',') end"),
                  "");
    }
};

// Runs without the fixture, so it starts and stops the memory globals itself. The inner block
// destroys the writer before the shutdown.
TEST(DataPackerBits, FillEachByteFromTheTopDown) {
    memory_globals::init();
    {
        BitWriter w(memory_globals::generic_allocator());
        // 5 in 3 bits is 101 and 3 in 5 bits is 00011, together 10100011 or 0xA3. Wider values go
        // in low byte first, so 0xABCD becomes CD AB.
        w.write(5, 3);
        w.write(3, 5);
        w.write(0xABCD, 16);
        w.write(0xF, 4);
        w.write(0xABC, 12);
        ASSERT_EQ(w.bytes.size(), 5u);
        EXPECT_EQ(w.bytes[0], 0xA3);
        EXPECT_EQ(w.bytes[1], 0xCD);
        EXPECT_EQ(w.bytes[2], 0xAB);
        EXPECT_EQ(w.bytes[3], 0xFC); // 4 bits, then 0xC in the low nibble
        EXPECT_EQ(w.bytes[4], 0xAB);
        BitReader r{w.bytes.data(), 5 * 8};
        EXPECT_EQ(r.read(3), 5u);
        EXPECT_EQ(r.read(5), 3u);
        EXPECT_EQ(r.read(16), 0xABCDu);
        EXPECT_EQ(r.read(4), 0xFu);
        EXPECT_EQ(r.read(12), 0xABCu);
        // Past the end: zeros, the pointer stays within the bytes.
        EXPECT_EQ(r.read(32), 0u);
        EXPECT_EQ(r.p, w.bytes.data() + 5);
    }
    memory_globals::shutdown();
}

TEST_F(DataPackerTest, PacksAndUnpacksEveryKind) {
    // In the first case true is 1, -1 in 3 bits is 111 and 9 in 4 bits is 1001, which gives 1111
    // 1001 or f9. Read as signed, the 5 bits of 17 (10001) give 17 - 32 = -15. STRING(3) takes
    // four bytes: 'ab' is padded with zeros, 'abcd' fills them without a terminator and 'abcdef'
    // is cut.
    expect_cases({
        {"hex(pack({BOOL, INT(3), UINT(4)}, {true, -1, 9}))", "f9"},
        {"seq(round({BOOL, INT(3), UINT(4)}, {true, -1, 9}))", "true,-1,9"},
        {"seq(round({BOOL, BOOL}, {false, true}))", "false,true"},
        {"hex(pack({INT(1)}, {-1})), seq(round({INT(1), UINT(1)}, {-1, 1}))", "80 | -1,1"},
        {"seq(round({INT(32), UINT(32)}, {-1, 4294967295}))", "-1,4294967295"},
        {"seq(round({INT(32), INT(32)}, {-2147483648, 2147483647}))", "-2147483648,2147483647"},
        // The same bits seen signed and unsigned.
        {"seq(unpack(pack({INT(5)}, {-1}), {UINT(5)})), seq(unpack(pack({UINT(5)}, {17}), {INT(5)}))",
         "31 | -15"},
        {"hex(pack({INT(16)}, {0xABCD}))", "cdab"},
        // Numbers keep single precision.
        {"round({NUMBER}, {0.1})[1] == 0.1, round({NUMBER}, {0.1})[1]", "false | 0.1"},
        {"hex(pack({NUMBER}, {1}))", "0000803f"},
        {"hex(pack({STRING(3)}, {'ab'})), round({STRING(3)}, {'ab'})[1]", "61620000 | ab"},
        {"hex(pack({STRING(3)}, {'abcd'})), round({STRING(3)}, {'abcd'})[1]", "61626364 | abcd"},
        {"hex(pack({STRING(3)}, {'abcdef'})), round({STRING(3)}, {'abcdef'})[1]", "61626364 | abcd"},
        {"seq(round({BOOL, STRING(2), UINT(7)}, {true, 'x', 100}))", "true,x,100"},
        {"next(unpack('', {})), #pack({}, {})", "nil | 0"},
    });
}

TEST_F(DataPackerTest, RefusesWhatDoesNotFit) {
    // 64 values of 32 bits fill the 256 bytes exactly, whereas STRING(256) needs 256 + 1. The case
    // with 65 templates has no data, yet reports the templates, since they are parsed first.
    expect_cases({
        {"(function() local t, d = {}, {} for i = 1, 64 do t[i] = UINT(32) d[i] = i end\n"
         "  return #pack(t, d), round(t, d)[64] end)()",
         "256 | 64"},
        {"pack({STRING(256)}, {'x'})",
         "error: Packed data takes 257 bytes but the buffer is only 256 bytes large."},
        {"(function() local t = {} for i = 1, 65 do t[i] = BOOL end return pack(t, {}) end)()",
         "error: Too many template types specified. Max is 64."},
        {"pack({BOOL, 2}, {true, 1})",
         "error: Template element 2 is none of BOOL, NUMBER, INT, UINT and STRING."},
        {"pack({'x'}, {})", "error: Template element 1 is none"},
        {"pack({{}}, {})", "error: Template element 1 is none"},
        {"pack({BOOL}, {1})",
         "error: Template specified bool at index 1 but data at that index is not a bool."},
        {"pack({BOOL, NUMBER}, {true, 'x'})",
         "error: Template specified number at index 2 but data at that index is not a number."},
        {"pack({INT(2)}, {})",
         "error: Template specified integer at index 1 but data at that index is not a number."},
        {"pack({UINT(2)}, {false})",
         "error: Template specified unsigned integer at index 1 but data at that index is not a number."},
        {"pack({STRING(2)}, {3})",
         "error: Template specified string at index 1 but data at that index is not a string."},
        {"pack({NUMBER}, {-math.huge})", "error: Invalid float in get_float."},
        {"INT(33)", "error: INT cannot be larger than 32 bits"},
        {"INT(0)", "error: INT cannot be smaller than 1 bit"},
        {"UINT(33)", "error: UINT cannot be larger than 32 bits"},
        {"UINT(-1)", "error: UINT cannot be smaller than 1 bit"},
        {"STRING(0)", "error: STRING cannot be smaller than 1 character"},
        {"INT('x')", "error: "},
    });
}

TEST_F(DataPackerTest, ReadsNoFurtherThanTheDetails) {
    // UINT(8) finds four ones left, which land in its low half, hence 15. Strings are not aligned
    // to bytes: after BOOL each letter is read one bit late, and 'a' still comes out because its
    // own top bit and that of the next byte are both 0.
    expect_cases({
        // A template longer than the bytes at hand: missing bits are zeros, a string ends there.
        {"seq(unpack('\\255', {UINT(4), UINT(8), INT(32), BOOL}))", "15,15,0,false"},
        {"seq(unpack('ab', {STRING(10)}))", "ab"},
        {"seq(unpack('abc', {BOOL, STRING(1)}))", "false,ab"},
    });
}

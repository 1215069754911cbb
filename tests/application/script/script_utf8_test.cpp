/*
 * Tests two UTF-8 routines that differ in strictness, and the number text of StringStream. decode
 * appends code points until it meets a byte that cannot start a sequence or a sequence cut short;
 * is_valid also refuses wrong continuation bytes. The bytes C3 28 show the difference: decode
 * takes them, is_valid does not. The overload of decode that takes a Lua state raises a script
 * error instead of returning false.
 */
#include "application/script/script_utf8.h"
#include "foundation/collection/string_stream.h"
#include "lua_test_support.h"

#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

struct Decoded {
    bool whole;
    std::vector<u32> code_points;
};

Decoded decode(const std::string &bytes) {
    TestAllocator a;
    Array<u32> out(a);
    const bool whole = utf8::decode(bytes.data(), u32(bytes.size()), out);
    // Copied out because the array's allocator ends with this function.
    return {whole, std::vector<u32>(out.begin(), out.end())};
}

TEST(ScriptUtf8, DecodeGivesCodePointsAndStopsAtBytesThatStartNothingOrAreCutShort) {
    // For C3 28 the lead byte gives 3 << 6 = 0xC0 and the second byte adds 0x28, which makes 0xE8.
    const struct {
        std::string bytes;
        bool whole;
        std::vector<u32> code_points;
    } cases[] = {
        {"", true, {}},
        {"a\xC3\xA9", true, {'a', 0xE9}},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", true, {0x20AC, 0x1F600}},
        // A sequence the end cuts short fails, after what came before it.
        {"ab\xE2", false, {'a', 'b'}},
        {"a\xF0\x9F\x98", false, {'a'}},
        // Continuation bytes are not tested.
        {"\xC3\x28", true, {0xE8}},
        {"a\x80z", false, {'a'}},
        {"\xF8\x88\x80\x80\x80", false, {}},
    };
    for (const auto &c : cases) {
        const Decoded d = decode(c.bytes);
        EXPECT_EQ(d.whole, c.whole) << c.bytes;
        EXPECT_EQ(d.code_points, c.code_points) << c.bytes;
    }
}

TEST(ScriptUtf8, IsValidWantsWholeSequences) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3\xA9\xE2\x82\xAC", true},
        {"\xC3\x28", false},
        {"\xE2\x82", false},
        {"\x80", false},
        {"\xFF", false},
        {"a\xF0\x9F\x98", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8::is_valid(c.bytes.data(), u32(c.bytes.size())), c.valid) << c.bytes;
}

class ScriptUtf8Lua : public LuaTest {};

TEST_F(ScriptUtf8Lua, TextFromScriptsThatCannotBeDecodedIsALuaError) {
    set_function("decode_count", [](lua_State *L) {
        size_t length;
        const char *text = luaL_checklstring(L, 1, &length);
        Array<u32> out(*LuaEnvironment::from_state(L)->allocator);
        utf8::decode(L, text, u32(length), out);
        lua_pushinteger(L, out.size());
        return 1;
    });
    // Lua escapes are decimal: \195\169 is C3 A9, so three bytes hold two code points, and \128 is
    // the stray byte 80.
    EXPECT_EQ(run("assert(decode_count('a\\195\\169') == 2)"), "");
    EXPECT_NE(run("decode_count('a\\128')").find("invalid UTF-8"), std::string::npos);
}

TEST(ScriptNumberText, FloatsAppendInTheShortGeneralForm) {
    TestAllocator a;
    StringStream text(a);
    // Six significant digits are kept, and negative zero keeps its sign.
    text << 0.5f << ' ' << 1e20f << ' ' << -0.0f << ' ' << 1234567.0f << ' ' << 0.1f;
    EXPECT_EQ(std::string(text.data(), text.size()), "0.5 1e+20 -0 1.23457e+06 0.1");
}

} // namespace

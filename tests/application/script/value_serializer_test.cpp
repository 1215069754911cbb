/*
 * Pins down the binary form of serialized Lua values, then checks reading back, refused values,
 * the nesting limit and malformed blobs. A row pairs a Lua expression with its results as text,
 * joined by " | ", or with "error: " and the message. A blob is a 16-byte header followed by a
 * stream of values, each led by a 32-bit kind. Hand-written hex blobs take the reader where the
 * writer would not go, and the last test calls the reader directly on a stream without a header.
 */
#include "application/script/utility/value_serializer.h"
#include "script_module_test_support.h"

#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

class ValueSerializerTest : public ScriptModuleTest {};

// The expected bytes are spelled out so that a change of layout fails here even if writer and
// reader change together and still agree. Integers are little-endian. The kinds seen in these rows
// are 0 table, 1 end marker, 3 string, 4 bool, 5 Vector3, 6 Vector3Box, 7 Matrix4x4 and 9 double.
TEST_F(ValueSerializerTest, WritesTheBlobLayout) {
    // For `{a = 'x'}` the size is 0x1d = 29: table kind 4, then kind, length and text of 'x' 4 + 4
    // + 1, padding 3, the same 9 for the key 'a', and the end marker 4. `sub(33)` skips the
    // header, 16 bytes or 32 hex digits. The boxed matrix takes 16 for the header, 4 for the kind
    // and 64 for its floats, 84 in all.
    expect_cases({
        // Header {data size, type 0, version 1, 0}; a table is its kind and the end marker.
        {"hex(Script.serialize({}))", "080000000000000001000000000000000000000001000000"},
        // A double is 8-aligned from the stream's start.
        {"hex(Script.serialize(1))", "10000000000000000100000000000000"
                                     "09000000"
                                     "00000000"
                                     "000000000000f03f"},
        {"hex(Script.serialize(true)), hex(Script.serialize(false))",
         "0800000000000000010000000000000004000000"
         "01000000 | "
         "0800000000000000010000000000000004000000"
         "00000000"},
        // The value before its key; padding before each value; the end marker unaligned after the key.
        {"hex(Script.serialize({a = 'x'}))", "1d000000000000000100000000000000"
                                             "00000000"
                                             "03000000"
                                             "01000000"
                                             "78"
                                             "000000"
                                             "03000000"
                                             "01000000"
                                             "61"
                                             "01000000"},
        {"hex(Script.serialize(Vector3(1, 2, 3))):sub(33)", "05000000"
                                                            "0000803f"
                                                            "00000040"
                                                            "00004040"},
        {"hex(Script.serialize(Vector3Box(1, 2, 3))):sub(33)", "06000000"
                                                               "0000803f"
                                                               "00000040"
                                                               "00004040"},
        {"hex(Script.serialize(Matrix4x4.identity())):sub(33, 48)", "070000000000803f"},
        {"#Script.serialize(Matrix4x4Box(Matrix4x4.identity()))", "84"},
    });
}

// Numbers travel as doubles, so -0.1 returns exactly, and strings carry their length, so an
// embedded zero byte survives. Boxes come back as boxes and plain vectors and matrices as
// temporaries.
TEST_F(ValueSerializerTest, ReadsBackWhatItWrites) {
    // A row is an expression, so longer snippets are wrapped in a function that is called on the
    // spot. A table used as a key comes back as a new table, which the original cannot look up;
    // the row finds it by walking the pairs. In the last row the bytes 0000003f are the float
    // 0x3f000000, 0.5.
    expect_cases({
        {"Script.deserialize(Script.serialize(1)), Script.deserialize(Script.serialize(-0.1))", "1 | -0.1"},
        {"Script.deserialize(Script.serialize('a\\0b')) == 'a\\0b'", "true"},
        {"(function() local r = Script.deserialize(Script.serialize({1, 'two', {x = true, [false] = -2.5, n "
         "= {}}}))\n"
         "  return #r, r[1], r[2], r[3].x, r[3][false], type(r[3].n), next(r[3].n) end)()",
         "3 | 1 | two | true | -2.5 | table | nil"},
        // Keys of every kind come back as they were written.
        {"(function() local r = Script.deserialize(Script.serialize({[true] = 1, [2.5] = 2, [{}] = 3}))\n"
         "  local table_key for k in pairs(r) do if type(k) == 'table' then table_key = k end end\n"
         "  return r[true], r[2.5], r[table_key] end)()",
         "1 | 2 | 3"},
        {"Script.deserialize(Script.serialize(Vector3(1, 2, 3)))", "(1, 2, 3)"},
        {"Script.deserialize(Script.serialize(Vector3Box(1, 2, 3)))", "box(1, 2, 3)"},
        {"Script.type_name(Script.deserialize(Script.serialize(Vector3Box(1, 2, 3))))", "Vector3Box"},
        {"Script.deserialize(Script.serialize(Matrix4x4.from_translation(Vector3(1, 2, 3))))",
         "[1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 1, 2, 3, 1]"},
        {"Script.type_name(Script.deserialize(Script.serialize(Matrix4x4Box(Matrix4x4.identity()))))",
         "Matrix4x4Box"},
        // The single-precision kind is read though never written.
        {"Script.deserialize(unhex('08000000 00000000 01000000 00000000 02000000 0000003f'))", "0.5"},
    });
}

// The reader creates an unboxed Vector3 as a temporary like any other, so a script must box it to
// keep it past the clear.
TEST_F(ValueSerializerTest, ATemporaryReadBackGoesStaleAtTheNextClear) {
    ASSERT_EQ(run("v = Script.deserialize(Script.serialize(Vector3(1, 2, 3)))\n"
                  "b = Script.deserialize(Script.serialize(Vector3Box(1, 2, 3)))"),
              "");
    // Everything is read back before this call; `v` and `b` are globals so that the rows below can
    // still reach them.
    env->clear_temp_variables();
    expect_cases(
        {{"Script.type_name(v), Script.type_name(b), b", "Stale Vector3 | Vector3Box | box(1, 2, 3)"}});
}

// An unsupported value inside a table fails the whole call, just as it does on its own.
// Quaternions are refused boxed or not, and a Vector3 holding a NaN is refused while writing, so
// it does not reach a blob.
TEST_F(ValueSerializerTest, RefusesValuesItCannotWrite) {
    expect_cases({
        {"Script.serialize(print)",
         "error: Unsupported type serialized. Table, number, string, bool, Vector3, "
         "Vector3Box, Matrix4x4 and Matrix4x4Box is supported."},
        {"Script.serialize({f = print})", "error: Unsupported type serialized."},
        {"Script.serialize(nil)", "error: Unsupported type serialized."},
        {"Script.serialize(light(5))", "error: Unsupported type serialized."}, // a unit handle
        {"Script.serialize(light(0))", "error: Unsupported type serialized."},
        {"Script.serialize(Quaternion.identity())", "error: Unsupported type serialized."},
        {"Script.serialize(QuaternionBox(Quaternion.identity()))", "error: Unsupported type serialized."},
        {"Script.serialize({nan_vector3()})", "error: Invalid float in get_vector3."},
    });
}

// `nested_blob` exists because the writer refuses 101 levels, so its output could not test the
// reader's own limit. Values come before keys, so the table kinds stand in a row, followed by the
// innermost end marker, then for each outer table the key true and its end marker. Two levels give
// 4 + 8 + 12 = 24 bytes, formatted as 00000018 and reversed by byte pairs to 18000000.
TEST_F(ValueSerializerTest, NestingIsLimitedBothWays) {
    // `levels` tables, each the value of the key true in the one around it.
    ASSERT_EQ(run("function nested(levels) local t = {} local at = t\n"
                  "  for i = 2, levels do at[true] = {} at = at[true] end return t end\n"
                  "function nested_blob(levels)\n"
                  "  local data = ('00000000'):rep(levels - 1) .. '00000000 01000000' ..\n"
                  "    ('04000000 01000000 01000000'):rep(levels - 1)\n"
                  "  local size = string.format('%08x', #data:gsub('%s', '') / 2):gsub('(..)(..)(..)(..)', "
                  "'%4%3%2%1')\n"
                  "  return unhex(size .. '00000000 01000000 00000000' .. data) end"),
              "");
    // The limit also stops a table that contains itself, which would otherwise be followed without
    // end.
    expect_cases({
        {"type(Script.deserialize(Script.serialize(nested(100)))[true])", "table"},
        {"Script.serialize(nested(101))", "error: nested deeper than 100 levels"},
        {"(function() local t = {} t.t = t return Script.serialize(t) end)()",
         "error: nested deeper than 100 levels"},
        {"type(Script.deserialize(nested_blob(100)))", "table"},
        {"Script.deserialize(nested_blob(101))", "error: nested deeper than 100 levels"},
    });
}

// The header is checked first: its size, type and version, and that the blob holds as much data as
// it claims. After that the claimed size is the limit for reading, not the length of the blob.
TEST_F(ValueSerializerTest, RefusesBadBlobs) {
    // In the row with the string length 5, the size 12 less 4 for the kind and 4 for the length
    // leaves 4, so it is refused although a fifth character follows in the blob. The length
    // ffffffff must fail the same way instead of wrapping around. The double fails because padding
    // uses up the last 4 bytes.
    expect_cases({
        {"Script.deserialize('')", "error: Bad serialized data"},
        {"Script.deserialize(unhex('00000000 00000000 01000000 00000000'))", "error: Bad serialized data"},
        {"Script.deserialize(unhex('04000000 01000000 01000000 00000000 04000000'))",
         "error: Bad type for serialized data"},
        {"Script.deserialize(unhex('08000000 00000000 02000000 00000000 04000000 01000000'))",
         "error: Bad version for serialized data"},
        // The header claims more data than the blob holds.
        {"Script.deserialize(unhex('09000000 00000000 01000000 00000000 04000000 01000000'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('04000000 00000000 01000000 00000000 0a000000'))",
         "error: Unexpected datatype 10 in stream"},
        // Every read stays within the data size, also where the blob has more bytes behind it.
        {"Script.deserialize(unhex('04000000 00000000 01000000 00000000 04000000 01000000'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('0c000000 00000000 01000000 00000000 03000000 05000000 6162636465'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('0c000000 00000000 01000000 00000000 03000000 ffffffff 00000000'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('08000000 00000000 01000000 00000000 09000000 00000000'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('08000000 00000000 01000000 00000000 00000000 04000000'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('10000000 00000000 01000000 00000000 05000000 0000803f 00000040 "
         "00004040'))",
         "(1, 2, 3)"},
        {"Script.deserialize(unhex('0c000000 00000000 01000000 00000000 05000000 0000803f 00000040'))",
         "error: Bad serialized data"},
        {"Script.deserialize(unhex('0c000000 00000000 01000000 00000000 08000000 0000803f 00000040'))",
         "error: Bad serialized data"},
    });
}

// The kind ends at offset 4, so the double belongs at offset 8 of the stream. Aligning the address
// instead would add no padding here, and the read would begin in the padding bytes.
TEST_F(ValueSerializerTest, AlignsFromTheStreamStartWhereverItLies) {
    // The stream of the number 1 at an address that is 4 but not 8 aligned.
    const u8 stream[] = {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    // Aligning the buffer to 8 makes `buffer + 4` miss that alignment for certain, not by chance.
    alignas(8) u8 buffer[4 + sizeof stream];
    memcpy(buffer + 4, stream, sizeof stream);
    const u8 *cursor = buffer + 4;
    // Two more than the stream holds, to show that the reader subtracts exactly the 16 bytes it
    // used.
    u32 remaining = sizeof stream + 2;
    LuaStack stack{L, 0, 0};
    // Advances `cursor`, lowers `remaining` and leaves the value on top of the Lua stack, which is
    // why it is popped at the end.
    value_serializer_internal::unserialize_any_internal(cursor, remaining, stack);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    EXPECT_EQ(cursor, buffer + 4 + sizeof stream);
    EXPECT_EQ(remaining, 2u);
    lua_pop(L, 1);
}

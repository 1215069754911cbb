/*
 * Checks how ShaderData lays out variables and context slots in one buffer, and how values survive
 * when that layout changes. Variables are collected first; finalize() then sorts them by class and
 * name, drops duplicates and assigns offsets, and values can be written through those offsets.
 * Adding a variable ends that state until the store is finalized again. The helpers read and write
 * the raw buffer, and a variable's index has to be looked up anew after each layout.
 */
#include "engine/renderer/resources/shader_data.h"
#include "foundation/utility/id_string.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cstring>
#include <vector>

namespace tarrowen::test {
namespace {

u32 id32(const char *name) {
    return IdString32(name).id();
}

// Offset and stride stay 0 here, because finalize() works out the layout.
ShaderVariableDeclaration var(u32 klass, const char *name, u32 count = 1) {
    return {klass, count, id32(name), 0, 0};
}

// Goes through memcpy because the buffer holds plain bytes, which need not be read as a float in
// place.
float read_float(const u8 *p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}
// Nothing checks the size, so the list must fit the variable at p: a scalar takes one number, a
// vector2 two.
void write_floats(u8 *p, std::vector<float> values) {
    memcpy(p, values.data(), values.size() * 4);
}
std::vector<float> read_floats(const u8 *p, u32 n) {
    std::vector<float> out(n);
    memcpy(out.data(), p, n * 4);
    return out;
}

class ShaderDataTest : public testing::Test {
protected:
    // The search covers just the range of the given class, so one name can lead to different
    // variables. The result indexes names and variables and is what value() expects; a miss gives
    // -1 and fails the check.
    u32 index(const ShaderData &s, u32 klass, const char *name) {
        const i32 i = s.find(id32(name), s.classes[klass].first, s.classes[klass].count);
        EXPECT_GE(i, 0) << name;
        return u32(i);
    }

    TestAllocator allocator;
};

TEST_F(ShaderDataTest, LayoutPutsTheBlockAfterTheContextSlots) {
    ShaderData store(allocator);
    // A new store already has the slot "default", so contexts added by the tests start at index 1.
    ASSERT_EQ(store.contexts.size(), 1u);
    EXPECT_EQ(store.contexts[0].name, id32("default"));
    store.finalize();
    // Even without variables the store takes 32 bytes, which lie in front of the first variable.
    EXPECT_EQ(store.size, 32u);
    EXPECT_EQ(store.finalized, 1u);

    // Added out of order, with one duplicate, and with "a" in two classes.
    store.add_variable(var(SHADER_VECTOR3, "b"));
    store.add_variable(var(SHADER_SCALAR, "a"));
    store.add_variable(var(SHADER_SCALAR, "a"));
    store.add_variable(var(SHADER_VECTOR4, "a"));
    // Any added variable makes the layout stale.
    EXPECT_EQ(store.finalized, 0u);
    store.finalize();
    ASSERT_EQ(store.names.size(), 3u) << "one name twice in one class is one variable";
    EXPECT_EQ(store.names[0], id32("a"));
    // The classes follow one another, scalar, vector3, vector4: "a" takes 4 bytes at 32, "b" takes
    // 12 at 36, and the vector4 "a" takes 16 at 48, which ends the buffer at 64.
    EXPECT_EQ(store.variables[0].offset, 32u);
    EXPECT_EQ(store.variables[1].offset, 36u);
    EXPECT_EQ(store.variables[2].offset, 48u);
    EXPECT_EQ(store.size, 64u);
    // One run for each class in use, so the second is vector3 although there are unused classes
    // between.
    ASSERT_EQ(store.runs.size(), 3u);
    EXPECT_EQ(store.runs[1].klass, u32(SHADER_VECTOR3));
    // A range of zero entries finds nothing, even for a name that is stored at that place.
    EXPECT_EQ(store.find(id32("a"), 0, 0), -1);
    EXPECT_EQ(store.find(id32("zzz"), 0, 3), -1);

    CrashCapture crash;
    // The unknown class 12 is accepted when added and turns fatal in finalize(), where the layout
    // needs its size.
    store.add_variable({12, 1, id32("bad"), 0, 0});
    crash.exit_code_of([&] { store.finalize(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_NE(report.find("Unimplemented path, need to add switch statement for klass with value: 12"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("runtime/engine/renderer/resources/shader:421"), std::string::npos) << report;
}

TEST_F(ShaderDataTest, MergeAddsWhatIsMissing) {
    ShaderData store(allocator), other(allocator), bare(allocator);
    store.add_variable(var(SHADER_SCALAR, "a"));
    store.contexts.push_back({id32("tex"), ShaderResourceContext::RESOURCE, 0, 0});
    store.finalize();

    // Merging an empty store, even into itself, must be harmless.
    bare.merge(bare);
    store.merge(bare);
    EXPECT_EQ(store.finalized, 1u) << "an empty store changes nothing";

    other.add_variable(var(SHADER_SCALAR, "a"));
    other.add_variable(var(SHADER_VECTOR2, "a"));
    other.contexts.push_back({id32("tex"), ShaderResourceContext::RESOURCE, 0, 0});
    other.contexts.push_back({id32("lut"), ShaderResourceContext::RESOURCE, 0, 0});
    store.merge(other);
    EXPECT_EQ(store.finalized, 0u);
    // The scalar "a" was there already, while the vector2 of the same name is a variable of its
    // own.
    EXPECT_EQ(store.names.size(), 2u);
    // "default" and "tex" are known by name and not added twice; "lut" goes to the end, so
    // existing indices stay valid.
    ASSERT_EQ(store.contexts.size(), 3u);
    EXPECT_EQ(store.contexts[2].name, id32("lut"));
}

TEST_F(ShaderDataTest, FinalizeKeepingValuesCarriesValuesAndSlots) {
    ShaderData store(allocator);
    store.add_variable(var(SHADER_SCALAR, "m"));
    store.add_variable(var(SHADER_VECTOR2, "v"));
    store.contexts.push_back({id32("tex"), ShaderResourceContext::RESOURCE, 0, 0});
    store.finalize();
    // Values go in after finalize(), which provides the buffer and the offsets.
    write_floats(store.value(index(store, SHADER_SCALAR, "m")), {3.5f});
    write_floats(store.value(index(store, SHADER_VECTOR2, "v")), {1, 2});
    const u32 handle = 0x1234;
    // Stands in for a bound resource: the slot of "tex" holds a handle that is no variable and has
    // to be carried separately.
    memcpy(store.buffer + store.contexts[1].offset, &handle, 4);

    store.add_variable(var(SHADER_SCALAR, "a")); // sorts in front of "m": everything moves
    store.add_variable(var(SHADER_MATRIX4X4, "w"));
    // The old values have to be read at their old offsets before the new layout replaces them.
    store.finalize_keeping_values();
    // The index is looked up again, as "m" is no longer the first scalar.
    EXPECT_EQ(read_float(store.value(index(store, SHADER_SCALAR, "m"))), 3.5f);
    EXPECT_EQ(read_floats(store.value(index(store, SHADER_VECTOR2, "v")), 2), (std::vector<float>{1, 2}));
    u32 slot;
    memcpy(&slot, store.buffer + store.contexts[1].offset, 4);
    EXPECT_EQ(slot, handle);
}

TEST_F(ShaderDataTest, CopyValuesGoesByNameWithinTheClass) {
    ShaderData to(allocator), from(allocator);
    to.add_variable(var(SHADER_SCALAR, "a"));
    to.add_variable(var(SHADER_SCALAR, "only_here"));
    // An array's class is the class of its elements plus SHADER_FIRST_ARRAY.
    to.add_variable(var(SHADER_VECTOR4 + SHADER_FIRST_ARRAY, "list", 4));
    to.contexts.push_back({id32("tex"), ShaderResourceContext::RESOURCE, 0, 0});
    from.add_variable(var(SHADER_SCALAR, "a"));
    // A scalar in the target but a vector2 here, so the names agree and the classes do not.
    from.add_variable(var(SHADER_VECTOR2, "only_here"));
    from.add_variable(var(SHADER_VECTOR4 + SHADER_FIRST_ARRAY, "list", 2));
    from.contexts.push_back({id32("tex"), ShaderResourceContext::RESOURCE, 0, 0});
    to.finalize();
    from.finalize();
    // The pattern makes bytes that copy_values leaves alone recognisable. It has to be filled in
    // after finalize(), when the buffer exists.
    memset(to.buffer, 0xAB, to.size);
    write_floats(from.value(index(from, SHADER_SCALAR, "a")), {7});
    write_floats(from.value(index(from, SHADER_VECTOR2, "only_here")), {9, 9});
    write_floats(from.value(index(from, SHADER_FIRST_ARRAY + SHADER_VECTOR4, "list")),
                 {1, 2, 3, 4, 5, 6, 7, 8});
    const u32 handle = 77;
    memcpy(from.buffer + from.contexts[1].offset, &handle, 4);

    to.copy_values(from);
    EXPECT_EQ(read_float(to.value(index(to, SHADER_SCALAR, "a"))), 7.0f);
    const u8 *untouched = to.value(index(to, SHADER_SCALAR, "only_here"));
    EXPECT_EQ(untouched[0], 0xAB) << "a name of another class is no match";
    const u8 *list = to.value(index(to, SHADER_FIRST_ARRAY + SHADER_VECTOR4, "list"));
    EXPECT_EQ(read_floats(list, 8), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Two vector4 elements take 32 bytes, so byte 32 is the first of the target's third element.
    EXPECT_EQ(list[32], 0xAB) << "the shorter source gives only its two elements";
    u32 slot;
    memcpy(&slot, to.buffer + to.contexts[1].offset, 4);
    EXPECT_EQ(slot, handle);
}

} // namespace
} // namespace tarrowen::test

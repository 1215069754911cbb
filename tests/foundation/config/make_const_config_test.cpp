/*
 * Compiles settings texts into one flat block of 32-bit words and checks both the exact words and
 * the lookups made on them. A text is parsed into a tree, the tree is compiled, and items then
 * read the block in place. Places inside the block are byte offsets from its start, so the tests
 * divide by 4 to index words.
 */
#include "foundation/config/const_config_item.h"
#include "foundation/config/make_const_config.h"
#include "foundation/config/settings_text.h"
#include "global_allocators.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <cstring>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

class ConstConfig : public tarrowen::test::WithGlobalAllocators {};

namespace {

// Compiles a settings text and keeps the block as words.
struct Compiled {
    explicit Compiled(const char *text) : tree(a) {
        EXPECT_EQ(config::parse(text, u32(strlen(text)), tree), nullptr) << text;
        // A root left nil by the parser is compiled as an empty object.
        if (tree.is_nil()) tree.make_object();
        MemoryBlock block = make_const_config(a, tree);
        EXPECT_EQ(a.last_alignment, 4u);
        // The words are a copy, so the block can be freed here; items and texts from root() and
        // text() point into `words` and are valid only while this object lives.
        words.resize(block.size / 4);
        memcpy(words.data(), block.pointer, block.size);
        EXPECT_EQ(block.size % 4, 0u);
        size = u32(block.size);
        a.deallocate(block.pointer);
    }
    ConstConfigItem root() const { return ConstConfigItem::root(words.data()); }
    const char *text(u32 offset) const { return reinterpret_cast<const char *>(words.data()) + offset; }

    // Declared before `tree`, which is built on it; members are destroyed in reverse order, so the
    // tree goes first.
    TestAllocator a;
    ConfigValue tree;
    std::vector<u32> words;
    u32 size;
};

u32 bits(float f) {
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

} // namespace

TEST_F(ConstConfig, EmptyRootObject) {
    Compiled c("");
    // Two header words give the root's type and its byte offset 8, where the object starts with
    // its member count, here 0.
    EXPECT_EQ(c.words, (std::vector<u32>{6, 8, 0}));
}

TEST_F(ConstConfig, OneMemberLayout) {
    Compiled c("a = 1");
    EXPECT_EQ(c.size, 28u);
    // A member takes three words: key offset, type and value. The count at byte 8 and one member
    // end at byte 24, where the key text lies, padded to a full word.
    EXPECT_EQ(c.words, (std::vector<u32>{6, 8, 1, 24, 2, 1, 'a'}));
}

TEST_F(ConstConfig, TextsAreStoredOnce) {
    Compiled c("x = \"x\" y = \"x\" z = \"zz\"");
    // header, object (count and three members), "x" "y" "z" and "zz"
    EXPECT_EQ(c.size, 8u + 40 + 4 * 4);
    ConstConfigItem root = c.root();
    EXPECT_EQ(root["x"].value, root["y"].value);
    // Members start at word 3 and are three words long, so word 3 is the first key's offset and
    // word 9 the third's.
    EXPECT_EQ(root["x"].value, c.words[3]); // the key "x" and the text "x"
    EXPECT_STREQ(root["z"].c_str(), "zz");
    EXPECT_STREQ(c.text(c.words[9]), "z");
}

TEST_F(ConstConfig, ArraysTakeOneElementType) {
    Compiled floats("a = [1, 2.5, 3]");
    u32 at = floats.root()["a"].value / 4;
    // An array starts with its element type and its count, then one word per element. A single
    // float among the integers makes all of them floats, so 1 and 3 are stored as 1.0 and 3.0.
    EXPECT_EQ(std::vector<u32>(floats.words.begin() + at, floats.words.begin() + at + 5),
              (std::vector<u32>{3, 3, bits(1.0f), bits(2.5f), bits(3.0f)}));

    Compiled ints("a = [1, 2, 3] e = []");
    ConstConfigItem a = ints.root()["a"];
    EXPECT_EQ(ints.words[a.value / 4], 2u);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.element(2).to_integer(), 3);
    EXPECT_TRUE(a.element(3).is_nil());
    ConstConfigItem e = ints.root()["e"];
    EXPECT_EQ(ints.words[e.value / 4], 0u);
    EXPECT_EQ(e.size(), 0u);

    Compiled mixed("a = [2.5, \"s\", true]");
    ConstConfigItem m = mixed.root()["a"];
    // The text is labelled FLOAT like its neighbours, yet its word still holds a text offset.
    EXPECT_EQ(m.element(1).type, u32(ConstConfigItem::FLOAT)); // one type for all elements
    EXPECT_STREQ(mixed.text(m.element(1).value), "s");
}

TEST_F(ConstConfig, NilMembersKeepTheirPlaces) {
    Compiled c("a = 1 b = null c = true");
    EXPECT_EQ(c.words[2], 3u);
    // Words 6 to 11 are the second and third members. Their key offsets are compared with
    // themselves, so only types and values are checked here.
    EXPECT_EQ(std::vector<u32>(c.words.begin() + 6, c.words.begin() + 12),
              (std::vector<u32>{c.words[6], 0, 0, c.words[9], 1, 1}));
    ConstConfigItem root = c.root();
    EXPECT_TRUE(root["b"].is_nil());
    EXPECT_NE(root["b"].block, nullptr); // present, unlike a missing key
    EXPECT_TRUE(root["c"].to_bool());
}

TEST_F(ConstConfig, Lookups) {
    Compiled c("s = \"text\" o = {Key = 5 f = -0.5 list = [\"a\" \"b\"]}");
    ConstConfigItem root = c.root();
    ConstConfigItem o = root["o"];
    EXPECT_EQ(o["Key"].to_integer(), 5);
    EXPECT_EQ(o["f"].to_float(), -0.5f);
    EXPECT_STREQ(o["list"].element(1).c_str(), "b");
    EXPECT_EQ(o.size(), 3u);
    EXPECT_STREQ(o.member_key(0), "Key");
    EXPECT_EQ(o.member(0).to_integer(), 5);

    struct Missing {
        ConstConfigItem item;
        const char *key;
    } missing[] = {{root, "missing"}, {o, "key"}, {root["s"], "s"}, {root["missing"], "s"}};
    // Keys are case-sensitive, and looking inside a string or a missing item gives another missing
    // item, so lookups can be chained without a check at each step.
    for (const Missing &m : missing) {
        ConstConfigItem item = m.item[m.key];
        EXPECT_EQ(item.block, nullptr) << m.key;
        EXPECT_EQ(item.type, 0u) << m.key;
    }
}

TEST_F(ConstConfig, SecondStringKindStops) {
    TestAllocator a;
    ConfigValue tree(a);
    ConfigValue &bytes = tree["list"].push_back();
    bytes.set_string("b");
    // Swaps only the type bits, so the value keeps its text and other flags but now has a type the
    // compiler refuses, even inside an array.
    bytes._flags = (bytes._flags & ~ConfigValue::TYPE_MASK) | ConfigValue::BYTE_STRING;
    test::CrashCapture capture;
    EXPECT_EQ(capture.exit_code_of([&] { make_const_config(a, tree); }), 0xFA718003u);
    EXPECT_EQ(capture.reports.at(0).message, "unknown type");
}

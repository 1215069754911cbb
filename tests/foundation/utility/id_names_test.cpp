/*
 * Checks the table that turns hashed ids back into names: filling it from a list of lines or one
 * name at a time, looking ids up in both widths, and replacing ids printed inside longer texts.
 * The table is global, so the fixture empties it before and after each test.
 */
#include "foundation/utility/id_names.h"

#include <gtest/gtest.h>
#include <string>

namespace tarrowen {
namespace {

struct IdNamesTest : testing::Test {
    void SetUp() override { id_names::forget_all(); }
    void TearDown() override { id_names::forget_all(); }
};

TEST_F(IdNamesTest, LinesNameTheirIdsOfBothWidthsAndUnknownIdsKeepTheirHash) {
    // Mixes both line endings, an empty line, a repeated name, a 300-character line and a last
    // line without an end. The long line is not kept, but reading goes on to "last" behind it.
    const std::string file =
        "units/crate\r\nmaterials/crate\n\nunits/crate\n" + std::string(300, 'x') + "\nlast";
    id_names::remember_lines(file.data(), file.size());
    for (const char *name : {"units/crate", "materials/crate", "last"}) {
        EXPECT_STREQ(id_names::text(IdString64(name)), name);
        EXPECT_STREQ(id_names::text(IdString32(name)), name);
    }
    EXPECT_EQ(id_names::find(IdString64(std::string(300, 'x').c_str())), nullptr);
    EXPECT_STREQ(id_names::text(IdString64("units/none")), IdString64("units/none").to_string());
    EXPECT_STREQ(id_names::text(IdString32("units/none")), IdString32("units/none").to_string());
}

// Texts that printed ids show the names the list holds; other ids, and what only looks like one,
// stay as they were.
TEST_F(IdNamesTest, TextsWithIdsShowTheNamesTheListHolds) {
    id_names::remember("levels/yard", 11);
    id_names::remember("units/crate", 11);
    const std::string yard64 = IdString64("levels/yard").to_string(),
                      crate32 = IdString32("units/crate").to_string(),
                      none = IdString64("units/none").to_string();
    const struct {
        std::string text, expected;
    } cases[] = {
        {"Unloading a locked resource " + crate32 + ", lock count: 1",
         "Unloading a locked resource units/crate, lock count: 1"},
        {yard64 + " < " + yard64 + " < " + none, "levels/yard < levels/yard < " + none},
        {"#ID[] #ID[12] #ID[zzzzzzzz] #ID[" + yard64, "#ID[] #ID[12] #ID[zzzzzzzz] #ID[levels/yard"},
        {"no ids at all", "no ids at all"},
    };
    for (const auto &c : cases) {
        char out[256];
        // An unfinished "#ID[" directly before a real id must not hide it, so the search has to
        // resume inside the failed match.
        EXPECT_EQ(id_names::with_names(c.text.c_str(), out, sizeof out), c.expected) << c.text;
    }
    // Named where the whole text fits with its zero, else given back as it was: never cut.
    const std::string text = "ab" + yard64;
    // "ablevels/yard" has 13 characters and needs 14 bytes with its zero, so 13 is one too few.
    for (const u32 size : {14u, 13u, 1u}) {
        char out[14];
        const char *named = id_names::with_names(text.c_str(), out, size);
        EXPECT_EQ(named, size == 14 ? "ablevels/yard" : text) << size;
        // When the name does not fit, the caller gets its own pointer back, so the result may or
        // may not point into `out`.
        EXPECT_EQ(named == text.c_str(), size != 14) << size;
    }
}

TEST_F(IdNamesTest, AFullTableKeepsWhatItHasAndTakesNoMore) {
    for (u32 i = 0; i < id_names::MAX_NAMES + 10; ++i) {
        const std::string name = "n" + std::to_string(i);
        id_names::remember(name.data(), u32(name.size()));
    }
    EXPECT_STREQ(id_names::find(IdString64("n0")), "n0");
    // These literals fix the capacity at 16384 names, n0 to n16383; a change to `MAX_NAMES` must
    // change them too.
    EXPECT_STREQ(id_names::find(IdString64("n16383")), "n16383");
    EXPECT_EQ(id_names::find(IdString64("n16384")), nullptr);
}

} // namespace
} // namespace tarrowen

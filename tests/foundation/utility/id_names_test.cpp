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

TEST_F(IdNamesTest, AFullTableKeepsWhatItHasAndTakesNoMore) {
    for (u32 i = 0; i < id_names::MAX_NAMES + 10; ++i) {
        const std::string name = "n" + std::to_string(i);
        id_names::remember(name.data(), u32(name.size()));
    }
    EXPECT_STREQ(id_names::find(IdString64("n0")), "n0");
    EXPECT_STREQ(id_names::find(IdString64("n16383")), "n16383");
    EXPECT_EQ(id_names::find(IdString64("n16384")), nullptr);
}

} // namespace
} // namespace tarrowen

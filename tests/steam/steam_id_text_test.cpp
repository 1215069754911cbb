/*
 * Runs parse_id_text over a table of texts: hexadecimal digits, with or without 0x, are read as a
 * 64-bit id, while a sign, a space or a stray letter refuses the whole text.
 */
#include "steam/steam_script.h"

#include <gtest/gtest.h>

namespace tarrowen::steam {
namespace {

TEST(SteamIdText, OnlyWholeHexadecimalTextIsAnId) {
    const struct {
        const char *text;
        bool read;
        u64 id;
    } cases[] = {
        {"110000100000001", true, 0x110000100000001ull},
        {"ffffffffffffffff", true, ~0ull},
        {"0x1f", true, 0x1f},
        {"0", true, 0},
        {"", false, 0},
        {" 1f", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"1f ", false, 0},
        {"12g", false, 0},
    };
    for (const auto &c : cases) {
        // Differs from every expected id, so even the row for 0 proves a write.
        u64 id = 7;
        EXPECT_EQ(parse_id_text(c.text, id), c.read) << '"' << c.text << '"';
        if (c.read) EXPECT_EQ(id, c.id) << c.text;
    }
}

} // namespace
} // namespace tarrowen::steam

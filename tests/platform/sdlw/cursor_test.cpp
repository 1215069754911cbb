#include "sdlw/cursor.h"
#include "sdlw/video.h"
#include "support/dummy_video_driver.h"
#include "support/xvfb_server.h"

#include <SDL2/SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace tarrowen::test;

// Pixel (x, y) of a bottom-up image holds {x, y, 0, 255}.
std::vector<uint8_t> bottom_up(uint32_t width, uint32_t height) {
    std::vector<uint8_t> p;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            p.insert(p.end(), {uint8_t(x), uint8_t(y), 0, 255});
    return p;
}

TEST(SdlwCursor, TheSurfaceHoldsTheRowsTopDownAsBlueGreenRedAlpha) {
    const std::vector<uint8_t> pixels = bottom_up(3, 2);
    SDL_Surface *s = sdlw::cursor_surface(pixels.data(), 3, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format->format, uint32_t(SDL_PIXELFORMAT_ARGB8888));
    const uint8_t *top = static_cast<const uint8_t *>(s->pixels);
    const uint8_t *bottom = top + s->pitch;
    EXPECT_EQ(top[4 * 2 + 0], 2) << "x of the top row's last pixel";
    EXPECT_EQ(top[1], 1) << "the top row is the source's last";
    EXPECT_EQ(bottom[1], 0);
    uint32_t argb;
    std::memcpy(&argb, top + 4 * 2, 4);
    EXPECT_EQ(argb, 0xFF000102u) << "alpha, red, green, blue";
    SDL_FreeSurface(s);
    EXPECT_EQ(sdlw::cursor_surface(pixels.data(), 0, 2), nullptr);
}

TEST(SdlwCursor, AColourCursorIsMadeOnARealDisplayAndNoneOnTheDummyDriver) {
    const std::vector<uint8_t> pixels = bottom_up(32, 32);
    ASSERT_TRUE(sdlw::init());
    EXPECT_EQ(sdlw::create_color_cursor(pixels.data(), 32, 32, 3, 4), nullptr);
    sdlw::quit();

    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error();
    setenv("DISPLAY", x.display(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(sdlw::init());
    sdlw::Cursor cursor = sdlw::create_color_cursor(pixels.data(), 32, 32, 3, 4);
    EXPECT_NE(cursor, nullptr) << SDL_GetError();
    sdlw::destroy_cursor(cursor);
    sdlw::destroy_cursor(nullptr);
    sdlw::quit();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

} // namespace

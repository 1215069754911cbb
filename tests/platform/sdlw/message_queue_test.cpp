#include "sdlw/keys.h"
#include "sdlw/message_queue.h"
#include "sdlw/window.h"
#include "support/dummy_video_driver.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

namespace {

using namespace sdlw;

TEST(SdlwMessageQueue, PeekFiltersByWindowKeepsOrderAndRefusesWhenFull) {
    Hwnd a = reinterpret_cast<Hwnd>(0x10), b = reinterpret_cast<Hwnd>(0x20);
    discard_messages(nullptr);
    post_message(a, WM_KEYDOWN, 1, 0);
    post_message(b, WM_KEYDOWN, 2, 0);
    post_message(a, WM_KEYDOWN, 3, 0);

    Message m;
    ASSERT_TRUE(peek_message(&m, b, false));
    EXPECT_EQ(m.wparam, 2u);
    ASSERT_TRUE(peek_message(&m, b, true));
    EXPECT_FALSE(peek_message(&m, b, true));
    for (uint64_t expected : {1u, 3u}) {
        ASSERT_TRUE(peek_message(&m, nullptr, true));
        EXPECT_EQ(m.window, a);
        EXPECT_EQ(m.wparam, expected);
    }
    EXPECT_FALSE(peek_message(&m, nullptr, true));

    for (uint32_t i = 0; i < QUEUE_CAPACITY; ++i)
        ASSERT_TRUE(post_message(a, WM_CHAR, i, 0));
    EXPECT_FALSE(post_message(a, WM_CHAR, 0, 0));
    discard_messages(a);
    EXPECT_FALSE(peek_message(&m, nullptr, false));
}

TEST(SdlwMessageQueue, RawMotionSurvivesItsParameters) {
    uint64_t wparam;
    int64_t lparam;
    raw_mouse_parameters(-7, 123456, &wparam, &lparam);
    RawInput raw;
    ASSERT_TRUE(raw_input_data(wparam, lparam, &raw));
    EXPECT_EQ(raw.type, uint32_t(RIM_TYPEMOUSE));
    EXPECT_EQ(raw.last_x, -7);
    EXPECT_EQ(raw.last_y, 123456);
    EXPECT_FALSE(raw_input_data(uint64_t(9) << 8, lparam, &raw));
}

TEST(SdlwKeys, VirtualKeysFindTheirMainScancode) {
    struct Case {
        uint32_t virtual_key;
        SDL_Scancode scancode;
    } cases[] = {
        {'A', SDL_SCANCODE_A},
        {VK_RETURN, SDL_SCANCODE_RETURN},
        {VK_SHIFT, SDL_SCANCODE_LSHIFT},
        {VK_MENU, SDL_SCANCODE_LALT},
        {VK_OEM_3, SDL_SCANCODE_GRAVE},
        {VK_NUMPAD0 + 5, SDL_SCANCODE_KP_5},
        {VK_SCROLL, SDL_SCANCODE_SCROLLLOCK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scancode_of_virtual_key(c.virtual_key), uint32_t(c.scancode)) << c.virtual_key;
        EXPECT_EQ(key_code(c.scancode).virtual_key, c.virtual_key);
    }
    EXPECT_EQ(scancode_of_virtual_key(0x07), 0u);
    EXPECT_EQ(key_code(SDL_NUM_SCANCODES + 3).virtual_key, 0u);
}

} // namespace

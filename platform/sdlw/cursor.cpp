/*
 * Keeps the process-wide cursor state and passes it on to SDL where a real pointer exists. Count
 * and position are tracked even without one, so callers read back what they set. A warp is
 * remembered by set_cursor_position and later claimed by take_warp_echo when its motion event
 * arrives. The state has no locking, and reset_cursor_state belongs with SDL's shutdown.
 */
#include "sdlw/cursor.h"
#include "sdlw/window.h"

#include <SDL2/SDL.h>
#include <cstring>

namespace sdlw {

namespace {

int32_t display_count = 0;
int32_t cursor_x = 0, cursor_y = 0;
// Where the last warp put the pointer, until a motion event there came.
bool warp_pending = false;
int32_t warp_x = 0, warp_y = 0;
Hwnd clipped_window = nullptr;
Rect clip_rect = {};
Cursor arrow = nullptr;

// The dummy driver has no pointer to move or show.
bool has_pointer() {
    // The driver name is compared only once video is initialized.
    return initialized() && std::strcmp(video_driver(), "dummy") != 0;
}

} // namespace

int32_t show_cursor(bool show) {
    // Calls nest: two hides from 0 give -2, and it takes two shows before the cursor is visible
    // again.
    display_count += show ? 1 : -1;
    if (has_pointer()) SDL_ShowCursor(display_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return display_count;
}

bool cursor_showing() {
    return display_count >= 0;
}

void set_cursor_display_count(int32_t count) {
    // SDL is not told; the visibility follows at the next show_cursor.
    display_count = count;
}

void cursor_position(int32_t *x, int32_t *y) {
    *x = cursor_x;
    *y = cursor_y;
}

void set_cursor_position(int32_t x, int32_t y) {
    cursor_x = x;
    cursor_y = y;
    // Without a pointer no motion event will follow, so no echo may be left pending.
    if (!has_pointer()) return;
    // The position we knew may be stale (the pointer moved since), so any warp may make a motion.
    warp_pending = true;
    warp_x = x;
    warp_y = y;
    SDL_WarpMouseGlobal(x, y);
}

bool take_warp_echo(int32_t x, int32_t y) {
    // A motion elsewhere leaves the warp pending, so events queued before the warp do not use it
    // up.
    if (!warp_pending || x != warp_x || y != warp_y) return false;
    warp_pending = false;
    return true;
}

void note_cursor_position(int32_t x, int32_t y) {
    cursor_x = x;
    cursor_y = y;
}

void clip_cursor(Hwnd window, const Rect *screen_rect) {
    if (!screen_rect) {
        if (is_window(clipped_window)) SDL_SetWindowMouseRect(sdl_window(clipped_window), nullptr);
        clipped_window = nullptr;
        return;
    }
    // Only one window holds the clip, so the former holder is released first, if it still exists.
    if (clipped_window && clipped_window != window && is_window(clipped_window))
        SDL_SetWindowMouseRect(sdl_window(clipped_window), nullptr);
    clipped_window = window;
    clip_rect = *screen_rect;
    const Rect client = client_rect_on_screen(window);
    // SDL wants the rectangle relative to the window. With the client area at (100, 50), a clip
    // from (150, 80) to (350, 180) becomes 50, 30 with size 200 by 100.
    const SDL_Rect r = {screen_rect->left - client.left, screen_rect->top - client.top,
                        screen_rect->right - screen_rect->left, screen_rect->bottom - screen_rect->top};
    SDL_SetWindowMouseRect(sdl_window(window), &r);
}

bool cursor_clip(Rect *screen_rect) {
    if (!clipped_window) return false;
    *screen_rect = clip_rect;
    return true;
}

Cursor arrow_cursor() {
    // Made on first use and kept; before initialization the result is null and a later call tries
    // again.
    if (!arrow && initialized()) arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    return arrow;
}

void reset_cursor_state() {
    display_count = 0;
    clipped_window = nullptr;
    // Dropped without freeing, so that arrow_cursor makes a new one rather than return a dead
    // pointer.
    arrow = nullptr;
}

void set_cursor(Cursor cursor) {
    if (cursor && has_pointer()) SDL_SetCursor(cursor);
}

SDL_Surface *cursor_surface(const uint8_t *pixels, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 0x10000 || height > 0x10000) return nullptr;
    // ARGB8888 is blue, green, red, alpha in memory on a little-endian machine.
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    const size_t row = size_t(width) * 4;
    // Rows are flipped, with source row 2 of 3 going first, and copied singly because the
    // surface's pitch may exceed the row size.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t *>(surface->pixels) + size_t(y) * surface->pitch,
                    pixels + size_t(height - 1 - y) * row, row);
    return surface;
}

Cursor create_color_cursor(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t hot_x,
                           uint32_t hot_y) {
    if (!has_pointer()) return nullptr;
    SDL_Surface *surface = cursor_surface(pixels, width, height);
    if (!surface) return nullptr;
    Cursor cursor = SDL_CreateColorCursor(surface, int(hot_x), int(hot_y));
    // The cursor keeps its own copy of the image, so the surface can go at once.
    SDL_FreeSurface(surface);
    return cursor;
}

void destroy_cursor(Cursor cursor) {
    if (cursor) SDL_FreeCursor(cursor);
}

} // namespace sdlw

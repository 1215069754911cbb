#pragma once

#include "sdlw/messages.h"
#include "sdlw/video.h"

struct SDL_Cursor;
struct SDL_Surface;

// The mouse cursor: a display count (shown while it is 0 or more), a position in screen
// coordinates, a clip rectangle and the cursor image.
namespace sdlw {

using Cursor = SDL_Cursor *;

// Adds one to the display count (`show`) or takes one away, and returns the new count.
int32_t show_cursor(bool show);
bool cursor_showing();
// Tests: sets the display count as other code in the process might have left it.
void set_cursor_display_count(int32_t count);

// The last known cursor position: where the pointer was last seen over one of our windows, or
// where it was last put.
void cursor_position(int32_t *x, int32_t *y);
void set_cursor_position(int32_t x, int32_t y);
// The translation of pointer events keeps the position current.
void note_cursor_position(int32_t x, int32_t y);
// True (once) when a pointer motion to (x, y) on the screen is the echo of our own last
// `set_cursor_position`: the system's raw input reports the device, never a program's warps. (A
// device motion ending exactly where the last warp put the pointer is taken for its echo.)
bool take_warp_echo(int32_t x, int32_t y);

// Confines the pointer to a screen rectangle of the window; null releases the clip of whichever
// window holds it.
void clip_cursor(Hwnd window, const Rect *screen_rect);
// The rectangle `clip_cursor` last set, false when none.
bool cursor_clip(Rect *screen_rect);

Cursor arrow_cursor();
// SDL frees its cursors when it shuts down: the layer forgets them, with the count and the clip.
void reset_cursor_state();
void set_cursor(Cursor cursor);

// A colour cursor from 32-bit pixels (bytes blue, green, red, alpha; rows from the bottom up) with
// its hot spot counted from the top-left corner. Null where SDL can make none (the dummy driver).
Cursor create_color_cursor(const uint8_t *pixels, uint32_t width, uint32_t height, uint32_t hot_x,
                           uint32_t hot_y);
// Nothing for null.
void destroy_cursor(Cursor cursor);
// The pixels as a top-down ARGB8888 surface (null for an empty or oversized image); the caller
// frees it.
SDL_Surface *cursor_surface(const uint8_t *pixels, uint32_t width, uint32_t height);

} // namespace sdlw

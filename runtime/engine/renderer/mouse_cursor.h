#pragma once

#include "foundation/collection/array.h"
#include "foundation/utility/id_string.h"
#include "sdlw/cursor.h"

namespace tarrowen {

struct InputArchive;

// A 32-bit colour cursor: its pixels (blue, green, red, alpha; rows from the bottom up) and the
// native cursor made from them.
struct MouseCursor {
    explicit MouseCursor(Allocator &a)
        : width(0), height(0), hot_spot_x(0), hot_spot_y(0), pixels(a), cursor(nullptr) {}

    u32 width, height;
    u32 hot_spot_x, hot_spot_y; // from the top-left corner
    Array<u8> pixels;
    sdlw::Cursor cursor; // null where the display makes no cursors
};

// The "mouse_cursor" resource type: width, height, hot spot x and y, then a byte count and the pixels.
namespace mouse_cursor_resource {
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &a, void *context);
void unload(void *user_data, void *cursor, Allocator &a, void *context);
} // namespace mouse_cursor_resource

} // namespace tarrowen

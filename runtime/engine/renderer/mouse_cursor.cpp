/*
 * Builds a MouseCursor from its compiled data and frees it again. load reads a head of five u32
 * values, checks the pixel byte count against the data left and the cursor's size, and only then
 * allocates and copies the pixels. Malformed data ends in corrupt, while a missing native cursor
 * is only logged and the object is still returned.
 */
#include "engine/renderer/mouse_cursor.h"

#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

namespace tarrowen {
namespace mouse_cursor_resource {

namespace {

[[noreturn]] void corrupt(MouseCursor *c, Allocator &a, IdString64 name, const char *fault) {
    // The object is freed first because control does not come back from the error.
    make_delete(a, c);
    TW_ERROR("Corrupt resource: the compiled `mouse_cursor` data of `%s` %s", name.to_string(), fault);
}

} // namespace

void *load(void *, const IdString64 *name_pointer, InputArchive &archive, Allocator &a, void *) {
    const IdString64 name = name_pointer ? *name_pointer : IdString64();
    MouseCursor *c = make_new<MouseCursor>(a, a);
    if (archive.remaining() < 20) corrupt(c, a, name, "ends inside its header");
    archive.read(c->width);
    archive.read(c->height);
    archive.read(c->hot_spot_x);
    archive.read(c->hot_spot_y);
    u32 n;
    archive.read(n);
    // The native cursor copies width x height x 4 bytes: the array must hold them.
    const u64 needed = u64(c->width) * c->height * 4;
    if (needed > 0xFFFFFFFF) corrupt(c, a, name, "is too large");
    if (n > archive.remaining()) corrupt(c, a, name, "has more pixel bytes than data");
    // Surplus bytes are accepted: a 32 x 32 cursor needs 4096, and a count of 5000 is read and
    // kept whole.
    if (n < needed) corrupt(c, a, name, "has fewer pixel bytes than its size needs");
    c->pixels.resize(n);
    archive.read(c->pixels.data(), n);
    c->cursor =
        sdlw::create_color_cursor(c->pixels.data(), c->width, c->height, c->hot_spot_x, c->hot_spot_y);
    if (!c->cursor)
        logging::log(LOG_WARNING, "MouseCursor",
                     temp_printf("No native cursor for `%s`: the display makes none", name.to_string()));
    return c;
}

void unload(void *, void *cursor, Allocator &a, void *) {
    MouseCursor *c = static_cast<MouseCursor *>(cursor);
    if (!c) return;
    sdlw::destroy_cursor(c->cursor);
    make_delete(a, c);
}

} // namespace mouse_cursor_resource
} // namespace tarrowen

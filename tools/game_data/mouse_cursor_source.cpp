// A "mouse_cursor" resource from a .mouse_cursor source, a cursor for Window.set_cursor:
//   image = "hand.png"      a PNG beside the source (or an absolute path), at most 256 pixels a side
//   hot_spot = [3, 0]       the pixel that points, from the image's top-left corner
// The compiled data: width, height, hot spot x and y, the pixel byte count, then the pixels
// (blue, green, red, alpha; rows from the bottom up).

#include "game_data/compressed_stream_writer.h"
#include "game_data/game_sources.h"

#include <cstring>

namespace game_data {

using namespace tarrowen;

namespace {

// Displays make cursors of a few dozen pixels; a larger image is a mistake.
const int MAX_CURSOR_SIDE = 256;

} // namespace

std::string compile_mouse_cursor(const SourceFile &f, const std::string &folder) {
    const ConfigValue &root = f.root();
    f.only(root, "the mouse cursor", {"image", "hot_spot"});
    const PngImage png = read_png_member(f, "the mouse cursor", folder, MAX_CURSOR_SIDE);
    const std::array<float, 2> hot = f.numbers_or<2>(root, "hot_spot", "the mouse cursor", {0, 0});
    if (!(hot[0] >= 0 && hot[0] < float(png.width) && hot[1] >= 0 && hot[1] < float(png.height) &&
          hot[0] == float(u32(hot[0])) && hot[1] == float(u32(hot[1]))))
        f.fail(root.get("hot_spot"), "the mouse cursor's `hot_spot` is not a pixel of its " +
                                         std::to_string(png.width) + " x " + std::to_string(png.height) +
                                         " image (expected [x, y] from the top left)");
    std::string out = u32_bytes(png.width) + u32_bytes(png.height) + u32_bytes(u32(hot[0])) +
                      u32_bytes(u32(hot[1])) + u32_bytes(png.width * png.height * 4);
    for (u32 y = png.height; y-- > 0;)
        for (u32 x = 0; x < png.width; ++x) {
            const u8 *p = &png.rgba[(size_t(y) * png.width + x) * 4];
            const char bgra[4] = {char(p[2]), char(p[1]), char(p[0]), char(p[3])};
            out.append(bgra, 4);
        }
    return out;
}

} // namespace game_data

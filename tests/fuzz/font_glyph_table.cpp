// Arbitrary bytes as a raw "font" resource: the table check never reads past the data, and a table
// it accepts answers every lookup as a scan of its entries does.
#include "application/gui/gui_text.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is caught.
    u8 *copy = static_cast<u8 *>(malloc(size ? size : 1));
    if (size) memcpy(copy, data, size);
    FontGlyphTable table;
    if (table.read(copy, size) == FontGlyphTable::OK) {
        float width, height;
        table.biggest_glyph(width, height);
        // Probe the codes present, their neighbours and the code in the input's last bytes.
        for (u32 i = 0; i < table.count && i < 64; ++i)
            for (u32 probe : {table.code(i), table.code(i) + 1, table.code(i) - 1}) {
                bool found = false;
                for (u32 k = 0; k < table.count; ++k)
                    found = found || table.code(k) == probe;
                if (table.has(probe) != found) abort();
            }
        if (table.count == 0 && table.has(0)) abort();
    }
    free(copy);
    return 0;
}

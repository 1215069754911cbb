/*
 * Grows a contiguous array of LED colours by moving it to larger blocks from the plug-in's
 * allocator, which must still be filled in when a list that holds storage is destroyed.
 */
#include "ledhue/led_color_list.h"

#include "ledhue/plugin_api_allocator.h"

#include <string.h>

namespace ledhue_plugin {

LedColorList::~LedColorList() {
    if (data) allocator->deallocate(data);
}

bool LedColorList::append(const LedColor *colors, uint32_t count) {
    if (count == 0) return true;
    // Summed in 64 bits so that it cannot wrap before the limit is checked.
    const uint64_t needed = uint64_t(size) + count;
    if (needed > UINT32_MAX / 2) return false;
    if (needed > capacity) {
        // From empty, one colour gives room for 10 and the eleventh for 30; 100 at once give
        // exactly 100.
        const uint32_t grown = capacity * 2 + 10;
        const uint32_t new_capacity = grown > needed ? grown : uint32_t(needed);
        auto *grown_data =
            static_cast<LedColor *>(allocator->allocate(uint64_t(new_capacity) * sizeof(LedColor), 4));
        if (!grown_data) return false;
        if (size) memcpy(grown_data, data, size * sizeof(LedColor));
        // The old block goes before the new colours are copied, so `colors` must not point into
        // this list.
        if (data) allocator->deallocate(data);
        data = grown_data;
        capacity = new_capacity;
    }
    memcpy(data + size, colors, count * sizeof(LedColor));
    size = uint32_t(needed);
    return true;
}

} // namespace ledhue_plugin

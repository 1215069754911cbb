/*
 * Keeps the primary screen's size and refresh rate in process-wide atomics, which the setters
 * store and the getters load without a lock.
 */
#include "foundation/os/desktop.h"

#include <atomic>

namespace tarrowen::os {

namespace {

std::atomic<i32> published_width{0}, published_height{0};
std::atomic<u32> published_refresh_rate{0};

} // namespace

ScreenSize desktop_size() {
    const i32 width = published_width.load(std::memory_order_relaxed);
    const i32 height = published_height.load(std::memory_order_relaxed);
    // The initial zeros end up here, and so does a size such as 1920 by 0. The stored values stay
    // as they are.
    if (width <= 0 || height <= 0) return {HEADLESS_DESKTOP_WIDTH, HEADLESS_DESKTOP_HEIGHT};
    return {width, height};
}

u32 display_refresh_rate() {
    return published_refresh_rate.load(std::memory_order_relaxed);
}

void set_display_refresh_rate(u32 rate) {
    published_refresh_rate.store(rate, std::memory_order_relaxed);
}

void set_desktop_size(ScreenSize size) {
    published_width.store(size.width, std::memory_order_relaxed);
    published_height.store(size.height, std::memory_order_relaxed);
}

} // namespace tarrowen::os

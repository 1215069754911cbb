/*
 * Decides which mip level each streamed texture should ask for and edits the TextureStreamer's
 * slots to say so. note_visible records sizes on screen, request_from_screen turns them into
 * higher requests, and frame lowers requests to fit the budget, ages the textures and then runs
 * the streamer. Higher level numbers mean larger mips, and the policy lowers no request below
 * base_level. Slots and screen sizes are parallel arrays sharing one index.
 */
#include "application/rendering/resource_streaming_manager.h"

#include "application/rendering/small_sort.h"
#include "application/rendering/texture_streamer.h"

namespace tarrowen {

namespace {

using Slot = TextureStreamer::Slot;

// One budget step on a texture; true when it changed its request.
bool lower_one(TextureStreamer &ts, u32 i, u64 &usage) {
    Slot &s = ts.slots[i];
    if (!s.active) return false;
    if (s.state == TextureStreamer::QUEUED) {
        // A queued texture gives up one requested level at a time and stops at its base.
        if (s.requested <= s.base_level) return false;
        usage -= TextureStreamer::level_bytes(s, s.requested);
        --s.requested;
    } else if (s.state == TextureStreamer::RESIDENT) {
        if (s.level == s.base_level) return false;
        ts.requeue(i);
        // A full keep_alive costs one level; a partly aged texture drops straight to its base. At
        // level 6 with base 2, the first asks for 5 and the second for 2.
        s.requested = s.keep_alive < TextureStreamer::KEEP_ALIVE ? s.base_level : s.level - 1;
        usage -= TextureStreamer::level_bytes(s, s.level);
    } else {
        return false;
    }
    if (s.requested > s.base_level) usage += TextureStreamer::level_bytes(s, s.requested);
    return true;
}

} // namespace

u64 ResourceStreamingManager::estimate() const {
    u64 total = 0;
    for (const Slot &s : streamer->slots)
        if (s.active)
            total +=
                TextureStreamer::level_bytes(s, s.state == TextureStreamer::RESIDENT ? s.level : s.requested);
    return total;
}

void ResourceStreamingManager::enforce_budget() {
    TextureStreamer &ts = *streamer;
    if (usage > pool_size && !pool_override) {
        // Least recently seen, then smallest on screen, first.
        Array<TextureStreamer::SortKey> &order = ts.order;
        order.clear();
        for (u32 i = 0; i < ts.slots.size(); ++i)
            order.push_back({ts.slots[i].keep_alive, ts.screen[i].area, i, i});
        small_sort(order.data(), order.size(),
                   [](const TextureStreamer::SortKey &a, const TextureStreamer::SortKey &b) {
                       if (a.keep_alive != b.keep_alive) return a.keep_alive < b.keep_alive;
                       if (a.area != b.area) return a.area < b.area;
                       // The slot index breaks ties, so the order does not depend on whether the
                       // sort is stable.
                       return a.sequence < b.sequence;
                   });
        // Walks repeat while a walk changed anything and end once one changes nothing.
        bool changed = true;
        while (changed && usage > pool_size) {
            changed = false;
            // One walk takes at most one step from each texture, which spreads the loss before any
            // is lowered again.
            for (u32 k = 0; k < order.size() && usage > pool_size; ++k)
                changed |= lower_one(ts, order[k].slot, usage);
        }
    }
    const TextureStreamer::List &queued = ts.lists[TextureStreamer::QUEUED];
    for (u32 k = 0; k < queued.entries.size(); ++k) {
        const u32 i = queued.entries[k];
        // A request lowered back to the level already held leaves nothing to load, so the texture
        // returns to resident. Entries equal to NONE are empty places in the list.
        if (i != TextureStreamer::NONE && ts.slots[i].requested == ts.slots[i].level)
            ts.move(i, TextureStreamer::RESIDENT);
    }
}

void ResourceStreamingManager::age(float delta_time) {
    TextureStreamer &ts = *streamer;
    for (u32 i = 0; i < ts.slots.size(); ++i) {
        Slot &s = ts.slots[i];
        if (!s.active) continue;
        // Clamping to exactly 0 is what makes the equality test below reliable.
        s.keep_alive = s.keep_alive > delta_time ? s.keep_alive - delta_time : 0.0f;
        if (s.keep_alive == 0.0f && s.level != s.base_level) {
            s.requested = s.base_level;
            ts.requeue(i);
        }
    }
}

void ResourceStreamingManager::note_visible(float m0, float m1, float m2, float m3, const u32 *handles,
                                            u32 count) {
    if (!automatic) return;
    // Coordinates from -1 to 1 give a width of 1, the full screen; -0.5 to 0.5 gives 0.5, or 960
    // pixels of 1920.
    const float w = (m2 - m0) / 2, h = (m3 - m1) / 2, area = w * h;
    for (u32 k = 0; k < count; ++k) {
        const u32 i = streamer->slot_of(handles[k]);
        if (i == TextureStreamer::NONE) continue;
        TextureStreamer::ScreenSize &s = streamer->screen[i];
        // The first sighting replaces the old size even when smaller; later ones must cover more
        // area.
        if (s.seen == 0.0f || area > s.area) {
            s.half_width = w;
            s.half_height = h;
            s.area = area;
        }
        s.seen = 1.0f;
    }
}

void ResourceStreamingManager::request_from_screen(u32 width, u32 height) {
    if (!automatic) return;
    TextureStreamer &ts = *streamer;
    for (u32 i = 0; i < ts.slots.size(); ++i) {
        Slot &s = ts.slots[i];
        const TextureStreamer::ScreenSize &on_screen = ts.screen[i];
        if (!s.active || s.failed || (on_screen.seen == 0.0f && s.requested == 0)) continue;
        if (s.state != TextureStreamer::QUEUED && s.state != TextureStreamer::RESIDENT) continue;
        const float sx = float(width) * on_screen.half_width, sy = float(height) * on_screen.half_height;
        u32 level = s.max_level, w = s.full_width, h = s.full_height;
        // Stops one level below the smallest mip that covers the screen size, hence the + 1 below.
        // With 1024 texels, top level 10 and 200 pixels, it halves to 128 at level 7, so level 8
        // with 256 texels is needed.
        while (level > 0 && float(w) >= sx && float(h) >= sy) {
            w /= 2;
            h /= 2;
            --level;
        }
        s.keep_alive = TextureStreamer::KEEP_ALIVE;
        u32 needed = s.max_level;
        if (level + 1 <= s.max_level) needed = level + 1 > s.base_level ? level + 1 : s.base_level;
        // A resident texture's request is its level: a screen smaller than it asks for less and
        // changes nothing (levels fall through the budget and ageing, not here), else a script's
        // request for every level would be dropped the next frame.
        const u32 current =
            s.state == TextureStreamer::RESIDENT && s.level > s.requested ? s.level : s.requested;
        if (needed <= current) continue;
        s.requested = needed;
        // A queued texture is already waiting, so raising its request is enough; a resident one
        // has to join the queue.
        if (s.state == TextureStreamer::RESIDENT) ts.requeue(i);
    }
    for (TextureStreamer::ScreenSize &s : ts.screen)
        s.seen = 0.0f;
}

void ResourceStreamingManager::frame(float delta_time, RenderResourceContext &rc) {
    usage = last_usage = estimate();
    if (automatic) {
        // Must run before age: the budget step compares keep_alive with its full value, and ageing
        // first would make just-refreshed textures look old.
        enforce_budget();
        last_usage = usage;
        age(delta_time);
    }
    // Runs with the automatic policy off as well, so requests made elsewhere are still served.
    streamer->requeue_changed();
    streamer->update(rc);
}

} // namespace tarrowen

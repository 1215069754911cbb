/*
 * Finds a target's pixel size by following a dependent target's sources until a back buffer or
 * fixed target gives a size, then applying each scale on the way back. The lookup by name ends in
 * the same walk as the lookup by description.
 */
#include "application/rendering/render_target_size.h"

#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/resource_set.h"

#include <cmath>

namespace tarrowen {
namespace render_target_size {

namespace {

// Parents nest only a few deep; a chain that loops back on itself stops here.
const u32 MAX_DEPTH = 32;

// Rounds up, so 1281 at 0.5 is 640.5 and gives 641; a zero size gives 1.
u32 scaled(u32 size, float factor) {
    const double v = std::ceil(double(size) * double(factor));
    return v < 1.0 ? 1u : u32(v);
}

void resolve_at(const RenderTargetDescription *t, u32 ww, u32 wh, bool rendering, u32 &width, u32 &height,
                u32 depth) {
    if (!t || depth > MAX_DEPTH) return;
    switch (t->resource.type) {
    case RenderResource::BACK_BUFFER:
        if (!rendering) {
            width = 1280;
            height = 720;
        } else {
            width = ww < 8 ? 8 : ww;
            height = wh < 8 ? 8 : wh;
        }
        return;
    case RenderResource::DEPENDENT_RENDER_TARGET: {
        const DependentRenderTargetDescription *d =
            reinterpret_cast<const DependentRenderTargetDescription *>(t);
        // The source starts from the caller's values, so one that cannot be resolved leaves those
        // to be scaled.
        u32 w = width, h = height;
        resolve_at(d->source, ww, wh, rendering, w, h, depth + 1);
        width = scaled(w, d->scale_x);
        height = scaled(h, d->scale_y);
        return;
    }
    case RenderResource::RENDER_TARGET:
        width = t->width;
        height = t->height;
        return;
    default:
        return;
    }
}

} // namespace

void resolve(const RenderTargetDescription *target, u32 ww, u32 wh, bool rendering, u32 &width, u32 &height) {
    resolve_at(target, ww, wh, rendering, width, height, 0);
}

void resolve(const RenderResourceSet *set, u32 name, u32 ww, u32 wh, bool rendering, u32 &width,
             u32 &height) {
    if (!set) return;
    // A missing name returns before the cast, so the outputs keep the caller's values.
    const RenderResource *r = set->find(IdString32(name));
    if (!r) return;
    resolve(reinterpret_cast<const RenderTargetDescription *>(r), ww, wh, rendering, width, height);
}

} // namespace render_target_size
} // namespace tarrowen

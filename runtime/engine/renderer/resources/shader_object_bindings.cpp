/*
 * Turns a shader's resource layout into a list of actions and a sorted variable list, then uses
 * both to fill a draw's data block. In build(), built-in names and resource contexts become
 * actions, while the remaining constant-buffer variables go to the list. For a draw,
 * apply_object_variables runs the actions and the apply_store functions copy in store values that
 * match by name. Destinations are byte offsets into the block, so the block must have the layout
 * that build() saw. Built-ins never enter the variable list, so a store value with such a name is
 * not copied over them.
 */
#include "engine/renderer/resources/shader_object_bindings.h"

#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/resource_set.h"
#include "engine/renderer/sorted_search.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_helpers.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

using Bindings = ShaderObjectBindings;

// The same value as an unset ShaderMaterialBinding handle. A resource that cannot be resolved is
// written into the draw data as this value, not skipped.
enum : u32 { NO_HANDLE = 0xFFFFFFFF };

// A name's index here is its code in register_built_in, so the order must match that switch and
// its callback table: "view_proj" at index 9 takes callbacks[9 - 7], the function view_proj.
const char *const BUILT_IN_NAMES[Bindings::BUILT_IN_COUNT] = {
    "bones",
    "last_bones",
    "world",
    "inv_world",
    "view",
    "inv_view",
    "proj",
    "world_view",
    "inv_world_view",
    "view_proj",
    "inv_view_proj",
    "world_view_proj",
    "bounding_volume",
    "last_world",
};

u8 *at(const ShaderDrawContext &c, u32 destination) {
    return c.data + destination;
}

void world_view(const ShaderDrawContext &c, u32 d) {
    shader_helper::write_transposed(at(c, d), math::multiply(*c.world, *c.view));
}
void inv_world_view(const ShaderDrawContext &c, u32 d) {
    shader_helper::write_transposed(at(c, d), math::inverse(math::multiply(*c.world, *c.view)));
}
void view_proj(const ShaderDrawContext &c, u32 d) {
    shader_helper::write_transposed(at(c, d), *c.view_projection);
}
void inv_view_proj(const ShaderDrawContext &c, u32 d) {
    shader_helper::write_transposed(at(c, d), math::inverse(*c.view_projection));
}
void world_view_proj(const ShaderDrawContext &c, u32 d) {
    shader_helper::write_transposed(at(c, d), math::multiply(*c.world, *c.view_projection));
}
// Packs the box into one matrix whose rows are minimum, maximum, extent and zero. Because the
// write transposes, memory holds min.x, max.x, extent.x, 0 first, then the same for y and z: a box
// from 1 to 4 in x gives 1, 4, 3, 0.
void bounding_volume(const ShaderDrawContext &c, u32 d) {
    const Vector3 &lo = c.box_min, &hi = c.box_max;
    const Matrix4x4 m = {{{lo.x, lo.y, lo.z, 0},
                          {hi.x, hi.y, hi.z, 0},
                          {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 0},
                          {0, 0, 0, 0}}};
    shader_helper::write_transposed(at(c, d), m);
}

// The draw context must supply each matrix that the shader's actions name, as the callers
// dereference the result. The default case serves LAST_WORLD.
const Matrix4x4 *matrix(const ShaderDrawContext &c, u32 source) {
    switch (source) {
    case Bindings::WORLD:
        return c.world;
    case Bindings::VIEW:
        return c.view;
    case Bindings::PROJECTION:
        return c.projection;
    default:
        return c.last_world;
    }
}

// Resolves a name at draw time, material first. A binding without a handle does not hide the name:
// the search goes on to later bindings and then to the named resources.
u32 resource_handle(const ShaderDrawContext &c, u32 name) {
    for (u32 i = 0; i < c.material_binding_count; ++i) {
        const ShaderMaterialBinding &b = c.material_bindings[i];
        if (b.name == name && b.handle != NO_HANDLE) return b.handle;
    }
    const RenderResource *r = c.resources ? c.resources->find(IdString32(name)) : nullptr;
    if (!r) return NO_HANDLE;
    // For these types the resource is the head of a render target description, hence the cast, and
    // the handle comes from the target the device finds for it. Without a device the result is
    // NO_HANDLE. The range test relies on the order of the type enum.
    if (r->type >= RenderResource::RENDER_TARGET && r->type <= RenderResource::BACK_BUFFER) {
        const RenderTargetDescription *t =
            c.device ? c.device->find_render_target(*reinterpret_cast<const RenderTargetDescription *>(r),
                                                    NO_SWAP_CHAIN)
                     : nullptr;
        return t ? t->resource.handle : NO_HANDLE;
    }
    return r->handle;
}

} // namespace

ShaderObjectBindings::ShaderObjectBindings(Allocator &a)
    : actions(a), bones_offset(NO_OFFSET), last_bones_offset(NO_OFFSET), names(a), variables(a), classes{} {
    // The code is stored with the name because the sort below by name id, which build() needs for
    // its binary search, loses the table order.
    for (u32 i = 0; i < BUILT_IN_COUNT; ++i)
        built_ins[i] = {IdString32(BUILT_IN_NAMES[i]).id(), i};
    std::sort(built_ins, built_ins + BUILT_IN_COUNT,
              [](const BuiltIn &x, const BuiltIn &y) { return x.name < y.name; });
}

// Codes 0 and 1 only record an offset, so apply_object_variables writes nothing for bones. The
// other codes each append one action.
void ShaderObjectBindings::register_built_in(u32 code, u32 offset) {
    static void (*const callbacks[])(const ShaderDrawContext &, u32) = {
        world_view, inv_world_view, view_proj, inv_view_proj, world_view_proj, bounding_volume};
    switch (code) {
    case 0:
        bones_offset = offset;
        break;
    case 1:
        last_bones_offset = offset;
        break;
    case 2:
        actions.push_back({offset, MATRIX, WORLD, nullptr});
        break;
    case 3:
        actions.push_back({offset, INVERSE_MATRIX, WORLD, nullptr});
        break;
    case 4:
        actions.push_back({offset, MATRIX, VIEW, nullptr});
        break;
    case 5:
        actions.push_back({offset, INVERSE_MATRIX, VIEW, nullptr});
        break;
    case 6:
        actions.push_back({offset, MATRIX, PROJECTION, nullptr});
        break;
    case 13:
        actions.push_back({offset, MATRIX, LAST_WORLD, nullptr});
        break;
    default:
        // Codes 7 to 12 map to callbacks[0] to callbacks[5]. Any code without a case or a callback
        // adds nothing.
        if (code >= 7 && code <= 12) actions.push_back({offset, CALLBACK, 0, callbacks[code - 7]});
    }
}

void ShaderObjectBindings::build(const ShaderContextLayout &shader) {
    actions.clear();
    // The new layout may have no bones variables, so offsets from an earlier build must not
    // survive.
    bones_offset = last_bones_offset = NO_OFFSET;
    Array<ShaderVariableDeclaration> kept(names.allocator());
    u32 buffer = 0;
    for (u32 i = 0; i < shader.context_count; ++i) {
        const ShaderResourceContext &c = shader.contexts[i];
        if (c.kind <= ShaderResourceContext::CONSTANT_BUFFER_ALT) {
            // Counts shared constant buffers too, because shader.buffers is indexed in that order.
            // With contexts shared, resource, private, the private one reads buffers[1]; counting
            // after the skip would give it buffers[0].
            const u32 index = buffer++;
            // Shared buffers are filled once per view through the manager, not per draw.
            if (c.kind == ShaderResourceContext::SHARED_CONSTANT_BUFFER || index >= shader.buffer_count)
                continue;
            const ShaderConstantBufferVariables &b = shader.buffers[index];
            for (u32 v = 0; v < b.count; ++v) {
                ShaderVariableDeclaration d = b.variables[v];
                // Makes the offset relative to the whole data block: offset 16 in a buffer based
                // at 64 becomes 80.
                d.offset += b.base_offset;
                const u32 at = lower_bound_by_key(built_ins, u32(BUILT_IN_COUNT), d.name,
                                                  [](const BuiltIn &e) { return e.name; });
                // The search yields a position even when the name is absent, so a hit needs both
                // the bound and the equality test.
                if (at < BUILT_IN_COUNT && built_ins[at].name == d.name)
                    register_built_in(built_ins[at].code, d.offset);
                else
                    kept.push_back(d);
            }
        } else if (c.kind <= ShaderResourceContext::RESOURCE_5) {
            // Only the name is kept; the handle depends on the material and resources that come
            // with each draw.
            actions.push_back({c.offset, RESOURCE, c.name, nullptr});
        }
    }
    shader_helper::sort_variables(kept.data(), kept.size(), names, variables, classes, nullptr);
}

namespace shader_helper {

// Fills a local array and copies its bytes, so the destination needs no float alignment. Element
// m[3][0] lands in t[3].
void write_transposed(u8 *destination, const Matrix4x4 &m) {
    float t[16];
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            t[c * 4 + r] = m.m[r][c];
    memcpy(destination, t, sizeof(t));
}

void apply_object_variables(const ShaderObjectBindings &bindings, const ShaderDrawContext &context) {
    for (const ShaderObjectBindings::ObjectAction &a : bindings.actions) {
        switch (a.action) {
        case Bindings::CALLBACK:
            a.callback(context, a.destination);
            break;
        case Bindings::RESOURCE: {
            const u32 handle = resource_handle(context, a.source);
            memcpy(context.data + a.destination, &handle, 4);
            break;
        }
        case Bindings::MATRIX:
            write_transposed(context.data + a.destination, *matrix(context, a.source));
            break;
        default:
            write_transposed(context.data + a.destination, math::inverse(*matrix(context, a.source)));
        }
    }
}

// Works class by class, so source and destination share one element size. A name missing from the
// store leaves the block's bytes as they were. The context must carry a store, which is read at
// once.
void apply_store_variables(const ShaderObjectBindings &bindings, const ShaderDrawContext &context) {
    const ShaderData &store = *context.store;
    for (const ShaderData::Run &run : store.runs) {
        const ShaderClassRange range = bindings.classes[run.klass];
        if (range.count == 0) continue;
        const u32 size = shader_element_size(run.klass);
        if (range.count == 1) {
            const i32 at = store.find(bindings.names[range.first], run.first, run.end - run.first);
            if (at >= 0)
                memcpy(context.data + bindings.variables[range.first].offset, store.value(u32(at)), size);
            continue;
        }
        // Both name lists are sorted: one merge finds every name in both.
        u32 s = run.first, b = range.first;
        const u32 b_end = range.first + range.count;
        // With store names 3, 7, 9 and shader names 7, 8: 3 is passed over, 7 is copied, 8 is
        // passed over as it is below 9, and the shader side is used up.
        while (s < run.end && b < b_end) {
            const u32 sn = store.names[s], bn = bindings.names[b];
            if (sn < bn) {
                ++s;
            } else if (bn < sn) {
                ++b;
            } else {
                memcpy(context.data + bindings.variables[b].offset, store.value(s), size);
                ++s;
                ++b;
            }
        }
    }
}

void apply_store_arrays(const ShaderObjectBindings &bindings, const ShaderDrawContext &context) {
    const ShaderData &store = *context.store;
    for (u32 k = SHADER_FIRST_ARRAY; k < SHADER_CLASS_COUNT; ++k) {
        const ShaderClassRange range = bindings.classes[k];
        const ShaderClassRange stored = store.classes[k];
        if (range.count == 0 || stored.count == 0) continue;
        const u32 e = shader_element_size(k);
        for (u32 i = range.first; i < range.first + range.count; ++i) {
            const i32 at = store.find(bindings.names[i], stored.first, stored.count);
            if (at < 0) continue;
            const ShaderVariable &v = bindings.variables[i];
            // A store array shorter than the shader's gives only the elements it holds.
            const u32 n = std::min(v.count, store.variables[u32(at)].count);
            const u8 *from = store.value(u32(at));
            u8 *to = context.data + v.offset;
            // A stride of 0 means tightly packed. Store elements are packed in both branches, so
            // equal strides allow one copy. With e = 12, stride 16 and n = 3, elements land at 0,
            // 16 and 32, and the 4 bytes between them stay untouched.
            const u32 stride = v.stride ? v.stride : e;
            if (stride == e) {
                memcpy(to, from, u64(n) * e);
            } else {
                // Element i lands at i x stride; the variable spans (count - 1) x stride + e bytes.
                for (u32 j = 0; j < n; ++j)
                    memcpy(to + u64(j) * stride, from + u64(j) * e, e);
            }
        }
    }
}

void apply_store_resources(const ShaderObjectBindings &, const ShaderDrawContext &context) {
    const ShaderData &store = *context.store;
    // Starts at 1, so the store's first context is never copied.
    for (u32 i = 1; i < store.contexts.size(); ++i) {
        const ShaderResourceContext &c = store.contexts[i];
        if (c.kind != ShaderResourceContext::RESOURCE) continue;
        // Slots are matched by name because their offsets differ between store and block. The loop
        // does not stop at a match: every block context of that name gets the handle.
        for (u32 j = 0; j < context.block_context_count; ++j)
            if (context.block_contexts[j].name == c.name)
                memcpy(context.data + context.block_contexts[j].offset, store.buffer + c.offset, 4);
    }
}

} // namespace shader_helper

} // namespace tarrowen

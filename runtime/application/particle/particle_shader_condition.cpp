/*
 * Answers whether a visualizer's channel list contains every channel name that a shader condition
 * asks for. Each entry is turned into the id of a name, and the ids given as arguments are looked
 * up among those. The entry handed out stores the list's pointer, so the list has to outlive its
 * use.
 */
#include "application/particle/particle_shader_condition.h"

#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen::particle_shader_condition {

namespace {

enum : u32 { ENTRY_SIZE = 20, MAX_ENTRIES = 10 };

// Computed once, on first use.
struct Names {
    u32 rotation, pivot, uv_animation, uv_scale, tangent, binormal;
};
const Names &names() {
    static const Names n = {IdString32("rotation").id(),     IdString32("pivot").id(),
                            IdString32("uv_animation").id(), IdString32("uv_scale").id(),
                            IdString32("tangent").id(),      IdString32("binormal").id()};
    return n;
}

// The name of a channel entry, or 0 for one that has none.
u32 name_of(const u8 *entry) {
    u32 semantic, set, index;
    memcpy(&semantic, entry, 4);
    memcpy(&set, entry + 8, 4);
    memcpy(&index, entry + 12, 4);
    const Names &n = names();
    if (semantic == 2) return n.tangent;
    if (semantic == 3) return n.binormal;
    if (semantic != 4) return 0;
    if (set == 1) return n.rotation;
    if (set == 6) return n.pivot;
    // Indices 0 and 2 share one name; from 3 on there is none.
    if (set == 0) return index == 1 ? n.uv_scale : (index == 0 || index == 2 ? n.uv_animation : 0);
    return 0;
}

bool outputs(const u8 *list, u32 name) {
    u32 n;
    memcpy(&n, list, 4);
    // Entries past the tenth are not examined, whatever the stored count says.
    n = n < MAX_ENTRIES ? n : MAX_ENTRIES;
    for (u32 k = 0; k < n; ++k)
        if (name_of(list + 4 + k * ENTRY_SIZE) == name) return true;
    return false;
}

} // namespace

u32 has_visualizer_channels(const u32 *arguments, u32 count, void *channel_list) {
    const u8 *list = static_cast<const u8 *>(channel_list);
    // Id 0 is refused before the lookup, since name_of gives 0 for unnamed entries and would match
    // it.
    for (u32 i = 0; i < count; ++i)
        if (arguments[i] == 0 || !outputs(list, arguments[i])) return 0;
    return 1;
}

ConditionFunctionEntry entry(const u8 *channel_list) {
    return {IdString32("has_visualizer_channels").id(), has_visualizer_channels,
            const_cast<u8 *>(channel_list)};
}

} // namespace tarrowen::particle_shader_condition

/*
 * Keeps the ordered list of shader pass flag names and uses it, with the layer configurations, to
 * fill the per-slot masks and sort keys of a shader's passes. A name's place in the list is its
 * bit, so the flags and layers must be loaded before resolve_pass_flags runs, and a shader
 * resolved earlier keeps its old masks if the list changes. The Pearson hash condenses a pass's
 * layer and flag ids into one byte of the key.
 */
#include "engine/renderer/shader_pass_flags.h"

#include "engine/renderer/device/shader_pass_record.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "foundation/utility/error_handler.h"

namespace tarrowen {

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise be local to this source.
const u8 PEARSON_TABLE[256] = {
    98,  6,   85,  150, 36,  23,  112, 164, 135, 207, 169, 5,   26,  64,  165, 219, //
    61,  20,  68,  89,  130, 63,  52,  102, 24,  229, 132, 245, 80,  216, 195, 115, //
    90,  168, 156, 203, 177, 120, 2,   190, 188, 7,   100, 185, 174, 243, 162, 10,  //
    237, 18,  253, 225, 8,   208, 172, 244, 255, 126, 101, 79,  145, 235, 228, 121, //
    123, 251, 67,  250, 161, 0,   107, 97,  241, 111, 181, 82,  249, 33,  69,  55,  //
    59,  153, 29,  9,   213, 167, 84,  93,  30,  46,  94,  75,  151, 114, 73,  222, //
    197, 96,  210, 45,  16,  227, 248, 202, 51,  152, 252, 125, 81,  206, 215, 186, //
    39,  158, 178, 187, 131, 136, 1,   49,  50,  17,  141, 91,  47,  129, 60,  99,  //
    154, 35,  86,  171, 105, 34,  38,  200, 147, 58,  77,  118, 173, 246, 76,  254, //
    133, 232, 196, 144, 198, 124, 53,  4,   108, 74,  223, 234, 134, 230, 157, 139, //
    189, 205, 199, 128, 176, 19,  211, 236, 127, 192, 231, 70,  233, 88,  146, 44,  //
    183, 201, 22,  83,  13,  214, 116, 109, 159, 32,  95,  226, 140, 220, 57,  12,  //
    221, 31,  209, 182, 143, 92,  149, 184, 148, 62,  113, 65,  37,  27,  106, 166, //
    3,   14,  204, 72,  21,  41,  56,  66,  28,  193, 40,  217, 25,  54,  179, 117, //
    238, 87,  240, 155, 180, 170, 242, 212, 191, 163, 78,  218, 137, 194, 175, 110, //
    43,  119, 224, 71,  122, 142, 42,  160, 104, 48,  247, 103, 15,  11,  138, 239, //
};

u8 pearson_hash8(const void *data, u32 size) {
    const u8 *bytes = static_cast<const u8 *>(data);
    u8 h = 0;
    // Both operands are bytes, so the index stays within 0 to 255. Empty input gives 0.
    for (u32 i = 0; i < size; ++i)
        h = PEARSON_TABLE[h ^ bytes[i]];
    return h;
}

void ShaderPassFlags::load(ConstConfigItem names) {
    // Nil keeps the present list, while an empty array empties it.
    if (names.is_nil()) return;
    const u32 n = names.size();
    if (n > MAX_SHADER_PASS_FLAGS)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/renderer/shader_pass_flags", __LINE__,
                             "tarrowen::ShaderPassFlags::load",
                             "\"shader_pass_flags\" lists %u names; a pass mask holds at most %u.", n,
                             u32(MAX_SHADER_PASS_FLAGS));
    flags.resize(n);
    // List order is significant: moving a name changes its bit in masks computed afterwards.
    for (u32 i = 0; i < n; ++i)
        flags[i] = IdString32(names.element(i).c_str());
}

// Lets a caller test a name without the fatal error that flag raises for an unknown one.
bool ShaderPassFlags::has_flag(IdString32 name) const {
    for (IdString32 f : flags)
        if (f == name) return true;
    return false;
}

i32 ShaderPassFlags::flag(IdString32 name) const {
    // If a name is listed twice, its first position counts.
    for (u32 i = 0; i < flags.size(); ++i)
        if (flags[i] == name) return i32(i);
    // Reported under this source's fixed name and line, as crash reports have always shown it.
    error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/renderer/shader_pass_flags", 63,
                         "tarrowen::ShaderPassFlags::flag", "Trying to lookup unknown shader pass flag %s!",
                         name.to_string());
    return -1;
}

namespace shader_helper {

void resolve_pass_flags(ShaderRecord &shader, const LayerManager &layers) {
    const ShaderPassFlags &pass_flags = render_globals::shader_pass_flags();
    for (u32 p = 0; p < shader.pass_count; ++p) {
        ShaderPassRecord &pass = shader.passes[p];
        for (const LayerManager::LayerConfig &config : layers.configurations) {
            const u32 s = config.slot;
            // An ordered shader carries the pass index from bit 52 up, so pass 2 contributes 2 <<
            // 52. Otherwise the index starts at bit 0, where 0 to 7 fit below the hash.
            u64 key = shader.ordered_passes ? u64(p) << 52 : u64(p);
            if (pass.layer == 0) {
                // A pass without a layer adds no layer sort key, but still gets its hash and flag
                // mask below.
                pass.layer_sort[s] = LayerManager::EXPLICIT;
            } else {
                const LayerManager::Layer *found = nullptr;
                for (const LayerManager::Layer &l : config.layers) {
                    if (l.name.id() != pass.layer) continue;
                    found = &l;
                    break;
                }
                if (!found) {
                    // The layer is absent from this configuration, so the slot is zeroed rather
                    // than left with old values. The flag is not looked up here, so an unknown one
                    // raises no error on this path.
                    pass.draw_sort_key[s] = 0;
                    pass.layer_sort[s] = 0;
                    pass.flag_mask[s] = 0;
                    continue;
                }
                key |= found->sort_key;
                pass.layer_sort[s] = found->sort;
            }
            const u32 ids[2] = {pass.layer, pass.flag};
            // The 8 bytes are the two ids, so passes with equal layer and flag share this part of
            // the key, which takes bits 3 to 10.
            key |= u64(pearson_hash8(ids, 8)) << 3;
            // Bit 27 makes the key larger than an otherwise equal one without it.
            if (pass.sort_last) key |= u64(1) << 27;
            // Id 0 means no flag and must skip the lookup, which is fatal for unknown names. A
            // flag at position 3 gives the mask 8.
            pass.flag_mask[s] = pass.flag ? pass_flags.mask(IdString32(pass.flag)) : 0;
            pass.draw_sort_key[s] = key;
        }
    }
}

} // namespace shader_helper

} // namespace tarrowen

#pragma once

#include "foundation/collection/array.h"
#include "foundation/config/const_config_item.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class LayerManager;
struct ShaderRecord;

enum : u32 { MAX_SHADER_PASS_FLAGS = 64 };

// The render configuration's ordered shader pass flag names; a flag's bit in a pass mask is its
// position in the list.
struct ShaderPassFlags {
    explicit ShaderPassFlags(Allocator &a) : flags(a) {}

    // Replaces the list by the "shader_pass_flags" array of strings; nil leaves it unchanged.
    void load(ConstConfigItem names);
    // The flag's position; an unknown name is fatal (and gives -1 should the crash return).
    i32 flag(IdString32 name) const;
    // The flag's bit; an unknown name's -1 gives bit 63.
    u64 mask(IdString32 name) const { return u64(1) << (u32(flag(name)) & 63); }
    bool has_flag(IdString32 name) const;

    Array<IdString32> flags;
};

// The 8-bit Pearson hash of the bytes, over the widely published permutation table.
u8 pearson_hash8(const void *data, u32 size);
// The permutation table itself.
extern const u8 PEARSON_TABLE[256];

namespace shader_helper {

// Fills every pass's per-slot flag mask, layer sort mode and draw sort key for each layer
// configuration of the manager, against the global shader pass flags.
void resolve_pass_flags(ShaderRecord &shader, const LayerManager &layers);

} // namespace shader_helper

} // namespace tarrowen

#pragma once

#include "engine/renderer/resources/render_resource.h"

namespace tarrowen {

enum : u32 { RENDER_LAYER_SLOTS = 8 };

// How a pass of a shader takes part in each of the eight layer slots. The shader system fills
// these; the render context reads them to key its entries.
struct ShaderPassRecord {
    u32 layer;                             // IdString32 of the layer it draws in; 0: none
    u32 flag;                              // IdString32 of its shader pass flag; 0: none
    u8 sort_last;                          // non-zero: bit 27 of its keys is set
    u64 draw_sort_key[RENDER_LAYER_SLOTS]; // 0: the pass does not draw in this slot
    u64 flag_mask[RENDER_LAYER_SLOTS];     // shader pass flags the caller's flags are tested against
    u32 layer_sort[RENDER_LAYER_SLOTS];    // 0 nearer first, 1 farther first, 2 no depth in the key
    u32 negate_flag;                       // non-zero: the pass is used when the flags share no bit
};

// The device's view of a shader: its head, its passes and how a draw key picks the pass.
struct ShaderRecord {
    RenderResource resource; // SHADER
    u32 pass_count;
    u32 ordered_passes; // 1: a draw key's bits 52-54 pick the pass, else bits 0-2
    ShaderPassRecord *passes;
};

// The constants a shader instance hands to draws: their layout and their bytes.
struct ShaderConstantLayout {
    u32 constant_size;
};
struct ShaderConstantData {
    const ShaderConstantLayout *layout;
    const void *data;
};

// What a shader instance gives a draw.
struct ShaderBinding {
    const ShaderRecord *shader;
    const ShaderConstantData *constants;
};

} // namespace tarrowen

#include "application/flow/flow_data.h"
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

bool effect_node_shape(u32 type, NodeShape &shape) {
    enum : u32 { U = 4, F = 4, B = 4, I = 4, ID = 8, V3 = 12, Q = 16, S = STRING_FIELD_SIZE, C = 0 };
    // The value size of each fixed word (C for constants), the out lists, and the types sharing them.
    struct Group {
        u32 word_count, words[8], lists, types[4];
    };
    static const Group groups[] = {
        // Input events (as the registry fires them) and the touch panel.
        {4, {S, I, S, F}, 3, {64}},
        {4, {S, I, S, V3}, 1, {101}},
        {2, {F, F}, 0, {220}},
        {3, {F, F, V3}, 0, {222, 223}},
        {3, {F, F, B}, 0, {224}},
        {3, {F, F, F}, 0, {226}},
        {3, {F, F, S}, 0, {227}},
        {1, {B}, 1, {248}},
        // Animation.
        {6, {S, F, F, B, U, I}, 4, {225}},
        {6, {F, F, F, C, U, ID}, 2, {8}},
        {7, {F, F, F, C, U, ID, F}, 2, {29}},
        {2, {S, U}, 1, {9}},
        {3, {U, S, F}, 1, {154}},
        {3, {U, S, F}, 0, {155}},
        {4, {U, S, V3, Q}, 1, {237}},
        // Particle effects.
        {8, {S, ID, B, C, V3, Q, U, I}, 0, {11}},
        {2, {C, I}, 0, {32}},
        {3, {I, S, V3}, 1, {277}},
    };
    return shape_in(groups, type, shape);
}

} // namespace flow
} // namespace tarrowen

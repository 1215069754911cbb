#include "application/flow/flow_data.h"
#include "application/flow/flow_node_shapes.h"

namespace tarrowen {
namespace flow {

bool scene_node_shape(u32 type, NodeShape &shape) {
    enum : u32 { U = 4, F = 4, B = 4, ID = 8, P = 8, V3 = 12, Q = 16, S = STRING_FIELD_SIZE, C = 0 };
    // The value size of each fixed word (C for constants), the out lists, and the types sharing them.
    struct Group {
        u32 word_count, words[17], lists, types[8];
    };
    static const Group groups[] = {
        // Cameras: unit, camera, then their own words.
        {3, {U, P, V3}, 1, {110}},
        {3, {U, P, Q}, 1, {112}},
        {3, {U, P, V3}, 0, {111, 114}},
        {3, {U, P, Q}, 0, {113, 115}},
        {4, {U, P, V3, V3}, 1, {116}},
        {5, {U, P, V3, F, V3}, 0, {255, 266}},
        {5, {U, P, V3, V3, F}, 0, {256}},
        {5, {U, P, V3, B, F}, 0, {257}},
        // Unit transforms, links and visibility.
        {17, {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, U}, 1, {4}},
        {3, {U, ID, V3}, 0, {26, 276, 141}},
        {3, {U, ID, Q}, 0, {98, 142}},
        {4, {V3, ID, B, U}, 1, {100, 275}},
        {4, {Q, ID, B, U}, 1, {97}},
        {5, {U, ID, V3, V3, B}, 1, {117}},
        {5, {U, ID, Q, V3, B}, 1, {146}},
        {4, {U, C, U, C}, 2, {41}},
        {3, {U, ID, B}, 1, {27}},
        {1, {U}, 1, {247}},
        // Unit data and queries.
        {5, {U, 4, 4, S, 4}, 0, {168, 159, 160}},
        {5, {U, 4, 4, S, S}, 0, {162}},
        {5, {U, 4, 4, S, V3}, 0, {164}},
        {5, {U, 4, 4, S, Q}, 0, {166}},
        {3, {U, S, 4}, 1, {158, 161}},
        {3, {U, S, S}, 1, {163}},
        {3, {U, S, V3}, 1, {165}},
        {3, {U, S, Q}, 1, {167}},
        {2, {U, F}, 0, {143}},
        {4, {U, F, S, P}, 0, {61}},
        {2, {U, P}, 0, {109}},
        {3, {U, S, P}, 0, {190, 96, 242}},
        {3, {U, S, B}, 0, {75}},
        {2, {U, B}, 0, {239}},
        {2, {U, S}, 0, {240, 241}},
        {2, {U, S}, 1, {253}},
        // Lights: unit and light, then the value; getters: light and output.
        {3, {U, P, F}, 1, {191, 192, 206, 207, 210, 211, 212}},
        {3, {U, P, V3}, 1, {208, 194}},
        {3, {U, P, S}, 1, {213}},
        {3, {U, P, Q}, 1, {196}},
        {4, {U, P, V3, V3}, 1, {199}},
        {2, {P, V3}, 0, {193, 197, 202}},
        {2, {P, Q}, 0, {195, 198}},
        {2, {P, F}, 0, {200, 201, 203, 204}},
        {2, {P, P}, 0, {205}},
        // Materials.
        {3, {P, S, P}, 0, {243}},
        {4, {P, S, F, V3}, 1, {244}},
        {3, {P, S, B}, 1, {245}},
    };
    return shape_in(groups, type, shape);
}

} // namespace flow
} // namespace tarrowen

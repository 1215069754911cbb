#include "application/flow/flow_data.h"
#include "application/flow/flow_node_shapes.h"
#include "application/flow/flow_nodes_raycast.h"

namespace tarrowen {
namespace flow {

namespace {

// Value bytes of each word; CONSTANT for words that are not slots. Bool, unit and flag words take 4.
enum : u32 {
    W = 4,
    F = 4,
    V3 = 12,
    Q = 16,
    H = 8, // actor or mover handle
    ID = 8,
    S = STRING_FIELD_SIZE,
    BYTE = 1,
    CONSTANT = 0,
};

} // namespace

bool physics_node_shape(u32 type, NodeShape &shape) {
    struct Group {
        u32 word_count, words[8], lists, types[12];
    };
    static const Group groups[] = {
        // Actors of a unit or an actor slot, a value and an out list.
        {3, {W, H, W}, 1, {171}},
        {3, {W, H, F}, 1, {178, 179}},
        {2, {W, H}, 1, {180, 181}},
        {3, {W, H, V3}, 1, {57, 77, 58, 188}},
        {3, {W, H, Q}, 1, {59}},
        {4, {W, H, V3, V3}, 1, {186, 187}},
        // Actor queries.
        {2, {H, W}, 0, {172, 173, 174, 175, 176, 177, 258}},
        {2, {H, F}, 0, {182, 183}},
        {2, {H, V3}, 0, {184, 185, 99, 65}},
        {2, {H, Q}, 0, {69}},
        {1, {V3}, 1, {60}},
        // Actor creation and pushes.
        {3, {W, S, F}, 1, {144}},
        {2, {W, S}, 1, {145}},
        {7, {W, ID, F, F, F, V3, V3}, 1, {282}},
        {5, {W, H, V3, F, V3}, 1, {43}},
        {2, {W, BYTE}, 1, {283}},
        // Movers.
        {3, {W, H, F}, 0, {102, 103, 250, 251}},
        {3, {W, H, F}, 1, {104}},
        {3, {W, H, V3}, 0, {105, 106}},
        {3, {W, H, V3}, 1, {107, 108}},
        {5, {W, H, W, W, W}, 0, {249}},
        {3, {W, H, H}, 0, {252}},
        {2, {H, W}, 0, {259}},
        // The raycast's output block is written whole.
        {6, {CONSTANT, S, V3, V3, F, flow_nodes::RAYCAST_BLOCK_SIZE}, 1, {254}},
    };
    return shape_in(groups, type, shape);
}

} // namespace flow
} // namespace tarrowen

#include "application/flow/flow_node_shapes.h"

#include "application/flow/flow_data.h"

namespace tarrowen {
namespace flow {

// The value size of each fixed word in order (CONSTANT for words that are not slots).
NodeShape shape_of(const u32 *words, u32 count, u32 lists) {
    NodeShape shape = {count, {}, lists};
    u32 n = 0;
    for (u32 k = 0; k < count; ++k) {
        if (!words[k]) continue;
        shape.slots[n][0] = k;
        shape.slots[n][1] = words[k];
        ++n;
    }
    return shape;
}

namespace {

enum : u32 { F = 4, V3 = 12, Q = 16, ID = 8, S = STRING_FIELD_SIZE, CONSTANT = 0 };

// Scoped variables by kind: set {value, name, scope}, get {name, scope, output}.
bool variable_shape(u32 type, NodeShape &shape) {
    static const u32 set_types[] = {214, 218, 215, 216, 217, 34, 219};
    static const u32 get_types[] = {269, 273, 270, 271, 272, 268, 274};
    static const u32 sizes[] = {F, F, V3, Q, S, F, ID};
    for (u32 k = 0; k < 7; ++k) {
        if (type == set_types[k]) {
            const u32 words[] = {sizes[k], S, CONSTANT};
            shape = shape_of(words, 3);
            return true;
        }
        if (type == get_types[k]) {
            // Get Flow Id reads its name one word later.
            const u32 get[] = {S, CONSTANT, sizes[k]}, get_id[] = {CONSTANT, S, CONSTANT, ID};
            shape = type == 274 ? shape_of(get_id, 4) : shape_of(get, 3);
            return true;
        }
    }
    return false;
}

} // namespace

bool value_node_shape(u32 type, NodeShape &shape) {
    // The types sharing each word list; a zero type ends a row.
    struct Group {
        u32 word_count, words[9], lists, types[24];
    };
    static const Group groups[] = {
        // Scalars and bools.
        {2, {F, F}, 0, {78, 79, 80, 81, 82, 83, 84, 246, 135, 136, 137, 132, 133, 231, 139, 140, 265}},
        {3, {F, F, F}, 0, {53, 85, 54, 157, 92, 94,  67,  68,  134, 86, 87,
                           88, 89, 90, 91,  42, 228, 229, 230, 232, 233}},
        {4, {F, F, F, F}, 0, {76, 93, 95}},
        {3, {F, F, F}, 1, {30}},
        // Vectors and quaternions.
        {3, {V3, V3, V3}, 0, {51, 73, 130, 123, 72}},
        {3, {V3, F, V3}, 0, {52, 127, 128, 129}},
        {2, {V3, V3}, 0, {74}},
        {2, {V3, F}, 0, {118}},
        {3, {V3, V3, F}, 0, {124, 125, 131}},
        {4, {V3, V3, F, V3}, 0, {126}},
        {4, {V3, F, F, F}, 0, {50}},
        {4, {F, F, F, V3}, 0, {62}},
        {1, {V3}, 0, {48}},
        {3, {V3, V3, Q}, 0, {120}},
        {4, {F, F, F, Q}, 0, {70}},
        {4, {Q, F, F, F}, 0, {71}},
        {3, {V3, F, Q}, 0, {119}},
        {3, {Q, V3, F}, 0, {122}},
        {4, {Q, V3, V3, V3}, 0, {121}},
        {3, {Q, Q, Q}, 0, {150}},
        {3, {Q, F, Q}, 0, {151}},
        {3, {Q, Q, F}, 0, {152, 153}},
        {4, {Q, Q, F, Q}, 0, {156}},
        // Conversions, texts and application facts.
        {2, {S, S}, 1, {1}},
        {2, {V3, S}, 0, {49}},
        {2, {F, S}, 0, {63, 147}},
        {2, {Q, S}, 0, {148}},
        {2, {ID, S}, 0, {267}},
        {2, {S, ID}, 0, {47}},
        {2, {F, V3}, 0, {138}},
        {3, {S, S, S}, 0, {149}},
        {2, {S, S}, 0, {279}},
        {3, {S, S, F}, 0, {234, 235}},
        {2, {S, F}, 0, {236}},
        {9, {CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, CONSTANT, V3, Q}, 0, {189}},
        {1, {F}, 0, {66, 261}},
        {1, {S}, 0, {262, 263, 264}},
    };
    return shape_in(groups, type, shape) || variable_shape(type, shape);
}

} // namespace flow
} // namespace tarrowen

/*
 * Evaluates the bool data nodes: bool_trigger maps a node type to a function that reads input
 * words from the instance's slots and writes 0 or 1 to the output slot. The two-input logic nodes
 * share one template and differ in the predicate passed to it. Nothing is kept between calls and
 * no out list fires, so a trigger can simply run again when inputs change.
 */
#include "application/flow/flow_nodes_bool.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_slots.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// combine takes its word positions from BOOL_AND for these three kinds, so a layout that drifts
// apart has to stop the build.
static_assert(flow::same_words(kinds::BOOL_AND, kinds::BOOL_OR, kinds::BOOL_XOR));
template <bool (*F)(u32, u32)> void combine(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BOOL_AND;
    write_slot<u32>(
        context, data[word(K, "output")],
        F(read_slot<u32>(context, data[word(K, "a")]), read_slot<u32>(context, data[word(K, "b")])));
}

bool both(u32 a, u32 b) {
    return a && b;
}
bool either(u32 a, u32 b) {
    return a || b;
}
bool exactly_one(u32 a, u32 b) {
    // Each word is reduced to a truth before comparing: 2 and 1 give 0 here, while a plain 2 != 1
    // would give 1.
    return !a != !b;
}

void negate(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BOOL_NOT;
    write_slot<u32>(context, data[word(K, "output")], read_slot<u32>(context, data[word(K, "a")]) == 0);
}

// Stored words compare as words; without b, a is compared with false.
void equal(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BOOL_EQUAL;
    const u32 a = read_slot<u32>(context, data[word(K, "a")]);
    // Two true words can still be unequal: a = 2 with b = 1 writes 0.
    write_slot<u32>(context, data[word(K, "output")],
                    connected(data[word(K, "b")]) ? a == read_slot<u32>(context, data[word(K, "b")])
                                                  : a == 0);
}
void not_equal(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::BOOL_NOT_EQUAL;
    const u32 a = read_slot<u32>(context, data[word(K, "a")]);
    write_slot<u32>(context, data[word(K, "output")],
                    connected(data[word(K, "b")]) ? a != read_slot<u32>(context, data[word(K, "b")])
                                                  : a != 0);
}

} // namespace

TriggerFunction bool_trigger(u32 type) {
    switch (type) {
    case kinds::BOOL_AND.type:
        return combine<both>;
    case kinds::BOOL_OR.type:
        return combine<either>;
    case kinds::BOOL_XOR.type:
        return combine<exactly_one>;
    case kinds::BOOL_NOT.type:
        return negate;
    case kinds::BOOL_EQUAL.type:
        return equal;
    case kinds::BOOL_NOT_EQUAL.type:
        return not_equal;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

#include "application/flow/flow_nodes_bool.h"

#include "application/flow/flow_slots.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::read_slot;
using flow::write_slot;

template <bool (*F)(u32, u32)> void combine(FlowContext *context, const u32 *data, u32) {
    write_slot<u32>(context, data[2], F(read_slot<u32>(context, data[0]), read_slot<u32>(context, data[1])));
}

bool both(u32 a, u32 b) {
    return a && b;
}
bool either(u32 a, u32 b) {
    return a || b;
}
bool exactly_one(u32 a, u32 b) {
    return !a != !b;
}

void negate(FlowContext *context, const u32 *data, u32) {
    write_slot<u32>(context, data[1], read_slot<u32>(context, data[0]) == 0);
}

// Stored words compare as words; without b, a is compared with false.
void equal(FlowContext *context, const u32 *data, u32) {
    const u32 a = read_slot<u32>(context, data[0]);
    write_slot<u32>(context, data[2], connected(data[1]) ? a == read_slot<u32>(context, data[1]) : a == 0);
}
void not_equal(FlowContext *context, const u32 *data, u32) {
    const u32 a = read_slot<u32>(context, data[0]);
    write_slot<u32>(context, data[2], connected(data[1]) ? a != read_slot<u32>(context, data[1]) : a != 0);
}

} // namespace

TriggerFunction bool_trigger(u32 type) {
    switch (type) {
    case 228:
        return combine<both>;
    case 229:
        return combine<either>;
    case 230:
        return combine<exactly_one>;
    case 231:
        return negate;
    case 232:
        return equal;
    case 233:
        return not_equal;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen

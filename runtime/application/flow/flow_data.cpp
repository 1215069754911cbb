/*
 * Gives the sizes of flow values by type code and finds events and variables in a compiled block
 * by binary search, which relies on their records being sorted by id or name.
 */
#include "application/flow/flow_data.h"

#include "foundation/utility/error_handler.h"

namespace tarrowen {
namespace flow {

namespace {
// Indexed by type code, 0 to 14; the entry for VALUE_TYPE_STRING must match STRING_FIELD_SIZE.
const u32 TYPE_SIZES[] = {0, 4, 8, 8, 12, 4, 4, 128, 8, 16, 4, 8, 8, 8, 8};
}

u32 size_of_known_type(u32 code, bool &known) {
    known = code < sizeof TYPE_SIZES / sizeof TYPE_SIZES[0];
    // Code 0 is known and has size 0, so only the flag tells it from an unknown code.
    return known ? TYPE_SIZES[code] : 0;
}

u32 size_of_type(u32 code) {
    bool known;
    const u32 size = size_of_known_type(code, known);
    if (!known)
        error_handler::error(CRASH_KIND_ASSERTION, "runtime/application/flow/flow_nodes", __LINE__,
                             "tarrowen::size_of_type", "Unknown node type: %d", int(code));
    return size;
}

namespace {
// First index in the sorted records whose id is not below `id` (the count when none).
template <typename T, u32 T::*ID> u32 lower_bound(const T *records, u32 count, u32 id) {
    u32 low = 0, high = count;
    // The answer stays within low..high. For ids 3, 7, 9 and id 8, low becomes 2, then high
    // becomes 2, and 2 is returned.
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (records[mid].*ID < id)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
} // namespace

u32 lower_bound_event(const FlowData *data, u32 id) {
    return lower_bound<FlowExternalEvent, &FlowExternalEvent::id>(external_events(data),
                                                                  data->external_event_count, id);
}

const FlowVariable *find_variable(const FlowData *data, u32 name) {
    const FlowVariable *variables = at<FlowVariable>(data, data->variables);
    const u32 i = lower_bound<FlowVariable, &FlowVariable::name>(variables, data->variable_count, name);
    // The index equals the count when every name is smaller, so it is checked before the record is
    // read.
    return i < data->variable_count && variables[i].name == name ? &variables[i] : nullptr;
}

} // namespace flow
} // namespace tarrowen

/*
 * Removes one owner's records from a registration list in a single pass, and tests whether a bit
 * array has anything set.
 */
#include "application/flow/flow_registrations.h"

namespace tarrowen {
namespace flow {

namespace {

const Level *level_of(const FlowContext *c) {
    return c->environment ? c->environment->level : nullptr;
}

bool same_owner(const FlowContext *record, const FlowContext *context) {
    if (context->unit) return record->unit == context->unit;
    return !record->unit && level_of(record) == level_of(context);
}

} // namespace

void remove_registrations(Allocator &allocator, const FlowContext *context, Array<FlowContext *> &records) {
    // After a removal the index stays, because the record moved in from the back has not been
    // examined yet; the list's order is not kept.
    for (u32 i = 0; i < records.size();) {
        if (!same_owner(records[i], context)) {
            ++i;
            continue;
        }
        allocator.deallocate(records[i]);
        records[i] = records.back();
        records.pop_back();
    }
}

bool any_bit_set(const u32 *words, u32 word_count) {
    for (u32 i = 0; i < word_count; ++i)
        if (words[i]) return true;
    return false;
}

} // namespace flow
} // namespace tarrowen

/*
 * Validates channel offsets and limits reports to one for each record.
 */
#include "application/particle/particle_operator_record.h"

namespace tarrowen::particle_record {

bool starts_channel(const u32 *layout, u32 offset, u32 element) {
    u32 at = 0;
    for (u32 k = 0; k < layout[0]; ++k) {
        if (at == offset) return layout[2 + k] == element;
        at += layout[2 + k];
    }
    return false;
}

bool first_report(ReportedRecords &reported, const u8 *record) {
    for (std::atomic<const u8 *> &slot : reported) {
        const u8 *seen = slot.load(std::memory_order_relaxed);
        if (seen == record) return false;
        if (seen == nullptr && slot.compare_exchange_strong(seen, record)) return true;
        // A failed exchange reloads seen, so this catches another thread having just claimed the
        // slot for the same record; a different record sends the search onward.
        if (seen == record) return false;
    }
    return false;
}

} // namespace tarrowen::particle_record

/*
 * Counts query calls by type and category and prints them as text. ScopedQueryStat adds to the
 * counters kept in the database, Report reads them and Reset zeroes them. Totals are counted apart
 * from the categories, so calls without a category appear as the difference.
 */
#include "wendralruntime/querysystem/querystatistics.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/strings/stringbuffer.h"

#include <cstdio>
#include <cstring>

namespace Ostra {

void QueryStatistics::Reset() {
    std::memset(callCount, 0, sizeof(callCount));
    std::memset(callCountPerCategory, 0, sizeof(callCountPerCategory));
}

void QueryStatistics::Report(StringBuffer &buffer, bool includeZeroCounts) const {
    char line[128]; // longer texts are cut
    buffer.AppendString("Query statistics (number of call) :\n");
    for (u32 type = 0; type < QueryType_Count; ++type) {
        u32 categorySum = 0;
        for (u32 c = 0; c < PerformQueryStat_Count; ++c)
            categorySum += callCountPerCategory[c][type];
        const u32 total = callCount[type];
        if (categorySum == 0 && total == 0) continue;
        std::snprintf(line, sizeof(line), "  - %s:  ", GetQueryTypeName(type));
        buffer.AppendString(line);
        for (u32 c = 0; c < PerformQueryStat_Count; ++c) {
            const u32 n = callCountPerCategory[c][type];
            if (n == 0 && !includeZeroCounts) continue;
            std::snprintf(line, sizeof(line), "\t %s=%d", GetPerformQueryStatName(c), int(n));
            buffer.AppendString(line);
        }
        // With a total of 10 and categories adding up to 7, this prints Unspecified=3. The
        // comparison also keeps the unsigned subtraction from wrapping. Both branches end the
        // line.
        if (total > categorySum) {
            std::snprintf(line, sizeof(line), "\t Unspecified=%d\n", int(total - categorySum));
            buffer.AppendString(line);
        } else {
            buffer.AppendString("\n");
        }
    }
}

// The count is added on construction; the end of the scope does nothing.
ScopedQueryStat::ScopedQueryStat(u32 type, Database *database, u32 category) {
    if (!database || type >= QueryType_Count) return;
    QueryStatistics &stats = database->m_queryStatistics;
    ++stats.callCount[type];
    if (category < PerformQueryStat_Count) ++stats.callCountPerCategory[category][type];
}

} // namespace Ostra

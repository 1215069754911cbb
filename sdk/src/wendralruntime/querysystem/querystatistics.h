#pragma once

#include "wendralruntime/querysystem/querytype.h"

namespace Ostra {

class Database;
class StringBuffer;

// How often each kind of query was performed on one database, in total and split by the caller's
// category. Plain counters: every thread that performs queries on the database adds to them.
struct QueryStatistics {
    u32 callCount[QueryType_Count];
    u32 callCountPerCategory[PerformQueryStat_Count][QueryType_Count];

    QueryStatistics() { Reset(); }
    void Init() { Reset(); }
    void Reset();
    // Appends one line per type that was called, with its per-category counts (all of them with
    // includeZeroCounts) and the calls made without a category as "Unspecified".
    void Report(StringBuffer &buffer, bool includeZeroCounts) const;
};

// Counts one call of a query type on a database: the total, and the category's row unless the
// category is none. A type past the table counts nowhere.
class ScopedQueryStat {
public:
    ScopedQueryStat(u32 type, Database *database, u32 category);
};

} // namespace Ostra

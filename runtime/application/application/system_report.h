#pragma once

#include "foundation/types.h"

namespace tarrowen {

namespace os {
struct OsInfo;
}

// The report of the machine and the process that the engine main writes at start-up and the crash
// reports carry.
namespace system_report {

// Operating-system versions, gathered once; later queries see what was gathered first.
struct OsVersionFlags {
    u8 gathered;
    u8 at_least_5_1, at_least_6_0, at_least_6_1, at_least_6_2, at_least_6_3, at_least_10;
};

// Makes the report from the application static allocator, which keeps it until the process ends;
// with `include_graphics`, it has its graphics section.
void write(bool include_graphics);
// The report's text; empty while there is none.
const char *text();
// Forgets the report without freeing it; for tests that shut the global allocators down.
void reset();

// Gathers the operating-system record and sets the version flags.
void os_info(os::OsInfo &out);
// The flags, gathered on first use.
const OsVersionFlags &os_version_flags();

} // namespace system_report

inline void write_system_report(bool include_graphics) {
    system_report::write(include_graphics);
}
inline const char *system_report_text() {
    return system_report::text();
}

} // namespace tarrowen

#include "application/application/system_report.h"

// Stand-in until the system report exists: there is no report, and crash reports go without one.
namespace tarrowen {

void write_system_report(bool) {}

const char *system_report_text() {
    return nullptr;
}

} // namespace tarrowen

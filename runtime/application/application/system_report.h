#pragma once

// The report of the machine and the process that the engine main writes at start-up and the crash
// reports carry.
namespace tarrowen {

// With `include_graphics`, the report has its graphics section.
void write_system_report(bool include_graphics);
// The report's text; null while there is none.
const char *system_report_text();

} // namespace tarrowen

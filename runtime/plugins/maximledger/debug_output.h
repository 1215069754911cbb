// What the development build prints on the channel "Dialogue" to explain the choices of the
// matcher. The release build prints none of it: there the functions are empty.
#pragma once

#include <cstdint>

namespace maximledger_plugin {

struct Database;

namespace debug_output {

#if MAXIMLEDGER_DEVELOPMENT

// The counts of rules and criteria, after sorting.
void print_counts(const Database &database);
// Level 2: the header before the first suitable rule of a query, and each suitable rule.
void print_query_header();
void print_suitable_rule(uint32_t rule, uint32_t satisfied);
// The rule a query returned; at level 2 followed by the rule print.
void print_returned_rule(const Database &database, uint32_t rule);
// The last query and which of the rule's criteria it satisfies.
void print_rule(const Database &database, uint32_t rule);
// The rule print of the first rule of that name, or an error when no rule has it.
void debug_rule(const Database &database, const char *name);

#else

inline void print_counts(const Database &) {}
inline void print_query_header() {}
inline void print_suitable_rule(uint32_t, uint32_t) {}
inline void print_returned_rule(const Database &, uint32_t) {}
inline void print_rule(const Database &, uint32_t) {}
inline void debug_rule(const Database &, const char *) {}

#endif

} // namespace debug_output

} // namespace maximledger_plugin

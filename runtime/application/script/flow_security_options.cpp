/*
 * Holds the list of permitted script tables as a plain array with a count, searched from the
 * front.
 */
#include "application/script/flow_security_options.h"

namespace tarrowen {
namespace flow_security_options {

bool add_custom_script_table(IdString64 table) {
    // Duplicates are not merged: the same table added twice takes two of the 16 slots.
    if (custom_script_table_count >= MAX_CUSTOM_SCRIPT_TABLES) return false;
    custom_script_tables[custom_script_table_count++] = table;
    return true;
}

void clear_custom_script_tables() {
    // Old ids stay in the array, but nothing reads past the count.
    custom_script_table_count = 0;
}

bool script_table_allowed(IdString64 table) {
    if (custom_script_table_count == 0) return true;
    for (u32 i = 0; i < custom_script_table_count; ++i)
        if (custom_script_tables[i] == table) return true;
    return false;
}

void reset() {
    script_nodes_enabled = 1;
    clear_custom_script_tables();
}

} // namespace flow_security_options
} // namespace tarrowen

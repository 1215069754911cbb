// The plug-in-wide tables that every database shares: rule names and texts for the debug
// output, the last matched query, and the random state. `initialize` resets all but the random
// state, so one database is in use at a time.
#pragma once

#include "rule_types.h"

#include <cstdint>

namespace maximledger_plugin {

struct LastQuery {
    QueryEntry entries[MAX_STRING_ENTRIES + MAX_NUMBER_ENTRIES + MAX_MEMORY_ENTRIES];
    uint32_t count;
    double game_time;
};

extern LastQuery last_query;

// Empties the rule names, the texts and the last query.
void reset_shared_tables();

bool rule_names_full();
// Copies a name under MAX_TEXT_LENGTH characters into the next slot.
void add_rule_name(const char *name);
// The name in slot `index`, "" for a slot never written, null past the table.
const char *rule_name(uint32_t index);
// The first slot whose name equals `name`, or -1.
int32_t find_rule_name(const char *name);

// The text registered under a hash, or null.
const char *find_text(uint32_t hash);
uint32_t text_room();
// Registers a text under MAX_TEXT_LENGTH characters unless its hash has one; needs room.
void add_text(uint32_t hash, const char *text);

// Advances the random state (never reseeded, so a process that makes the same calls draws the
// same numbers) and returns it.
uint32_t next_random();
// The next draw in [0, 1), in single precision.
float next_random_unit();

} // namespace maximledger_plugin

#include "shared_tables.h"

#include <cstring>

namespace maximledger_plugin {

namespace {

struct Text {
    uint32_t hash;
    char text[MAX_TEXT_LENGTH];
};

// Open addressing over the texts, so that registering thousands of criteria stays linear.
enum : uint32_t { TEXT_INDEX_SIZE = 2 * MAX_TEXTS };

char rule_names[MAX_RULES][MAX_TEXT_LENGTH];
uint32_t rule_name_count;
Text texts[MAX_TEXTS];
uint32_t text_count;
uint16_t text_index[TEXT_INDEX_SIZE]; // 1 + the text's slot, 0 for free
uint32_t random_state;

// Texts are checked to be shorter than the slot before they get here; the cut only guards.
void copy_text(char (&to)[MAX_TEXT_LENGTH], const char *text) {
    const size_t length = strnlen(text, MAX_TEXT_LENGTH - 1);
    memcpy(to, text, length);
    to[length] = 0;
}

// The index slot of a hash: the one holding it, or the free one where it would go.
uint32_t text_index_slot(uint32_t hash) {
    uint32_t slot = hash & (TEXT_INDEX_SIZE - 1);
    while (text_index[slot] && texts[text_index[slot] - 1].hash != hash)
        slot = (slot + 1) & (TEXT_INDEX_SIZE - 1);
    return slot;
}

} // namespace

LastQuery last_query;

void reset_shared_tables() {
    rule_name_count = 0;
    text_count = 0;
    memset(text_index, 0, sizeof text_index);
    last_query.count = 0;
    last_query.game_time = 0;
}

bool rule_names_full() {
    return rule_name_count == MAX_RULES;
}

void add_rule_name(const char *name) {
    copy_text(rule_names[rule_name_count++], name);
}

const char *rule_name(uint32_t index) {
    return index < MAX_RULES ? rule_names[index] : nullptr;
}

int32_t find_rule_name(const char *name) {
    for (uint32_t i = 0; i < rule_name_count; ++i)
        if (strncmp(rule_names[i], name, MAX_TEXT_LENGTH) == 0) return int32_t(i);
    return -1;
}

const char *find_text(uint32_t hash) {
    const uint16_t at = text_index[text_index_slot(hash)];
    return at ? texts[at - 1].text : nullptr;
}

uint32_t text_room() {
    return MAX_TEXTS - text_count;
}

void add_text(uint32_t hash, const char *text) {
    const uint32_t slot = text_index_slot(hash);
    if (text_index[slot]) return; // the first text of a hash stays
    Text &t = texts[text_count++];
    t.hash = hash;
    copy_text(t.text, text);
    text_index[slot] = uint16_t(text_count);
}

uint32_t next_random() {
    random_state = random_state * 1664525u + 1013904223u;
    return random_state;
}

float next_random_unit() {
    return float(next_random()) * (1.0f / 4294967296.0f);
}

} // namespace maximledger_plugin

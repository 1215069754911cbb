/*
 * Finds the rules a query satisfies without testing each rule. `build_rule_index` groups the
 * criteria by rule and gives each rule that can hold either an anchor, its rarest equality string
 * criterion, or a bit in `unanchored`. `indexed_candidates` starts from those bits, adds the rules
 * whose anchor the query's strings hit, and tests the criteria of what it gathered. The query's
 * entries sit in file-level tables that the next query overwrites, so one query runs at a time.
 */
#include "rule_index.h"

#include "database.h"
#include "debug_output.h"
#include "engine.h"
#include "operators.h"

#include <algorithm>
#include <cstring>

namespace maximledger_plugin {

namespace {

// The rule number comes last, so a probe with rule 0 lands on the first anchor of its key and
// value.
bool anchor_before(const RuleAnchor &a, const RuleAnchor &b) {
    if (a.key_hash != b.key_hash) return a.key_hash < b.key_hash;
    if (a.value_hash != b.value_hash) return a.value_hash < b.value_hash;
    return a.rule < b.rule;
}

// The shift binds tighter than the mask. The mask is the table size less one, which works only for
// sizes that are powers of two.
uint32_t key_slot(uint32_t key, uint32_t mask) {
    return (key * 0x9E3779B1u) >> 7 & mask;
}

// The key's KEY_* flags; 0 when no string or number criterion has it.
uint32_t key_flags(const PodArray<RuleKey> &keys, uint32_t key) {
    if (keys.size == 0) return 0;
    // The table keeps free slots, so the walk for an absent key ends at one.
    for (uint32_t s = key_slot(key, keys.size - 1);; s = (s + 1) & (keys.size - 1)) {
        if (!keys[s].flags) return 0;
        if (keys[s].key_hash == key) return keys[s].flags;
    }
}

void add_key(PodArray<RuleKey> &keys, uint32_t key, uint32_t flag) {
    for (uint32_t s = key_slot(key, keys.size - 1);; s = (s + 1) & (keys.size - 1)) {
        // A free slot is claimed and then passes the key test below. Taken slots are told by their
        // flags, so a key hash of 0 is valid; a key of both string and number criteria ends with
        // flags 1 + 2 + 4 = 7.
        if (!keys[s].flags) keys[s] = {key, KEY_TAKEN};
        if (keys[s].key_hash != key) continue;
        keys[s].flags |= flag;
        return;
    }
}

// Every key of the criteria, in a table at most half full.
void build_keys(const Database &db, PodArray<RuleKey> &keys) {
    // With 15 string and 5 number criteria the size must reach 40, so it doubles from 16 to 64.
    // The mask in `key_slot` needs a power of two.
    uint32_t size = 16;
    while (size < 2 * (db.string_criteria.size + db.number_criteria.size))
        size *= 2;
    reserve(keys, size);
    keys.size = size;
    memset(keys.data, 0, size * sizeof(RuleKey));
    for (const StringCriterion &c : db.string_criteria)
        add_key(keys, c.key_hash, KEY_OF_STRINGS);
    for (const NumberCriterion &c : db.number_criteria)
        add_key(keys, c.key_hash, KEY_OF_NUMBERS);
}

// The query's entries by key and kind (string, number, user memory, faction memory): an
// open-addressed table whose slots are live only when stamped with the current query.
enum : uint32_t { SLOTS = 512, KIND_STRING = 0, KIND_NUMBER = 1, KIND_MEMORY = 2 };
struct Slot {
    uint32_t stamp;
    uint32_t key_hash;
    uint32_t kind;
    uint32_t first; // entry index; entries of one key and kind chain through `next_entry`
};
Slot slots[SLOTS];
uint32_t current_stamp;
// Pointers into the query's own arrays, good only while that query is matched. At most 64 + 64 +
// 128 = 256 entries share the 512 slots, so a probe always meets a slot that is not live.
const QueryEntry *entry_of[MAX_STRING_ENTRIES + MAX_NUMBER_ENTRIES + MAX_MEMORY_ENTRIES];
uint32_t next_entry[MAX_STRING_ENTRIES + MAX_NUMBER_ENTRIES + MAX_MEMORY_ENTRIES];
const uint32_t NO_ENTRY = ~0u;

uint32_t slot_of(uint32_t key, uint32_t kind) {
    return ((key ^ (kind * 0x9E3779B9u)) * 0x85EBCA6Bu) >> 23; // 9 bits
}

void add_entry(uint32_t index, const QueryEntry &e, uint32_t kind) {
    entry_of[index] = &e;
    for (uint32_t s = slot_of(e.key_hash, kind);; s = (s + 1) & (SLOTS - 1)) {
        Slot &slot = slots[s];
        if (slot.stamp != current_stamp) {
            slot = {current_stamp, e.key_hash, kind, index};
            next_entry[index] = NO_ENTRY;
            return;
        }
        if (slot.key_hash == e.key_hash && slot.kind == kind) {
            // Appended behind the first so that values keep the query's order.
            next_entry[index] = next_entry[slot.first];
            next_entry[slot.first] = index;
            return;
        }
    }
}

uint32_t first_entry(uint32_t key, uint32_t kind) {
    for (uint32_t s = slot_of(key, kind);; s = (s + 1) & (SLOTS - 1)) {
        const Slot &slot = slots[s];
        if (slot.stamp != current_stamp) return NO_ENTRY;
        if (slot.key_hash == key && slot.kind == kind) return slot.first;
    }
}

uint32_t memory_kind(const QueryEntry &e) {
    return context_position(e) == FACTION_MEMORY ? KIND_MEMORY + 1 : KIND_MEMORY;
}

// One entry of the key that satisfies the criterion is enough. A string or number criterion whose
// key the query lacks fails, even when it asks for a different value.
bool criterion_holds(const RuleCriterion &c, double game_time, const uint8_t *time_difference) {
    switch (c.kind) {
    case RULE_STRING_EQUAL:
    case RULE_STRING_NOT_EQUAL: {
        const bool want_equal = c.kind == RULE_STRING_EQUAL;
        for (uint32_t i = first_entry(c.key_hash, KIND_STRING); i != NO_ENTRY; i = next_entry[i])
            if ((uint32_t(entry_of[i]->value.hash) == c.value.hash) == want_equal) return true;
        return false;
    }
    case RULE_NUMBER:
        for (uint32_t i = first_entry(c.key_hash, KIND_NUMBER); i != NO_ENTRY; i = next_entry[i])
            if (operator_holds(c.op, entry_of[i]->value.number, c.value.number)) return true;
        return false;
    default: {
        const bool faction = c.memory_array < MEMORY_USER_NUMBER;
        const bool difference = time_difference[c.memory_array] != 0;
        uint32_t i = first_entry(c.key_hash, KIND_MEMORY + (faction ? 1 : 0));
        // A missing memory satisfies any time difference criterion, whatever its operator;
        // otherwise it reads as 0, so less than 5 holds and greater than 0 fails.
        if (i == NO_ENTRY) return difference || operator_holds(c.op, 0.0, c.value.number);
        for (; i != NO_ENTRY; i = next_entry[i]) {
            const double v = entry_of[i]->value.number;
            // With game time 100 and a stored 70 the difference compared is 30.
            if (operator_holds(c.op, difference ? game_time - v : v, c.value.number)) return true;
        }
        return false;
    }
    }
}

} // namespace

// Expects the string criteria already sorted, since the anchor search bisects them. `usable` stays
// false until the last step.
void build_rule_index(Database &db) {
    RuleIndex &x = db.index;
    const uint32_t rules = db.criteria_counts.size;
    x.usable = false;
    x.criteria.size = x.first.size = x.anchors.size = 0;
    memset(x.unanchored, 0, sizeof x.unanchored);
    build_keys(db, x.keys);

    // Counting sort of every criterion by rule.
    reserve(x.first, rules + 1);
    // Each rule's count goes one place past its own, so the running sum below leaves its start at
    // its own place: counts 2, 0 and 3 become 0, 2, 2, 5.
    x.first.size = rules + 1;
    memset(x.first.data, 0, (rules + 1) * sizeof(uint32_t));
    bool draws = false;
    for (const StringCriterion &c : db.string_criteria)
        ++x.first[(c.rule_word & STRING_RULE_INDEX_MASK) + 1];
    for (const NumberCriterion &c : db.number_criteria) {
        ++x.first[c.rule + 1u];
        draws |= c.op == OPERATOR_RAND;
    }
    for (const PodArray<MemoryCriterion> &a : db.memory_criteria)
        for (const MemoryCriterion &c : a) {
            ++x.first[c.rule + 1u];
            draws |= c.op == OPERATOR_RAND;
        }
    for (uint32_t r = 0; r < rules; ++r)
        x.first[r + 1] += x.first[r];
    reserve(x.criteria, x.first[rules]);
    x.criteria.size = x.first[rules];
    // A moving copy of the starts: each write advances its rule's place, while `first` keeps the
    // beginnings.
    uint32_t *fill = static_cast<uint32_t *>(allocate(uint64_t(rules + 1) * sizeof(uint32_t), 8));
    memcpy(fill, x.first.data, (rules + 1) * sizeof(uint32_t));
    for (const StringCriterion &c : db.string_criteria) {
        RuleCriterion &out = x.criteria[fill[c.rule_word & STRING_RULE_INDEX_MASK]++];
        out = {c.key_hash,
               uint8_t((c.rule_word & STRING_RULE_EQUAL) ? RULE_STRING_EQUAL : RULE_STRING_NOT_EQUAL),
               0,
               0,
               0,
               {}};
        out.value.hash = c.value_hash;
    }
    for (const NumberCriterion &c : db.number_criteria) {
        RuleCriterion &out = x.criteria[fill[c.rule]++];
        out = {c.key_hash, RULE_NUMBER, uint8_t(c.op), 0, 0, {}};
        out.value.number = c.value;
    }
    for (uint32_t array = 0; array < MEMORY_ARRAY_COUNT; ++array)
        for (const MemoryCriterion &c : db.memory_criteria[array]) {
            RuleCriterion &out = x.criteria[fill[c.rule]++];
            out = {c.key_hash, RULE_MEMORY, c.op, uint8_t(array), 0, {}};
            out.value.number = c.value;
        }
    deallocate(fill);
    if (draws) return;

    // A rule can hold only when every criterion it was given was kept. Its anchor is its equality
    // string criterion that the fewest rules share.
    // The string criteria are sorted by key, equality first, then value.
    auto rules_with = [&](uint32_t key, uint32_t value) {
        // This has to match the order the array was sorted in. The equality flag is the top bit,
        // so the larger masked word, the equality criterion, comes first.
        auto before = [](const StringCriterion &a, const StringCriterion &b) {
            if (a.key_hash != b.key_hash) return a.key_hash < b.key_hash;
            const uint32_t ea = a.rule_word & STRING_RULE_EQUAL, eb = b.rule_word & STRING_RULE_EQUAL;
            if (ea != eb) return ea > eb;
            return a.value_hash < b.value_hash;
        };
        const StringCriterion probe = {0, key, STRING_RULE_EQUAL, value};
        const auto range =
            std::equal_range(db.string_criteria.begin(), db.string_criteria.end(), probe, before);
        return uint32_t(range.second - range.first);
    };
    for (uint32_t r = 0; r < rules; ++r) {
        const uint32_t n = x.first[r + 1] - x.first[r];
        // A rule that kept fewer criteria than it was given, or none, gets neither anchor nor bit,
        // so it never becomes a candidate.
        if (n == 0 || int32_t(n) != db.criteria_counts[r]) continue;
        const RuleCriterion *best = nullptr;
        uint32_t best_count = 0;
        for (uint32_t i = x.first[r]; i < x.first[r + 1]; ++i) {
            const RuleCriterion &c = x.criteria[i];
            if (c.kind != RULE_STRING_EQUAL) continue;
            const uint32_t count = rules_with(c.key_hash, c.value.hash);
            // Of counts 40, 3 and 12 the 3 wins; on a tie the earlier criterion stays.
            if (!best || count < best_count) best = &c, best_count = count;
        }
        if (best)
            push_back(x.anchors, RuleAnchor{best->key_hash, best->value.hash, r});
        else
            x.unanchored[r / 64] |= uint64_t(1) << (r % 64);
    }
    std::sort(x.anchors.begin(), x.anchors.end(), anchor_before);
    x.usable = true;
}

void free_rule_index(RuleIndex &x) {
    free_array(x.criteria);
    free_array(x.first);
    free_array(x.anchors);
    free_array(x.keys);
}

uint32_t indexed_candidates(Database &db, const Query &q, int32_t *candidates) {
    const RuleIndex &x = db.index;
    // Unused slots carry stamp 0, so the stamp skips 0. When it wraps, old stamps could match
    // again, so the table is cleared and counting restarts at 1.
    if (++current_stamp == 0) {
        memset(slots, 0, sizeof slots);
        current_stamp = 1;
    }
    uint64_t hold[MAX_RULES / 64];
    memcpy(hold, x.unanchored, sizeof hold);
    uint32_t index = 0;
    for (uint32_t i = 0; i < q.string_count; ++i) {
        const QueryEntry &e = q.strings[i];
        add_entry(index++, e, KIND_STRING);
        // A key without string criteria may go on the list more than once; the list is made
        // distinct after the query.
        const uint32_t flags = key_flags(x.keys, e.key_hash);
        // No anchor can have this key, so the search is skipped. A key that number criteria use is
        // not noted as being without criteria.
        if (!(flags & KEY_OF_STRINGS)) {
            if (!(flags & KEY_OF_NUMBERS)) push_back(db.keys_without_criteria, e.key_hash);
            continue;
        }
        const RuleAnchor probe = {e.key_hash, uint32_t(e.value.hash), 0};
        for (const RuleAnchor *a = std::lower_bound(x.anchors.begin(), x.anchors.end(), probe, anchor_before);
             a != x.anchors.end() && a->key_hash == probe.key_hash && a->value_hash == probe.value_hash; ++a)
            hold[a->rule / 64] |= uint64_t(1) << (a->rule % 64);
    }
    for (uint32_t i = 0; i < q.number_count; ++i) {
        const QueryEntry &e = q.numbers[i];
        add_entry(index++, e, KIND_NUMBER);
        if (key_flags(x.keys, e.key_hash) == 0) push_back(db.keys_without_criteria, e.key_hash);
    }
    for (uint32_t i = 0; i < q.memory_count; ++i)
        add_entry(index++, q.memory[i], memory_kind(q.memory[i]));

    uint32_t n = 0;
    const uint32_t rules = db.criteria_counts.size;
    // Words and bits are taken from the lowest up, so candidates come out by rising rule index.
    // `bits &= bits - 1` clears the lowest set bit: 12 becomes 8.
    for (uint32_t word = 0; word * 64 < rules; ++word)
        for (uint64_t bits = hold[word]; bits; bits &= bits - 1) {
            const uint32_t rule = word * 64 + uint32_t(__builtin_ctzll(bits));
            bool all = true;
            // A set bit only means that the rule may hold. Every criterion, the anchor's included,
            // is tested here until one fails: strings first, then numbers, then memory.
            for (uint32_t i = x.first[rule]; all && i < x.first[rule + 1]; ++i)
                all = criterion_holds(x.criteria[i], q.game_time, db.time_difference);
            if (!all) continue;
            if (db.debug_level == 2) {
                if (n == 0) debug_output::print_query_header();
                debug_output::print_suitable_rule(rule, uint32_t(db.criteria_counts[rule]));
            }
            candidates[n++] = int32_t(rule);
            // The list is full at 64, so rules of higher index are left untested.
            if (n == MAX_CANDIDATES) {
                log_info("ERROR: Max number of rules hit!");
                return n;
            }
        }
    return n;
}

} // namespace maximledger_plugin

// Rule matching: queries against 1k and 4k dialogue-like rules (4096 is the most a database
// holds) through the rule-matching plug-in's matcher, beside a plain linear scan that tests
// every criterion of every rule against the query.
#include "bench_ratio.h"

#include "application/plugin/engine_api_query.h"
#include "foundation/memory/memory_globals.h"
#include "plugins/maximledger/database.h"
#include "plugins/maximledger/engine.h"
#include "plugins/maximledger/murmur_hash.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace maximledger_plugin;

namespace {

// REMEMBERED must not exceed a fixture's rule count, because make_queries draws until it has that
// many different rules.
enum { CONCEPTS = 40, SPEAKERS = 20, NUMBER_KEYS = 60, REMEMBERED = 30, QUERIES = 256 };

// Queries carry hashes made here while add_rule is given the plain texts, so this function and its
// seed of 0 must agree with the hashing inside the database, or no key would be found.
uint32_t hash(const std::string &text) {
    return murmur_hash_32(text.data(), uint32_t(text.size()), 0);
}

// A criterion as the linear scan keeps it: per rule, in a flat list.
struct ScanCriterion {
    // The kind chooses the query list to search and what a missing key means: STRING and NUMBER
    // fail, MEMORY_NUMBER reads 0, MEMORY_TIMEDIFF passes.
    enum Kind { STRING, NUMBER, MEMORY_NUMBER, MEMORY_TIMEDIFF } kind;
    uint32_t key_hash;
    uint32_t op;
    double value;
    // Used by STRING criteria, which leave value at 0; the other kinds keep 0 here.
    uint32_t value_hash;
};

struct ScanRule {
    std::vector<ScanCriterion> criteria;
};

// Holds the same rules in both forms, with the queries both sides run. A non-null database marks
// the fixture as built.
struct Fixture {
    Database *database = nullptr;
    std::vector<ScanRule> scan_rules;
    std::vector<std::vector<QueryEntry>> strings, numbers, memory; // per query
    std::vector<double> times;
};

// Each rule: a concept, mostly a speaker, one to four number tests, and often "not said in the
// last 30 seconds" on a memory of its own.
void make_rules(Fixture &f, uint32_t count, std::mt19937 &random) {
    f.database = create_database(int32_t(count), 0);
    for (uint32_t r = 0; r < count; ++r) {
        std::vector<std::string> texts; // keeps the criterion texts alive while adding
        std::vector<Criterion> criteria;
        ScanRule scan;
        // The criteria hold c_str pointers into these strings. Growing the vector would move short
        // strings, whose characters lie inside the object, and leave those pointers dangling. A
        // rule has at most 1 + 1 + 4 + 1 = 7 criteria, so 14 texts.
        texts.reserve(3 * RULE_MAX_NUM_CRITERIA);
        auto add = [&](const char *context, std::string key, uint32_t op, std::string value, uint32_t flags) {
            texts.push_back(std::move(key));
            const char *k = texts.back().c_str();
            texts.push_back(std::move(value));
            criteria.push_back({context, k, op | flags, texts.back().c_str()});
            // The number goes through narrow, as entry does for query numbers, so equality
            // compares values rounded alike.
            ScanCriterion c = {ScanCriterion::NUMBER, hash(k), op, narrow(atof(texts.back().c_str())), 0};
            if (flags & CRITERION_STRING_VALUE)
                c = {ScanCriterion::STRING, hash(k), op, 0, hash(texts.back())};
            // Only the kind changes: value keeps the number of seconds parsed above.
            if (flags & CRITERION_TIME_DIFFERENCE) c.kind = ScanCriterion::MEMORY_TIMEDIFF;
            scan.criteria.push_back(c);
        };
        add("query_context", "concept", OPERATOR_EQUAL, "concept" + std::to_string(random() % CONCEPTS),
            CRITERION_STRING_VALUE);
        if (random() % 5)
            add("query_context", "speaker", OPERATOR_EQUAL, "speaker" + std::to_string(random() % SPEAKERS),
                CRITERION_STRING_VALUE);
        for (uint32_t n = 1 + random() % 4; n > 0; --n) {
            const uint32_t ops[] = {OPERATOR_LT, OPERATOR_GT, OPERATOR_LTEQ, OPERATOR_GTEQ, OPERATOR_EQUAL};
            add("global_context", "number" + std::to_string(random() % NUMBER_KEYS), ops[random() % 5],
                std::to_string(random() % 100), 0);
        }
        // Two rules in three get this test. The key contains the rule's index, so no two rules
        // share a memory.
        if (random() % 3)
            add("user_memory", "said" + std::to_string(r), OPERATOR_GT, "30", CRITERION_TIME_DIFFERENCE);
        add_rule(*f.database, criteria.data(), uint32_t(criteria.size()),
                 ("rule" + std::to_string(r)).c_str());
        f.scan_rules.push_back(std::move(scan));
    }
    // Runs once all rules are added and before the first match. The check in fixture relies on
    // match still returning a rule's number in the order of adding, which is its index in
    // scan_rules.
    sort_rules(*f.database);
}

// The last field holds the doubled context position. Bit 0 stays clear for a number, and
// make_queries sets it for a string: position 3 would give 6 here and 7 there.
QueryEntry entry(const std::string &key, double number, uint32_t position) {
    QueryEntry e = {hash(key), 0, {}, 2 * uint64_t(position)};
    e.value.number = narrow(number);
    return e;
}

// A concept and a speaker, every number key, and the memories of rules said lately.
void make_queries(Fixture &f, uint32_t rule_count, std::mt19937 &random) {
    for (uint32_t q = 0; q < QUERIES; ++q) {
        std::vector<QueryEntry> strings, numbers, memory;
        for (const auto &[key, value] : {std::pair<const char *, std::string>{
                                             "concept", "concept" + std::to_string(random() % CONCEPTS)},
                                         {"speaker", "speaker" + std::to_string(random() % SPEAKERS)}}) {
            QueryEntry e = {hash(key), 0, {}, 2 * QUERY_CONTEXT + 1};
            e.value.hash = hash(value);
            strings.push_back(e);
        }
        for (uint32_t k = 0; k < NUMBER_KEYS; ++k)
            numbers.push_back(entry("number" + std::to_string(k), double(random() % 100), GLOBAL_CONTEXT));
        // Ages run from 0 to 59, so the earliest stored time is 941 and none falls below zero.
        const double now = 1000 + q;
        std::vector<uint32_t> said; // distinct, as the keys of a Lua table are
        while (said.size() < REMEMBERED) {
            const uint32_t r = random() % rule_count;
            if (std::find(said.begin(), said.end(), r) == said.end()) said.push_back(r);
        }
        // Stores the time of saying, not the age. With now at 1000 and an age of 30 the entry is
        // 970; the difference of 30 is not above 30, so the rule is still blocked, while an age of
        // 31 lets it through.
        for (uint32_t r : said)
            memory.push_back(entry("said" + std::to_string(r), now - double(random() % 60), USER_MEMORY));
        std::sort(memory.begin(), memory.end(),
                  [](const QueryEntry &a, const QueryEntry &b) { return a.key_hash < b.key_hash; });
        f.strings.push_back(strings);
        f.numbers.push_back(numbers);
        f.memory.push_back(memory);
        f.times.push_back(now);
    }
}

bool holds(uint32_t op, double a, double b) {
    switch (op) {
    case OPERATOR_EQUAL:
        // Equal means neither less nor greater, which for ordinary numbers is the same as ==, but
        // also holds when either side is NaN.
        return !(a < b) && !(a > b);
    case OPERATOR_LT:
        return a < b;
    case OPERATOR_GT:
        return a > b;
    case OPERATOR_LTEQ:
        return a <= b;
    case OPERATOR_GTEQ:
        return a >= b;
    default:
        return false;
    }
}

const QueryEntry *find(const std::vector<QueryEntry> &entries, uint32_t key) {
    for (const QueryEntry &e : entries)
        if (e.key_hash == key) return &e;
    return nullptr;
}

// Every criterion of every rule, each key looked up by a scan of the query.
uint32_t linear_scan(const Fixture &f, uint32_t q, int32_t *candidates) {
    uint32_t n = 0;
    // Stops at MAX_CANDIDATES because the callers' arrays have exactly that size.
    for (uint32_t r = 0; r < f.scan_rules.size() && n < MAX_CANDIDATES; ++r) {
        bool all = true;
        for (const ScanCriterion &c : f.scan_rules[r].criteria) {
            const QueryEntry *e = nullptr;
            switch (c.kind) {
            case ScanCriterion::STRING:
                e = find(f.strings[q], c.key_hash);
                // With any operator other than OPERATOR_EQUAL the test holds when the hashes
                // differ, but the key must be present either way.
                all = e && (uint32_t(e->value.hash) == c.value_hash) == (c.op == OPERATOR_EQUAL);
                break;
            case ScanCriterion::NUMBER:
                e = find(f.numbers[q], c.key_hash);
                all = e && holds(c.op, e->value.number, c.value);
                break;
            case ScanCriterion::MEMORY_NUMBER:
                e = find(f.memory[q], c.key_hash);
                all = holds(c.op, e ? e->value.number : 0.0, c.value);
                break;
            case ScanCriterion::MEMORY_TIMEDIFF:
                e = find(f.memory[q], c.key_hash);
                // Something never said passes at once. Said at 980 and asked at 1000, the
                // difference is 20, which fails "greater than 30".
                all = !e || holds(c.op, f.times[q] - e->value.number, c.value);
                break;
            }
            if (!all) break;
        }
        // A rule without criteria would leave all true, so it is excluded explicitly.
        if (all && !f.scan_rules[r].criteria.empty()) candidates[n++] = int32_t(r);
    }
    return n;
}

// The query only points into the fixture's vectors, which must stay unchanged while it is in use.
Query query_of(const Fixture &f, uint32_t q) {
    return {f.strings[q].data(), uint32_t(f.strings[q].size()),
            f.numbers[q].data(), uint32_t(f.numbers[q].size()),
            f.memory[q].data(),  uint32_t(f.memory[q].size()),
            f.times[q]};
}

Fixture &fixture(uint32_t rule_count) {
    static Fixture fixtures[2];
    // 1000 rules use slot 0 and 4096 use slot 1. Two counts on the same side of 1024 would share
    // whichever fixture was built first.
    Fixture &f = fixtures[rule_count > 1024];
    if (f.database) return f;
    static bool bound = false;
    if (!bound) {
        tarrowen::memory_globals::init();
        bound = bind_engine(tarrowen::get_engine_api);
    }
    // Seeding with the rule count repeats the same sequence on each run. The queries continue the
    // stream the rules began, so an extra draw in make_rules changes them too.
    std::mt19937 random(rule_count);
    make_rules(f, rule_count, random);
    make_queries(f, rule_count, random);
    // Both sides must agree: the matcher's choice is one of the scan's candidates.
    for (uint32_t q = 0; q < QUERIES; ++q) {
        int32_t candidates[MAX_CANDIDATES];
        const uint32_t n = linear_scan(f, q, candidates);
        const int32_t chosen = match(*f.database, query_of(f, q));
        // No candidates must go with a negative choice. Otherwise any listed rule is accepted:
        // with candidates 4, 9 and 12, a choice of 9 passes and 7 fails.
        if ((n == 0) != (chosen < 0) ||
            (n && std::find(candidates, candidates + n, chosen) == candidates + n)) {
            std::fprintf(stderr, "matcher and linear scan disagree on query %u\n", q);
            std::exit(1);
        }
    }
    return f;
}

void ours(benchmark::State &state, uint32_t rule_count) {
    // Building and checking happen here, before the timed loop.
    Fixture &f = fixture(rule_count);
    uint32_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(match(*f.database, query_of(f, q)));
        q = (q + 1) % QUERIES;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void linear(benchmark::State &state, uint32_t rule_count) {
    Fixture &f = fixture(rule_count);
    uint32_t q = 0, draw = 0;
    for (auto _ : state) {
        int32_t candidates[MAX_CANDIDATES];
        const uint32_t n = linear_scan(f, q, candidates);
        draw = draw * 1664525u + 1013904223u;
        // Picks one candidate, as the matcher also returns a single rule. The high half of the
        // 64-bit product scales draw to 0 up to n - 1 without a division: a draw of 2^31 with n =
        // 3 gives index 1.
        benchmark::DoNotOptimize(n ? candidates[(uint64_t(draw) * n) >> 32] : -1);
        q = (q + 1) % QUERIES;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

// Both cases of a size pass the same count and so run on one fixture, built by whichever is called
// first.
BENCHMARK_CAPTURE(ours, 1k, 1000)->Name("query_1k_rules/ours");
BENCHMARK_CAPTURE(linear, 1k, 1000)->Name("query_1k_rules/linear_scan");
BENCHMARK_CAPTURE(ours, 4k, 4096)->Name("query_4k_rules/ours");
BENCHMARK_CAPTURE(linear, 4k, 4096)->Name("query_4k_rules/linear_scan");

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}

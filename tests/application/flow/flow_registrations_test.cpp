/*
 * Checks two pieces of flow bookkeeping against a counting allocator: dropping registered contexts
 * by owner, and building, merging and destroying trees made from level path tables. The first test
 * fills an array with heap records and compares what remains after each removal, order included.
 * The second writes its tables by hand, word by word, so byte offsets and payload addresses can be
 * checked exactly. Both end by requiring that the allocator holds no block.
 */
#include "application/flow/flow_registrations.h"
#include "application/flow/level_path_tree.h"
#include "game_data/flow_writer.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

TEST(FlowRegistrations, RemovalTakesTheOwnersRecordsAndKeepsTheRest) {
    TestAllocator a;
    // These addresses serve as identities to compare; no level or unit lives behind them.
    Level *level_a = reinterpret_cast<Level *>(0x1000), *level_b = reinterpret_cast<Level *>(0x2000);
    Unit *unit_1 = reinterpret_cast<Unit *>(0x10), *unit_2 = reinterpret_cast<Unit *>(0x20);
    TestAllocator environment_allocator;
    FlowEnvironment env_a(environment_allocator, nullptr, nullptr, level_a),
        env_a_copy = env_a, env_b(environment_allocator, nullptr, nullptr, level_b);
    struct Owner {
        FlowEnvironment *environment;
        Unit *unit;
    } owners[] = {{&env_a, nullptr}, {&env_a_copy, unit_1},  {&env_b, nullptr},
                  {&env_a, unit_2},  {&env_a_copy, nullptr}, {&env_a, unit_1}};
    auto fill = [&](Array<flow::FlowContext *> &records) {
        for (const Owner &o : owners) {
            flow::FlowContext *r =
                static_cast<flow::FlowContext *>(a.allocate(sizeof(flow::FlowContext) + 8, 8).pointer);
            *r = {nullptr, nullptr, o.environment, o.unit};
            records.push_back(r);
        }
    };
    auto units_and_levels = [](const Array<flow::FlowContext *> &records) {
        std::vector<std::pair<Unit *, Level *>> out;
        for (const flow::FlowContext *r : records)
            out.push_back({r->unit, r->environment->level});
        return out;
    };
    Array<flow::FlowContext *> records(a);
    fill(records);
    // Level A's own records go (through either environment copy); its units' records stay.
    const flow::FlowContext level_context = {nullptr, nullptr, &env_a_copy, nullptr};
    // With no unit in the context, a record matches when it has no unit either and its environment
    // names the same level. Records 0 and 4 go. The expected order shows that the last record
    // fills each gap: 5 moves to the front, then 4 is dropped from the end, leaving 5, 1, 2, 3.
    flow::remove_registrations(a, &level_context, records);
    EXPECT_EQ(units_and_levels(records),
              (std::vector<std::pair<Unit *, Level *>>{
                  {unit_1, level_a}, {unit_1, level_a}, {nullptr, level_b}, {unit_2, level_a}}));
    // With a unit in the context the unit alone decides: the context names level B, yet both
    // unit_1 records of level A go.
    const flow::FlowContext unit_context = {nullptr, nullptr, &env_b, unit_1};
    flow::remove_registrations(a, &unit_context, records);
    EXPECT_EQ(units_and_levels(records),
              (std::vector<std::pair<Unit *, Level *>>{{unit_2, level_a}, {nullptr, level_b}}));
    for (flow::FlowContext *r : records)
        a.deallocate(r);
    // The array's own storage comes from the same allocator, so it must be released before the
    // blocks are counted.
    records.set_capacity(0);
    EXPECT_EQ(a.blocks.size(), 0u) << "every removed record was freed";

    // The count is in words: the bit in the third word is seen with 3 and missed with 2.
    const u32 none[] = {0, 0, 0}, some[] = {0, 0, 0x100};
    EXPECT_FALSE(flow::any_bit_set(none, 3));
    EXPECT_TRUE(flow::any_bit_set(some, 3));
    EXPECT_FALSE(flow::any_bit_set(some, 2));
}

// A level-resource table: {count, entries {value, path length, path offset, payload offset, next}}.
struct PathTable {
    std::vector<u32> words{0};
    std::vector<size_t> nexts;
    std::vector<u32> payloads; // each entry's payload is its path
    void entry(u32 value, std::vector<u64> path) {
        // Offsets are in bytes from the table's start. An entry is five words, so its path begins
        // 20 bytes after it: the first entry starts at byte 4 and its path at byte 24.
        const u32 path_offset = u32(words.size() * 4 + 20);
        words[0]++;
        // Links the previous entry to this one; the last entry keeps 0 as its next offset.
        if (!nexts.empty()) words[nexts.back()] = u32(words.size() * 4);
        payloads.push_back(path_offset);
        words.insert(words.end(), {value, u32(path.size()), path_offset, path_offset, 0});
        nexts.push_back(words.size() - 1);
        for (u64 k : path)
            words.insert(words.end(), {u32(k), u32(k >> 32)});
    }
    // Valid until the next entry() call, which may move the words. Trees point into this memory
    // for their payloads, so finish the table before building.
    const u8 *data() const { return reinterpret_cast<const u8 *>(words.data()); }
};

TEST(LevelPathTree, PathsShareTheirPrefixesAndMergeReplacesPayloadsOfEqualChildren) {
    TestAllocator a;
    PathTable t;
    t.entry(7, {10});
    t.entry(8, {20, 21, 22});
    t.entry(9, {20, 21, 23});
    flow::LevelPathTree *tree = flow::level_path_tree::build(a, 99, t.data(), 0);
    EXPECT_EQ(tree->key, 99u);
    ASSERT_EQ(tree->children.size(), 2u);
    EXPECT_EQ(tree->children[0].key, 10u);
    EXPECT_EQ(tree->children[0].value, 7u);
    EXPECT_EQ(tree->children[0].children.size(), 0u);
    const flow::LevelPathNode &mid = tree->children[1].children[0];
    // No path ends at 21, so this shared node has value 0; the entries' values sit on 22 and 23
    // below it.
    EXPECT_EQ(mid.key, 21u);
    EXPECT_EQ(mid.value, 0u);
    ASSERT_EQ(mid.children.size(), 2u);
    EXPECT_EQ(mid.children[1].key, 23u);
    EXPECT_EQ(mid.children[1].value, 9u);
    EXPECT_EQ(mid.children[1].payload, t.data() + t.payloads[2]);

    PathTable u;
    u.entry(7, {10});     // same key and value: payload replaced
    u.entry(5, {10});     // same key, other value: appended
    u.entry(1, {30, 31}); // new: deep-copied
    flow::LevelPathTree *other = flow::level_path_tree::build(a, 98, u.data(), 0);
    flow::level_path_tree::merge(tree, other);
    // Destroyed before the checks, so what the merged tree took over must not depend on the other
    // tree's nodes. The payload bytes still belong to `u`.
    flow::level_path_tree::destroy(a, other);
    ASSERT_EQ(tree->children.size(), 4u);
    EXPECT_EQ(tree->children[0].payload, u.data() + u.payloads[0]);
    EXPECT_EQ(tree->children[2].value, 5u);
    EXPECT_EQ(tree->children[3].children[0].key, 31u);
    EXPECT_EQ(tree->children[3].children[0].value, 1u);
    flow::level_path_tree::destroy(a, tree);
    EXPECT_EQ(a.blocks.size(), 0u);
}

} // namespace

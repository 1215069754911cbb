/*
 * Tests a B-tree map through both its public calls and its node structure. Most tests fill a map
 * with known keys, then compare node contents, order and returned iterators with lists worked out
 * from the split, borrow and merge rules. A recursive checker verifies the shape as a whole, and a
 * long random run compares the map with std::map. The last tests cover text keys, copying between
 * allocators and the release of storage.
 */
#include "foundation/collection/btree_map.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

namespace {

using IdMap = BTreeMap<u32, u64>;

std::vector<u32> keys_of(const IdMap::Node *n) {
    std::vector<u32> keys;
    for (const auto &e : n->entries)
        keys.push_back(e.key);
    return keys;
}

std::vector<u32> in_order(const IdMap &map) {
    std::vector<u32> keys;
    for (auto &e : map)
        keys.push_back(e.key);
    return keys;
}

// Both ends are included when the step reaches them: range(1, 5, 2) gives 1, 3, 5.
std::vector<u32> range(u32 first, u32 last, u32 step = 1) {
    std::vector<u32> keys;
    for (u32 k = first; k <= last; k += step)
        keys.push_back(k);
    return keys;
}

// Checks the shape rules: ordered keys within their parent's bounds, one more child than entries,
// parent links, 9 to 19 entries in every node that has a sibling; returns the entry count.
u32 check_node(const IdMap &map, const IdMap::Node *n, const u32 *low, const u32 *high, u32 depth,
               u32 &leaf_depth) {
    // The bounds are exclusive, and a null bound means that side is open, as on the outer edges of
    // the tree.
    u32 size = n->entries.size();
    EXPECT_LT(size, 20u);
    for (u32 i = 0; i < size; ++i) {
        if (i) {
            EXPECT_LT(n->entries[i - 1].key, n->entries[i].key);
        }
        if (low) {
            EXPECT_GT(n->entries[i].key, *low);
        }
        if (high) {
            EXPECT_LT(n->entries[i].key, *high);
        }
    }
    // The root may hold fewer entries, and so may an only child, which has no sibling to borrow
    // from or merge with.
    if (n != map.root && n->parent->children.size() > 1) {
        EXPECT_GE(size, 9u);
    }
    if (n->is_leaf()) {
        // The value ~0u marks the depth as not yet known; the first leaf reached sets it, and
        // later leaves have to match it.
        if (leaf_depth == ~0u) leaf_depth = depth;
        EXPECT_EQ(depth, leaf_depth) << "leaves at different depths";
        return size;
    }
    EXPECT_EQ(n->children.size(), size + 1);
    u32 total = size;
    for (u32 i = 0; i < n->children.size(); ++i) {
        EXPECT_EQ(n->children[i]->parent, n);
        // Child i lies between entries i - 1 and i. The first and last child take over the bound
        // of this node on their outer side.
        const u32 *l = i ? &n->entries[i - 1].key : low;
        const u32 *h = i < size ? &n->entries[i].key : high;
        total += check_node(map, n->children[i], l, h, depth + 1, leaf_depth);
    }
    return total;
}

void check_tree(const IdMap &map) {
    // An edit must leave the root node in place, so both pointers still name the same node, and it
    // has no parent.
    EXPECT_EQ(map.root, map.owned_root);
    EXPECT_EQ(map.root->parent, nullptr);
    u32 leaf_depth = ~0u;
    EXPECT_EQ(check_node(map, map.root, nullptr, nullptr, 0, leaf_depth), map.size());
}

// Following the first child is enough, as leaves share one depth. A node without entries still has
// one child to follow.
u32 height(const IdMap &map) {
    u32 h = 1;
    for (const IdMap::Node *n = map.root; !n->is_leaf(); n = n->children[0])
        ++h;
    return h;
}

void insert_all(IdMap &map, const std::vector<u32> &keys) {
    // The value is derived from the key, so an entry that lost its own value while being moved can
    // be noticed.
    for (u32 k : keys)
        map.find_or_insert(k)->value = u64(k) * 3;
}

} // namespace

TEST(BTreeMap, TwentyAscendingKeysSplitTheRootInPlace) {
    TestAllocator a;
    IdMap map(a);
    const IdMap::Node *root = map.root;
    // Nineteen entries are the most a node keeps; the twentieth triggers the split.
    insert_all(map, range(1, 19));
    EXPECT_TRUE(map.root->is_leaf());
    map.find_or_insert(20u)->value = 60;

    // The root node stays at its address, so its entries have to move out into two children. Of 20
    // keys the one at index 10, which is 11, stays as separator, with 10 to its left and 9 to its
    // right.
    EXPECT_EQ(map.root, root);
    EXPECT_EQ(map.owned_root, root);
    EXPECT_EQ(keys_of(map.root), std::vector<u32>{11});
    ASSERT_EQ(map.root->children.size(), 2u);
    EXPECT_EQ(keys_of(map.root->children[0]), range(1, 10));
    EXPECT_EQ(keys_of(map.root->children[1]), range(12, 20));
    // Split nodes reserve their whole capacity at once.
    EXPECT_EQ(map.root->children[1]->entries.capacity(), 20u);
    EXPECT_EQ(map.root->children[1]->children.capacity(), 21u);
    EXPECT_EQ(map.size(), 20u);
    for (u32 k = 1; k <= 20; ++k)
        EXPECT_EQ(map.find(k)->value, u64(k) * 3);
    // Keys just below the smallest and just above the largest both give end().
    EXPECT_EQ(map.find(0u), map.end());
    EXPECT_EQ(map.find(21u), map.end());
}

TEST(BTreeMap, FindOrInsertKeepsExistingValues) {
    TestAllocator a;
    IdMap map(a);
    map.find_or_insert(7u)->value = 70;
    // The key is present, so this returns the entry with its value instead of resetting it.
    IdMap::Iterator it = map.find_or_insert(7u);
    EXPECT_EQ(it->value, 70u);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.find_or_insert(8u)->value, 0u);
}

// From the tree {root: 21 | leaves 1..19 odd (10 entries), 23..39 odd (9 entries)}.
TEST(BTreeMap, EraseKeepsBorrowsOrMerges) {
    TestAllocator a;

    IdMap keep(a);
    // Twenty keys again, so the one at index 10, here 21, becomes the separator.
    insert_all(keep, range(1, 39, 2));
    ASSERT_EQ(keys_of(keep.root), std::vector<u32>{21});
    keep.erase(keep.find(1u)); // the left leaf keeps 9 entries
    EXPECT_EQ(keys_of(keep.root), std::vector<u32>{21});
    EXPECT_EQ(keys_of(keep.root->children[0]), range(3, 19, 2));
    check_tree(keep);

    IdMap borrow(a);
    insert_all(borrow, range(1, 39, 2));
    // The left leaf's last key, 19, goes up to the root, and the old separator 21 comes down to
    // the front of the right leaf. That shifts 27 within its node, so the returned iterator has to
    // be adjusted.
    IdMap::Iterator next = borrow.erase(borrow.find(25u)); // right falls to 8, left can spare one
    EXPECT_EQ(next->key, 27u);
    EXPECT_EQ(keys_of(borrow.root), std::vector<u32>{19});
    EXPECT_EQ(keys_of(borrow.root->children[0]), range(1, 17, 2));
    EXPECT_EQ(keys_of(borrow.root->children[1]), (std::vector<u32>{21, 23, 27, 29, 31, 33, 35, 37, 39}));
    check_tree(borrow);

    IdMap merge(a);
    insert_all(merge, range(1, 39, 2));
    // Brings the left leaf down to the minimum of 9, so that it has none to spare for the next
    // erase.
    merge.erase(merge.find(1u));
    next = merge.erase(merge.find(23u)); // right falls to 8, left has only 9: merge
    EXPECT_EQ(next->key, 25u);
    // Nine entries, the separator 21 and the remaining eight form one leaf of 18. The root gives
    // up its sole entry but stays above that leaf.
    EXPECT_TRUE(merge.root->entries.empty());
    ASSERT_EQ(merge.root->children.size(), 1u);
    std::vector<u32> expected = range(3, 21, 2);
    for (u32 k = 25; k <= 39; k += 2)
        expected.push_back(k);
    EXPECT_EQ(keys_of(merge.root->children[0]), expected);
    EXPECT_EQ(in_order(merge), expected);
    EXPECT_EQ(merge.find(21u)->key, 21u); // searches pass through the empty root
    check_tree(merge);
}

TEST(BTreeMap, EraseReturnsTheFollowingEntryAndEndAfterTheLast) {
    TestAllocator a;
    IdMap map(a);
    insert_all(map, range(1, 100));
    // Erasing end() changes nothing and gives end() back.
    EXPECT_EQ(map.erase(map.end()), map.end());
    EXPECT_EQ(map.size(), 100u);
    IdMap::Iterator next = map.erase(map.find(100u));
    EXPECT_EQ(next, map.end());
    // An inner entry separates two children, so another key has to take its place. The iterator
    // must find 12 wherever it ends up.
    EXPECT_EQ(map.erase(map.find(11u))->key, 12u); // an inner entry
    EXPECT_FALSE(map.remove(11u));
    EXPECT_TRUE(map.remove(12u));
    EXPECT_EQ(map.size(), 97u);
    check_tree(map);
}

// Random insertions and erasures against std::map, checking the shape after every step.
TEST(BTreeMap, RandomOperationsMatchAReferenceMap) {
    TestAllocator a;
    // A fixed seed makes the sequence the same on every run.
    std::mt19937 random(12345);
    for (u32 round = 0; round < 4; ++round) {
        IdMap map(a);
        std::map<u32, u64> reference;
        // With 300 possible keys the 3000 insertions must repeat keys and overwrite values; with
        // 5000 the tree holds more distinct keys.
        const u32 range_of_keys = round < 2 ? 300 : 5000;
        for (u32 i = 0; i < 3000; ++i) {
            u32 k = random() % range_of_keys;
            map.find_or_insert(k)->value = i;
            reference[k] = i;
        }
        check_tree(map);
        const u32 full_height = height(map);
        EXPECT_GE(full_height, 2u);

        std::vector<u32> keys;
        for (auto &kv : reference)
            keys.push_back(kv.first);
        std::shuffle(keys.begin(), keys.end(), random);
        for (u32 i = 0; i < keys.size(); ++i) {
            u32 k = keys[i];
            // The successor is looked up before the erase, since it cannot be reached from a
            // removed entry. Iterators of std::map to other entries stay valid.
            auto expected_next = std::next(reference.find(k));
            IdMap::Iterator next = map.erase(map.find(k));
            reference.erase(k);
            if (expected_next == reference.end()) {
                ASSERT_EQ(next, map.end());
            } else {
                ASSERT_NE(next, map.end());
                ASSERT_EQ(next->key, expected_next->first);
            }
            // The iterator is compared on each step; the walk over the whole tree runs at steps 0,
            // 97, 194 and so on.
            if (i % 97 == 0) {
                check_tree(map);
                std::vector<u32> remaining;
                for (auto &kv : reference)
                    remaining.push_back(kv.first);
                ASSERT_EQ(in_order(map), remaining);
                ASSERT_EQ(map.size(), reference.size());
            }
        }
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(map.begin(), map.end());
        // Merging under a root with one entry leaves that root empty but in place, so even a map
        // without entries keeps its levels.
        EXPECT_EQ(height(map), full_height); // the tree never gets lower
        check_tree(map);
    }
    EXPECT_TRUE(a.blocks.empty());
}

TEST(BTreeMap, LowerBound) {
    TestAllocator a;
    IdMap map(a);
    // The gaps of 10 let a search hit a key, fall between two, or land outside both ends.
    insert_all(map, range(10, 1000, 10));
    EXPECT_EQ(map.lower_bound(0u)->key, 10u);
    EXPECT_EQ(map.lower_bound(10u)->key, 10u);
    EXPECT_EQ(map.lower_bound(11u)->key, 20u);
    EXPECT_EQ(map.lower_bound(115u)->key, 120u); // crosses from a leaf's end to its parent
    EXPECT_EQ(map.lower_bound(1000u)->key, 1000u);
    EXPECT_EQ(map.lower_bound(1001u), map.end());
}

TEST(BTreeMap, TextKeysOrderByUnsignedBytes) {
    TestAllocator a;
    BTreeMap<DynamicString, u32, StringLess> map(a);
    // As an unsigned byte \xff is 255 and sorts last; as a signed one it would be -1 and come
    // before "B". The empty text sorts first, and "a" comes before "ab", which it begins.
    const char *keys[] = {"b", "ab", "\xff", "B", "a", ""};
    for (u32 i = 0; i < 6; ++i)
        map.find_or_insert(keys[i])->value = i;
    std::vector<std::string> order;
    for (auto &e : map)
        order.push_back(e.key.c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"", "B", "a", "ab", "b", "\xff"}));
    DynamicString ab(a, "ab");
    // The value is the position in the list above, and "ab" is at 1. Lookups take a DynamicString
    // or a plain C string.
    EXPECT_EQ(map.find(ab)->value, 1u);
    EXPECT_EQ(map.find("A"), map.end());
    // Keys live on the map's allocator.
    EXPECT_EQ(&map.find("b")->key.allocator(), &a);
}

TEST(BTreeMap, CopyAssignmentUsesTheTargetsAllocator) {
    TestAllocator source_allocator, target_allocator;
    BTreeMap<DynamicString, u32, StringLess> source(source_allocator), target(target_allocator);
    for (u32 i = 0; i < 50; ++i)
        source.find_or_insert(std::to_string(i).c_str())->value = i;
    // An entry from before the assignment must be gone afterwards, not merged with the new ones.
    target.find_or_insert("stale");
    target = source;
    EXPECT_EQ(target.size(), 50u);
    EXPECT_EQ(target.find("stale"), target.end());
    for (auto &e : target) {
        EXPECT_EQ(e.value, u32(std::stoi(e.key.c_str())));
        // The keys have to be copied onto the target's own allocator, so the target does not
        // depend on the source's storage.
        EXPECT_EQ(&e.key.allocator(), &target_allocator);
    }
}

TEST(BTreeMap, CreateAndDestroyReleaseEverything) {
    TestAllocator record, nodes;
    using Set = BTreeMap<u32>;
    // Without a value type the map serves as a set. The first allocator holds the map object
    // itself, the second its nodes.
    Set *set = Set::create(record, nodes);
    EXPECT_EQ(set->begin(), set->end());
    // 7919 shares no factor with 500, so the products modulo 500 hit each of 0 to 499 once, in
    // scattered order.
    for (u32 k = 0; k < 500; ++k)
        set->find_or_insert(k * 7919 % 500);
    EXPECT_EQ(set->size(), 500u);
    // Still one block after 500 insertions, so node storage does not come from this allocator.
    EXPECT_EQ(record.blocks.size(), 1u);
    // The object must go back to the allocator that holds it, and its destructor has to release
    // the nodes to the other one.
    make_delete(record, set);
    EXPECT_TRUE(record.blocks.empty());
    EXPECT_TRUE(nodes.blocks.empty());
}

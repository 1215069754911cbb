/*
 * Checks the sort and the radius profiles, whose lists keep their values in ascending order so
 * that two lists can be compared place by place. The sort is tried against std::sort and with a
 * comparison that is no ordering, the profiles with NaN values, and the lists through adding,
 * comparing and clearing.
 */
#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/pathfollower/radiusprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {
RadiusProfile Profile(const char *name, std::initializer_list<float> values) {
    RadiusProfile p;
    p.m_name = name;
    for (float v : values)
        p.m_values.PushBack(v);
    return p;
}
} // namespace

TEST(QuickSort, SortsEveryLengthAndStaysInsideWithNaN) {
    std::mt19937 random(5);
    // Covers empty and one-element ranges and the lengths around ten. With only 50 possible
    // values, the two longest inputs must contain duplicates.
    for (uptr n : {0, 1, 2, 9, 10, 11, 100, 1000}) {
        std::vector<int> v(n);
        for (int &x : v)
            x = int(random() % 50);
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        QuickSort(v.data(), 0, v.size(), [](int a, int b) { return a < b; });
        EXPECT_EQ(v, expected) << n;
    }
    // A test that is no ordering must not run the scans off the range.
    std::vector<float> odd(200);
    for (size_t i = 0; i < odd.size(); ++i)
        odd[i] = i % 3 ? float(random() % 20) : NAN;
    // With a NaN on either side a >= b is false, so the test answers true both ways round, even
    // for NaN against itself. The resulting order is not checked.
    QuickSort(odd.data(), 0, odd.size(), [](float a, float b) { return !(a >= b); });
}

TEST(RadiusProfile, NaNDoesNotMakeProfilesDiffer) {
    // The NaN stands against 2.0 in the same place and still counts as equal; a different number,
    // a different count or another letter case in the name does not.
    EXPECT_TRUE(Profile("walk", {1.0f, NAN}) == Profile("walk", {1.0f, 2.0f}));
    EXPECT_FALSE(Profile("walk", {1.0f, 3.0f}) == Profile("walk", {1.0f, 2.0f}));
    EXPECT_FALSE(Profile("walk", {1.0f}) == Profile("walk", {1.0f, 2.0f}));
    EXPECT_FALSE(Profile("walk", {1.0f}) == Profile("Walk", {1.0f}));
}

TEST(RadiusProfile, ListsReplaceTheDefaultAndKeepValuesSorted) {
    RadiusProfileList list;
    // Pushed straight into the array, not through Add, so it stands as the default that the first
    // Add replaces: the size stays 1. The second Add appends.
    list.m_profiles.PushBack(Profile("default", {0.5f}));
    list.Add(Profile("custom", {3.0f, 1.0f, 2.0f, 0.5f, 9.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 0.25f}));
    ASSERT_EQ(list.m_profiles.GetSize(), 1u);
    EXPECT_TRUE(list.m_customProfiles);
    const RadiusProfile &p = list.m_profiles[0];
    EXPECT_TRUE(std::is_sorted(p.m_values.begin(), p.m_values.end()));
    EXPECT_EQ(p.m_values[0], 0.25f);
    list.Add(Profile("second", {2.0f, 1.0f}));
    EXPECT_EQ(list.m_profiles.GetSize(), 2u);
    RadiusProfileList copy;
    // Same values as in the other list but given in ascending order; the lists are equal because
    // Add sorted the first one.
    copy.Add(Profile("custom", {0.25f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    copy.Add(Profile("second", {1, 2}));
    EXPECT_TRUE(copy == list);
    RadiusProfile assigned;
    assigned = p;
    EXPECT_TRUE(assigned == copy.m_profiles[0]);
    list.Clear();
    EXPECT_EQ(list.m_profiles.GetSize(), 0u);
    EXPECT_FALSE(copy == list);
}

/*
 * Checks how announced bot arrivals are counted in time buckets and how tagged volumes become
 * registry entries. An entry turns a bot's distance and speed into an arrival time and counts it
 * in a bucket of fixed duration; the row of buckets grows at either end and gives up empty buckets
 * at its front. The cost for a bot follows from the count in its own bucket. The registry tests
 * cover the key, centre and length taken from a volume, and the input it refuses.
 */
#include "wendralgamekit/gamekitcrowddispersionregistry.h"
#include "wendralruntime/world/tagvolume.h"

#include "../support/basesystemtest.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace Ostra;

namespace {

class CrowdDispersionEntryTest : public navtest::BaseSystemTest {
protected:
    // A bot at distance x from the entry (at the origin), at 1 m/s: it arrives after x seconds.
    static BotArrivalInfo At(float x, float speed = 1.0f) {
        BotArrivalInfo info;
        info.m_position = Vec3f{x, 0.0f, 0.0f};
        info.m_speed = speed;
        return info;
    }
    static std::vector<u32> Buckets(const CrowdDispersionEntry &e) {
        std::vector<u32> out;
        for (u32 k = 0; k < e.GetUsedBucketCount(); ++k)
            out.push_back(e.GetBucket(k));
        return out;
    }
    // The contour is a 2 by 2 square with heights from 1 to 3, so the centre is (1, 1, 2). The
    // caller owns the returned reference and has to release it.
    static TagVolume *Volume(std::vector<u32> words) {
        TagVolume *v = new TagVolume();
        for (u32 w : words)
            v->m_navTag.m_words.PushBack(w);
        v->m_contour.PushBack(Vec2f{0.0f, 0.0f});
        v->m_contour.PushBack(Vec2f{2.0f, 0.0f});
        v->m_contour.PushBack(Vec2f{2.0f, 2.0f});
        v->m_contour.PushBack(Vec2f{0.0f, 2.0f});
        v->m_box.m_min.z = 1.0f;
        v->m_box.m_max.z = 3.0f;
        return v;
    }
};

} // namespace

TEST_F(CrowdDispersionEntryTest, BucketsGrowBothWaysAndEmptyFromTheFront) {
    CrowdDispersionEntry e(1, Vec3f{0.0f, 0.0f, 0.0f}, 2.0f, 1.0f);
    // Buckets last 1 s here and the first arrival fixes their grid: 5.5 s opens a bucket that
    // starts at 5.
    e.AddArrival(At(5.5f));
    EXPECT_EQ(e.m_firstBucketStart, 5.0f);
    // 8.2 - 5 = 3.2 falls in bucket 3, so two empty buckets are added between.
    e.AddArrival(At(8.2f));
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 0, 0, 1}));
    e.AddArrival(At(2.5f)); // d = -2.5: one empty bucket between
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(e.m_firstBucketStart, 2.0f);
    e.AddArrival(At(1.0f)); // exactly one bucket earlier: none between
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(e.m_firstBucketStart, 1.0f);

    // The row now starts at 1: 5.9 - 1 = 4.9 gives bucket 4, which holds the arrival of 5.5 s.
    EXPECT_EQ(e.GetBucketIndex(At(5.9f)), 4u);
    // One bot x 1 s x 1 m/s over the length of 2 m gives 0.5.
    EXPECT_EQ(e.GetCostForBot(At(5.9f)), 1.0f * 1.0f * 1.0f / 2.0f);
    EXPECT_EQ(e.GetBucketIndex(At(0.5f)), 0xFFFFFFFFu);
    EXPECT_EQ(e.GetCostForBot(At(20.0f)), 0.0f);

    e.RemoveArrival(At(1.0f));
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 0, 0, 1, 0, 0, 1}));
    // Emptying the front bucket also drops the two empty ones behind it, so the start jumps from 2
    // to 5.
    e.RemoveArrival(At(2.5f));
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 0, 0, 1}));
    EXPECT_EQ(e.m_firstBucketStart, 5.0f);
    // Removals that match no arrival change nothing.
    e.RemoveArrival(At(6.5f));
    // 6.5 falls in an empty bucket, 50 lies past the last one and 0.5 before the first.
    e.RemoveArrival(At(50.0f));
    e.RemoveArrival(At(0.5f));
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1, 0, 0, 1}));
    e.RemoveArrival(At(5.5f));
    e.RemoveArrival(At(8.2f));
    EXPECT_EQ(e.GetUsedBucketCount(), 0u);
    e.RemoveArrival(At(8.2f)); // empty ring
    // An emptied row keeps no old start: the next arrival sets it afresh, 3.5 giving 3.
    e.AddArrival(At(3.5f));
    EXPECT_EQ(Buckets(e), (std::vector<u32>{1}));
    EXPECT_EQ(e.m_firstBucketStart, 3.0f);
}

TEST_F(CrowdDispersionEntryTest, ArrivalsThatNeverComeOrNeedTooManyBucketsAreSkipped) {
    CrowdDispersionEntry e(1, Vec3f{0.0f, 0.0f, 0.0f}, 2.0f, 0.5f);
    const float inf = std::numeric_limits<float>::infinity();
    // No usable arrival time comes from a speed of zero, a negative or NaN speed, or an infinite
    // distance.
    for (const BotArrivalInfo &info : {At(1.0f, 0.0f), At(1.0f, -2.0f), At(inf), At(1.0f, std::nanf(""))})
        e.AddArrival(info);
    EXPECT_EQ(e.GetUsedBucketCount(), 0u);
    e.AddArrival(At(1.0f));
    // With the first bucket at 1 s and 0.5 s each, this arrival would need index MaxBuckets, one
    // past the last allowed.
    e.AddArrival(At(1.0f + 0.5f * CrowdDispersionEntry::MaxBuckets));
    e.AddArrival(At(1e9f));
    EXPECT_EQ(e.GetUsedBucketCount(), 1u);
}

TEST_F(CrowdDispersionEntryTest, RegistryKeepsTheFirstEntryAndRefusesWhatWouldDivideByZero) {
    CrowdDispersionRegistry r;
    TagVolume *so = Volume({3, 9});
    TagVolume *layerOnly = Volume({3});
    TagVolume *noWords = Volume({});
    EXPECT_EQ(r.RegisterTagVolume(so, 2.0f, 1, 0.5f), 0u);
    // The result 1 means the key was already registered; the first length of 2 stays.
    EXPECT_EQ(r.RegisterTagVolume(so, 7.0f, 4, 0.5f), 1u);
    const CrowdDispersionEntry *e = r.Find(SmartObjectKey{3, 9});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_length, 2.0f);
    EXPECT_EQ(e->m_position.x, 1.0f);
    EXPECT_EQ(e->m_position.y, 1.0f);
    EXPECT_EQ(e->m_position.z, 2.0f);

    // A refused volume also returns 0, so only Find tells whether it was registered.
    EXPECT_EQ(r.RegisterTagVolume(layerOnly, 2.0f, 1, 0.0f), 0u);
    EXPECT_TRUE(log.Saw("not registered"));
    EXPECT_EQ(r.RegisterTagVolume(layerOnly, std::nanf(""), 1, 0.5f), 0u);
    EXPECT_EQ(r.Find(SmartObjectKey{3, 0xFFFFFFFF}), nullptr);
    // The length is the distance between the two ends, 5 for the sides 3 and 4. The missing second
    // word becomes 0xFFFFFFFF in the key.
    EXPECT_EQ(r.RegisterTagVolumeWithEnds(layerOnly, Vec3f{0, 0, 0}, Vec3f{3, 4, 0}, 1, 0.5f), 0u);
    ASSERT_NE(r.Find(SmartObjectKey{3, 0xFFFFFFFF}), nullptr);
    EXPECT_EQ(r.Find(SmartObjectKey{3, 0xFFFFFFFF})->m_length, 5.0f);

    EXPECT_EQ(r.RegisterTagVolume(noWords, 2.0f, 1, 0.5f), 0u);
    EXPECT_EQ(r.GetCount(), 2u);
    for (TagVolume *v : {so, layerOnly, noWords})
        v->Release();
}

/*
 * Checks the function that maps a channel width to a distance from the border, the equality of
 * configurations, and reading a configuration from a binary blob. The blob tests share
 * TwoProfileImage, which lays out a valid image word by word, so a test can damage one word by its
 * index and expect the read to fail. Refused input, whether points or a blob, must leave the
 * configuration equal to a default one.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/pathfollower/splinecomputationconfig.h"

#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

using SplineConfigTest = navtest::BaseSystemTest;

// A trajectory configuration blob written by hand: the header, the seven words, then the arrays.
struct ConfigImage {
    // Kept as words so that positions are plain indices, which stay good while the vector grows.
    // The reference from Blob does not, so it is taken only once the image is complete.
    std::vector<u32> words;

    TrajectoryConfigBlob &Blob() { return *reinterpret_cast<TrajectoryConfigBlob *>(words.data()); }
    u32 Size() const { return u32(words.size() * 4); }
    // Points the BlobArray at word index `at` to the words from `target` on.
    void Link(u32 at, u32 count, u32 target) {
        words[at] = count;
        // The offset is in bytes and counts from the offset word itself, not from the start of the
        // image. For the points, Link(6, 2, 27) stores (27 - 7) * 4 = 80 in word 7.
        words[at + 1] = u32(i32(target - (at + 1)) * 4);
    }
    static u32 Bits(float f) {
        u32 u;
        std::memcpy(&u, &f, 4);
        return u;
    }
};

// Two profiles ("a": 1.0; "b": 2.0), points (1.0, 0.3) and (2.0, 0.5), and the seven words 1..7.
ConfigImage TwoProfileImage() {
    ConfigImage image;
    image.words.assign(15, 0);
    image.words[2] = ConfigImage::Bits(40.0f);
    image.words[3] = ConfigImage::Bits(170.0f);
    image.words[4] = ConfigImage::Bits(0.02f);
    image.words[5] = ConfigImage::Bits(2.0f);
    // The first and last of the seven are stored as integers, the five between as floats, so each
    // field reads back as its own distinct number.
    for (u32 i = 0; i < 7; ++i)
        image.words[8 + i] = i == 0 || i == 6 ? i + 1 : ConfigImage::Bits(float(i + 1));
    const u32 profiles = u32(image.words.size());
    // Four words per profile: count and offset of the name, then count and offset of the radii.
    // They fill words 15 to 22; names and radii follow in 23 to 26 and the points in 27 to 30,
    // which makes 31 words or 124 bytes.
    image.words.resize(profiles + 8);
    image.Link(0, 2, profiles);
    for (u32 p = 0; p < 2; ++p) {
        const u32 name = u32(image.words.size());
        image.words.push_back(p == 0 ? 'a' : 'b'); // "a\0" in a little-endian word
        // The count of 2 includes the terminating zero.
        image.Link(profiles + 4 * p, 2, name);
        image.words.push_back(ConfigImage::Bits(1.0f + float(p)));
        image.Link(profiles + 4 * p + 2, 1, name + 1);
    }
    const u32 points = u32(image.words.size());
    for (float f : {1.0f, 0.3f, 2.0f, 0.5f})
        image.words.push_back(ConfigImage::Bits(f));
    image.Link(6, 2, points);
    return image;
}

TEST_F(SplineConfigTest, DefaultFunctionAndEvaluation) {
    SplineComputationConfig config;
    // The default rises as half the width up to 0.2 and stays flat from there.
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(0.2f), 0.1f);
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(0.4f), 0.2f);
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(5.0f), 0.2f);
    ASSERT_EQ(config.m_radiusProfiles.m_profiles.GetSize(), 1u);
    EXPECT_STREQ(config.m_radiusProfiles.m_profiles[0].m_name.CStr(), "defaultRadiusProfile");

    const ChannelWidthPair unsorted[] = {{2.0f, 0.6f}, {1.0f, 0.4f}};
    ASSERT_TRUE(config.SetChannelWidthFunction(unsorted, 2));
    EXPECT_FLOAT_EQ(config.m_channelWidthFunction[0].m_channelWidth, 1.0f);
    // The points are sorted by width first. The slope stored with the second point is that of the
    // stretch leading to it: (0.6 - 0.4) / (2 - 1) = 0.2, so a width of 1.5 gives 0.4 + 0.5 * 0.2
    // = 0.5. Below the first point the line runs from the origin, so 0.5 gives 0.2.
    EXPECT_FLOAT_EQ(config.m_channelWidthFunction[1].m_slope, 0.2f);
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(1.5f), 0.5f);
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(0.5f), 0.2f);
}

TEST_F(SplineConfigTest, RefusedFunctionsKeepTheCurrentOne) {
    struct Case {
        std::vector<ChannelWidthPair> points;
        const char *message;
    };
    const Case cases[] = {
        {{}, "You must define at least one end point"},
        {{{1.0f, 0.6f}}, "capped by y=x/2). [1.000000, 0.600000] does not!"},
        {{{0.0005f, 0.0001f}}, "strictly positive (over 1mm)"},
        {{{1.0f, 0.0005f}}, "strictly positive (over 1mm)"},
        {{{1.0f, 0.2f}, {1.0f, 0.3f}},
         "[1.000000, 0.200000] is not compatible with [1.000000, 0.300000] (point "
         "should not be at the same abscissa)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        SplineComputationConfig config;
        // Emptied for each case, so the message must come from this call and not from an earlier
        // one.
        log.seen.clear();
        EXPECT_FALSE(config.SetChannelWidthFunction(c.points.data(), u32(c.points.size())));
        EXPECT_TRUE(log.Saw(c.message));
        EXPECT_TRUE(config == SplineComputationConfig());
    }
    SplineComputationConfig config;
    // Exactly half the width is still accepted; the cap refuses only what lies above it.
    const ChannelWidthPair half{1.0f, 0.5f};
    EXPECT_TRUE(config.SetChannelWidthFunction(&half, 1));
}

TEST_F(SplineConfigTest, EqualityIgnoresTheCustomFlagAndComparesTrajectoryFields) {
    TrajectoryConfig a, b;
    b.m_radiusProfiles.m_customProfiles = true;
    EXPECT_TRUE(a == b);
    b.m_fixedFollowDistance = 1.0f;
    EXPECT_FALSE(a == b);
    // Takes back the changed distance, so that the radius alone makes the next comparison fail.
    b = a;
    b.m_radiusProfiles.m_profiles[0].m_values[1] = 4.0f;
    EXPECT_FALSE(a == b);
}

TEST_F(SplineConfigTest, BlobReadKeepsAProfileListOfAnotherShape) {
    ConfigImage image = TwoProfileImage();
    TrajectoryConfig config;
    ASSERT_TRUE(config.InitFromBlob(image.Blob(), image.Size()));
    EXPECT_FLOAT_EQ(config.m_splineDistance, 40.0f);
    EXPECT_FLOAT_EQ(config.m_angleTolerance, 2.0f);
    // The image holds two profiles and the default list one, so the list is kept while the other
    // fields are still read and the call succeeds.
    EXPECT_TRUE(config.m_radiusProfiles == SplineComputationConfig().m_radiusProfiles);
    EXPECT_FLOAT_EQ(config.GetDistanceToBorder(1.5f), 0.4f);
    EXPECT_EQ(config.m_startTangentMode, 1);
    EXPECT_FLOAT_EQ(config.m_fixedFollowDistance, 5.0f);
    EXPECT_FLOAT_EQ(config.m_maxDistanceToSpline, 6.0f);
    EXPECT_EQ(config.m_useFixedFollowDistance, 7);

    // A list of the same shape takes names and radii.
    RadiusProfile second;
    second.m_name = "x";
    second.m_values.PushBack(9.0f);
    // The first Add replaces the default and the second appends, which gives two profiles of one
    // radius each, as in the image.
    config.m_radiusProfiles.Add(second);
    config.m_radiusProfiles.Add(second);
    ASSERT_TRUE(config.InitFromBlob(image.Blob(), image.Size()));
    EXPECT_STREQ(config.m_radiusProfiles.m_profiles[1].m_name.CStr(), "b");
    EXPECT_FLOAT_EQ(config.m_radiusProfiles.m_profiles[1].m_values[0], 2.0f);
}

TEST_F(SplineConfigTest, BlobReadRefusesArraysOutsideTheBytes) {
    struct Case {
        const char *what;
        u32 word, value;
    };
    // The words are indices into the finished image: 15 is the first profile's name count, 18 its
    // radii offset and 23 its characters. The last case leaves the count at 2, so the name is "bc"
    // with no zero inside it.
    const Case cases[] = {
        {"profile count", 0, 1000},
        {"point count", 6, 1000},
        {"name count", 15, 1000},
        {"radii offset", 18, 0x10000},
        {"unterminated name", 23, 'b' | 'c' << 8 | 'd' << 16 | 'e' << 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigImage image = TwoProfileImage();
        image.words[c.word] = c.value;
        TrajectoryConfig config;
        EXPECT_FALSE(config.InitFromBlob(image.Blob(), image.Size()));
        // Nothing may be taken over before the whole blob has passed, even when the bad word comes
        // after good ones.
        EXPECT_TRUE(config == TrajectoryConfig());
    }
    ConfigImage image = TwoProfileImage();
    TrajectoryConfig config;
    // The image itself is intact here; only the stated size is one word too small for the fixed
    // part.
    EXPECT_FALSE(config.InitFromBlob(image.Blob(), sizeof(TrajectoryConfigBlob) - 4));
}

} // namespace

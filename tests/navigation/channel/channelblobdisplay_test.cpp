/*
 * Builds small channels by hand, packs them into blobs and checks byte layout, endian swapping and
 * drawing. Data goes from TwoGates through a blob builder and Bytes into a plain byte vector,
 * which the tests cast back to a blob or hand to the display functions inside a DisplayListScope.
 * What was drawn is then read from a recording manager by list name, once the scope has closed.
 * The expected blob sizes and shape counts follow from the geometry in TwoGates, so a change there
 * means working them out again.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/channel/channeldisplay.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstring>
#include <vector>

using namespace Ostra;

namespace {

using ChannelBlobDisplayTest = navtest::BaseSystemTest;

// Two gates along +y at altitude 2, a one-point start polyline and a three-point end polyline.
Ptr<Channel> TwoGates(float shift = 0.0f) {
    // The shift moves x alone, so two channels in one array can be told apart. With shift 5, gate
    // 0 runs from (4, 0, 2) through (5, 0, 2) to (6, 0, 2), and the end polyline is (4, 1), (5,
    // 2), (6, 1).
    Ptr<Channel> c;
    c.Adopt(new Channel());
    for (u32 i = 0; i < 2; ++i) {
        Gate g;
        g.m_type = i == 0 ? GateType_Start : GateType_End;
        g.m_leftPos = {shift - 1, float(i), 2};
        g.m_pathPos = {shift, float(i), 2};
        g.m_rightPos = {shift + 1, float(i), 2};
        c->m_gates.PushBack(g);
    }
    c->m_preChannelPolyline.PushBack({shift, -1});
    for (Vec2f p : {Vec2f{shift - 1, 1}, Vec2f{shift, 2}, Vec2f{shift + 1, 1}})
        c->m_postChannelPolyline.PushBack(p);
    return c;
}

// The bytes are copied out because the handler is local and goes away on return. B cannot be
// deduced from the builder, so callers must name the blob type. The null check is an EXPECT
// because a fatal ASSERT cannot be used in a function that returns a value.
template <typename B, typename Builder> std::vector<u8> Bytes(Builder &builder) {
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<B>());
    EXPECT_NE(builder.Build(*handler), nullptr);
    const u8 *bytes = static_cast<const u8 *>(handler->GetBlob());
    return std::vector<u8>(bytes, bytes + handler->GetDeepSize());
}

// Clears the default flags first, so a test sees shapes from the lists it names and can count them
// exactly. The rest of the configuration, such as the colours, keeps its defaults. Each entry must
// be a valid index into m_show.
ChannelDisplayConfig Only(std::initializer_list<u32> lists) {
    ChannelDisplayConfig config;
    for (bool &show : config.m_show)
        show = false;
    for (u32 l : lists)
        config.m_show[l] = true;
    return config;
}

} // namespace

TEST_F(ChannelBlobDisplayTest, ArrayBlobLayoutAndSwap) {
    EXPECT_EQ(BlobTypeTraits<ChannelArrayBlob>::typeId, 280u);
    EXPECT_EQ(BlobTypeTraits<ChannelArrayBlob>::version, 0u);
    // A null array is valid input: it gives a bare 12-byte header holding the owner and a count of
    // 0.
    ChannelArrayBlobBuilder none(0xABCDu, nullptr);
    const std::vector<u8> owner = Bytes<ChannelArrayBlob>(none);
    ASSERT_EQ(owner.size(), 12u);
    u32 words[3];
    std::memcpy(words, owner.data(), 12);
    EXPECT_EQ(words[0], 0xABCDu);
    EXPECT_EQ(words[1], 0u);

    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    array->m_channels.PushBack(TwoGates());
    array->m_channels.PushBack(TwoGates(5));
    ChannelArrayBlobBuilder builder(7, array.Get());
    std::vector<u8> bytes = Bytes<ChannelArrayBlob>(builder);
    // The 12-byte header is followed, per channel, by a 24-byte record, two gates of 48 bytes and
    // 1 + 3 polyline points of 8 bytes. That is 152 bytes per channel and 316 in all, with no
    // padding.
    ASSERT_EQ(bytes.size(), 12u + 2 * (24 + 2 * 48 + 4 * 8));
    const auto *blob = reinterpret_cast<const ChannelArrayBlob *>(bytes.data());
    ASSERT_EQ(blob->m_channels.GetCount(), 2u);
    // An x of 5 shows that the second channel's gates are reached through its own record; the
    // first channel would give 0.
    EXPECT_EQ(blob->m_channels.GetValues()[1].m_gates.GetValues()[0].m_pathPos.x, 5.0f);
    EXPECT_EQ(blob->m_channels.GetValues()[1].m_postChannelPolyline.GetCount(), 3u);
    const std::vector<u8> before = bytes;
    ASSERT_TRUE(
        SwapBlobOfType<ChannelArrayBlob>(Endianness_NativeToForeign, bytes.data(), u32(bytes.size())));
    // Without this check, a swap that did nothing would still pass the round trip below.
    EXPECT_NE(bytes, before);
    ASSERT_TRUE(
        SwapBlobOfType<ChannelArrayBlob>(Endianness_ForeignToNative, bytes.data(), u32(bytes.size())));
    EXPECT_EQ(bytes, before);
}

TEST_F(ChannelBlobDisplayTest, DrawsGatesPolylinesAndLabels) {
    navtest::RecordingDisplayListManager manager;
    ChannelDisplayConfig config;
    EXPECT_EQ(config.m_pathEdgeColor.g, 238);
    EXPECT_EQ(config.m_gateTypeColors[GateType_WidthAdjustment].r, 192);

    Ptr<Channel> empty;
    empty.Adopt(new Channel());
    // Two points would be enough for a segment, but a channel without gates must draw nothing and
    // still count as a success.
    empty->m_preChannelPolyline.PushBack({0, 0});
    empty->m_preChannelPolyline.PushBack({1, 0});
    ChannelBlobBuilder emptyBuilder(*empty);
    const std::vector<u8> emptyBytes = Bytes<ChannelBlob>(emptyBuilder);
    Ptr<Channel> channel = TwoGates();
    ChannelBlobBuilder builder(*channel);
    const std::vector<u8> bytes = Bytes<ChannelBlob>(builder);
    {
        DisplayListScope list(&manager, true);
        list.SetNameAndGroup("empty", "test");
        EXPECT_TRUE(DisplayChannelBlob(list, *reinterpret_cast<const ChannelBlob *>(emptyBytes.data()),
                                       u32(emptyBytes.size()), 0, config));
    }
    EXPECT_TRUE(manager.Named("empty").empty());

    // With the other lists off, the indices into one.shapes below are fixed: gate lines first,
    // then the end polyline.
    config = Only({ChannelDisplayConfig::List_Gates, ChannelDisplayConfig::List_ExtremityPolylines,
                   ChannelDisplayConfig::List_ChannelIndex});
    config.m_gateHeight = 0.5f;
    {
        DisplayListScope list(&manager, true);
        list.SetNameAndGroup("one", "test");
        EXPECT_TRUE(DisplayChannelBlob(list, *reinterpret_cast<const ChannelBlob *>(bytes.data()),
                                       u32(bytes.size()), 3, config));
    }
    ASSERT_EQ(manager.Named("one").size(), 1u);
    const navtest::CommittedList &one = *manager.Named("one")[0];
    // Gate 0: two flat lines; gate 1: two posts and a bar; the one-point start polyline adds nothing,
    // the end polyline two segments at the last path node's altitude.
    ASSERT_EQ(one.shapes.size(), 2u + 3u + 2u);
    // Params 0 to 2 are a line's first point and 3 to 5 its second, so indices 2 and 5 are
    // altitudes. Gates lie at 2 and the gate height is 0.5, which puts the raised bar at 2.5.
    EXPECT_EQ(one.shapes[0].params[5], 2.0f);
    EXPECT_EQ(one.shapes[2].params[5], 2.5f); // the left post's top
    EXPECT_EQ(one.shapes[4].params[2], 2.5f); // the bar
    EXPECT_EQ(one.shapes[5].color.m_lineColor.r, config.m_endExtremityColor.r);
    EXPECT_EQ(one.shapes[5].params[2], 2.0f);
    ASSERT_EQ(one.texts.size(), 1u);
    EXPECT_EQ(one.texts[0].text, "Channel #3");
}

TEST_F(ChannelBlobDisplayTest, ArrayDisplayLabelsEachChannelAndRefusesDamage) {
    navtest::RecordingDisplayListManager manager;
    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    array->m_channels.PushBack(TwoGates());
    array->m_channels.PushBack(TwoGates(5));
    // Owner 0 matters further down: the damage entries that write 0 at offset 0 leave the bytes as
    // they were and test the size alone.
    ChannelArrayBlobBuilder builder(0, array.Get());
    std::vector<u8> bytes = Bytes<ChannelArrayBlob>(builder);
    const ChannelDisplayConfig config =
        Only({ChannelDisplayConfig::List_ChannelIndex, ChannelDisplayConfig::List_Gates});
    {
        DisplayListScope list(&manager, true);
        list.SetNameAndGroup("array", "test");
        EXPECT_TRUE(DisplayChannelArrayBlob(list, *reinterpret_cast<const ChannelArrayBlob *>(bytes.data()),
                                            u32(bytes.size()), config));
    }
    ASSERT_EQ(manager.Named("array").size(), 1u);
    ASSERT_EQ(manager.Named("array")[0]->texts.size(), 2u);
    EXPECT_EQ(manager.Named("array")[0]->texts[1].text, "Channel #1");

    struct Damage {
        // Writes value over the four bytes at offset at, then passes size as the blob's length.
        // The second channel's record starts at 12 + 24 = 36, with its gate count first and its
        // end polyline's offset 20 bytes in.
        u32 at, value, size;
    } damages[] = {
        {4, 3, u32(bytes.size())},                      // one channel more than the bytes hold
        {12 + 24, 50, u32(bytes.size())},               // the second channel's gates run out
        {12 + 24 + 20, 0x80000000u, u32(bytes.size())}, // its end polyline before the blob
        {0, 0, 11},                                     // the header cut short
        {0, 0, u32(bytes.size()) - 4},                  // the last point cut short
    };
    for (const Damage &d : damages) {
        std::vector<u8> damaged = bytes;
        std::memcpy(damaged.data() + d.at, &d.value, 4);
        // Drops the lists committed so far, including the good one above, so that the check after
        // the scope sees this case alone.
        manager.committed.clear();
        {
            DisplayListScope list(&manager, true);
            list.SetNameAndGroup("bad", "test");
            // Refusal is all or nothing: when just the second channel is damaged, the intact first
            // one must not be drawn either.
            EXPECT_FALSE(DisplayChannelArrayBlob(
                list, *reinterpret_cast<const ChannelArrayBlob *>(damaged.data()), d.size, config))
                << d.at;
        }
        EXPECT_TRUE(manager.committed.empty()) << d.at;
    }
}

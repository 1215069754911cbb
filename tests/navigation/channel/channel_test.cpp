#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/channel/bubble.h"
#include "wendralruntime/channel/channelarray.h"
#include "wendralruntime/channel/channelblob.h"
#include "wendralruntime/channel/channeldisplay.h"
#include "wendralruntime/channel/visibilityfunnel.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

using namespace Ostra;

namespace {

using ChannelTest = navtest::BaseSystemTest;

Gate MakeGate(u32 type, float y, float leftX = -1.0f, float rightX = 1.0f) {
    Gate g;
    g.m_type = type;
    g.m_leftPos = {leftX, y, 0};
    g.m_pathPos = {(leftX + rightX) / 2, y, 0};
    g.m_rightPos = {rightX, y, 0};
    return g;
}

Bubble OnBubble(const Vec3f &centre, float radius, RotationDirection rotation) {
    Bubble b;
    b.m_center = centre;
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    return b;
}

// A straight corridor going +y, two units wide, with gates at y = 0, 2 and 4 and boxes closing it
// one unit before and after.
Ptr<Channel> Straight() {
    Ptr<Channel> c;
    c.Adopt(new Channel());
    c->m_gates.PushBack(MakeGate(GateType_Start, 0));
    c->m_gates.PushBack(MakeGate(GateType_WidthAdjustment, 2));
    c->m_gates.PushBack(MakeGate(GateType_End, 4));
    for (Vec2f p : {Vec2f{1, 0}, Vec2f{1, -1}, Vec2f{-1, -1}, Vec2f{-1, 0}})
        c->m_preChannelPolyline.PushBack(p);
    for (Vec2f p : {Vec2f{-1, 4}, Vec2f{-1, 5}, Vec2f{1, 5}, Vec2f{1, 4}})
        c->m_postChannelPolyline.PushBack(p);
    return c;
}

std::vector<u8> BlobBytes(const Channel &channel) {
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<ChannelBlob>());
    ChannelBlobBuilder builder(channel);
    EXPECT_NE(builder.Build(*handler), nullptr);
    const u8 *bytes = static_cast<const u8 *>(handler->GetBlob());
    return std::vector<u8>(bytes, bytes + handler->GetDeepSize());
}

} // namespace

TEST_F(ChannelTest, BlobLayoutRoundTripAndSwap) {
    EXPECT_EQ(offsetof(Gate, m_leftPos), 4u);
    EXPECT_EQ(offsetof(Gate, m_pathPos), 16u);
    EXPECT_EQ(offsetof(Gate, m_rightPos), 28u);
    EXPECT_EQ(offsetof(Gate, m_leftWidth), 40u);
    EXPECT_EQ(offsetof(Gate, m_rightWidth), 44u);
    EXPECT_EQ(BlobTypeTraits<ChannelBlob>::typeId, 279u);
    EXPECT_EQ(BlobTypeTraits<ChannelBlob>::version, 0u);

    Ptr<Channel> original = Straight();
    original->m_gates[1].m_leftWidth = 1.5f;
    std::vector<u8> bytes = BlobBytes(*original);
    ASSERT_EQ(bytes.size(), 24u + 3 * 48 + 8 * 8);
    u32 gateCount, gateOffset;
    std::memcpy(&gateCount, bytes.data(), 4);
    std::memcpy(&gateOffset, bytes.data() + 4, 4);
    EXPECT_EQ(gateCount, 3u);
    EXPECT_EQ(gateOffset, 20u); // from the offset field to right after the header

    Ptr<Channel> back;
    back.Adopt(new Channel());
    ASSERT_TRUE(back->InitFromBlob(*reinterpret_cast<const ChannelBlob *>(bytes.data()), u32(bytes.size())));
    ASSERT_EQ(back->GetGateCount(), 3u);
    EXPECT_EQ(back->GetGate(1).m_leftWidth, 1.5f);
    EXPECT_EQ(back->GetGate(2).m_type, u32(GateType_End));
    EXPECT_EQ(back->m_postChannelPolyline[2].x, 1.0f);

    const std::vector<u8> before = bytes;
    ASSERT_TRUE(SwapBlobOfType<ChannelBlob>(Endianness_NativeToForeign, bytes.data(), u32(bytes.size())));
    EXPECT_NE(bytes, before);
    ASSERT_TRUE(SwapBlobOfType<ChannelBlob>(Endianness_ForeignToNative, bytes.data(), u32(bytes.size())));
    EXPECT_EQ(bytes, before);

    Ptr<Channel> none;
    none.Adopt(new Channel());
    const std::vector<u8> empty = BlobBytes(*none);
    EXPECT_EQ(empty.size(), 24u);
    ASSERT_TRUE(back->InitFromBlob(*reinterpret_cast<const ChannelBlob *>(empty.data()), u32(empty.size())));
    EXPECT_EQ(back->GetGateCount(), 0u);
    EXPECT_TRUE(back->m_preChannelPolyline.IsEmpty());
}

TEST_F(ChannelTest, DamagedBlobsAreRefusedAndLeaveTheChannel) {
    const std::vector<u8> good = BlobBytes(*Straight());
    struct Damage {
        u32 at; // byte offset of the word to change
        u32 value;
        u32 size; // the size given with the blob
    };
    const Damage damages[] = {
        {0, 1000, u32(good.size())},         // more gates than bytes
        {4, 0x7FFFFF00u, u32(good.size())},  // the gates far outside
        {12, 0xFFFFFF00u, u32(good.size())}, // the polyline before the blob
        {0, 3, 20},                          // the header cut short
        {0, 3, u32(good.size()) - 1},        // the last point cut short
    };
    for (const Damage &d : damages) {
        std::vector<u8> bytes = good;
        std::memcpy(bytes.data() + d.at, &d.value, 4);
        Ptr<Channel> channel = Straight();
        log.seen.clear();
        EXPECT_FALSE(channel->InitFromBlob(*reinterpret_cast<const ChannelBlob *>(bytes.data()), d.size))
            << d.at;
        EXPECT_TRUE(log.Saw("ChannelBlob refused"));
        EXPECT_EQ(channel->GetGateCount(), 3u);
    }
}

TEST_F(ChannelTest, GateNamesAndSectionPointers) {
    EXPECT_STREQ(GetGateTypeName(0), "Undef");
    EXPECT_STREQ(GetGateTypeName(9), "RightTurnInterm");
    EXPECT_STREQ(GetGateTypeName(12), "ClampingAdjustment");
    EXPECT_STREQ(GetGateTypeName(13), "!!! wrong gate type : GATE_TYPE_COUNT !!!");
    EXPECT_STREQ(GetGateTypeName(14), "!!! wrong gate type : over GATE_TYPE_COUNT !!!");

    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    array->m_channels.PushBack(Straight());
    array->m_channels.PushBack(Straight());
    array->m_channels[1]->m_firstAggregatePathEdgeIdx = 5;
    ChannelSectionPtr section;
    EXPECT_EQ(section.Set(array.Get(), 0, 3), 1u); // the post-channel section
    EXPECT_EQ(section.m_sectionIndex, 3);
    EXPECT_EQ(array->GetRefCount(), 2);
    EXPECT_EQ(section.Set(array.Get(), 0, 4), 0u);
    EXPECT_FALSE(section.IsValid());
    EXPECT_EQ(section.m_channelIndex, -1);
    EXPECT_EQ(array->GetRefCount(), 1);
    EXPECT_EQ(section.Set(array.Get(), 2, 0), 0u);

    EXPECT_EQ(array->GetChannelIdxFromAggregatePathEdgeIdx(2), 0);
    EXPECT_EQ(array->GetChannelIdxFromAggregatePathEdgeIdx(3), -1); // between the channels
    EXPECT_EQ(array->GetChannelIdxFromAggregatePathEdgeIdx(6), 1);
    EXPECT_EQ(section.SetFromAggregatePathEdgeIdx(array.Get(), 6), 1u);
    EXPECT_EQ(section.m_channelIndex, 1);
    EXPECT_EQ(section.m_sectionIndex, 2);
}

TEST_F(ChannelTest, SectionsClassifyPositions) {
    Ptr<Channel> c = Straight();
    struct Case {
        Vec2f p;
        u32 section, flags;
    };
    const Case cases[] = {
        {{0, 1}, 1, 0},
        {{0, 3}, 1, Channel::Section_Beyond},
        {{0, -0.5f}, 1, Channel::Section_Behind},
        {{2, 1}, 1, Channel::Section_OutsideRight},
        {{-2, 1}, 1, Channel::Section_OutsideLeft},
        {{0, -0.5f}, 0, 0},
        {{0, 1}, 0, Channel::Section_Beyond},
        {{0, -3}, 0, Channel::Section_Behind},
        {{0, 4.5f}, 3, 0},
        {{0, 3}, 3, Channel::Section_Behind},
        {{0, 6}, 3, Channel::Section_Beyond},
    };
    for (const Case &k : cases) {
        u32 flags = 99;
        EXPECT_EQ(c->IsInsideSection(k.p, k.section, flags), k.flags == 0)
            << k.p.x << "," << k.p.y << " s" << k.section;
        EXPECT_EQ(flags, k.flags) << k.p.x << "," << k.p.y << " s" << k.section;
    }
    // A point on a gate line lies in exactly one of its two sections, whichever way the corridor runs.
    Ptr<Channel> reversed;
    reversed.Adopt(new Channel());
    reversed->m_gates.PushBack(MakeGate(GateType_Start, 4, 1, -1));
    reversed->m_gates.PushBack(MakeGate(GateType_WidthAdjustment, 2, 1, -1));
    reversed->m_gates.PushBack(MakeGate(GateType_End, 0, 1, -1));
    for (Channel *channel : {c.Get(), reversed.Get()}) {
        u32 f1, f2;
        const bool in1 = channel->IsInsideSection({0, 2}, 1, f1),
                   in2 = channel->IsInsideSection({0, 2}, 2, f2);
        EXPECT_NE(in1, in2);
    }

    EXPECT_TRUE(c->IsBorderConvexAt(0, 0));
    EXPECT_TRUE(c->IsBorderConvexAt(2, 1));
    c->m_gates[1].m_leftPos.x = -0.5f; // the left border bends inwards at gate 1
    EXPECT_FALSE(c->IsBorderConvexAt(1, 0));
    EXPECT_TRUE(c->IsBorderConvexAt(1, 1));

    Vec3f crossing;
    EXPECT_TRUE(
        Channel::FirstCrossingWithPolyline({0, 4.5f, 0}, {0, 9, 0}, c->m_postChannelPolyline, crossing));
    EXPECT_FLOAT_EQ(crossing.y, 5.0f);
    EXPECT_FALSE(
        Channel::FirstCrossingWithPolyline({0, 4.5f, 0}, {0, 4.8f, 0}, c->m_postChannelPolyline, crossing));
}

TEST_F(ChannelTest, SearchesWalkTheSections) {
    Ptr<Channel> c = Straight();
    c->m_gates.PushBack(c->m_gates[2]);
    c->m_gates[2] = MakeGate(GateType_LeftTurnStart, 4, -1, 1);
    c->m_gates[3] = MakeGate(GateType_End, 6, -1, 3); // the left ends meet at a pivot: (-1, 4) then (-1, 6)
    c->m_gates[3].m_leftPos = {-1, 4, 0};
    c->m_postChannelPolyline.Clear();
    for (Vec2f p : {Vec2f{-1, 4}, Vec2f{-1, 8}, Vec2f{3, 8}, Vec2f{3, 6}})
        c->m_postChannelPolyline.PushBack(p);

    u32 section = 77;
    EXPECT_TRUE(c->FindSectionForward({0, 1}, 1, {0, 3}, section, 100.0f));
    EXPECT_EQ(section, 2u);
    EXPECT_TRUE(c->FindSectionForward({0, 1}, 1, {1, 4.5f}, section, 100.0f)); // beside the pivot
    EXPECT_EQ(section, 3u);
    EXPECT_TRUE(c->FindSection({0, 3}, 2, {0, -0.5f}, section, 100.0f)); // back into the pre-channel box
    EXPECT_EQ(section, 0u);
    EXPECT_TRUE(c->FindSection({0, 1}, 1, {0, 7}, section, 100.0f));
    EXPECT_EQ(section, 4u);

    section = 77;
    EXPECT_FALSE(c->FindSection({0, 1}, 1, {20, 3}, section, 100.0f));        // outside the corridor
    EXPECT_FALSE(c->FindSectionForward({0, 1}, 1, {0, 5.5f}, section, 0.5f)); // too far for the distance
    EXPECT_EQ(section, 77u);

    EXPECT_TRUE(
        c->GetSectionFromArcMove(OnBubble({0, 0, 0}, 0.0f, CounterClockwise), {0, 1}, 9, {0, 3}, section));
    EXPECT_EQ(section, 9u); // radius 0: the hint
    EXPECT_TRUE(
        c->GetSectionFromArcMove(OnBubble({-1, 4, 0}, 1.0f, Clockwise), {0, 3}, 2, {1, 4.5f}, section));
    EXPECT_EQ(section, 3u);
}

TEST_F(ChannelTest, WidthsMeasureTheVisibleOppositeBorder) {
    Ptr<Channel> c = Straight();
    ASSERT_EQ(c->ComputeWidths(), 1u);
    // The middle gate sees the opposite border two units away; the end gates also see the closing
    // boxes, one unit behind and ahead.
    EXPECT_FLOAT_EQ(c->GetGate(1).m_leftWidth, 2.0f);
    EXPECT_FLOAT_EQ(c->GetGate(1).m_rightWidth, 2.0f);
    EXPECT_FLOAT_EQ(c->GetGate(0).m_leftWidth, 1.0f);
    EXPECT_FLOAT_EQ(c->GetGate(2).m_rightWidth, 1.0f);

    // The right border comes in to x = 0.5 at the last gate: the middle gate's left end sees it.
    c->m_gates[2].m_rightPos.x = 0.5f;
    c->ComputeWidths();
    // From (-1, 2) to the segment (1, 2) - (0.5, 4): the nearest point lies inside the segment.
    const float dx = -0.5f, dy = 2.0f; // the segment's direction
    const float cross = dx * (2.0f - 2.0f) - dy * (-1.0f - 1.0f);
    EXPECT_NEAR(c->GetGate(1).m_leftWidth, std::fabs(cross) / std::sqrt(dx * dx + dy * dy), 1e-5f);

    Ptr<Channel> empty;
    empty.Adopt(new Channel());
    EXPECT_EQ(empty->ComputeWidths(), 0u);

    // A corridor that folds back behind a left corner: the part after the fold passes close to the
    // first gate's left end, but the funnel hides it, so it does not narrow that gate.
    Ptr<Channel> folded;
    folded.Adopt(new Channel());
    folded->m_gates.PushBack(MakeGate(GateType_Start, 0));
    folded->m_gates.PushBack(MakeGate(GateType_LeftTurnStart, 2));
    Gate turn;
    turn.m_leftPos = {-2, 1.5f, 0}; // near the origin, but behind the left corner (-1, 2)
    turn.m_rightPos = {0, 4, 0};
    folded->m_gates.PushBack(turn);
    Gate back;
    back.m_type = GateType_End;
    back.m_leftPos = {-4, 3, 0};
    back.m_rightPos = {-1.5f, 0.5f, 0};
    folded->m_gates.PushBack(back);
    folded->ComputeWidths();
    EXPECT_FLOAT_EQ(folded->GetGate(0).m_leftWidth, 2.0f);
}

TEST_F(ChannelTest, FunnelHidesWhatLiesBehindACorner) {
    VisibilityFunnel funnel;
    funnel.Initialize({0, 0});
    EXPECT_EQ(funnel.AddDirection({-1, 2}, VisibilityFunnel::Side_CounterClockwise), 0u);
    EXPECT_EQ(funnel.AddDirection({1, 2}, VisibilityFunnel::Side_Clockwise), 0u);
    EXPECT_EQ(funnel.AddDirection({-3, 2}, VisibilityFunnel::Side_CounterClockwise),
              4u); // behind the left corner
    EXPECT_EQ(funnel.AddDirection({3, 2}, VisibilityFunnel::Side_Clockwise), 5u);
    EXPECT_EQ(funnel.AddDirection({0, 5}, VisibilityFunnel::Side_CounterClockwise),
              0u); // narrows the left side
    EXPECT_EQ(funnel.AddDirection({-0.5f, 5}, VisibilityFunnel::Side_Clockwise), 4u);
}

TEST_F(ChannelTest, SectionFromMoveFollowsTheRay) {
    Ptr<Channel> c = Straight();
    u32 section = 77;
    EXPECT_TRUE(c->GetSectionFromMove({0, 1}, 1, {0, 3}, section));
    EXPECT_EQ(section, 2u);
    section = 77;
    EXPECT_FALSE(c->GetSectionFromMove({0, 1}, 1, {0, 6}, section)); // stopped by the end polyline
    EXPECT_FALSE(c->GetSectionFromMove({0, 1}, 1, {3, 1}, section)); // out through a border
    EXPECT_EQ(section, 77u);
}

TEST_F(ChannelTest, DisplayDrawsTheConfiguredLists) {
    navtest::RecordingDisplayListManager manager;
    Ptr<ChannelArray> array;
    array.Adopt(new ChannelArray());
    array->m_channels.PushBack(Straight());
    array->Display(&manager); // the default lists only
    ASSERT_EQ(manager.committed.size(), 5u);
    for (const char *name : {"Extremity polylines", "Borders", "Gates", "Path edges", "Channel index"})
        ASSERT_EQ(manager.Named(name).size(), 1u) << name;
    EXPECT_EQ(manager.Named("Gates")[0]->group, "Channel");
    EXPECT_EQ(manager.Named("Gates")[0]->shapes.size(), 6u); // two lines per gate
    EXPECT_EQ(manager.Named("Borders")[0]->shapes.size(), 4u);
    EXPECT_EQ(manager.Named("Extremity polylines")[0]->shapes.size(), 6u);
    EXPECT_EQ(manager.Named("Channel index")[0]->texts[0].text, "Channel #0");

    manager.committed.clear();
    ChannelDisplayConfig config;
    for (bool &show : config.m_show)
        show = true;
    config.m_gateHeight = 1.0f;
    array->m_channels[0]->Display(&manager, "Bot", config, 4);
    EXPECT_EQ(manager.committed.size(), 12u);
    ASSERT_EQ(manager.Named("Bot - Gate type - label").size(), 1u);
    EXPECT_EQ(manager.Named("Bot - Gate type - label")[0]->texts[1].text, "WidthAdjustment");
    EXPECT_EQ(manager.Named("Bot - Section indices")[0]->texts[1].text, "s2");
    EXPECT_EQ(manager.Named("Bot - Gates")[0]->shapes.size(), 8u); // gate 0 flat, then posts and a bar
    EXPECT_EQ(manager.Named("Bot - Channel Width - left")[0]->shapes[0].kind, u32(DisplayShape_Circle));
    manager.committed.clear();
    array->m_channels[0]->Display(&manager, "X", config, 0); // a one-character prefix is not used
    EXPECT_EQ(manager.Named("Gates").size(), 1u);
}

/*
 * Follows attribute groups from their definition to the blobs sent to a viewer, and checks the
 * groups that a World fills about itself. A group is described once by a definition blob, then its
 * current values go out in a separate blob at each send, and a third kind announces its removal.
 * Blob contents are read as raw words at fixed offsets, so these tests also pin down the binary
 * layout. The last tests compare world statistics with the attributes and with the text report.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/blobseeds.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/blob/blobbuilder.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/world/attributegroupblobs.h"
#include "wendralruntime/world/attributesmanager.h"
#include "wendralruntime/world/pointofinterest.h"
#include "wendralruntime/world/world.h"

#include <string>

using namespace Ostra;
using navtest::ArrayAt;
using navtest::FloatAt;
using navtest::TextAt;
using navtest::WordAt;

namespace {

class AttributeGroupTest : public navtest::BaseSystemTest {};

TEST_F(AttributeGroupTest, DefinitionRecordsHolesLegendsAndValues) {
    AttributeGroup group("G");
    group.AddTimeAttribute("t", 0);
    // Attributes are placed by index, not appended, so skipping an index leaves an empty record
    // that still takes part in the count of 5.
    group.AddIntAttribute("n", 2); // index 1 stays a hole
    group.AddSumCountAttribute("s", 3);
    group.AddFloatAttribute("f", 4, 2, "Cur|Avg|Max|Min"); // the same legend again
    // The four values follow the order of the legend: current, average, maximum, minimum.
    group.SetTimeValues(0, 1.0f, 2.0f, 3.0f, 4.0f);
    group.SetInt(2, -7);
    group.SetInt(2, 9, 1); // beyond the attribute's single value: ignored
    group.SetText(3, "row");

    const std::vector<u8> d =
        navtest::BuiltBlob<AttributeGroupBlob>(AttributeGroupBlobBuilder(&group), "attribute_group");
    EXPECT_EQ(TextAt(d, 0), "G");
    ASSERT_EQ(WordAt(d, 8), 5u);
    // A record takes 20 bytes: 8 for the name, then kind, value count and legend index with 4
    // each. Texts and arrays are stored as a count and a position, hence the lookup through
    // ArrayAt.
    const size_t a = ArrayAt(d, 8);
    const struct {
        const char *name;
        u32 kind, count, legend;
    } rows[] = {{"t", 3, 4, 0}, {"", 0, 0, 0}, {"n", 1, 1, 0xFFFFFFFFu}, {"s", 1, 3, 1}, {"f", 3, 2, 0}};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(TextAt(d, a + 20 * i), rows[i].name) << i;
        EXPECT_EQ(WordAt(d, a + 20 * i + 8), rows[i].kind) << i;
        EXPECT_EQ(WordAt(d, a + 20 * i + 12), rows[i].count) << i;
        EXPECT_EQ(WordAt(d, a + 20 * i + 16), rows[i].legend) << i;
    }
    ASSERT_EQ(WordAt(d, 16), 2u); // one legend per distinct text
    const size_t l = ArrayAt(d, 16);
    EXPECT_EQ(TextAt(d, l), "Cur|Avg|Max|Min");
    // A legend entry takes 12 bytes, a text and one word; the word of this second one is 1, the
    // index that record "s" carries.
    EXPECT_EQ(TextAt(d, l + 12), "Sum|Count|Avg");
    EXPECT_EQ(WordAt(d, l + 20), 1u);

    const std::vector<u8> v = navtest::BuiltBlob<AttributeGroupValuesBlob>(
        AttributeGroupValuesBlobBuilder(&group), "attribute_group_values");
    ASSERT_EQ(WordAt(v, 8), 5u);
    // Here a record takes 16 bytes, a text followed by an array of values, so the record of
    // attribute i starts at r + 16 * i.
    const size_t r = ArrayAt(v, 8);
    EXPECT_EQ(WordAt(v, r + 8), 4u);
    EXPECT_EQ(FloatAt(v, ArrayAt(v, r + 8) + 12), 4.0f); // the minimum last
    EXPECT_EQ(WordAt(v, r + 16), 0u);                    // the hole: no text, no values
    EXPECT_EQ(WordAt(v, r + 24), 0u);
    EXPECT_EQ(WordAt(v, ArrayAt(v, r + 32 + 8)), u32(-7));
    EXPECT_EQ(TextAt(v, r + 48), "row");
}

TEST_F(AttributeGroupTest, ManagerSendsEachDefinitionOnceAndOnlyWhileConnected) {
    navtest::RecordingVisualDebugServer server;
    AttributesManager groups;
    AttributeGroup *first = groups.FindOrCreate("A");
    EXPECT_EQ(groups.FindOrCreate("A"), first);
    groups.FindOrCreate("B")->AddIntAttribute("n", 0);
    EXPECT_EQ(groups.GetGroupCount(), 2u);

    server.SetConnected(false);
    // The groups stay undescribed after this call, which is why the definitions still go out once
    // the server is connected.
    groups.SendAll(&server); // nothing waits for a viewer that is not there
    EXPECT_TRUE(server.sent.empty());
    server.SetConnected(true);
    groups.SendAll(&server);
    groups.SendAll(&server);
    std::vector<BlobTypeId> types;
    for (const navtest::SentBlob &blob : server.sent)
        types.push_back(blob.typeId);
    // 777 is a definition, 778 the values and 779, further down, a removal. The first send gives
    // both kinds for each group, the second only values.
    EXPECT_EQ(types, (std::vector<BlobTypeId>{777, 778, 777, 778, 778, 778}));
    groups.MarkAllUndescribed(); // a new viewer
    server.sent.clear();
    groups.SendAll(&server);
    EXPECT_EQ(server.OfType(777).size(), 2u);

    server.sent.clear();
    // An unknown name is ignored, and no removal is announced for it.
    groups.Remove("none", &server);
    EXPECT_TRUE(server.sent.empty());
    groups.Remove("A", &server);
    groups.Remove("B", &server);
    ASSERT_EQ(server.OfType(779).size(), 2u);
    const std::vector<u8> &removal = server.OfType(779)[1]->bytes;
    EXPECT_EQ(TextAt(removal, 0), "B");
    EXPECT_EQ(WordAt(removal, 8), 0xFFFFFFFFu);
    EXPECT_EQ(groups.GetGroupCount(), 0u);
    EXPECT_EQ(groups.GetCapacity(), 0u); // the last removal frees the storage
    AttributeGroupRemovalBlobBuilder seed("B");
    navtest::BuiltBlob<AttributeGroupRemovalBlob>(seed, "attribute_group_removal");
}

// A source that grows between the counting and the writing pass.
class GrowingRecords final : public BlobBuilder<AttributeGroupValuesBlob> {
public:
    void DoBuild() override {
        // The first pass asks for 1 record and the second for 5, more than the first pass
        // measured.
        AllocArray(BlobField(GetRoot(), &AttributeGroupValuesBlob::m_values), count);
        count += 4;
    }
    u32 count = 1;
};

TEST_F(AttributeGroupTest, ABlobWhoseSecondPassOutgrowsTheFirstIsNotBuilt) {
    TypedBlobHandler<AttributeGroupValuesBlob> handler;
    GrowingRecords growing;
    EXPECT_EQ(growing.Build(handler), nullptr);
    EXPECT_EQ(handler.GetBlob(), nullptr);
}

TEST_F(AttributeGroupTest, WorldGroupsFollowTheProfilingAndTheCounts) {
    World world(1);
    AttributesManager &groups = *world.GetAttributesManager();
    const char *const names[] = {" SDK: 1. Summary", " SDK: 2. Profiling", " SDK: 3. Counts",
                                 " SDK: 7. Settings"};
    const u32 counts[] = {8, 10, 12, 1};
    for (u32 i = 0; i < 4; ++i) {
        // The leading blank belongs to the name; a lookup without it would not match.
        ASSERT_NE(groups.Find(names[i]), nullptr) << names[i];
        EXPECT_EQ(groups.Find(names[i])->GetAttributeCount(), counts[i]) << names[i];
    }
    AttributeGroup &counted = *groups.Find(" SDK: 3. Counts");
    EXPECT_STREQ(counted.GetAttribute(5).m_name.CStr(), "      Obstacles: BoxObstacles");

    PointOfInterestInitConfig config;
    config.m_world = &world;
    Ptr<PointOfInterest> point;
    point.Adopt(new PointOfInterest());
    point->InitFromConfig(config);
    point->AddToWorld();
    // The counts are refreshed by the update, so the point has to be in the world before it.
    world.Update(0.1f);
    EXPECT_EQ(counted.GetValues(11).m_words[0], 1u); // PointsOfInterest
    EXPECT_EQ(counted.GetValues(2).m_words[0], 1u);  // Max database count
    EXPECT_EQ(groups.Find(" SDK: 7. Settings")->GetValues(0).m_words[0],
              world.GetShortcutTrajectoryUpdatePeriod());
    float average;
    const FloatStat &update = *world.GetProfiling().GetSlot(WorldProfiling::Slot_Update);
    // Values are kept as 32-bit words whatever their kind. Copying the bytes gives the float back,
    // whereas a plain conversion would turn the bit pattern into a large number. Word 1 is the
    // average.
    std::memcpy(&average, &groups.Find(" SDK: 2. Profiling")->GetValues(0).m_words[1], 4);
    EXPECT_EQ(average, update.m_average);
    point->RemoveFromWorld();
}

TEST_F(AttributeGroupTest, ReportPadsEveryNameToTheLongest) {
    World world(1);
    WorldProfiling &profiling = world.GetProfiling();
    profiling.GetSlot(0)->m_current = 2.0f;
    profiling.AccumulateFrame();
    // Starts with some text to show that the report is appended and does not replace it.
    String text("x");
    profiling.AppendReport(text);
    const std::string report = text.CStr();
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // the beginning.
    EXPECT_EQ(report.rfind("x SDK World profiling statistics (in ms):\n - World::Update (ms)", 0), 0u);
    // 18 and 29 characters: the shorter gets 11 blanks.
    EXPECT_NE(report.find(" - World::Update (ms)" + std::string(11, ' ') +
                          "\t average: 2.000000\t max: 2.000000\n"),
              std::string::npos);
    EXPECT_NE(report.find(" - Overall query processing (ms)\t average: "), std::string::npos);
    size_t lines = 0;
    for (char c : report)
        lines += c == '\n';
    // One newline ends the heading; the other ten match the ten attributes of the profiling group.
    EXPECT_EQ(lines, 11u);
}

} // namespace

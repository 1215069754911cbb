/*
 * Feeds hand-set values to the channel timing statistics and the gate definition array, then
 * compares what they emit with exact expected output. The statistics go two ways, as text into the
 * capturing log and as named values into a recording server. The gate definitions go through a
 * recording display list manager, which keeps the committed lists so that their names, order,
 * shapes and parameters can be checked. No mesh or path is built, so the expected numbers follow
 * from the inputs alone.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/channel/gatedefinitionarray.h"

#include <string>
#include <vector>

using namespace Ostra;

namespace {

using ChannelStatsTest = navtest::BaseSystemTest;
using GateDefinitionTest = navtest::BaseSystemTest;

// Keeps the text of the info messages in the order they were logged and drops other message ids,
// so a whole report can be compared as one vector.
std::vector<std::string> InfoLines(const navtest::CapturingLog &log) {
    std::vector<std::string> lines;
    for (const auto &s : log.seen)
        if (s.first == LogMessageId_Info) lines.push_back(s.second);
    return lines;
}

} // namespace

// Shares are taken of the total with visual debugging: 4 ms of 10 ms gives 40.0 %, where the
// printed total of 8 ms would give 50.0 %. That total is itself derived, 10 - 2 = 8.
TEST_F(ChannelStatsTest, LogReportsTimesAndSharesOfTheWholeComputation) {
    ChannelArrayComputerStats stats;
    stats.m_diagonalStripComputer = 4.0f;
    stats.m_computeDiagonals = 1.0f;
    stats.m_computeMaxRadius = 2.0f;
    stats.m_computeNeighbor = 0.5f;
    stats.m_stringPuller = 2.5f;
    stats.m_gateArrayComputer = 1.25f;
    stats.m_createAggregatePath = 0.25f;
    stats.m_visualDebug = 2.0f;
    stats.m_totalWithVisualDebug = 10.0f;
    stats.Log();
    const std::vector<std::string> expected = {
        " --- ChannelArrayComputer Stats ---\n",          " diagonalstripComputer  : 4.00 ms (40.0 %)\n",
        " \t - ComputeDiagonals    : 1.00 ms (10.0 %)\n", " \t - ComputeMaxRadius    : 2.00 ms (20.0 %)\n",
        " \t - ComputeNeighbor     : 0.50 ms (5.0 %)\n",  " stringPuller           : 2.50 ms (25.0 %)\n",
        " gateArrayComputer      : 1.25 ms (12.5 %)\n",   " createAggregatePath    : 0.25 ms (2.5 %)\n",
        " total                    : 8.00 ms\n",          " total + visualDebug      : 10.00 ms\n",
    };
    EXPECT_EQ(InfoLines(log), expected);

    // Without this the second report would follow the first in the log, giving twenty lines
    // instead of ten.
    log.seen.clear();
    stats.Reset();
    stats.Log();
    const std::vector<std::string> lines = InfoLines(log);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], " stringPuller           : 0.00 ms (0.0 %)\n"); // no division by zero
    // A zero total would turn 0 / 0 into nan, so each line is searched, not just the one compared
    // above.
    for (const std::string &line : lines)
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
}

TEST_F(ChannelStatsTest, SendToVisualDebugSetsNineNamedValuesInOrder) {
    ChannelArrayComputerStats stats;
    float v = 1.0f;
    // The fields get 1 to 8 in this order, so two values swapped in sending would show. The last,
    // the visual debug time of 8, is not sent by itself: it only lowers the total, 50 - 8 = 42.
    for (float *f : {&stats.m_diagonalStripComputer, &stats.m_computeDiagonals, &stats.m_computeMaxRadius,
                     &stats.m_computeNeighbor, &stats.m_stringPuller, &stats.m_gateArrayComputer,
                     &stats.m_createAggregatePath, &stats.m_visualDebug})
        *f = v++;
    stats.m_totalWithVisualDebug = 50.0f;
    navtest::RecordingVisualDebugServer server;
    stats.SendToVisualDebug(server, "Channel");
    const std::vector<std::pair<std::string, float>> expected = {
        {"diagonalstripComputer", 1.0f}, {" - ComputeDiagonals", 2.0f},
        {" - ComputeMaxRadius", 3.0f},   {" - ComputeNeighbor ", 4.0f},
        {"stringPuller         ", 5.0f}, {"gateArrayComputer    ", 6.0f},
        {"createAggregatePath  ", 7.0f}, {"total", 42.0f},
        {"total + visualDebug", 50.0f},
    };
    // Stops the test on a wrong count, since the loop below indexes both vectors.
    ASSERT_EQ(server.stats.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(server.stats[i].name, expected[i].first);
        EXPECT_EQ(server.stats[i].value, expected[i].second) << expected[i].first;
        EXPECT_EQ(server.stats[i].group, "Channel");
    }
}

TEST_F(GateDefinitionTest, ADuplicatePathPositionIsDrawnOnlyWithVisualDebugAndAppendedAnyway) {
    // With no turn position given, the definition uses its path position as the turn position.
    const GateDefinition start(GateType_Start, {1, 2, 3}, {0, 1});
    EXPECT_EQ(start.m_turnPos.x, 1.0f);
    EXPECT_EQ(start.m_turnPos.z, 3.0f);
    const GateDefinition zero;
    EXPECT_EQ(zero.m_gateType, u32(GateType_Undef));
    EXPECT_EQ(zero.m_leftDir.y, 0.0f);

    navtest::RecordingVisualDebugServer server;
    navtest::RecordingDisplayListManager manager(&server);
    for (bool visualDebug : {false, true}) {
        // A new array for each pass keeps the final count at three.
        Ptr<GateDefinitionArray> definitions;
        definitions.Adopt(new GateDefinitionArray());
        // The manager pointer alone switches the drawing: with null, the duplicate is appended and
        // nothing is drawn.
        definitions->m_displayListManager = visualDebug ? &manager : nullptr;
        EXPECT_TRUE(definitions->PushBack(start));
        EXPECT_TRUE(definitions->PushBack(GateDefinition(GateType_End, {1, 2, 3}, {1, 0})));
        // Differs from its predecessor only in z, 3.5 against 3, and that is enough not to count
        // as a duplicate.
        EXPECT_TRUE(definitions->PushBack(GateDefinition(GateType_End, {1, 2, 3.5f}, {1, 0})));
        EXPECT_EQ(definitions->GetCount(), 3u);
        EXPECT_EQ((*definitions)[1].m_gateType, u32(GateType_End));
    }
    ASSERT_EQ(manager.committed.size(), 1u); // one duplicate, with visual debugging only
    const navtest::CommittedList &drawn = manager.committed[0];
    ASSERT_EQ(drawn.ShapesOfKind(DisplayShape_Point).size(), 1u);
    EXPECT_EQ(drawn.ShapesOfKind(DisplayShape_Point)[0]->params[3], 0.1f);
    ASSERT_EQ(drawn.texts.size(), 1u);
    EXPECT_EQ(drawn.texts[0].text,
              "The GateDefinition to push back has the same path position [1.00, 2.00, 3.00] "
              "than the previous GateDefinition. Crash may further occur.");
    // The message is drawn as text in the display list and does not go to the log.
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(GateDefinitionTest, DisplayDrawsFourListsAndTurnPivotsOfTurnTypesOnly) {
    GateDefinitionArray definitions;
    definitions.PushBack(GateDefinition(GateType_Start, {0, 0, 0}, {0, 1}));
    // Walks the turn types as consecutive enum values. Using the type as x keeps the path
    // positions distinct, and the pivot lies one unit below in y, so the two can be told apart in
    // the drawing.
    for (u32 type = GateType_SmallLeftTurn; type <= GateType_RightTurnEnd; ++type)
        definitions.PushBack(GateDefinition(type, {float(type), 0, 0}, {float(type), -1, 0}, {0, 1}));
    // Its turn position differs from its path position too, yet it must add no pivot: only the
    // type decides.
    definitions.PushBack(GateDefinition(GateType_WidthAdjustment, {20, 0, 0}, {20, 5, 0}, {0, 1}));
    definitions.PushBack(GateDefinition(GateType_End, {21, 0, 0}, {0, 1}));
    // Eleven: the start, eight turns, the width adjustment and the end.
    const u32 n = definitions.GetCount();

    navtest::RecordingVisualDebugServer server;
    navtest::RecordingDisplayListManager manager(&server);
    const GateDefinitionDisplayConfig config;
    definitions.Display(&manager, config, "GateDefinitionArray", "ChannelComputer", 0xFFFFFFFFu);
    ASSERT_EQ(manager.committed.size(), 4u);
    const char *names[] = {"GateDefinitionArray - Nodes", "GateDefinitionArray - Edges",
                           "GateDefinitionArray - TurnPos", "GateDefinitionArray - LeftDirs"};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(manager.committed[i].name, names[i]);
        EXPECT_EQ(manager.committed[i].group, "ChannelComputer");
    }
    const navtest::CommittedList &nodes = manager.committed[0];
    ASSERT_EQ(nodes.ShapesOfKind(DisplayShape_Circle).size(), n);
    EXPECT_EQ(nodes.shapes[0].params[3], 0.01f);
    // One line joins each pair of neighbours, so eleven definitions give ten.
    EXPECT_EQ(manager.committed[1].ShapesOfKind(DisplayShape_Line).size(), n - 1);
    const navtest::CommittedList &turns = manager.committed[2];
    ASSERT_EQ(turns.ShapesOfKind(DisplayShape_Circle).size(), 8u); // types 3 to 10
    EXPECT_EQ(turns.ShapesOfKind(DisplayShape_Line).size(), 8u);
    EXPECT_EQ(turns.shapes[0].params[1], -1.0f); // at the pivot
    EXPECT_EQ(turns.shapes[0].params[3], 0.005f);
    const navtest::CommittedList &arrows = manager.committed[3];
    ASSERT_EQ(arrows.ShapesOfKind(DisplayShape_Arrow).size(), n);
    EXPECT_EQ(arrows.shapes[0].params[4], 1.0f); // tip at pathPos + leftDir
    EXPECT_EQ(arrows.shapes[0].params[6], 0.001f);

    // A one-character prefix is not a prefix; a switched-off list is not drawn.
    manager.committed.clear();
    GateDefinitionDisplayConfig some;
    // The lists after a switched-off one move up, so TurnPos is now at index 1.
    some.m_showEdges = false;
    definitions.Display(&manager, some, "G", "ChannelComputer", 3);
    ASSERT_EQ(manager.committed.size(), 3u);
    EXPECT_EQ(manager.committed[0].name, "Nodes");
    EXPECT_EQ(manager.committed[1].name, "TurnPos");
    // The last argument of Display reaches the committed list as its element id.
    EXPECT_EQ(manager.committed[0].elementId, 3u);
    manager.committed.clear();
    definitions.Display(&manager, config, "", "ChannelComputer", 0);
    EXPECT_EQ(manager.committed[0].name, "Nodes");
}

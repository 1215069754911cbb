/*
 * Checks the text that the generation reports write to the log. Each test fills a plain report
 * structure by hand, with no generation run behind it, hands it to a LogGenerator function and
 * then asks the fixture's log which lines came out. SectorReport supplies a filled sector entry
 * that the first two tests adjust, so the expected numbers in both come from its values.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/generatorparameters.h"
#include "wendralgeneration/generator/generatorreport.h"

#include <string>

using namespace Ostra;

namespace {
using GeneratorReportTest = navtest::BaseSystemTest;

GeneratorSectorReport SectorReport(const char *name, bool generated) {
    GeneratorSectorReport r;
    r.m_sectorName = name;
    r.m_navDataGenerated = generated;
    r.m_navDataSize = 2048;
    r.m_generationTime = 1.5f;
    r.m_inputCellCount = 12;
    r.m_inputBoxMin[0] = r.m_inputBoxMin[1] = r.m_inputBoxMin[2] = 0.0f;
    r.m_inputBoxMax[0] = 100.0f; // a flat box: no extent on y
    r.m_inputBoxMax[1] = 0.0f;
    r.m_inputBoxMax[2] = 1.0f;
    return r;
}
} // namespace

TEST_F(GeneratorReportTest, TheGenerationReportLeavesOutWhatIsSmallOrZero) {
    GeneratorReport report;
    // The total is below the two times that follow and is still expected in the log, so the cut on
    // small values doesn't apply to it. Of the other two, 0.04 is dropped and 0.05 is printed,
    // which puts the limit between them.
    report.m_totalGenerationTime = 0.01f;
    report.m_inputConsumptionTime = 0.04f;
    report.m_navMeshFilteringTime = 0.05f;
    report.m_regularSectorCount = 2;
    // Turns on the per-sector detail lines, such as the input cell count checked below.
    report.m_printDetails = 1;
    report.m_sectorReports.PushBack(SectorReport("busy", true));
    report.m_sectorReports.PushBack(SectorReport("idle", false));
    LogGeneratorReport(report);

    EXPECT_TRUE(log.Saw("  Saved GenIO File: --NONE--\n"));
    EXPECT_TRUE(log.Saw("  Total Generation time:         0.01 seconds\n"));
    EXPECT_TRUE(log.Saw("  NavMesh Filtering time:        0.05 seconds\n"));
    EXPECT_FALSE(log.Saw("Input Consumption time"));
    EXPECT_TRUE(log.Saw("  REGULAR Sector count:          2\n"));
    EXPECT_FALSE(log.Saw("PATCH Sector count"));
    // The busy sector's report, with details but no box lines for a flat box.
    EXPECT_TRUE(log.Saw("    ---- REGULAR sector busy 00000000-0000-0000-0000-000000000000\n"));
    // 2048 bytes divided by 1024 gives the 2.00.
    EXPECT_TRUE(log.Saw("        NavData Size   : 2.00 kilobytes\n"));
    EXPECT_TRUE(log.Saw("        NavData File: --NONE--\n"));
    EXPECT_TRUE(log.Saw("    Nb Input cells:       12\n"));
    EXPECT_FALSE(log.Saw("BBOX"));
    // The idle one is only listed.
    EXPECT_FALSE(log.Saw("sector idle 0000"));
    EXPECT_TRUE(log.Saw("  ---- 1 Sectors for which nothing happened\n"));
    EXPECT_TRUE(log.Saw("  REGULAR sector 00000000-0000-0000-0000-000000000000 idle\n"));
    EXPECT_FALSE(log.Saw("ABSTRACT GRAPH")); // no NavData post-processed
    for (const auto &line : log.seen)
        EXPECT_EQ(line.first, LogMessageId_Info);
}

TEST_F(GeneratorReportTest, SectorDetailsPrintTheBoxWhenItHasAnArea) {
    GeneratorSectorReport r = SectorReport("wide", true);
    // Gives the flat box of SectorReport a y extent, 100 by 300, which is what brings the BBOX
    // lines out.
    r.m_inputBoxMax[1] = 300.0f;
    r.m_printDetails = 1;
    LogGeneratorSectorReport(r);
    EXPECT_TRUE(log.Saw("    Input geometry BBOX Min: (0.00,0.00,0.00)\n"));
    EXPECT_TRUE(log.Saw("    Input geometry BBOX Extent: 0.01 Km by 0.03 Km\n"));
}

TEST_F(GeneratorReportTest, ProfilingAndConfigurationLines) {
    GeneratorProfilingStats stats;
    // The order is summed ms, largest ms, then the x and y of the cell that took longest. The sum
    // is printed in seconds, so 2500 becomes 2.500000, while the maximum stays in ms.
    stats.m_entries[GeneratorProfilingStats::NavRaster] = {2500.0f, 40.0f, -3, 7};
    LogGeneratorProfilingReport(stats);
    EXPECT_TRUE(log.Saw("navRaster            total(s)=2.500000 max(ms)=40.000000 @ {-3;7}\n"));

    GeneratorParameters parameters;
    GeneratorRunOptions options;
    GeneratorSectorBuilderInfo sectors[1];
    sectors[0].name = "north";
    sectors[0].sectorChange = 1;
    sectors[0].toBuild = true;
    // The status holds two flags: true prints as SET for the parallel interface, false as
    // DECONNECTED for the debug server. The last argument is the count of entries in the sectors
    // array.
    LogGeneratorConfigurationReport(GeneratorStatus{true, false}, parameters, options, sectors, 1);
    EXPECT_TRUE(log.Saw("ParallelForInterface status:       SET\n"));
    EXPECT_TRUE(log.Saw("VisualDebugServer status:           DECONNECTED\n"));
    EXPECT_TRUE(log.Saw("Version : 0\n"));
    EXPECT_TRUE(log.Saw("EntityRadius : 0.400000\n"));
    EXPECT_TRUE(log.Saw("generatorInputOuputSaveFileName     : Generator\n"));
    EXPECT_TRUE(log.Saw("doMultiCore                         : true\n"));
    EXPECT_TRUE(log.Saw("---- Sector 0 Info\n"));
    EXPECT_TRUE(log.Saw("SectorChange       : SECTOR_NOCHANGE\n"));
    EXPECT_TRUE(log.Saw("doGenerateNavData      : true\n"));
}

/*
 * Checks what GeneratorSystem derives from its parameters and from the sectors in its record. The
 * first test follows the pixel metrics from the defaults through Init with a record to
 * SetCellMetrics with separate parameters. The second gives Init lists of sectors and looks at the
 * mode it chooses and whether it accepts them.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"

using namespace Ostra;
using navtest::BaseSystemTest;

namespace {
using GeneratorSystemTest = BaseSystemTest;

struct Metrics {
    i32 coordsPerPixel;
    u32 cellSizeInCoord;
    i32 cellSizeInPixel;
    u32 overlapInCoord;
    i32 overlapInPixel;
};

// Uses EXPECT throughout, so one call reports each value that differs.
void ExpectMetrics(const GeneratorSystem &system, const Metrics &m) {
    const GeneratorPixelMetrics &p = system.GetPixelMetrics();
    EXPECT_EQ(p.m_coordsPerPixel, m.coordsPerPixel);
    EXPECT_EQ(p.m_cellSizeInCoord, m.cellSizeInCoord);
    EXPECT_EQ(p.m_cellSizeInPixel, m.cellSizeInPixel);
    EXPECT_EQ(p.m_overlapInCoord, m.overlapInCoord);
    EXPECT_EQ(p.m_overlapInPixel, m.overlapInPixel);
}
} // namespace

TEST_F(GeneratorSystemTest, MetricsComeFromTheParameters) {
    GeneratorSystem system;
    // With a pixel of 0.2 m a 20 m cell has 100 pixels, and at 128 coords each that is 12800. The
    // overlap of 5 pixels is 640.
    ExpectMetrics(system, {128, 12800, 100, 640, 5});
    EXPECT_FLOAT_EQ(system.GetCoordinatePrecision(), 0.2f);
    EXPECT_FALSE(system.GetDatabaseGenMetrics().IsDefined());
    EXPECT_EQ(system.GetInputOutput(), nullptr);
    EXPECT_STREQ(system.GetTempTilesDirectory().CStr(), "TempTiles");
    EXPECT_STREQ(system.GetTempPartsDirectory().CStr(), "TempParts");
    EXPECT_EQ(system.GetConnectedVisualDebugServer(), nullptr);

    // The record's parameters are the system's from Init on.
    Ptr<GeneratorInputOutput> record;
    record.Adopt(new GeneratorInputOutput());
    record->m_parameters.m_entityRadius = 0.6f;
    EXPECT_TRUE(system.Init(record.Get()));
    // Compares addresses: the system works on the record's own parameters, so the record has to
    // stay alive as long as they are used.
    EXPECT_EQ(&system.GetParameters(), &record->m_parameters);
    // 0.6 m at 0.2 m per pixel. The radius is one pixel more than the default 0.4 m gives, and the
    // overlap grows with it from 5 to 6 pixels, 768 coords.
    EXPECT_EQ(record->m_parameters.m_entityRadiusInPixel, 3u);
    EXPECT_EQ(record->m_parameters.m_erosionMarginInPixel, 2u);
    ExpectMetrics(system, {128, 12800, 100, 768, 6});

    GeneratorParameters bare;
    bare.m_cellSize = 10.0f;
    // Has to run before SetCellMetrics, as these parameters don't pass through Init.
    bare.ComputePixelValues();
    // Returns the overlap in coords. The cell shrinks to 10 / 0.2 = 50 pixels, while the overlap
    // is back at 5 because the radius here is the default one.
    EXPECT_EQ(system.SetCellMetrics(bare), 640u);
    ExpectMetrics(system, {128, 6400, 50, 640, 5});
}

TEST_F(GeneratorSystemTest, GenerationModeFollowsTheChangedSectors) {
    enum : u32 {
        Changed = GeneratorSector::Change_Changed,
        Same = GeneratorSector::Change_Unchanged,
        Removed = GeneratorSector::Change_Removed
    };
    struct SectorCase {
        u32 isPatch, change;
    };
    // Unchanged sectors have no say in the mode, but removed ones count as changed. With nothing
    // changed the mode is regular, and a mix of changed patch and regular sectors is refused.
    const struct {
        std::vector<SectorCase> sectors;
        u32 mode;
        bool result;
    } cases[] = {
        {{}, GeneratorSystem::Mode_RegularSectors, true},
        {{{0, Changed}, {0, Removed}, {1, Same}}, GeneratorSystem::Mode_RegularSectors, true},
        {{{0, Same}, {0, Removed}}, GeneratorSystem::Mode_RegularSectors, true},
        {{{1, Removed}, {0, Same}}, GeneratorSystem::Mode_PatchSectors, true},
        {{{1, Changed}, {0, Changed}}, GeneratorSystem::Mode_Both, false},
    };
    for (uptr c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
        SCOPED_TRACE(c);
        Ptr<GeneratorInputOutput> record;
        record.Adopt(new GeneratorInputOutput());
        u8 n = 1;
        for (const SectorCase &s : cases[c].sectors) {
            OvGuid guid;
            guid.m_bytes[0] = n;
            // The increment sits here, after the GUID byte was set, so both use the same n and
            // each sector in a record gets its own GUID and name.
            const char name[2] = {char('a' + n++), 0};
            Ptr<GeneratorSector> sector;
            sector.Adopt(new GeneratorSector(guid, name));
            sector->m_isPatch = s.isPatch;
            sector->m_sectorChange = s.change;
            record->AddSector(sector);
        }
        GeneratorSystem system;
        EXPECT_EQ(system.Init(record.Get()), cases[c].result);
        // Checked for the refused case too: Init answers false but still leaves Mode_Both to be
        // read.
        EXPECT_EQ(system.GetGenerationMode(), cases[c].mode);
    }
}

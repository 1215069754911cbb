/*
 * Takes three sectors from their input quads to nav data elements, builds the three data indexes
 * from them and checks the entries after a save and a load. The steps build on each other: all
 * inputs first, then the cell map over the three sectors, then cells and aggregation per sector,
 * and only then the index builders.
 */
#include "navigation/support/quadproducer.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generateddataindexbuilders.h"
#include "wendralgeneration/generator/generatorcellmap.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"
#include "wendralruntime/navdata/generateddataindex.h"

#include <filesystem>
#include <memory>
#include <string>

using namespace Ostra;
using navtest::QuadProducer;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {

// An index blob begins with the array of its entries, so one cast serves the three kinds. A null
// handler, a missing blob and an empty array all give null with count 0. The result points into
// the blob, so the handler must outlive it.
const DataIndexEntryBlob *EntriesOf(const Ptr<BlobHandler> &handler, u32 &count) {
    count = 0;
    if (!handler || !handler->GetBlob()) return nullptr;
    const auto &array = *static_cast<const BlobArray<DataIndexEntryBlob> *>(handler->GetBlob());
    count = array.GetCount();
    return count ? array.GetValues() : nullptr;
}

} // namespace

// Three sectors, the second with ColData and cells (0, 0) to (3, 1): the ColData index lists it
// alone, every entry has its extent, and without abstract graphs that index has no content; the
// indexes survive a ".DataIndex" round trip.
TEST_F(TempFolderTest, DataIndexEntriesOfThreeSectors) {
    fs::create_directories(dir + "/out");
    Ptr<GeneratorInputOutput> record;
    record.Adopt(new GeneratorInputOutput());
    record->m_runOptions.m_doWriteNavDataFiles = 0;
    record->m_runOptions.m_doWriteColDataFiles = 0;
    auto system = std::make_unique<GeneratorSystem>();
    system->GetFileSystem().Init(dir.c_str(), "out");
    system->Init(record.Get());
    Array<GeneratorSectorBuilder *> builders;
    const char *names[3] = {"first", "second", "third"};
    for (u32 i = 0; i < 3; ++i) {
        Ptr<GeneratorSector> sector;
        sector.Adopt(new GeneratorSector(OvGuid(i + 1, 0u, 0u, 0u), names[i]));
        sector->m_isClientInputSaveEnabled = 0;
        sector->m_inputSource = GeneratorSector::InputSource_Producer;
        // Here 0 asks for ColData and 1 leaves it out, which is why the second sector alone shows
        // up in that index.
        sector->m_colDataSwitch = i == 1 ? 0 : 1;
        builders.PushBack(new GeneratorSectorBuilder(*system, *sector));
        Ptr<QuadProducer> producer;
        const float x = i == 1 ? 0.0f : 200.0f * float(i); // apart, but the second's cells
        producer.Adopt(new QuadProducer({{x + 5, 5, x + 15, 15, 0}, {x + 65, 25, x + 75, 35, 0}}));
        ASSERT_TRUE(builders[i]->ProduceInputs(producer.Get()));
    }
    {
        // The map takes all the builders at once, so the three sectors must have their inputs by
        // now.
        GeneratorCellMap map(*system);
        map.BuildCellMap(builders);
        ASSERT_TRUE(map.CreateNavDataElements(nullptr));
    }
    for (GeneratorSectorBuilder *b : builders) {
        ASSERT_TRUE(b->GenerateCells(nullptr));
        ASSERT_TRUE(b->AggregateNavDataElements());
    }

    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    index->m_navDataIndex.Adopt(new TypedBlobHandler<NavDataIndex>());
    index->m_colDataIndex.Adopt(new TypedBlobHandler<ColDataIndex>());
    index->m_abstractDataIndex.Adopt(new TypedBlobHandler<AbstractDataIndex>());
    ASSERT_NE(NavDataIndexBuilder(builders).Build(*index->m_navDataIndex), nullptr);
    ASSERT_NE(ColDataIndexBuilder(builders).Build(*index->m_colDataIndex), nullptr);
    // Succeeds even with no abstract graph to list: the blob is then an array without entries.
    ASSERT_NE(AbstractDataIndexBuilder(builders, *record).Build(*index->m_abstractDataIndex), nullptr);
    index->m_databaseIndex = 3;
    const std::string file = dir + "/out/Generator.DataIndex";
    ASSERT_TRUE(index->Save(file.c_str()));
    Ptr<GeneratedDataIndex> loaded;
    loaded.Adopt(new GeneratedDataIndex());
    ASSERT_TRUE(loaded->Load(file.c_str(), nullptr, 7));
    EXPECT_EQ(loaded->m_databaseIndex, 3u);

    u32 count = 0;
    const DataIndexEntryBlob *nav = EntriesOf(loaded->m_navDataIndex, count);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(nav[0].m_fileName.GetValues(), "first.NavData");
    EXPECT_EQ(nav[2].m_sectorGuid, OvGuid(3u, 0u, 0u, 0u));
    const DataIndexEntryBlob *col = EntriesOf(loaded->m_colDataIndex, count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(col[0].m_fileName.GetValues(), "second.ColData");
    EXPECT_EQ(col[0].m_sectorGuid, OvGuid(2u, 0u, 0u, 0u));
    // Minimum x and y, then maximum: cells of 20 m, 0 to 3 by 0 to 1, give 4 x 20 = 80 and 2 x 20
    // = 40. The extent covers whole cells, past the quads' own 75 and 35.
    const float expected[4] = {0, 0, 80, 40};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(col[0].m_extent[k], expected[k]) << k;
        EXPECT_EQ(nav[1].m_extent[k], expected[k]) << k;
    }
    EntriesOf(loaded->m_abstractDataIndex, count);
    EXPECT_EQ(count, 0u);

    index.Reset();
    loaded.Reset();
    // The builders are held by raw pointers and were made with a reference to the system, so they
    // are released by hand before it goes. The record follows last, since the system was
    // initialised with it.
    for (GeneratorSectorBuilder *b : builders)
        b->Release();
    builders.ClearAndRelease();
    system.reset();
    record.Reset();
}

/*
 * Checks how GeneratorCellMap gathers the inputs of several sectors by cell and gives the builders
 * their nav data elements: one for the sector alone and one per combination with sectors later in
 * the record order. The fixture makes sectors and builders with Add, Map hands all builders to a
 * new map, and CreateNavDataElements then fills the builders, whose result Elements writes out as
 * a short text. That order is fixed, since BuildCellMap takes the inputs out of the builders. Some
 * tests call TearDown and SetUp themselves to start again with an empty fixture.
 */
#include "navigation/support/quadproducer.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcellmap.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/generator/generatorsector.h"
#include "wendralgeneration/generator/generatorsectorbuilder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Ostra;
using navtest::QuadProducer;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {

// Sectors named by one letter, GUIDs in letter order, each with a small square in cell (0, 0).
class GeneratorCellMapTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        fs::create_directories(dir + "/out");
        record.Adopt(new GeneratorInputOutput());
        system = std::make_unique<GeneratorSystem>();
        system->GetFileSystem().Init(dir.c_str(), "out");
        system->Init(record.Get());
        system->SetTimeStamp(42);
    }
    // Users go before what they refer to: the map and the builders were given references to the
    // system, and each builder one to its sector, so the sectors, the system and the record are
    // dropped after them.
    void TearDown() override {
        map.reset();
        for (GeneratorSectorBuilder *b : builders)
            b->Release();
        builders.ClearAndRelease();
        sectors.clear();
        system.reset();
        record.Reset();
        TempFolderTest::TearDown();
    }
    GeneratorSectorBuilder &Add(char name, bool toBuild = true, float x = 5) {
        Ptr<GeneratorSector> sector;
        // The letter is the first GUID word, so 'A' gives 65 and sorts before 'B'. The tests read
        // byte 0 of the GUID back as the letter.
        sector.Adopt(new GeneratorSector(OvGuid(u32(name), 0u, 0u, 0u), std::string(1, name).c_str()));
        sector->m_isClientInputSaveEnabled = 0;
        sector->m_inputSource = GeneratorSector::InputSource_Producer;
        sectors.push_back(sector);
        auto *builder = new GeneratorSectorBuilder(*system, *sector);
        builders.PushBack(builder);
        Ptr<QuadProducer> producer;
        // The square runs from x to x + 1: the default 5 lies in cell (0, 0), while 25 lies in
        // cell (1, 0).
        producer.Adopt(new QuadProducer({{x, 5, x + 1, 6, 0}}));
        EXPECT_TRUE(builder->ProduceInputs(producer.Get()));
        builder->SetToBuild(toBuild);
        return *builder;
    }
    // "A:A,AB" per builder: the names of each element's sectors, in key order.
    std::string Elements() {
        std::string text;
        for (GeneratorSectorBuilder *b : builders) {
            text += b->GetSector().m_sectorName.CStr();
            text += ":";
            bool first = true;
            for (GeneratorNavDataElement *e : b->GetNavDataElements()) {
                if (!first) text += ",";
                first = false;
                for (const OvGuid &g : e->GetGuidCompound().m_guids)
                    text += char(g.m_bytes[0]);
                if (e->GetCellInputs().IsEmpty()) text += "-";
            }
            text += " ";
        }
        return text;
    }
    void Map() {
        map = std::make_unique<GeneratorCellMap>(*system);
        map->BuildCellMap(builders);
    }

    Ptr<GeneratorInputOutput> record;
    std::unique_ptr<GeneratorSystem> system;
    std::vector<Ptr<GeneratorSector>> sectors;
    Array<GeneratorSectorBuilder *> builders;
    std::unique_ptr<GeneratorCellMap> map;
};

} // namespace

// Own and combination elements per sector kind; "-" marks an element without a cell input.
TEST_F(GeneratorCellMapTest, ElementsOfOneCell) {
    struct Row {
        const char *what;
        std::vector<std::pair<char, bool>> sectors; // name, to build
        bool boxElsewhere;                          // A covers cells (5, 5) to (6, 6) only
        const char *elements;
        bool overlap;
    };
    // A sector not to build gets no element of its own but still takes part in another's
    // combination and in the overlap mark. The combination goes to the builder that comes first in
    // the record, so with A not to build, AB moves to B.
    const Row rows[] = {
        {"one sector", {{'A', true}}, false, "A:A ", false},
        {"A and B to build", {{'A', true}, {'B', true}}, false, "A:A,AB B:B ", true},
        {"B not to build", {{'A', true}, {'B', false}}, false, "A:A,AB B: ", true},
        {"A not to build", {{'A', false}, {'B', true}}, false, "A: B:B,AB ", true},
        {"A bounded elsewhere", {{'A', true}}, true, "A:A- ", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one test, so the fixture is rebuilt for each; the last one is left for
        // the framework's own TearDown.
        TearDown();
        SetUp();
        for (const auto &s : row.sectors)
            Add(s.first, s.second);
        if (row.boxElsewhere) sectors[0]->m_navDataCellBox = CellBox(5, 5, 6, 6);
        Map();
        EXPECT_EQ(builders[0]->GetInputData(), nullptr); // the map holds the inputs now
        ASSERT_TRUE(map->CreateNavDataElements(nullptr));
        EXPECT_EQ(Elements(), row.elements);
        const u8 *mark = system->GetOverlapCells().Get(0, 0);
        EXPECT_EQ(mark != nullptr && *mark == 1, row.overlap);
        EXPECT_TRUE(map->GetRecords().IsEmpty());
    }
}

// A's combination {A, B} gets A's input, B's, and B's once more; the record order puts the
// sectors to build first, then by GUID.
TEST_F(GeneratorCellMapTest, CombinationRecordsAndEntryOrder) {
    Add('B', false);
    Add('C');
    Add('A');
    Map();
    const CellInputRecord *cell = map->Get(0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->m_entries.GetSize(), 3u);
    std::string order;
    for (const CellInputRecord::Entry &e : cell->m_entries)
        order += e.m_builder->GetSector().m_sectorName.CStr();
    EXPECT_EQ(order, "ACB");
    ASSERT_TRUE(map->CreateNavDataElements(nullptr));
    std::map<std::string, std::string> inputs;
    // Sectors were added as B, C, A, so builders[2] is A's. Two sectors follow A in the record,
    // which gives 2 x 2 = 4 elements; C has only B after it and gets C and BC.
    for (GeneratorNavDataElement *e : builders[2]->GetNavDataElements()) {
        std::string key, held;
        for (const OvGuid &g : e->GetGuidCompound().m_guids)
            key += char(g.m_bytes[0]);
        for (const CellInputRecord::Entry &entry : e->GetCellInputs()[0]->m_entries)
            held += entry.m_builder->GetSector().m_sectorName.CStr();
        inputs[key] = held;
        EXPECT_EQ(e->GetGuidCompound().m_timeStamp, 42u);
    }
    // Record order A, C, B also rules inside an element: ABC holds A once, then C twice, then B
    // twice.
    const std::map<std::string, std::string> expected = {
        {"A", "A"}, {"AB", "ABB"}, {"AC", "ACC"}, {"ABC", "ACCBB"}};
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(Elements(), "B: C:C,BC A:A,AB,AC,ABC ");
}

// Seventeen sectors in one cell would make 2^16 combinations for the first: the run fails naming
// the cell. In patch mode only the affected cells get elements, and one without input is skipped.
TEST_F(GeneratorCellMapTest, TooManySectorsAndAffectedCells) {
    for (char c = 'A'; c < 'A' + 17; ++c)
        Add(c);
    Map();
    EXPECT_FALSE(map->CreateNavDataElements(nullptr));
    ASSERT_FALSE(log.seen.empty());
    EXPECT_NE(log.seen.back().second.find("Cell 0 ; 0"), std::string::npos) << log.seen.back().second;
    log.seen.clear();

    TearDown();
    SetUp();
    Ptr<GeneratorSector> patch;
    patch.Adopt(new GeneratorSector(OvGuid(1u, 1u, 1u, 1u), "P"));
    patch->m_isPatch = 1;
    record->m_sectorList.AddSector(patch);
    // SetUp initialised the system with a record that had no sectors, so Init must run again for
    // the patch sector to change the generation mode.
    system->Init(record.Get());
    ASSERT_NE(system->GetGenerationMode(), u32(GeneratorSystem::Mode_RegularSectors));
    Add('A');
    Add('B', true, 25); // cell (1, 0)
    Map();
    Array<CellPos> affected;
    affected.PushBack(CellPos{1, 0});
    // A's square is in (0, 0), which is not listed, so A gets nothing; (7, 7) is listed but holds
    // no sector.
    affected.PushBack(CellPos{7, 7});
    ASSERT_TRUE(map->CreateNavDataElements(&affected));
    EXPECT_EQ(Elements(), "A: B:B ");
}

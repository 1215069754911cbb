/*
 * Checks the record that describes a generator run: sector blobs, the sector list with its lookups
 * by GUID and name, and the GenIO file that stores the record. Data goes from a filled
 * GeneratorSector or GeneratorInputOutput through blob builders into a handler or an aggregate
 * file, and back through InitFromBlob or Load, after which the two sides are compared. Some
 * members that are not saved are checked too, to show that the stored data does not bring them
 * along. The tracked types append their names to g_order when destroyed, which makes the release
 * order visible.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/navdata/databasedescriptor.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// Points to the vector of the running test. It has to be set before a tracked object dies, because
// the destructors write through it without a check.
std::vector<std::string> *g_order = nullptr;

struct TrackedSector : GeneratorSector {
    TrackedSector(const OvGuid &guid, const char *name) : GeneratorSector(guid, name) {}
    // This body runs before the members of the base class are destroyed, so m_sectorName can still
    // be read.
    ~TrackedSector() override { g_order->push_back(m_sectorName.CStr()); }
};

// The overrides are just enough to make the type concrete; only the destructor matters here.
// m_name keeps the pointer, so the name must outlive the handler, as literals do.
struct TrackedHandler : BlobHandler {
    explicit TrackedHandler(const char *name) : m_name(name) {}
    ~TrackedHandler() override { g_order->push_back(m_name); }
    BlobTypeId GetBlobTypeId() const override { return 4; }
    const char *GetBlobTypeName() const override { return "Tracked"; }
    u32 GetBlobTypeVersion() const override { return 0; }
    bool DoSwapEndianness(Endianness, void *, u32) const override { return false; }
    bool IsNativeBlobIntact(const void *, u32) const override { return true; }
    IBlobTypeDescriptor *CreateDescriptor() const override { return nullptr; }
    BlobHandler *CreateBlobHandler() const override { return nullptr; }
    const char *m_name;
};

OvGuid SectorGuid(u8 first) {
    OvGuid g;
    // Two bytes at opposite ends are set, so 2 gives 2 and 6. The same number gives the same GUID
    // again, which lets the tests look a sector up without keeping its GUID.
    g.m_bytes[0] = first;
    g.m_bytes[15] = u8(first * 3);
    return g;
}

Ptr<GeneratorSector> Sector(u8 first, const char *name) {
    Ptr<GeneratorSector> s;
    // Adopt takes the reference that new made, so the returned Ptr is the sole owner.
    s.Adopt(new GeneratorSector(SectorGuid(first), name));
    return s;
}

// A sector with every saved member set.
Ptr<GeneratorSector> FullSector() {
    Ptr<GeneratorSector> s = Sector(9, "full");
    s->m_navDataCellBox = CellBox(-2, -3, 4, 5);
    s->m_isPatch = 1;
    s->m_inputSource = GeneratorSector::InputSource_ClientInputFile;
    s->m_inputFileNames.PushBack(String("ground.HeightField"));
    s->m_inputFileNames.PushBack(String("notes.txt"));
    s->m_seedPoints.PushBack(Vec3f{1, 2, 3});
    ClientInputTagVolume volume;
    volume.m_points.PushBack(Vec3f{0, 0, 1});
    volume.m_points.PushBack(Vec3f{5, 0, 1});
    volume.m_points.PushBack(Vec3f{5, 5, 1});
    volume.m_navTag.m_words.PushBack(77);
    volume.m_navTag.m_flags = 1;
    volume.m_minAltitude = -1;
    volume.m_maxAltitude = 9;
    s->m_tagVolumes.PushBack(volume);
    s->m_sectorChange = GeneratorSector::Change_Unchanged;
    s->m_isClientInputSaveEnabled = 0;
    s->m_colDataSwitch = 0;
    s->m_clientInputAbsoluteFileName = "/out/full.ClientInput";
    s->m_navDataAbsoluteFileName = "/out/full.NavData";
    s->m_navDataPatchAbsoluteFileName = "/out/full.Patch.3.NavData";
    s->m_colDataAbsoluteFileName = "/out/full.ColData";
    s->m_generatedCells.PushBack(CellPos{1, 1});
    s->m_generatedCells.PushBack(CellPos{-1, 2});
    // The box that just encloses the two cells above: x from -1 to 1, y from 1 to 2.
    s->m_generatedCellBox = CellBox(-1, 1, 1, 2);
    s->m_consumedSeedPoints.PushBack(Vec3f{4, 5, 6});
    return s;
}

// Fits sectors filled like FullSector: it indexes the second input name and generated cell and the
// first tag volume and consumed seed point, while the size checks only show that both sides are
// equal, not that they are long enough. A failed ASSERT leaves this function but not the calling
// test.
void ExpectSameSector(const GeneratorSector &a, const GeneratorSector &b) {
    EXPECT_EQ(a.m_sectorGuid, b.m_sectorGuid);
    EXPECT_TRUE(a.m_sectorName == b.m_sectorName);
    EXPECT_EQ(a.m_navDataCellBox.m_maxY, b.m_navDataCellBox.m_maxY);
    EXPECT_EQ(a.m_navDataCellBox.m_countX, b.m_navDataCellBox.m_countX);
    EXPECT_EQ(a.m_isPatch, b.m_isPatch);
    EXPECT_EQ(a.m_inputSource, b.m_inputSource);
    ASSERT_EQ(a.m_inputFileNames.GetSize(), b.m_inputFileNames.GetSize());
    EXPECT_TRUE(a.m_inputFileNames[1] == b.m_inputFileNames[1]);
    ASSERT_EQ(a.m_seedPoints.GetSize(), b.m_seedPoints.GetSize());
    ASSERT_EQ(a.m_tagVolumes.GetSize(), b.m_tagVolumes.GetSize());
    EXPECT_EQ(a.m_tagVolumes[0].m_points.GetSize(), b.m_tagVolumes[0].m_points.GetSize());
    EXPECT_TRUE(a.m_tagVolumes[0].m_navTag.IsEqual(b.m_tagVolumes[0].m_navTag));
    EXPECT_EQ(a.m_tagVolumes[0].m_navTag.m_colorG, b.m_tagVolumes[0].m_navTag.m_colorG);
    EXPECT_EQ(a.m_tagVolumes[0].m_maxAltitude, b.m_tagVolumes[0].m_maxAltitude);
    EXPECT_EQ(a.m_sectorChange, b.m_sectorChange);
    EXPECT_EQ(a.m_isClientInputSaveEnabled, b.m_isClientInputSaveEnabled);
    EXPECT_TRUE(a.m_colDataAbsoluteFileName == b.m_colDataAbsoluteFileName);
    EXPECT_TRUE(a.m_navDataPatchAbsoluteFileName == b.m_navDataPatchAbsoluteFileName);
    ASSERT_EQ(a.m_generatedCells.GetSize(), b.m_generatedCells.GetSize());
    EXPECT_EQ(a.m_generatedCells[1], b.m_generatedCells[1]);
    EXPECT_EQ(a.m_generatedCellBox.m_minX, b.m_generatedCellBox.m_minX);
    ASSERT_EQ(a.m_consumedSeedPoints.GetSize(), b.m_consumedSeedPoints.GetSize());
    EXPECT_EQ(a.m_consumedSeedPoints[0].z, b.m_consumedSeedPoints[0].z);
}

class GeneratorInputOutputTest : public navtest::BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        char pattern[] = "/tmp/navgenioXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        BaseSystemTest::TearDown();
    }
    std::string dir;
};
} // namespace

TEST_F(GeneratorInputOutputTest, DefaultsAndReleaseOrder) {
    std::vector<std::string> order;
    // The vector is declared outside the block so that it outlives io, whose end triggers the
    // tracked destructors.
    g_order = &order;
    {
        Ptr<GeneratorInputOutput> io;
        io.Adopt(new GeneratorInputOutput());
        EXPECT_TRUE(io->m_runOptions.m_generatorInputOuputSaveFileName == "Generator");
        EXPECT_TRUE(io->m_parameters.IsEqual(GeneratorParameters()));
        EXPECT_EQ(io->m_databaseIndex, 0u);
        const char *names[2] = {"sectorA", "sectorB"};
        for (u8 i = 0; i < 2; ++i) {
            // This Ptr ends with each pass, so io alone keeps the sectors alive and decides when
            // they go.
            Ptr<GeneratorSector> s;
            s.Adopt(new TrackedSector(SectorGuid(u8(i + 1)), names[i]));
            EXPECT_EQ(io->AddSector(s), 1u);
        }
        EXPECT_EQ(io->GetSectorByName("sectorB").Get(), io->GetSector(1));
        // The slots are filled as nav, abstract, col and expected to empty the other way round,
        // before the sectors, which go last added first.
        Ptr<BlobHandler> *slots[3] = {&io->m_navDataIndex, &io->m_abstractDataIndex, &io->m_colDataIndex};
        const char *handlerNames[3] = {"nav", "abstract", "col"};
        for (int i = 0; i < 3; ++i)
            slots[i]->Adopt(new TrackedHandler(handlerNames[i]));
    }
    g_order = nullptr;
    EXPECT_EQ(order, (std::vector<std::string>{"col", "abstract", "nav", "sectorB", "sectorA"}));
}

TEST_F(GeneratorInputOutputTest, ASectorSurvivesItsBlob) {
    Ptr<GeneratorSector> s = FullSector();
    // A slot that differs from 0, so that the check on back can tell a dropped value from a copied
    // one.
    s->m_clientInputSlot = 3;
    Ptr<BlobHandler> handler;
    handler.Adopt(new TypedBlobHandler<GeneratorSectorBlob>());
    GeneratorSectorBlobBuilder builder(*s);
    const GeneratorSectorBlob *blob = builder.Build(*handler);
    ASSERT_NE(blob, nullptr);
    // The blob lives in the handler's memory. The bounds run from its first byte to the end of its
    // deep size, and InitFromBlob refuses arrays that reach beyond them.
    const BlobBounds bounds{static_cast<const u8 *>(handler->GetBlob()),
                            static_cast<const u8 *>(handler->GetBlob()) + handler->GetDeepSize()};
    GeneratorSector back;
    ASSERT_TRUE(back.InitFromBlob(*blob, bounds));
    ExpectSameSector(*s, back);
    EXPECT_EQ(back.m_clientInputSlot, 0u); // not saved
    // FullSector set this switch to 0, and the blob does not bring that over.
    EXPECT_EQ(back.m_colDataSwitch, 1u);
    EXPECT_EQ(blob->m_tagVolumes.GetValues()[0].m_unused1, -1);

    // One byte short: the last array no longer fits, and the sector stays as it was.
    GeneratorSector untouched;
    const BlobBounds shorter{bounds.begin, bounds.end - 1};
    EXPECT_FALSE(untouched.InitFromBlob(*blob, shorter));
    // This is the name of a default-constructed sector; a reader that filled members before
    // checking the arrays could show "full" here.
    EXPECT_TRUE(untouched.m_sectorName == "DefaultName");

    // A field array without SectorChange keeps the reader's value.
    struct NoChange final : BlobBuilder<GeneratorSectorBlob> {
        void DoBuild() override {
            // The mapping gets the address of this local, so the content is built before DoBuild
            // returns and the local ends.
            u32 patch = 1;
            BlobFieldsMapping mapping;
            mapping.AddField32(BlobFieldsMapping::FieldType_UInt, "IsPatch", &patch);
            BlobFieldArrayBuilder fields("SectorMembers", mapping);
            BuildContentWith(fields);
        }
    } noChange;
    Ptr<BlobHandler> partial;
    partial.Adopt(new TypedBlobHandler<GeneratorSectorBlob>());
    const GeneratorSectorBlob *partialBlob = noChange.Build(*partial);
    GeneratorSector reader;
    // Preset to a value the blob knows nothing about, so it would be lost if reading reset absent
    // fields.
    reader.m_sectorChange = GeneratorSector::Change_Removed;
    ASSERT_TRUE(reader.InitFromBlob(*partialBlob,
                                    {static_cast<const u8 *>(partial->GetBlob()),
                                     static_cast<const u8 *>(partial->GetBlob()) + partial->GetDeepSize()}));
    EXPECT_EQ(reader.m_sectorChange, u32(GeneratorSector::Change_Removed));
    EXPECT_EQ(reader.m_isPatch, 1u);
    EXPECT_TRUE(reader.m_navDataCellBox.IsEmpty());
}

TEST_F(GeneratorInputOutputTest, TheListRefusesTakenGuidsNamesAndUnsafeNames) {
    GeneratorSectorList list;
    EXPECT_EQ(list.AddSector(Sector(1, "A")), 1u);
    // Names are compared with case, so "a" is still free beside "A".
    EXPECT_EQ(list.AddSector(Sector(2, "a")), 1u);
    EXPECT_EQ(list.AddSector(Sector(1, "A")), 0u); // both taken: only the GUID is reported
    EXPECT_TRUE(log.Saw("Sector with Guid ["));
    EXPECT_FALSE(log.Saw("Sector with Name [A]"));
    EXPECT_EQ(list.AddSector(Sector(3, "a")), 0u);
    EXPECT_TRUE(log.Saw("Sector with Name [a] is already in the list "));
    // GUID 4 is used in each pass and the name is still the thing reported, so a refused sector
    // leaves no GUID behind in the list.
    for (const char *name : {"", ".", "..", "../up", "dir/x", "C:x"}) {
        EXPECT_EQ(list.AddSector(Sector(4, name)), 0u) << name;
        EXPECT_TRUE(log.Saw(std::string("Sector name [") + name + "] is not a plain file name ")) << name;
    }
    EXPECT_EQ(list.AddSector(Ptr<GeneratorSector>()), 0u);
    EXPECT_EQ(list.GetSectorCount(), 2u);
    EXPECT_EQ(list.GetSectorIndexByGuid(SectorGuid(2)), 1u);
    // All bits set means not found, as 0 is a valid index.
    EXPECT_EQ(list.GetSectorIndexByGuid(SectorGuid(7)), 0xFFFFFFFFu);

    // Seven keys fit the first 8 slots; the eighth grows the index to 16, and all are found.
    GeneratorSectorList many;
    const char *names[] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
    for (u8 i = 0; i < 7; ++i)
        many.AddSector(Sector(u8(10 + i), names[i]));
    EXPECT_EQ(many.GetGuidIndexSlotCount(), 8u);
    many.AddSector(Sector(17, names[7]));
    EXPECT_EQ(many.GetGuidIndexSlotCount(), 16u);
    for (u8 i = 0; i < 8; ++i) {
        // Growing the index must not change a sector's position: GUID 10 stays at 0 and 17 is at
        // 7.
        EXPECT_EQ(many.GetSectorIndexByGuid(SectorGuid(u8(10 + i))), i);
        EXPECT_TRUE(many.GetSectorByName(names[i]));
    }

    // Shared sectors are the same objects; copies are new ones with their inputs released.
    many.GetSector(0)->m_clientInputSlot = 1;
    GeneratorSectorList shared, copied;
    shared.ShareSectorsOf(many);
    // The flag names what the copies let go of: the slot set to 1 above reads 0 in the copy.
    copied.CopySectorsOf(many, GeneratorSector::Release_ClientInputSlot);
    EXPECT_EQ(shared.GetSector(0), many.GetSector(0));
    EXPECT_NE(copied.GetSector(0), many.GetSector(0));
    EXPECT_EQ(copied.GetSector(0)->m_clientInputSlot, 0u);
    EXPECT_EQ(copied.GetSectorIndexByGuid(SectorGuid(17)), 7u);
}

TEST_F(GeneratorInputOutputTest, AGenIOFileRestoresTheRecord) {
    GeneratorInputOutput io;
    io.m_parameters.m_cellSize = 30;
    io.m_abstractGraphParameters.m_doGenerateAbstractGraphs = 1;
    io.m_runOptions.m_doProfile = 1;
    io.m_runOptions.m_doLogPerSectorReport = 1;
    io.m_databaseIndex = 4;
    io.AddSector(FullSector());
    io.AddSector(Sector(2, "second"));
    // The compound names the GUIDs as 2, 9 although the sectors were added as 9, 2; the list keeps
    // the order of adding, so GetSector(0) is the full one.
    const OvGuid guids[2] = {SectorGuid(2), SectorGuid(9)};
    io.AddGuidCompound(guids, 2);
    GuidCompound stamped;
    stamped.AppendGuid(SectorGuid(9));
    stamped.m_timeStamp = 12;
    io.AddGuidCompound(stamped);
    io.m_navDataIndex.Adopt(
        BlobRegistry::GetBlobTypeDescriptor(4)->CreateBlobHandler()); // no blob: not saved

    const std::string path = dir + "/deep/run.GenIO";
    // Save has to create the folder "deep" itself, since SetUp made only dir.
    ASSERT_EQ(io.Save(path.c_str()), 1);

    // The blob order of the file.
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    ASSERT_TRUE(aggregate->LoadFromFile(path.c_str(), nullptr));
    std::vector<BlobTypeId> ids;
    for (uptr i = 0; i < aggregate->GetCollectionCount(); ++i)
        ids.push_back(aggregate->GetCollection(i)->GetBlobTypeId());
    // Type 4 is absent, as the index handler set above holds no blob.
    EXPECT_EQ(ids, (std::vector<BlobTypeId>{1032, 1039, 1037, 1036, 15}));

    GeneratorInputOutput back;
    back.m_runOptions.m_doLogPerSectorReport = 0; // never saved: the loader's value stays
    // A handler left from before: the file has no blob for it, so Load must clear it rather than
    // keep stale data.
    back.m_colDataIndex.Adopt(BlobRegistry::GetBlobTypeDescriptor(1792)->CreateBlobHandler());
    ASSERT_EQ(back.Load(path.c_str()), 1);
    EXPECT_TRUE(back.m_parameters.IsEqual(io.m_parameters));
    EXPECT_EQ(back.m_abstractGraphParameters.m_doGenerateAbstractGraphs, 1u);
    EXPECT_EQ(back.m_runOptions.m_doProfile, 1);
    EXPECT_EQ(back.m_runOptions.m_doLogPerSectorReport, 0);
    EXPECT_EQ(back.m_databaseIndex, 4u);
    ASSERT_EQ(back.GetSectorCount(), 2u);
    ExpectSameSector(*io.GetSector(0), *back.GetSector(0));
    ASSERT_EQ(back.m_guidCompounds.m_compounds.GetSize(), 2u);
    EXPECT_TRUE(back.m_guidCompounds.m_compounds[0].IsEqual(io.m_guidCompounds.m_compounds[0]));
    EXPECT_EQ(back.m_guidCompounds.m_compounds[1].m_timeStamp, 12u);
    EXPECT_FALSE(back.m_colDataIndex);

    EXPECT_EQ(back.Load((dir + "/missing.GenIO").c_str()), 0);
    EXPECT_TRUE(log.Saw("Could not open file [" + dir + "/missing.GenIO]"));
}

TEST_F(GeneratorInputOutputTest, DamagedGenIOFilesAreRefused) {
    // No sector list, then two.
    for (int lists : {0, 2}) {
        SCOPED_TRACE(lists);
        GeneratorInputOutput io;
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        // With 0 the loop leaves the aggregate empty; with 2 it adds two valid lists, so only
        // their number is wrong.
        for (int i = 0; i < lists; ++i) {
            Ptr<BlobHandler> h;
            h.Adopt(new TypedBlobHandler<GeneratorSectorListBlob>());
            GeneratorSectorListBlobBuilder builder(io.m_sectorList, io.m_guidCompounds);
            builder.Build(*h);
            aggregate->AddBlobHandler(h.Get());
        }
        const std::string path = dir + "/lists.GenIO";
        ASSERT_TRUE(aggregate->SaveToFile(path.c_str(), nullptr));
        // Both rounds use the same path and expect the same text, so an old message would satisfy
        // the second round.
        log.seen.clear();
        EXPECT_EQ(io.Load(path.c_str()), 0);
        EXPECT_TRUE(
            log.Saw("GeneratorSectorListBlob count in aggregate file [" + path + "] is different from 1"));
    }

    // Parameters of another version.
    struct Version2 final : BlobBuilder<GeneratorParametersBlob> {
        void DoBuild() override {
            // The version is the one field written, with a value the loader refuses.
            u32 version = 2;
            BlobFieldsMapping mapping;
            mapping.AddField32(BlobFieldsMapping::FieldType_UInt, "Version", &version);
            BlobFieldArrayBuilder fields("GlobalConfig", mapping);
            BuildContentWith(fields);
        }
    } version2;
    GeneratorInputOutput io;
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    Ptr<BlobHandler> parameters, list;
    parameters.Adopt(new TypedBlobHandler<GeneratorParametersBlob>());
    version2.Build(*parameters);
    list.Adopt(new TypedBlobHandler<GeneratorSectorListBlob>());
    // A valid list goes in as well, so that the load does not fail on the list count instead of
    // the version.
    GeneratorSectorListBlobBuilder listBuilder(io.m_sectorList, io.m_guidCompounds);
    listBuilder.Build(*list);
    aggregate->AddBlobHandler(parameters.Get());
    aggregate->AddBlobHandler(list.Get());
    const std::string path = dir + "/version.GenIO";
    ASSERT_TRUE(aggregate->SaveToFile(path.c_str(), nullptr));
    EXPECT_EQ(io.Load(path.c_str()), 0);
    // Two messages come from one failure: the first names the version, the second the file.
    EXPECT_TRUE(log.Saw("Bad version number (2) of GeneratorParameters"));
    EXPECT_TRUE(log.Saw("Could not read GeneratorParameters in the blob aggregate file [" + path + "]"));
}

#include "navigation/support/seedfiles.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/files/fileopener.h"
#include "wendralruntime/navdata/databasedescriptor.h"
#include "wendralruntime/navdata/generateddataindex.h"
#include "wendralruntime/world/coldata.h"

#include <cstring>

using namespace Ostra;

namespace {

// Index blobs of the three kinds (an empty entry array is a whole index) and the files they make.
class GeneratedDataIndexTest : public navtest::TempFolderTest {
protected:
    void TearDown() override {
        navtest::CopySeedFiles(dir, "ULM_GENERATED_DATA_SEEDS");
        TempFolderTest::TearDown();
    }
    template <typename T> static Ptr<BlobHandler> IndexBlob(u32 marker) {
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<T>());
        u32 *words = static_cast<u32 *>(handler->AllocateBlob(12, 12));
        words[0] = 0, words[1] = 0, words[2] = marker; // no entry, then a word carried unread
        return handler;
    }
    static Ptr<BlobHandler> Descriptor(u32 databaseIndex) {
        Ptr<BlobHandler> handler;
        handler.Adopt(new TypedBlobHandler<DatabaseDescriptorBlob>());
        DatabaseDescriptor database{databaseIndex};
        DatabaseDescriptorBlobBuilder(database).Build(*handler);
        return handler;
    }
    static u32 Marker(const Ptr<BlobHandler> &h) { return h ? static_cast<const u32 *>(h->GetBlob())[2] : 0; }
    std::string File(const char *name) const { return dir + "/" + name; }
};

} // namespace

// Flags choose the kinds taken; two blobs of a requested kind clear the whole index.
TEST_F(GeneratedDataIndexTest, RequestedKindsAreTakenAndADoubledOneFailsOnlyWhenRequested) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    EXPECT_TRUE(index->InitFromBlobAggregate(*aggregate, 7));
    EXPECT_FALSE(index->m_navDataIndex || index->m_abstractDataIndex || index->m_colDataIndex);

    aggregate->AddBlobHandler(IndexBlob<NavDataIndex>(1).Get());
    aggregate->AddBlobHandler(IndexBlob<AbstractDataIndex>(2).Get());
    aggregate->AddBlobHandler(IndexBlob<ColDataIndex>(3).Get());
    aggregate->AddBlobHandler(IndexBlob<ColDataIndex>(4).Get());
    aggregate->AddBlobHandler(Descriptor(6).Get());
    EXPECT_TRUE(index->InitFromBlobAggregate(*aggregate, 3));
    EXPECT_EQ(Marker(index->m_navDataIndex), 1u);
    EXPECT_EQ(Marker(index->m_abstractDataIndex), 2u);
    EXPECT_FALSE(index->m_colDataIndex);
    EXPECT_EQ(index->m_databaseIndex, 6u);

    EXPECT_FALSE(index->InitFromBlobAggregate(*aggregate, 4));
    EXPECT_TRUE(
        log.Saw("ERROR: BlobAggregate contains more than 1 ColDataIndex. No ColDataIndex has been loaded"));
    EXPECT_FALSE(index->m_navDataIndex || index->m_abstractDataIndex || index->m_colDataIndex);
    EXPECT_EQ(index->m_databaseIndex, 0u);

    // Two descriptors are ambiguous; an index blob whose array leaves its bytes is damaged.
    aggregate->AddBlobHandler(Descriptor(8).Get());
    EXPECT_FALSE(index->InitFromBlobAggregate(*aggregate, 3));
    EXPECT_FALSE(index->m_navDataIndex);
    Ptr<BlobAggregate> damaged;
    damaged.Adopt(new BlobAggregate());
    Ptr<BlobHandler> bad = IndexBlob<NavDataIndex>(1);
    static_cast<u32 *>(bad->GetBlob())[0] = 5; // five 40-byte entries in 12 bytes
    damaged->AddBlobHandler(bad.Get());
    EXPECT_FALSE(index->InitFromBlobAggregate(*damaged, 1));
    EXPECT_TRUE(index->InitFromBlobAggregate(*damaged, 6)); // not requested: not read
}

// Saving writes the present index blobs and the database descriptor; loading reads them back.
// A handler without a blob is left out, and an index without blobs saves the descriptor alone.
TEST_F(GeneratedDataIndexTest, SaveWritesPresentBlobsAndTheDescriptorAndLoadReadsThemBack) {
    Ptr<GeneratedDataIndex> index;
    index.Adopt(new GeneratedDataIndex());
    index->m_databaseIndex = 3;
    ASSERT_TRUE(index->Save(File("alone.DataIndex").c_str()));
    index->m_navDataIndex = IndexBlob<NavDataIndex>(11);
    index->m_colDataIndex.Adopt(new TypedBlobHandler<ColDataIndex>()); // no blob
    ASSERT_TRUE(index->Save(File("run.DataIndex").c_str()));

    struct Row {
        const char *file;
        u32 navMarker;
    };
    for (const Row &row : {Row{"alone.DataIndex", 0u}, Row{"run.DataIndex", 11u}}) {
        SCOPED_TRACE(row.file);
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        DefaultFileOpener opener;
        ASSERT_TRUE(aggregate->LoadFromFile(File(row.file).c_str(), &opener));
        EXPECT_EQ(aggregate->GetBlobCount(), row.navMarker ? 2u : 1u);
        EXPECT_EQ(aggregate->FindCollection(BlobTypeTraits<ColDataIndex>::typeId), nullptr);
        Ptr<GeneratedDataIndex> back;
        back.Adopt(new GeneratedDataIndex());
        ASSERT_TRUE(back->Load(File(row.file).c_str(), nullptr, 7));
        EXPECT_EQ(back->m_databaseIndex, 3u);
        EXPECT_EQ(Marker(back->m_navDataIndex), row.navMarker);
    }
    EXPECT_FALSE(index->Load(File("missing.DataIndex").c_str(), nullptr, 7));
    EXPECT_TRUE(log.Saw("Could not open file ["));
    EXPECT_FALSE(index->Save((dir + "/no/such/folder/x.DataIndex").c_str()));
    EXPECT_TRUE(log.Saw("Could not Save file ["));
}

// A ColData keeps its aggregate, its height field (one blob at most) and its sector descriptor,
// which it writes into the aggregate and reads back.
TEST_F(GeneratedDataIndexTest, ColDataSavesAndLoadsItsHeightFieldAndSectorDescriptor) {
    Ptr<ColData> colData;
    colData.Adopt(new ColData());
    colData->AddSectorDescriptor(); // no aggregate: nothing
    EXPECT_FALSE(colData->Save(File("none.ColData").c_str()));

    Ptr<BlobHandler> field;
    field.Adopt(new TypedBlobHandler<HeightFieldBlob>());
    ASSERT_NE(HeightFieldBlobBuilder(3, 2, 1.0f, 5.0f, 6.0f).Build(*field), nullptr);
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    aggregate->AddBlobHandler(field.Get());
    colData->SetBlobAggregate(aggregate.Get());
    colData->m_sectorDescriptor.m_sectorName = "hills";
    colData->m_sectorDescriptor.m_generatorRelativeOutputDirectory = "gen/out";
    colData->m_sectorDescriptor.m_sectorGuid.m_bytes[3] = 9;
    colData->AddSectorDescriptor();
    ASSERT_TRUE(colData->Save(File("hills.ColData").c_str()));

    Ptr<ColData> back;
    back.Adopt(new ColData());
    back->m_sectorDescriptor.m_sectorName = "before";
    ASSERT_TRUE(back->Load(File("hills.ColData").c_str()));
    ASSERT_NE(back->GetHeightField(), nullptr);
    EXPECT_FLOAT_EQ(back->GetHeightField()->GetOriginX(), 5.0f);
    EXPECT_EQ(back->GetHeightField()->GetTileCountX(), 2u);
    EXPECT_STREQ(back->m_sectorDescriptor.m_sectorName.CStr(), "hills");
    EXPECT_STREQ(back->m_sectorDescriptor.m_generatorRelativeOutputDirectory.CStr(), "gen/out");
    EXPECT_EQ(back->m_sectorDescriptor.m_sectorGuid.m_bytes[3], 9u);

    // No descriptor: loads and keeps the old one. Two height fields: refused, the aggregate gone.
    Ptr<BlobAggregate> fieldsOnly;
    fieldsOnly.Adopt(new BlobAggregate());
    fieldsOnly->AddBlobHandler(field.Get());
    colData->SetBlobAggregate(fieldsOnly.Get());
    ASSERT_TRUE(colData->Save(File("one.ColData").c_str()));
    fieldsOnly->AddBlobHandler(field.Get());
    ASSERT_TRUE(colData->Save(File("two.ColData").c_str()));
    back->Clear();
    ASSERT_TRUE(back->Load(File("one.ColData").c_str()));
    EXPECT_STREQ(back->m_sectorDescriptor.m_sectorName.CStr(), "hills");
    back->Clear();
    EXPECT_FALSE(back->Load(File("two.ColData").c_str()));
    EXPECT_EQ(back->GetBlobAggregate(), nullptr);
}

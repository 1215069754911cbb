/*
 * Saves client inputs to disk and loads them back, to check which content comes through and how
 * Load treats files with missing or repeated blobs. The fixture holds one record with values set
 * by hand and a generator system that writes to the out folder. Written turns a Pending set of
 * triangles, volume and seeds into a saved file, and Loaded reads a file into a new input. Rewrite
 * copies a saved file blob by blob, dropping one type or doubling another, so those tests start
 * from a file that loads.
 */
#include "navigation/support/seedfiles.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/input/clientinput.h"
#include "wendralruntime/blob/blobaggregate.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace Ostra;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {
class ClientInputTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        record.Adopt(new GeneratorInputOutput());
        record->m_parameters.m_entityRadius = 0.5f;
        // Load falls back to 10 when this blob is missing, so reading 4 back shows that the value
        // came from the file.
        record->m_abstractGraphParameters.m_abstractGraphExtentsInNumberOfCells = 4;
        record->m_databaseIndex = 7;
        system = new GeneratorSystem();
        system->GetFileSystem().Init(dir.c_str(), "out");
        system->Init(record.Get());
    }
    void TearDown() override {
        navtest::CopySeedFiles(dir, "ULM_CLIENT_INPUT_SEEDS");
        // Init was given the record's raw pointer, so the system is deleted before the record's
        // reference is dropped.
        delete system;
        record.Reset();
        TempFolderTest::TearDown();
    }

    // Two triangles (one tagged), a tag volume, two seed points.
    static ClientInputPending Pending(float shift) {
        ClientInputPending p;
        ClientInputPendingTriangle t;
        t.m_vertices[0] = {shift, 0, 1};
        t.m_vertices[1] = {10, shift, 2};
        t.m_vertices[2] = {0, 10, -3};
        t.m_navTag.m_flags = 4;
        t.m_navTag.SetColor(1, 2, 3);
        p.m_triangles.PushBack(t);
        // The same t is pushed again: the second triangle keeps the first two vertices, the flags
        // and the colour, and differs in its third vertex and its words. The first triangle has no
        // words, the second has 42 and 43.
        t.m_vertices[2] = {-5, 10, 30};
        t.m_navTag.m_words.PushBack(42);
        t.m_navTag.m_words.PushBack(43);
        p.m_triangles.PushBack(t);
        ClientInputTagVolume v;
        v.m_points.PushBack({0, 0, 0});
        v.m_points.PushBack({4, 0, 0});
        v.m_points.PushBack({4, 4, 0});
        v.m_navTag.m_words.PushBack(9);
        v.m_minAltitude = -1;
        v.m_maxAltitude = 5;
        p.m_tagVolumes.PushBack(v);
        p.m_seedPoints.PushBack({1, 2, 3});
        p.m_seedPoints.PushBack({4, 5, 6});
        return p;
    }
    Ptr<ClientInput> Written(const char *name, const ClientInputPending &pending,
                             std::initializer_list<const char *> parts = {}) {
        Ptr<ClientInput> input;
        input.Adopt(new ClientInput());
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(input->InitWithChunk(*system, pending));
        input->SetSectorGuid(OvGuid(1u, 2u, 3u, 4u));
        for (const char *part : parts)
            input->m_partFileNames.PushBack(String(part));
        EXPECT_TRUE(input->Save(name));
        return input;
    }
    // The new input is bound to no system, so it is given the full path from Out. The check on the
    // result is made here, which is why callers that expect a refusal can ignore the returned
    // input.
    Ptr<ClientInput> Loaded(const char *name, bool expected = true) {
        Ptr<ClientInput> input;
        input.Adopt(new ClientInput());
        EXPECT_EQ(input->Load(Out(name).c_str()), expected) << name;
        return input;
    }
    // The file's blobs again, without those of one type and with those of another twice.
    void Rewrite(const char *from, const char *to, BlobTypeId drop, BlobTypeId twice) {
        Ptr<BlobAggregate> in, out;
        in.Adopt(new BlobAggregate());
        out.Adopt(new BlobAggregate());
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
        // own load.
        ASSERT_TRUE(in->LoadFromFile(Out(from).c_str(), nullptr));
        for (uptr c = 0; c < in->GetCollectionCount(); ++c) {
            const BlobCollection *collection = in->GetCollection(c);
            if (collection->GetBlobTypeId() == drop) continue;
            for (uptr i = 0; i < collection->GetCount(); ++i) {
                // The output gets the very handlers of the input aggregate, so the input has to
                // stay alive until SaveToFile is done.
                out->AddBlobHandler(collection->GetHandler(i));
                if (collection->GetBlobTypeId() == twice) out->AddBlobHandler(collection->GetHandler(i));
            }
        }
        ASSERT_TRUE(out->SaveToFile(Out(to).c_str(), nullptr, 0));
    }
    static bool SameChunks(const BlobHandler &a, const BlobHandler &b) {
        // The sizes are compared first, so memcmp never reads past the shorter blob.
        return a.GetDeepSize() == b.GetDeepSize() &&
               std::memcmp(a.GetBlob(), b.GetBlob(), a.GetDeepSize()) == 0;
    }

    Ptr<GeneratorInputOutput> record;
    GeneratorSystem *system = nullptr;
};

constexpr BlobTypeId ParametersId = BlobTypeTraits<GeneratorParametersBlob>::typeId;
constexpr BlobTypeId AbstractGraphId = BlobTypeTraits<GeneratorAbstractGraphParametersBlob>::typeId;
constexpr BlobTypeId DescriptorId = BlobTypeTraits<ClientInputSectorDescriptorBlob>::typeId;
constexpr BlobTypeId ChunkId = BlobTypeTraits<ClientInputChunk>::typeId;
// Given to Rewrite as drop or twice to switch that part off; this relies on no collection having
// this type id.
constexpr BlobTypeId NoType = 0xFFFFFFFF;
} // namespace

TEST_F(ClientInputTest, SavedInputLoadsBackWhole) {
    Ptr<ClientInput> saved = Written("S.ClientInput", Pending(0.5f));
    Ptr<ClientInput> back = Loaded("S.ClientInput");
    EXPECT_TRUE(back->m_parameters.IsEqual(record->m_parameters));
    EXPECT_EQ(back->m_abstractGraphParameters.m_abstractGraphExtentsInNumberOfCells, 4u);
    ASSERT_NE(back->GetSectorGuid(), nullptr);
    EXPECT_EQ(*back->GetSectorGuid(), OvGuid(1u, 2u, 3u, 4u));
    EXPECT_EQ(back->m_databaseIndex, 7u);
    EXPECT_TRUE(back->m_partFileNames.IsEmpty());
    ASSERT_EQ(back->m_chunks.GetSize(), 1u);
    EXPECT_TRUE(SameChunks(*back->m_chunks[0], *saved->m_chunks[0]));

    const auto &chunk = *static_cast<const ClientInputChunk *>(back->m_chunks[0]->GetBlob());
    ASSERT_EQ(chunk.m_triangles.GetCount(), 2u);
    const ClientInputTriangle &t = chunk.m_triangles.GetValues()[1];
    EXPECT_EQ(t.m_vertices[2].z, 30.0f);
    EXPECT_EQ(t.m_navTag.m_words.GetCount(), 2u);
    EXPECT_EQ(t.m_navTag.m_words.GetValues()[1], 43u);
    // The blob keeps flags and colour in one array: element 0 is the flag value 4, element 3 the
    // last component of SetColor(1, 2, 3).
    EXPECT_EQ(t.m_navTag.m_flags[0], 4);
    EXPECT_EQ(t.m_navTag.m_flags[3], 3);
    EXPECT_EQ(t.m_unused, -1);
    ASSERT_EQ(chunk.m_tagVolumes.GetCount(), 1u);
    EXPECT_EQ(chunk.m_tagVolumes.GetValues()[0].m_points.GetCount(), 3u);
    EXPECT_EQ(chunk.m_tagVolumes.GetValues()[0].m_unused1, -1);
    ASSERT_EQ(chunk.m_seedPoints.GetCount(), 2u);
    EXPECT_EQ(chunk.m_seedPoints.GetValues()[1].y, 5.0f);

    // The box follows from the vertices in Pending: x -5 and z 30 come from the second triangle's
    // third vertex, z -3 from the first triangle's.
    const ClientInputBox box = back->ComputeBoundingBox();
    EXPECT_EQ(box.m_min.x, -5.0f);
    EXPECT_EQ(box.m_max.z, 30.0f);
    EXPECT_EQ(box.m_min.z, -3.0f);

    // Bound to a generator system the name is the output folder's.
    Ptr<ClientInput> bound;
    bound.Adopt(new ClientInput());
    bound->Init(*system);
    EXPECT_TRUE(bound->Load("S.ClientInput"));
    EXPECT_EQ(bound->m_chunks.GetSize(), 1u);
    EXPECT_FALSE(ClientInput().Save("unbound.ClientInput"));
}

TEST_F(ClientInputTest, MissingOrRepeatedBlobs) {
    Ptr<ClientInput> saved = Written("S.ClientInput", Pending(1.0f));

    // Without chunks: an empty input.
    Rewrite("S.ClientInput", "nochunk.ClientInput", ChunkId, NoType);
    EXPECT_TRUE(Loaded("nochunk.ClientInput")->m_chunks.IsEmpty());

    // Without abstract-graph parameters: their defaults, with a warning.
    Rewrite("S.ClientInput", "noag.ClientInput", AbstractGraphId, NoType);
    Ptr<ClientInput> noAg = Loaded("noag.ClientInput");
    // The saved file had 4 here, so 10 can only be the default.
    EXPECT_EQ(noAg->m_abstractGraphParameters.m_abstractGraphExtentsInNumberOfCells, 10u);
    EXPECT_EQ(noAg->m_chunks.GetSize(), 1u);
    EXPECT_TRUE(log.Saw("Cannot read AbstractGraph parameters. They will be set to default."));

    // Two parameter blobs are refused; so is a file without one.
    Rewrite("S.ClientInput", "twoparams.ClientInput", NoType, ParametersId);
    Loaded("twoparams.ClientInput", false);
    Rewrite("S.ClientInput", "noparams.ClientInput", ParametersId, NoType);
    Loaded("noparams.ClientInput", false);

    // Two sector descriptors leave the database index as it was.
    Rewrite("S.ClientInput", "twodesc.ClientInput", NoType, DescriptorId);
    Ptr<ClientInput> twoDesc;
    twoDesc.Adopt(new ClientInput());
    // Set before the load, and different from the 7 in the saved descriptors, so that a value left
    // alone can be told from one that was read. Loaded cannot be used, as it makes its own input.
    twoDesc->m_databaseIndex = 3;
    EXPECT_TRUE(twoDesc->Load(Out("twodesc.ClientInput").c_str()));
    EXPECT_EQ(twoDesc->m_databaseIndex, 3u);
}

TEST_F(ClientInputTest, PartFilesAreFollowedBesideTheMainFile) {
    // The two shifts give the part and the main file different vertices, so the comparison below
    // cannot pass with the main file's own chunk. Part 1 is listed but never written.
    Ptr<ClientInput> part0 = Written("S.part.0.ClientInput", Pending(2.0f));
    Written("S.ClientInput", Pending(3.0f), {"S.part.0.ClientInput", "S.part.1.ClientInput"});
    // Only messages of the load below may count towards the warnings.
    log.seen.clear();
    Ptr<ClientInput> back = Loaded("S.ClientInput");
    // The main file's own chunk comes first and the chunk of part 0 after it; the part that could
    // not be loaded adds none and does not fail the load.
    ASSERT_EQ(back->m_chunks.GetSize(), 2u);
    EXPECT_TRUE(SameChunks(*back->m_chunks[1], *part0->m_chunks[0]));
    u32 warnings = 0;
    for (const auto &seen : log.seen)
        warnings += seen.second.find("Could not load: S.part.1.ClientInput") != std::string::npos;
    EXPECT_EQ(warnings, 1u);

    // A part name that would leave the folder fails the load, naming the file.
    for (const char *name : {"../S.part.0.ClientInput", "sub/S.part.0.ClientInput", "C:x", ".."}) {
        SCOPED_TRACE(name);
        log.seen.clear();
        // Saving accepts these names, since Written expects Save to succeed; it is Load that
        // refuses them.
        Written("bad.ClientInput", Pending(3.0f), {name});
        Loaded("bad.ClientInput", false);
        EXPECT_TRUE(
            log.Saw("ClientInput file [" + Out("bad.ClientInput") + "] lists a part file whose name"));
    }
}

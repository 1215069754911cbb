/*
 * Feeds triangles, meshes, height fields, seed points and tag volumes to a ClientInputConsumer and
 * checks what it keeps, passes on and writes to disk. Make hands the record to the system and
 * builds a new consumer that writes into the fixture's outputs, so a test changes the record's
 * parameters before calling it. Tests then look at the pending input, which is what gets saved, at
 * the spatialised cells, or at the outputs. The file tests shrink the part threshold or put
 * obstacles in the output folder to reach the paths for split and failed writes.
 */
#include "navigation/support/seedfiles.h"
#include "navigation/support/tempfoldertest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorinputoutput.h"
#include "wendralgeneration/input/clientinputconsumer.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/collision/heightfield.h"
#include "wendralruntime/collision/indexedmesh.h"
#include "wendralruntime/visualsystem/ivisualgeometry.h"
#include "wendralruntime/world/initconfigs.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace Ostra;
using navtest::TempFolderTest;
namespace fs = std::filesystem;

namespace {
class ConsumerTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        record.Adopt(new GeneratorInputOutput());
        // The sector name is the stem of the files the consumer writes, such as
        // S.part.0.ClientInput and the folder TempParts/S.
        sector.Adopt(new GeneratorSector(OvGuid(1u, 2u, 3u, 4u), "S"));
        system = std::make_unique<GeneratorSystem>();
        system->GetFileSystem().Init(dir.c_str(), "out");
    }
    // The consumer was built on the system, the sector and pointers into the outputs, so it goes
    // first and they follow.
    void TearDown() override {
        consumer.reset();
        outputs.reset();
        system.reset();
        sector.Reset();
        record.Reset();
        navtest::CopySeedFiles(dir, "ULM_CONSUMER_INPUT_SEEDS");
        TempFolderTest::TearDown();
    }
    // References into the previous consumer, its pending triangles included, dangle after this
    // call. The outputs are made once and kept, so what an earlier consumer added to them is still
    // there.
    ClientInputConsumer &Make() {
        system->Init(record.Get());
        consumer.reset();
        if (!outputs) outputs = std::make_unique<Outputs>();
        consumer = std::make_unique<ClientInputConsumer>(*system, *sector, &seeds(), &volumes(), &collision(),
                                                         &meshes(), &heightField());
        return *consumer;
    }
    // The tag that the spatialised cells got for the only triangle pushed.
    const DynamicNavTag &PushedTag() {
        // Reads only the first triangle of the first cell, so it tells something about a pushed
        // triangle only while it is the consumer's single one. The returned reference lives as
        // long as the consumer.
        const auto &cells = consumer->GetSpatializedInput().GetCells();
        EXPECT_FALSE(cells.IsEmpty());
        return cells[0]->m_triangles[0].m_navTag;
    }
    // An empty list gives a valid file without blobs, and a handler listed twice is added twice.
    // The folder is created here because a test may call this before anything else has written to
    // it.
    void SaveAggregate(const std::string &name, std::initializer_list<BlobHandler *> blobs) {
        Ptr<BlobAggregate> a;
        a.Adopt(new BlobAggregate());
        for (BlobHandler *h : blobs)
            a->AddBlobHandler(h);
        fs::create_directories(dir + "/out");
        ASSERT_TRUE(a->SaveToFile(Out(name).c_str(), nullptr, 0));
    }

    Ptr<GeneratorInputOutput> record;
    Ptr<GeneratorSector> sector;
    std::unique_ptr<GeneratorSystem> system;
    std::unique_ptr<ClientInputConsumer> consumer;
    // Freed before the leak check.
    struct Outputs {
        Array<Vec3f> seeds;
        Array<TagVolumeInitConfig> volumes;
        IndexedMesh collision;
        Array<Ptr<SharedIndexedMesh>> meshes;
        Ptr<HeightField> heightField;
    };
    std::unique_ptr<Outputs> outputs;
    // These shorthands dereference outputs, which is null until the first Make.
    Array<Vec3f> &seeds() { return outputs->seeds; }
    Array<TagVolumeInitConfig> &volumes() { return outputs->volumes; }
    IndexedMesh &collision() { return outputs->collision; }
    Array<Ptr<SharedIndexedMesh>> &meshes() { return outputs->meshes; }
    Ptr<HeightField> &heightField() { return outputs->heightField; }
};

// Only r, g and b of the colour are used; the alpha is dropped.
DynamicNavTag Tag(std::initializer_list<u32> words, u8 flags, VisualColor color) {
    DynamicNavTag t;
    for (u32 w : words)
        t.m_words.PushBack(w);
    t.m_flags = flags;
    t.SetColor(color.r, color.g, color.b);
    return t;
}

// Each altitude is its own index, with x running fastest, so a vertex height tells which sample it
// came from: with nx = 3, sample (1, 0) is 1 and sample (0, 1) is 3.
Ptr<BlobHandler> HeightFieldBlobOf(u32 nx, u32 ny, float tile, float x0, float y0) {
    Ptr<BlobHandler> h;
    h.Adopt(new TypedBlobHandler<HeightFieldBlob>());
    HeightFieldBlobBuilder builder(nx, ny, tile, x0, y0);
    EXPECT_NE(builder.Build(*h), nullptr);
    auto *blob = static_cast<HeightFieldBlob *>(h->GetBlob());
    for (u32 i = 0; i < nx * ny; ++i)
        blob->m_altitudes.GetValues()[i] = float(i);
    return h;
}
} // namespace

TEST_F(ConsumerTest, WalkabilityDecidesTheTagPassedOn) {
    const DynamicNavTag tagged = Tag({5}, 0, {10, 20, 30, 255});
    // The third vertex lies 10 along the unit vector (0, 0.64, z). Its cross product with the edge
    // (10, 0, 0) is (0, -100z, 64), of length 100, which gives the normal z of 0.64. The cosine of
    // 50 degrees is about 0.643, so 0.64 and 0.65 lie on either side of the limit.
    const float z = std::sqrt(1.0f - 0.64f * 0.64f);
    const struct {
        Vec3f a, b, c;
        u8 backFaces;
        bool walkable;
    } cases[] = {
        {{0, 0, 0}, {10, 0, 0}, {0, 6.4f, 10 * z}, 1, false}, // normal z 0.64 < cos(50 degrees)
        {{0, 0, 0}, {10, 0, 0}, {0, 6.5f, 10 * std::sqrt(1.0f - 0.65f * 0.65f)}, 1, true},
        {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, 1, true}, // facing down
        {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, 0, false},
    };
    for (const auto &c : cases) {
        // The index is found from the element's address, so c has to be a reference into the array
        // and not a copy.
        SCOPED_TRACE(int(&c - cases));
        record->m_parameters.m_slopeMax = 50.0f;
        record->m_parameters.m_advanced.m_backFaceTrianglesWalkable = c.backFaces;
        ClientInputConsumer &k = Make();
        EXPECT_EQ(k.IsWalkable(c.a, c.b, c.c), c.walkable);
        ASSERT_EQ(k.ConsumeTriangle(c.a, c.b, c.c, tagged), 1);
        const DynamicNavTag &pushed = PushedTag();
        // Flag 4 is added to the tag in both cases. A triangle that is not walkable also gets flag
        // 1, so 4 + 1 = 5, loses its words and turns red instead of keeping the caller's tag.
        EXPECT_EQ(pushed.m_flags, c.walkable ? 4 : 5);
        EXPECT_EQ(pushed.m_words.GetSize(), c.walkable ? 1u : 0u);
        EXPECT_EQ(pushed.m_colorR, c.walkable ? 10 : 255);
        EXPECT_EQ(pushed.m_colorG, c.walkable ? 20 : 0);
        EXPECT_EQ(k.GetTriangleCount(), 1u);
    }
}

TEST_F(ConsumerTest, TriangleOrderFollowsTheClientSystemAndTheMeshIndices) {
    ClientInputConsumer &k = Make();
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    CoordSystem leftHanded;
    // Negating one axis mirrors the space and would turn the triangle over, so the second and
    // third vertices change places to make up for it.
    leftHanded.m_axis[2] = {2, -1.0f};
    leftHanded.m_clientToNavigationScale = 2.0f;
    ASSERT_FALSE(leftHanded.IsRightHanded());
    ASSERT_EQ(k.ConsumeClientTriangle(a, b, c, k.GetDefaultNavTag(), leftHanded), 1);
    const ClientInputPendingTriangle &swapped = k.GetPending().m_triangles[0];
    // Vertex 1 is now c: (7, 8, 9) doubled with z negated is (14, 16, -18). Vertex 2 is b, whose y
    // is 5 * 2 = 10.
    EXPECT_EQ(swapped.m_vertices[1].x, 14.0f);
    EXPECT_EQ(swapped.m_vertices[1].z, -18.0f);
    EXPECT_EQ(swapped.m_vertices[2].y, 10.0f);
    // The default tag is marked as such.
    EXPECT_EQ(swapped.m_navTag.m_flags & 0xC, 0xC);

    Ptr<SharedIndexedMesh> mesh;
    mesh.Adopt(new SharedIndexedMesh());
    for (const Vec3f &v : {Vec3f{0, 0, 0}, Vec3f{10, 0, 0}, Vec3f{0, 10, 0}})
        mesh->m_mesh->m_vertices.PushBack(v);
    // The order 0, 2, 1 must be kept as it is: (0, 10, 0) comes second and (10, 0, 0) third, which
    // makes the normal point down.
    for (u32 i : {0u, 2u, 1u})
        mesh->m_mesh->m_indices.PushBack(i);
    sector->m_colDataSwitch = 0;
    // Has to be set before Make passes the record on; with back faces not walkable, the downward
    // triangle shows up as flag 1. After Make, k and swapped must not be used.
    record->m_parameters.m_advanced.m_backFaceTrianglesWalkable = 0;
    ClientInputConsumer &m = Make();
    ASSERT_EQ(m.ConsumeIndexedMesh(mesh), 1);
    const ClientInputPendingTriangle &t = m.GetPending().m_triangles[0];
    EXPECT_EQ(t.m_vertices[1].y, 10.0f);
    EXPECT_EQ(t.m_vertices[2].x, 10.0f);
    EXPECT_EQ(PushedTag().m_flags & 1, 1); // (v0, v2, v1) faces down
    EXPECT_EQ(sector->m_colDataSwitch, 0u);
    EXPECT_EQ(collision().GetTriangleCount(), 0u); // mesh input stays out of the collision data
    EXPECT_EQ(meshes().GetSize(), 1u);
}

TEST_F(ConsumerTest, NavTagColours) {
    record->m_parameters.SetDefaultNavTag(nullptr, 0); // plain, first colour 0, 0, 205
    ClientInputConsumer &k = Make();
    const VisualColor own{10, 20, 30, 255}, fresh{255, 140, 0, 255};
    // Flag 1 gives red whatever the colour; flag 8, or being equal to the default tag, gives the
    // default colour. Other tags keep their own colour, except that 255, 140, 0 and the default's
    // 0, 0, 205 are replaced by 0, 139, 139, so a tag that differs from the default does not share
    // its colour.
    const struct {
        DynamicNavTag tag;
        VisualColor expected;
    } cases[] = {
        {Tag({5}, 1, own), {255, 0, 0, 255}},
        {Tag({5}, 8, own), {0, 0, 205, 255}},
        {Tag({}, 0, own), {0, 0, 205, 255}}, // equal to the default tag
        {Tag({5}, 0, fresh), {0, 139, 139, 255}},
        {Tag({5}, 0, {0, 0, 205, 255}), {0, 139, 139, 255}},
        {Tag({5}, 0, own), own},
    };
    for (const auto &c : cases)
        EXPECT_EQ(k.ComputeNavTagColor(c.tag), c.expected) << int(&c - cases);
}

TEST_F(ConsumerTest, OutOfRangeTrianglesAreRefusedAndTheSectorGoesOn) {
    ClientInputConsumer &k = Make();
    const DynamicNavTag &tag = k.GetDefaultNavTag();
    // The plain range and the tighter one of the cell arithmetic.
    for (float x : {3355443.2f, -3355500.0f, 3355401.25f}) {
        SCOPED_TRACE(x);
        log.seen.clear();
        EXPECT_EQ(k.ConsumeTriangle({x, 0, 0}, {0, 1, 0}, {1, 0, 0}, tag), 0);
        EXPECT_TRUE(log.Saw("has coordinates that are out of range for the navdata generation. Please change "
                            "Coordsystem m_precision value "));
    }
    EXPECT_EQ(k.GetPending().m_triangles.GetSize(), 3u); // kept before the check
    // A refused triangle returns 0 and is not counted, although it stays in the pending input.
    EXPECT_EQ(k.GetTriangleCount(), 0u);
    // Floats of this size are 0.25 apart, so 3355401.0 is the direct neighbour of the refused
    // 3355401.25: the two checks pin the limit to one float step.
    EXPECT_EQ(k.ConsumeTriangle({3355401.0f, 0, 0}, {3355401.0f, 1, 0}, {3355400.0f, 0, 0}, tag), 1);
    EXPECT_EQ(k.GetTriangleCount(), 1u);
    // The refused triangle at x = 3355443.2 would have given a larger maximum, so refused input
    // does not widen the box.
    EXPECT_EQ(k.GetBoxMax().x, 3355401.0f);
    // A triangle too large for the integer products is split before it is spread.
    EXPECT_EQ(k.ConsumeTriangle({0, 0, 0}, {100, 0, 0}, {0, 100, 0}, tag), 1);
    // The pieces of the split are not counted one by one: one triangle given raises the count by
    // one.
    EXPECT_EQ(k.GetTriangleCount(), 2u);
}

TEST_F(ConsumerTest, KeptInputGoesToPartFilesListedByTheMainFile) {
    EXPECT_EQ(ClientInputConsumer::PartThreshold, 64u << 20);
    for (const char *name : {"S", "sub/S"}) {
        SCOPED_TRACE(name);
        sector->m_sectorName = name;
        ClientInputConsumer &k = Make();
        // A triangle with the default tag counts 52 bytes, and a part is written as soon as the
        // pending size reaches the threshold, not only when it passes it. Of the seven triangles,
        // the third and the sixth each complete a part and the seventh stays pending.
        k.SetPartThreshold(3 * 52);
        const std::string folder = std::string(name) == "S" ? "" : "sub/";
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(k.ConsumeTriangle({float(i), 0, 0}, {float(i) + 1, 0, 0}, {float(i), 1, 0},
                                        k.GetDefaultNavTag()),
                      1);
        EXPECT_EQ(k.GetPartCount(), 2u);
        EXPECT_TRUE(fs::exists(Out(folder + "S.part.0.ClientInput")));
        EXPECT_EQ(k.GetPendingSize(), 52u);
        // Once parts exist, the save puts the remaining triangle into a part of its own, number 2,
        // and leaves the main file with an empty chunk and the list of names.
        ASSERT_TRUE(k.SaveClientInput((folder + "S.ClientInput").c_str()));
        EXPECT_TRUE(fs::exists(Out(folder + "S.part.2.ClientInput")));

        Ptr<ClientInput> back;
        back.Adopt(new ClientInput());
        ASSERT_TRUE(back->Load(Out(folder + "S.ClientInput").c_str()));
        ASSERT_EQ(back->m_partFileNames.GetSize(), 3u);
        // The names are listed without the sub folder even for the sector sub/S, because Load
        // looks for parts beside the main file and refuses names with a folder in them.
        for (u32 n = 0; n < 3; ++n)
            EXPECT_EQ(std::string(back->m_partFileNames[n].CStr()),
                      "S.part." + std::to_string(n) + ".ClientInput");
        u32 triangles = 0;
        for (const Ptr<BlobHandler> &chunk : back->m_chunks)
            triangles += static_cast<const ClientInputChunk *>(chunk->GetBlob())->m_triangles.GetCount();
        EXPECT_EQ(triangles, 7u);
        EXPECT_EQ(back->m_chunks.GetSize(), 4u); // the main file's empty chunk and three parts
    }
}

TEST_F(ConsumerTest, APartThatCannotBeWrittenFailsTheSave) {
    ClientInputConsumer &k = Make();
    k.SetPartThreshold(52);
    fs::create_directories(Out("S.part.0.ClientInput")); // a folder where the part goes
    // One triangle reaches the threshold of 52, so writing part 0 is tried and fails within this
    // call. The call still returns 1 and the part is still counted; the failure comes out only in
    // the result of SaveClientInput, which goes on to write part 1.
    ASSERT_EQ(k.ConsumeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, k.GetDefaultNavTag()), 1);
    EXPECT_EQ(k.GetPartCount(), 1u);
    EXPECT_FALSE(k.SaveClientInput("S.ClientInput"));
    EXPECT_TRUE(fs::exists(Out("S.part.1.ClientInput")));
}

TEST_F(ConsumerTest, SeedPointsAndTagVolumes) {
    ClientInputConsumer &k = Make();
    ASSERT_EQ(k.ConsumeSeedPoint({1, 2, 3}), 1);
    EXPECT_EQ(k.GetPendingSize(), 12u);
    EXPECT_EQ(seeds().GetSize(), 1u);

    ClientInputTagVolume volume;
    const float points[9] = {0, 0, 7, 4, 0, 7, 4, 4, 7};
    CoordSystem doubled;
    doubled.m_clientToNavigationScale = 2.0f;
    // The scale applies to the altitudes as well as the points: -1 and 5 become -2 and 10.
    ASSERT_EQ(volume.InitFromClient(points, 3, Tag({9, 10}, 1, {1, 2, 3, 255}), -1, 5, &doubled), 1);
    EXPECT_EQ(volume.m_points[1].x, 8.0f);
    EXPECT_EQ(volume.m_maxAltitude, 10.0f);
    ASSERT_EQ(k.ConsumeTagVolume(volume), 1);
    // The seed point counts 12 bytes. The volume adds 36, plus 12 for each of its 3 points and 4
    // for each of its 2 words, 80 in all, which makes 92.
    EXPECT_EQ(k.GetPendingSize(), 12u + 36 + 12 * 3 + 4 * 2);
    // The given flag 1 with flag 4 added, in the pending copy as well as in the config passed on.
    EXPECT_EQ(k.GetPending().m_tagVolumes[0].m_navTag.m_flags, 5);
    ASSERT_EQ(volumes().GetSize(), 1u);
    const TagVolumeInitConfig &config = volumes()[0];
    ASSERT_EQ(config.m_points.GetSize(), 3u);
    EXPECT_EQ(config.m_points[2].y, 8.0f);
    EXPECT_EQ(config.m_navTag.m_flags, 5);
    EXPECT_EQ(config.m_navTag.m_colorR, 255); // exclusive
    EXPECT_EQ(config.m_altitudeMin, -2.0f);

    ClientInputTagVolume empty;
    const u32 words[1] = {77};
    // Without points the call returns 0, but the tag has been filled in by then; points and
    // altitudes stay as they were, hence 0 and not 5 for the maximum.
    EXPECT_EQ(empty.InitFromClient(points, 0, words, 1, 2, 9, 8, 7, -1, 5), 0);
    EXPECT_EQ(empty.m_navTag.m_words[0], 77u);
    EXPECT_EQ(empty.m_navTag.m_colorB, 7);
    EXPECT_TRUE(empty.m_points.IsEmpty());
    EXPECT_EQ(empty.m_maxAltitude, 0.0f);
}

TEST_F(ConsumerTest, HeightFieldAndIndexedMeshFiles) {
    ClientInputConsumer &k = Make();
    Ptr<BlobHandler> field = HeightFieldBlobOf(3, 2, 1.0f, 10, 20),
                     other = HeightFieldBlobOf(3, 3, 1.0f, 0, 0);
    SaveAggregate("one.HeightField", {field.Get()});
    ASSERT_EQ(k.ConsumeHeightFieldFile("one.HeightField"), 1);
    EXPECT_EQ(k.GetTriangleCount(), 4u); // two squares
    ASSERT_TRUE(heightField());
    // Square (0, 0): ((x0 + s, y0, h(1, 0)), (x0, y0 + s, h(0, 1)), (x0, y0, h(0, 0))).
    const ClientInputPendingTriangle &first = k.GetPending().m_triangles[0];
    // With origin (10, 20) and tile 1, the first vertex is at x = 10 + 1 with the altitude of
    // sample 1, and the second at y = 20 + 1 with the altitude of sample 3, the first of the
    // second row.
    EXPECT_EQ(first.m_vertices[0].x, 11.0f);
    EXPECT_EQ(first.m_vertices[0].z, 1.0f);
    EXPECT_EQ(first.m_vertices[1].y, 21.0f);
    EXPECT_EQ(first.m_vertices[1].z, 3.0f);

    // A height field file must hold exactly one height field, so none and two are refused just
    // like a file that does not exist.
    SaveAggregate("none.HeightField", {});
    SaveAggregate("two.HeightField", {field.Get(), other.Get()});
    for (const char *name : {"none.HeightField", "two.HeightField", "missing.HeightField"}) {
        log.seen.clear();
        EXPECT_EQ(k.ConsumeHeightFieldFile(name), 0) << name;
        // Depending on the failure, the message has either the full path or the bare name in
        // brackets; both count as naming the file.
        EXPECT_TRUE(log.Saw(Out(name)) || log.Saw(std::string("[") + name + "]")) << name;
    }

    IndexedMesh mesh;
    mesh.AddTriangle({0, 0, 0}, {5, 0, 0}, {0, 5, 0});
    mesh.AddTriangle({5, 0, 0}, {5, 5, 0}, {0, 5, 0});
    Ptr<BlobHandler> meshBlob;
    meshBlob.Adopt(new TypedBlobHandler<IndexedMeshBlob>());
    ASSERT_NE(mesh.Build(*meshBlob), nullptr);
    // Unlike height field files, a mesh file may hold several blobs: the same mesh twice gives 2 *
    // 2 triangles and two output meshes.
    SaveAggregate("two.IndexedMesh", {meshBlob.Get(), meshBlob.Get()});
    const u32 before = k.GetTriangleCount();
    EXPECT_TRUE(k.ConsumeIndexedMeshFile("two.IndexedMesh"));
    EXPECT_EQ(k.GetTriangleCount(), before + 4);
    EXPECT_EQ(meshes().GetSize(), 2u);

    // A damaged file fails, naming itself: an index past the vertices.
    static_cast<IndexedMeshBlob *>(meshBlob->GetBlob())->m_indices.GetValues()[1] = 99;
    SaveAggregate("bad.IndexedMesh", {meshBlob.Get()});
    log.seen.clear();
    EXPECT_FALSE(k.ConsumeIndexedMeshFile("bad.IndexedMesh"));
    EXPECT_TRUE(log.Saw("[bad.IndexedMesh]"));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the consumer opens the file.
    std::ofstream(Out("junk.IndexedMesh")) << "not a blob aggregate";
    EXPECT_FALSE(k.ConsumeIndexedMeshFile("junk.IndexedMesh"));
}

TEST_F(ConsumerTest, FinishingInLimitedMemoryModeReportsTheLastFlush) {
    // Set before Make, which passes the record to the system.
    record->m_runOptions.m_doEnableLimitedMemoryMode = 1;
    ClientInputConsumer &k = Make();
    ASSERT_EQ(k.ConsumeTriangle({1, 1, 0}, {2, 1, 0}, {1, 2, 0}, k.GetDefaultNavTag()), 1);
    fs::create_directories(dir + "/out/TempParts");
    // A plain file called S keeps the folder TempParts/S from being created, so the last flush has
    // nowhere to write.
    std::ofstream(dir + "/out/TempParts/S") << "x"; // where the parts folder should be
    EXPECT_FALSE(k.FinishConsumption());
    fs::remove(dir + "/out/TempParts/S");
    // The failed flush does not lose the triangle: with the obstacle gone, a second call writes
    // the tile.
    EXPECT_TRUE(k.FinishConsumption());
    EXPECT_TRUE(fs::exists(dir + "/out/TempParts/S/Tile_0_0_0"));
}

/*
 * Exercises NavData from loading to removal: requests to enter or leave a Database, the
 * compatibility check on generation parameters, the derived cell box, saving and loading, debug
 * sends and nav graphs added in place. The fixture builds mesh images in memory, loads them into
 * NavData objects and supplies a world and a database. A NavData must be loaded and then bound
 * with Init before its requests are accepted, so the tests follow that order. Outcomes are read
 * from return values, the status, the database's lists and the captured log. The last test leaves
 * NavData aside and swaps the byte order of a hand-built blob.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"
#include "navigation/support/testworld.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/navdata/navgrapharrayblobs.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace Ostra;

namespace {

// A loaded NavData over a small one-cell mesh, and its database.
class NavDataTest : public navtest::BaseSystemTest {
protected:
    // The base comes first and the world second, because the Database is constructed with the
    // world's address.
    void SetUp() override {
        BaseSystemTest::SetUp();
        worldHolder = std::make_unique<navtest::TestWorld>();
        database = new Database(&world().world, 3);
    }
    // Undoes SetUp in reverse: the database, which was given a pointer to the world, is released
    // while that world still exists.
    void TearDown() override {
        images.clear();
        database->Release();
        worldHolder.reset(); // its server's handlers go back before the heaps do
        BaseSystemTest::TearDown();
    }
    // The two floors sit in cells (0, 0) and (2, 1), so the cell box runs from 0 to 2 in x and 0
    // to 1 in y. The entity height goes into the generation parameters, and a different value
    // makes the result incompatible with other meshes.
    static navtest::TestMesh Mesh(float entityHeight = 2.0f) {
        navtest::TestMesh mesh;
        mesh.parameters.m_entityHeight = entityHeight;
        mesh.AddFloor(0, 0).AddSquare(0, 0, 8, 8);
        mesh.AddFloor(2, 1).AddSquare(0, 0, 8, 8);
        return mesh;
    }
    // Builds a separate image per call and keeps it in the fixture until TearDown. When the outer
    // vector grows, the inner vectors are moved and keep their buffers, so the address of an
    // earlier image does not change. The load is checked with EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    Ptr<NavData> Loaded(float entityHeight = 2.0f) {
        images.push_back(Mesh(entityHeight).BuildAggregateImage());
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_TRUE(navData->LoadFromMemory(images.back().data(), images.back().size()));
        return navData;
    }

    navtest::TestWorld &world() { return *worldHolder; }
    std::unique_ptr<navtest::TestWorld> worldHolder;
    // Holds the reference obtained from new in SetUp; TearDown gives it back with Release.
    Database *database = nullptr;
    std::vector<std::vector<u8>> images;
};

} // namespace

// Drives both requests through statuses 0 to 5 and through 9, which stands for a value outside the
// table. Two rows are silent, add from 0 and remove from 3: these are the plain requests. The
// others cancel an opposite request, repeat one already made, or are refused.
TEST_F(NavDataTest, AddAndRemoveRequestsFollowTheStatusTable) {
    // One starting status, one request and what must come of it. A true result does not mean that
    // the status moved: adding in status 1 stays at 1 with a warning. The rows that return false
    // are those logging an error, and they leave the status as it was.
    struct Row {
        i32 status;
        bool remove;
        bool result;
        i32 newStatus;
        u32 level; // 0: no message
        const char *text;
    };
    const u32 W = LogMessageId_Warning, E = LogMessageId_Error;
    const Row rows[] = {
        {0, false, true, 1, 0, nullptr},
        {1, false, true, 1, W, "NavData is already waiting to be add to the Database"},
        {2, false, true, 2, W, "NavData is already beeing added to the Database"},
        {3, false, true, 3, W, "NavData has already been added the Database"},
        {4, false, true, 3, W, "Remove request is canceled, NavData will remains in the Database"},
        {5, false, false, 5, E, "You cannot add a NavData in a Database while it is beeing removed."},
        {9, false, false, 9, E, "Unknown status. should never happen"},
        {0, true, true, 0, W, "NavData has not been added to the Database, it cannot be removed !"},
        {1, true, true, 0, W, "add request is canceled, NavData won't be added to the Database"},
        {2, true, false, 2, E, "You cannot remove a NavData from a Database while it is beeing added."},
        {3, true, true, 4, 0, nullptr},
        {4, true, true, 4, W, "NavData is already waiting to be removed from the Database"},
        {5, true, true, 5, W, "NavData is already beeing removed from the Database"},
        {9, true, false, 9, E, "Unknown status. should never happen"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << (row.remove ? "remove in " : "add in ") << row.status);
        Ptr<NavData> other = Loaded(); // sits before it in every list, to show the swap-removal
        Ptr<NavData> navData = Loaded();
        ASSERT_TRUE(navData->Init(database));
        other->Init(database);
        // A status without a list gives null here; nothing is pushed then and the other NavData
        // keeps its status. Otherwise it takes index 0 and the tested one index 1.
        if (Database::NavDataList *list = database->GetNavDataList(row.status)) {
            Database::PushNavData(*list, other.Get());
            Database::PushNavData(*list, navData.Get());
            other->SetStatus(row.status);
        }
        // Forced by hand, so that a row can start in any status, even an unknown one, without
        // running a database update.
        navData->SetStatus(row.status);
        // Drops what loading and binding may have logged, so the count of exactly one message
        // below belongs to the request alone.
        log.seen.clear();

        // Return value and status are checked separately since they can disagree: cancelling a
        // removal (status 4, add) returns true and goes back to 3, while adding in status 5
        // returns false and stays at 5.
        EXPECT_EQ(row.remove ? navData->RemoveFromDatabase() : navData->AddToDatabase(), row.result);
        EXPECT_EQ(navData->GetStatus(), row.newStatus);
        if (row.text) {
            // Has to be an ASSERT, as the next checks read element 0 of the log.
            ASSERT_EQ(log.seen.size(), 1u);
            EXPECT_EQ(log.seen[0].first, row.level);
            EXPECT_NE(log.seen[0].second.find(row.text), std::string::npos) << log.seen[0].second;
        } else {
            EXPECT_TRUE(log.seen.empty());
        }
        // The NavData sits in the list of its new status, at the index it records, and nowhere else.
        for (i32 s = 1; s <= 5; ++s) {
            Database::NavDataList &list = *database->GetNavDataList(s);
            bool found = false;
            for (uptr i = 0; i < list.GetSize(); ++i) {
                found = found || list[i].Get() == navData.Get();
                // Checked for whatever is in the list, so the NavData that stays behind must also
                // have a correct index after the removal.
                EXPECT_EQ(list[i]->GetCollectionIndex(), i32(i));
            }
            // For the row that adds in status 4, the NavData must be found in list 3 and be gone
            // from list 4. For the one that removes in status 1, the new status is 0 and it must
            // be in none of the five.
            EXPECT_EQ(found, s == row.newStatus) << "list " << s;
        }
        // Outside statuses 1 to 5 there is no list to sit in, and the recorded index must say so
        // with -1.
        if (row.newStatus < 1 || row.newStatus > 5) {
            EXPECT_EQ(navData->GetCollectionIndex(), -1);
        }
        // The database is shared by the rows, so both objects leave its lists and go back to
        // status 0 before the next row begins.
        for (i32 s = 1; s <= 5; ++s)
            database->GetNavDataList(s)->Clear();
        navData->SetStatus(0);
        other->SetStatus(0);
    }
}

// Follows the preconditions in order: data first, then a database. An unloaded NavData and a
// loaded but unbound one are refused with different messages.
TEST_F(NavDataTest, RequestsNeedDataAndADatabaseAndImmediateFormsRunTheUpdate) {
    Ptr<NavData> empty;
    empty.Adopt(new NavData());
    EXPECT_FALSE(empty->AddToDatabase());
    EXPECT_TRUE(log.Saw("You must load memory of navdata before calling this function"));
    Ptr<NavData> navData = Loaded();
    EXPECT_FALSE(navData->RemoveFromDatabase());
    EXPECT_TRUE(log.Saw("You must initialize the NavData before calling this function"));

    ASSERT_TRUE(navData->Init(database));
    EXPECT_EQ(navData->GetWorld(), &world().world);
    // The status is final as soon as the call returns; the test runs no database update of its
    // own.
    EXPECT_TRUE(navData->AddToDatabaseImmediate());
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_InDatabase);
    // Bound while in the database: refused, naming which database.
    log.seen.clear();
    EXPECT_FALSE(navData->Init(database));
    EXPECT_TRUE(log.Saw("this NavData is already initialized with this database"));
    Database other;
    EXPECT_FALSE(navData->Init(&other));
    EXPECT_TRUE(log.Saw("this NavData is already initialized with an another database"));
    // Leaving the database lifts the refusal seen above: the Init further down, with the other
    // database, succeeds.
    EXPECT_TRUE(navData->RemoveFromDatabaseImmediate());
    EXPECT_EQ(navData->GetStatus(), NavDataStatus_NotInDatabase);

    // Binding elsewhere while an add request waits withdraws the request.
    ASSERT_TRUE(navData->AddToDatabase());
    ASSERT_EQ(database->m_addRequests.GetSize(), 1u);
    EXPECT_TRUE(navData->Init(&other));
    EXPECT_TRUE(database->m_addRequests.IsEmpty());
    EXPECT_EQ(navData->GetDatabase(), &other);
}

// Two of the images use an entity height of 2.0 and one uses 1.5. While the database has no
// metrics yet, the waiting requests set the standard: the first is accepted, the equal one joins
// it, and the 1.5 one is refused and stays out.
TEST_F(NavDataTest, SecondNavDataOfOtherParametersIsRefusedInTheSameFrame) {
    Ptr<NavData> first = Loaded(2.0f), same = Loaded(2.0f), different = Loaded(1.5f);
    for (NavData *n : {first.Get(), same.Get(), different.Get()})
        n->Init(database);
    EXPECT_TRUE(first->AddToDatabase());
    EXPECT_TRUE(same->AddToDatabase());
    EXPECT_FALSE(different->AddToDatabase());
    EXPECT_EQ(different->GetStatus(), NavDataStatus_NotInDatabase);
    EXPECT_TRUE(first->IsCompatibleWith(*same));
    EXPECT_FALSE(first->IsCompatibleWith(*different));

    // Once the database has its metrics, they decide.
    database->m_addRequests.Clear();
    // Its request was just cleared from the list, so its status must follow, or the next
    // AddToDatabase would count as a repeated request.
    same->SetStatus(0);
    NavMeshGenParameters p = Mesh(2.0f).parameters;
    database->m_genMetrics.SetFromNavMeshGenParameters(p);
    log.seen.clear();
    EXPECT_FALSE(different->AddToDatabase());
    EXPECT_TRUE(log.Saw("Difference in generation parameters prevents to load the NavMeshElementBlob"));
    EXPECT_TRUE(same->AddToDatabase());
}

// With floors in columns 0 and 2, the inclusive count is 2 - 0 + 1 = 3, although column 1 holds no
// floor.
TEST_F(NavDataTest, CellBoxComesFromElementsThenAbstractGraphsAndMainGuid) {
    Ptr<NavData> navData = Loaded();
    EXPECT_EQ(navData->GetCellBox().m_minX, 0);
    EXPECT_EQ(navData->GetCellBox().m_maxX, 2);
    EXPECT_EQ(navData->GetCellBox().m_maxY, 1);
    EXPECT_EQ(navData->GetCellBox().m_countX, 3);

    // An abstract graph covering cells (5, 5) to (6, 7) replaces the elements' box.
    Ptr<BlobHandler> graph;
    graph.Adopt(BlobRegistry::GetBlobTypeDescriptor(NavData::AbstractGraphBlobId)->CreateBlobHandler());
    // A minimal abstract graph: 100 zeroed bytes with the generation parameters at the start and
    // the cell box at byte 40. The parameters are those of the test mesh, which lets the
    // compatibility check against a freshly loaded NavData pass.
    u8 *bytes = static_cast<u8 *>(graph->AllocateBlob(100, 100));
    std::memset(bytes, 0, 100);
    const NavMeshGenParameters p = Mesh().parameters;
    std::memcpy(bytes, &p, sizeof(p));
    const CellBox box(5, 5, 6, 7);
    std::memcpy(bytes + 40, &box, sizeof(box));
    navData->GetBlobAggregate()->AddBlobHandler(graph.Get());
    // The handler was added to the aggregate directly, so the same aggregate is set again to have
    // the NavData derive its cell box anew.
    navData->SetBlobAggregate(navData->GetBlobAggregate());
    EXPECT_EQ(navData->GetCellBox().m_minX, 5);
    // Rows 5 to 7 inclusive: 7 - 5 + 1 = 3.
    EXPECT_EQ(navData->GetCellBox().m_countY, 3);
    EXPECT_TRUE(navData->IsCompatibleWith(*Loaded()));

    EXPECT_EQ(navData->GetMainNavMeshElementIndex(), -1); // the kit's element has no GUID
}

TEST_F(NavDataTest, DamagedImageIsRefusedAndTheAggregateKept) {
    Ptr<NavData> navData = Loaded();
    // Kept for comparing pointers: a refused load must leave the NavData with the very aggregate
    // it had.
    BlobAggregate *before = navData->GetBlobAggregate();
    // The aggregate's bounds walk catches an array outside the blob; the structural check catches an
    // index out of range. Both name the blob.
    const std::pair<navtest::Break, const char *> cases[] = {
        {navtest::Break::BadOffset, "the blob number [1] of type 'NavMeshElementBlob'"},
        {navtest::Break::IndexOutOfRange, "NavData image refused: blob 0 (type 1) is damaged"}};
    for (const auto &[what, text] : cases) {
        // The element is rebuilt for both cases, so the damage of one does not carry over into the
        // other.
        navtest::BlobImage element = Mesh().Build();
        navtest::ApplyBreak(element, what);
        std::vector<u8> image = navtest::AggregateImageOf(element);
        log.seen.clear();
        EXPECT_FALSE(navData->LoadFromMemory(image.data(), image.size()));
        EXPECT_EQ(navData->GetBlobAggregate(), before);
        EXPECT_TRUE(log.Saw(text)) << (log.seen.empty() ? "" : log.seen.back().second);
    }
    std::vector<u8> truncated = Mesh().BuildAggregateImage();
    // Half an image ends before the data it describes; the load must return false and, as above,
    // leave the aggregate alone.
    truncated.resize(truncated.size() / 2);
    EXPECT_FALSE(navData->LoadFromMemory(truncated.data(), truncated.size()));
    EXPECT_EQ(navData->GetBlobAggregate(), before);
}

TEST_F(NavDataTest, SaveNamesTheSectorAndLoadReadsItBack) {
    Ptr<NavData> none;
    none.Adopt(new NavData());
    // With nothing loaded there is no aggregate to write, so Save returns false and names the file
    // in its message.
    EXPECT_FALSE(none->Save("nowhere.NavData"));
    EXPECT_TRUE(log.Saw("No NavData to be saved in file [nowhere.NavData]"));

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("navdata_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "maps");
    const std::string path = (dir / "maps" / "level_a.NavData").string();
    Ptr<NavData> navData = Loaded();
    // These two values are set on the object and must come back from the file, which shows that
    // Save stores the descriptor along with the mesh.
    navData->m_sectorDescriptor.m_generatorRelativeOutputDirectory = "out/gen";
    navData->m_sectorDescriptor.m_databaseIndex = 4;
    ASSERT_TRUE(navData->Save(path.c_str()));
    // The sector takes the file name without directory or extension: maps/level_a.NavData gives
    // level_a.
    EXPECT_EQ(navData->GetSectorName(), "level_a");
    ASSERT_TRUE(navData->Save(path.c_str())); // a second save adds no second descriptor
    EXPECT_EQ(navData->GetBlobAggregate()->FindCollection(NavData::SectorDescriptorBlobId)->GetCount(), 1u);

    Ptr<NavData> back;
    back.Adopt(new NavData());
    ASSERT_TRUE(back->Load(path.c_str()));
    EXPECT_EQ(back->GetSectorName(), "level_a");
    EXPECT_EQ(back->GetGeneratorRelativeOutputDirectory(), "out/gen");
    EXPECT_EQ(back->m_sectorDescriptor.m_databaseIndex, 4u);
    EXPECT_EQ(back->GetCellBox().m_maxX, 2);
    EXPECT_FALSE(back->Load((dir / "missing.NavData").string().c_str()));
    std::filesystem::remove_all(dir);
}

// Shows what decides a send: SendKind_Everything sends whatever nav graphs exist, while the other
// kinds used here depend on what is pending.
TEST_F(NavDataTest, NavGraphsAreSentWhenPendingOrForEverything) {
    Ptr<NavData> navData = Loaded();
    // Registration comes before the sends because the message carries the NavData's registry index
    // as its element id.
    navData->SetWorld(&world().world);
    navData->RegisterInWorld();
    navData->DoSendVisualDebug(&world().server, WorldElement::SendKind_Everything);
    EXPECT_TRUE(world().server.sent.empty()); // no nav graphs

    Ptr<BlobHandler> graph;
    graph.Adopt(BlobRegistry::GetBlobTypeDescriptor(NavData::NavGraphBlobId)->CreateBlobHandler());
    // 40 bytes in total with a root of 36, so 4 bytes lie beyond the root. Each byte holds its own
    // index, which makes a shifted or shortened copy show up in the comparison.
    u8 *bytes = static_cast<u8 *>(graph->AllocateBlob(40, 36));
    for (u32 i = 0; i < 40; ++i)
        bytes[i] = u8(i);
    navData->GetBlobAggregate()->AddBlobHandler(graph.Get());

    navData->DoSendVisualDebug(&world().server, WorldElement::SendKind_LevelChanged);
    EXPECT_TRUE(world().server.sent.empty()); // nothing pending
    navData->DoSendVisualDebug(&world().server, WorldElement::SendKind_Everything);
    // Type 3 is read below as the NavGraphArray. Type 12 accompanies it in a full send and goes
    // out alone when just the links have changed.
    ASSERT_EQ(world().server.OfType(3).size(), 1u);
    ASSERT_EQ(world().server.OfType(12).size(), 1u);
    const navtest::SentBlob &array = *world().server.OfType(3)[0];
    const auto &root = array.As<NavGraphArray>();
    EXPECT_EQ(root.m_worldElementId, navData->GetRegistryIndex());
    ASSERT_EQ(root.m_navGraphs.GetCount(), 1u);
    const BlobArray<u8> &copy = root.m_navGraphs.GetValues()[0];
    EXPECT_EQ(copy.GetCount(), 36u); // the root size
    // Compares 40 bytes although the array counts 36: the bytes after the root must have been
    // copied too.
    EXPECT_EQ(std::memcmp(copy.GetValues(), bytes, 40), 0);

    world().server.sent.clear();
    navData->m_visualDebugSendState = 2; // links changed
    navData->DoSendVisualDebug(&world().server, WorldElement::SendKind_Changes);
    EXPECT_TRUE(world().server.OfType(3).empty());
    EXPECT_EQ(world().server.OfType(12).size(), 1u);
    // Sending clears the pending state, so the same change is not pending for a later send.
    EXPECT_EQ(navData->m_visualDebugSendState, 0u);
    navData->UnregisterFromWorld();
}

namespace {
// Writes a 36-byte stand-in nav-graph root filled with one byte.
struct FakeNavGraphBuilder {
    u8 fill;
    // AddNavGraph accepts this struct although it derives from nothing: a Build that fills the
    // given handler and reports success is what it needs. A failed allocation is reported as
    // false.
    bool Build(BlobHandler &handler) {
        void *blob = handler.AllocateBlob(36, 36);
        if (blob) std::memset(blob, fill, 36);
        return blob != nullptr;
    }
};
} // namespace

// Nav graphs may be appended while the NavData holds neither mesh elements nor abstract graphs and
// has not been handed to a database.
TEST_F(NavDataTest, NavGraphsAreAddedInPlaceOnlyToGraphOnlyData) {
    FakeNavGraphBuilder builder{7};
    Ptr<NavData> graphs;
    graphs.Adopt(new NavData());
    ASSERT_TRUE(graphs->AddNavGraph(builder)); // the aggregate is created on the way
    ASSERT_TRUE(graphs->AddNavGraph(builder));
    ASSERT_NE(graphs->GetNavGraphCollection(), nullptr);
    EXPECT_EQ(graphs->GetNavGraphCollection()->GetCount(), 2u);
    // Byte 35 is the last of the 36 in the second graph, so the fill must have reached the end of
    // the blob.
    EXPECT_EQ(static_cast<const u8 *>(graphs->GetNavGraphCollection()->GetHandler(1)->GetBlob())[35], 7);

    struct Refusal {
        NavData *navData;
        const char *text;
    };
    Ptr<NavData> withMesh = Loaded();
    Ptr<NavData> withAbstract;
    withAbstract.Adopt(new NavData());
    withAbstract->AddNavGraph(builder);
    Ptr<BlobHandler> abstractGraph;
    abstractGraph.Adopt(
        BlobRegistry::GetBlobTypeDescriptor(NavData::AbstractGraphBlobId)->CreateBlobHandler());
    std::memset(abstractGraph->AllocateBlob(100, 100), 0, 100);
    withAbstract->GetBlobAggregate()->AddBlobHandler(abstractGraph.Get());
    graphs->Init(database);
    // The request is merely waiting, with no update run, and that is already enough for
    // AddNavGraph to refuse.
    ASSERT_TRUE(graphs->AddToDatabase());
    const Refusal refusals[] = {
        {withMesh.Get(),
         "You cannot add a navGraph to a NavData that already contains at least one NavMeshElement."},
        {withAbstract.Get(),
         "You cannot add a navGraph to a NavData that already contains at least one AbstractGraphElement."},
        {graphs.Get(), "You cannot add a navGraph to a navData that has been added to world"},
    };
    for (const Refusal &r : refusals) {
        log.seen.clear();
        EXPECT_FALSE(r.navData->AddNavGraph(builder)) << r.text;
        EXPECT_TRUE(log.Saw(r.text)) << r.text;
    }
    // The refused call must not have appended a third graph.
    EXPECT_EQ(graphs->GetNavGraphCollection()->GetCount(), 2u);
}

TEST_F(NavDataTest, LinkInfoBlobSwapsToTheOtherOrderAndBack) {
    // One graph record of two vertices, the second linked to a triangle: root 12, graph record 12,
    // vertex records 2 x 24, linked triangle 48.
    std::vector<u32> words(3 + 3 + 12 + 12, 0);
    auto put = [&words](u32 byteOffset, u32 value) { words[byteOffset / 4] = value; };
    put(0, 9);           // element id
    put(4, 1);           // one graph record
    // Offsets count from the field that holds them, not from the start of the blob: the field at
    // byte 8 stores 4 to reach byte 12.
    put(8, 12 - 8);      // right after the root
    put(12, 3);          // graph index
    put(16, 2);          // two vertex records
    put(20, 24 - 20);    // right after the graph record
    put(24, 1);          // first vertex: linkable, not linked
    put(48, 2);          // second vertex: linked
    put(52, 0x3F800000); // x = 1.0
    put(64, 48);         // the linked triangle's size
    put(68, 72 - 68);    // right after the vertex records
    put(72, 0x40000000); // the triangle's first x = 2.0
    const std::vector<u32> before = words;
    const u32 size = u32(words.size() * 4);
    ASSERT_TRUE(SwapBlobOfType<NavGraphArrayLinkInfoBlob>(Endianness_NativeToForeign, words.data(), size));
    // 0x40000000 with its bytes reversed. Byte 72 can be reached only by following the graph
    // record to its vertex records and the second of these to its triangle.
    EXPECT_EQ(words[72 / 4], 0x00000040u); // reached through the nested reference
    EXPECT_EQ(words[52 / 4], 0x0000803Fu);
    // On the way back the counts and offsets start out in foreign order, so they have to be
    // converted before they can be followed. Full equality shows that no word was missed or
    // swapped twice.
    ASSERT_TRUE(SwapBlobOfType<NavGraphArrayLinkInfoBlob>(Endianness_ForeignToNative, words.data(), size));
    EXPECT_EQ(words, before);
    words[1] = 5; // more graph records than bytes: refused
    EXPECT_FALSE(SwapBlobOfType<NavGraphArrayLinkInfoBlob>(Endianness_NativeToForeign, words.data(), size));
}

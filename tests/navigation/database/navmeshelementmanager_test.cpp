/*
 * Checks which meshes a database's element manager accepts, how it ranks and activates them, and
 * what their removal leaves behind. Sector builds a one-cell image that lists the GUIDs it was
 * generated over, and Insert hands it to the manager, with null as the sign of refusal. The tests
 * then call UpdateActiveElements before they read activity or rank; it also returns, through a
 * CellBox, the cells whose activity changed. Removal takes two calls, unregister and then remove,
 * except in the last test, where one call on the manager does the whole job, grid included.
 */
#include "navigation/support/databasetest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/activenavfloorgrid.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/database/databaseupdateprogress.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/database/navmeshelementmanager.h"
#include "wendralruntime/navmesh/navmeshelement.h"

#include <memory>

using namespace Ostra;
using navtest::BlobImage;
using navtest::TestMesh;

namespace {

// Ascending in the first word, which is the order a sector list has to follow: {A, B} can become
// active, {B, A} cannot.
const OvGuid A(1, 0, 0, 0), B(2, 0, 0, 0), C(3, 0, 0, 0);

// One square cell at (x, 0) generated over the given sectors.
BlobImage Sector(std::vector<OvGuid> guids, i32 x = 0, u32 stamp = 0) {
    TestMesh mesh;
    mesh.AddFloor(x, 0).AddSquare(0, 0, 32, 32);
    mesh.guids = std::move(guids);
    // Separates elements over the same GUIDs: the ranking test expects stamp 2 before stamp 9.
    mesh.guidStamp = stamp;
    return mesh.Build();
}

class NavMeshElementManagerTest : public navtest::DatabaseTest {
protected:
    NavMeshElementManager &manager() { return *database->m_navMeshElementManager; }
    NavMeshElement *Insert(const BlobImage &image) {
        return manager().InsertNavMeshElement(image.Element(), image.size);
    }
};

} // namespace

TEST_F(NavMeshElementManagerTest, FirstElementSetsTheMetricsAndAnotherCellSizeIsRefused) {
    const BlobImage first = Sector({A});
    NavMeshElement *element = Insert(first);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(database->m_genMetrics.cellSizeInPixel, 32);
    EXPECT_EQ(element->m_indexInCollection, 0);
    ASSERT_EQ(manager().GetGuids().GetSize(), 1u);

    TestMesh other;
    // The database took 32 from its first element, so a mesh with cells of 64 cannot join it.
    other.parameters.m_cellSizeInPixel = 64;
    other.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    const BlobImage image = other.Build();
    log.seen.clear();
    EXPECT_EQ(Insert(image), nullptr);
    EXPECT_TRUE(
        log.Saw("Input NavMeshElement is not compatible with the current generation parameters of the "
                "database. It won't be added"));
    EXPECT_TRUE(log.Saw("you should probably call the World::ClearDatabase() function"));
    EXPECT_EQ(manager().GetElements().GetSize(), 1u);
}

// A damaged blob never reaches the database: no metrics, no element.
TEST_F(NavMeshElementManagerTest, DamagedBlobsAreRefusedWithAMessage) {
    for (navtest::Break what : {navtest::Break::BadOffset, navtest::Break::IndexOutOfRange,
                                navtest::Break::ClockwiseTriangle, navtest::Break::UnpairedEdge}) {
        // Built anew each round because ApplyBreak damages the image in place.
        BlobImage image = Sector({A});
        navtest::ApplyBreak(image, what);
        log.seen.clear();
        EXPECT_EQ(Insert(image), nullptr) << int(what);
        EXPECT_FALSE(log.seen.empty()) << int(what);
        // The database stays without metrics from round to round, so no refusal here can come from
        // a mismatch with an earlier element.
        EXPECT_FALSE(database->HasMetrics()) << int(what);
        EXPECT_TRUE(manager().GetElements().IsEmpty());
        EXPECT_TRUE(manager().GetGuids().IsEmpty());
    }
}

TEST_F(NavMeshElementManagerTest, MultiSectorElementIsActiveOnlyWithItsSectorsInOrder) {
    struct Row {
        std::vector<OvGuid> guids;
        bool active;
    };
    // All three sectors are loaded in every row, so order alone decides: {B, A} and {C, A} descend
    // and stay inactive.
    const Row rows[] = {{{A, B}, true}, {{B, A}, false}, {{A, C}, true}, {{A, B, C}, true}, {{C, A}, false}};
    const BlobImage a = Sector({A}), b = Sector({B}), c = Sector({C}); // inserted out of order
    Insert(c);
    Insert(a);
    Insert(b);
    for (const Row &row : rows) {
        const BlobImage image = Sector(row.guids, 2);
        NavMeshElement *element = Insert(image);
        ASSERT_NE(element, nullptr);
        CellBox box;
        manager().UpdateActiveElements(box, false);
        EXPECT_EQ(element->m_isActive != 0, row.active) << row.guids.size();
        // With A, B and C ranked 0 to 2, the element under test makes four and gets rank 3.
        EXPECT_EQ(element->m_rank, i32(manager().GetRankedElements().GetSize() - 1)); // most GUIDs ranks last
        // Both calls are needed before the next row, which again counts on A, B and C being the
        // only other elements.
        manager().UnregisterNavMeshElement(element);
        manager().RemoveNavMeshElement(element);
    }
}

TEST_F(NavMeshElementManagerTest, SecondSectorActivatesTheElementOverBothAndItsRemovalDeactivatesIt) {
    // The cells 0, 1 and 5 differ so that the bounds of the box tell which elements changed.
    const BlobImage a = Sector({A}, 0), b = Sector({B}, 1), ab = Sector({A, B}, 5);
    Insert(a);
    NavMeshElement *both = Insert(ab);
    CellBox box;
    manager().UpdateActiveElements(box, false);
    EXPECT_FALSE(both->m_isActive);
    EXPECT_EQ(box.m_minX, 0); // only A became active
    EXPECT_EQ(box.m_maxX, 0);

    NavMeshElement *second = Insert(b);
    Ptr<NavMeshElement> keep(second); // outlives its removal
    // A fresh box, or the cell 0 of the first update would still be in the bounds.
    box = CellBox();
    manager().UpdateActiveElements(box, false);
    EXPECT_TRUE(both->m_isActive);
    EXPECT_EQ(box.m_minX, 1); // B and the element over both
    EXPECT_EQ(box.m_maxX, 5);

    manager().UnregisterNavMeshElement(second);
    box = CellBox();
    manager().UpdateActiveElements(box, false);
    EXPECT_FALSE(both->m_isActive);
    // B's own cell 1 is missing: B was unregistered before this update, so the only change it
    // finds is the element at 5 going inactive.
    EXPECT_EQ(box.m_minX, 5);
    EXPECT_EQ(box.m_maxX, 5);
    EXPECT_EQ(manager().GetRankedElements().GetSize(), 2u);
    // Just A is left. The element over both sectors lists B too but does not count as loading it.
    EXPECT_EQ(manager().GetGuids().GetSize(), 1u);
    manager().RemoveNavMeshElement(second);

    log.seen.clear();
    manager().RemoveNavMeshElement(second);
    EXPECT_TRUE(log.Saw("NavMeshElement has not been added or has been already removed"));
    // Repeating either call on an element already gone leaves the other two in the collection.
    manager().UnregisterNavMeshElement(second);
    EXPECT_EQ(manager().GetElements().GetSize(), 2u);
}

TEST_F(NavMeshElementManagerTest, RankOrdersByGuidCountThenGuidsThenStamp) {
    const BlobImage late = Sector({A}, 0, 9), early = Sector({A}, 0, 2), none = Sector({}),
                    two = Sector({A, B});
    // Inserted in an order unlike the expected ranks: no GUID gives 0, one GUID with stamp 2 gives
    // 1, with stamp 9 gives 2, two GUIDs give 3.
    NavMeshElement *l = Insert(late), *e = Insert(early), *n = Insert(none), *t = Insert(two);
    CellBox box;
    manager().UpdateActiveElements(box, true); // the flag matters only for a lone element
    EXPECT_EQ(n->m_rank, 0);
    EXPECT_EQ(e->m_rank, 1);
    EXPECT_EQ(l->m_rank, 2);
    EXPECT_EQ(t->m_rank, 3);
    EXPECT_TRUE(n->m_isActive && e->m_isActive && l->m_isActive);
    EXPECT_FALSE(t->m_isActive); // B is not loaded

    // Emptied so that the next element is the only one, the case in which the flag counts: it
    // becomes active though neither A nor C is loaded.
    database->Clear();
    const BlobImage lone = Sector({A, C});
    NavMeshElement *only = Insert(lone);
    box = CellBox();
    manager().UpdateActiveElements(box, true);
    EXPECT_TRUE(only->m_isActive);
    EXPECT_EQ(only->m_rank, 0);
}

TEST_F(NavMeshElementManagerTest, CellOutsideItsElementBoxIsRefused) {
    BlobImage image = Sector({A}, 3);
    // The box now spans x from 0 to 2 while the cell lies at 3.
    image.Element().m_cellBox = Box2i(0, 0, 2, 0);
    EXPECT_EQ(Insert(image), nullptr);
    EXPECT_TRUE(log.Saw("NavMeshElementBlob refused: cell 0 lies outside its cell box"));
    EXPECT_FALSE(database->HasMetrics());
}

// A database of its own, without NavData: the element over sectors none of which is loaded is
// active on its own, its floors reach the active grid at once, and its removal takes them back out.
TEST_F(NavMeshElementManagerTest, AddedAloneToADatabaseTheElementIsActiveAtOnceAndItsRemovalClearsTheGrid) {
    const BlobImage ab = Sector({A, B}, 2);
    NavMeshElement *element = manager().AddNavMeshToDatabase(ab.Element(), ab.size, true);
    ASSERT_NE(element, nullptr);
    Ptr<NavMeshElement> keep(element); // outlives its removal
    EXPECT_TRUE(element->m_isActive);
    EXPECT_EQ(database->m_updateProgress->m_step, 0u);
    const ActiveNavFloorCollection *active = database->m_activeNavFloorGrid->GetCollection(CellPos{2, 0});
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->GetCount(), 1u);

    manager().RemoveNavMeshFromDatabase(element);
    EXPECT_EQ(manager().GetElements().GetSize(), 0u);
    EXPECT_EQ(database->m_updateProgress->m_step, 0u);
    active = database->m_activeNavFloorGrid->GetCollection(CellPos{2, 0});
    // A collection that is gone and one that is empty are both accepted.
    EXPECT_TRUE(!active || active->GetCount() == 0u);
    EXPECT_EQ(database->m_navCellGrid->GetNavCellAtCellPos(CellPos{2, 0}), nullptr);

    // Without the flag the same element waits for its sectors.
    NavMeshElement *waiting = manager().AddNavMeshToDatabase(ab.Element(), ab.size, false);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->m_isActive);
    // A null element is tolerated and leaves the waiting one in the collection.
    manager().RemoveNavMeshFromDatabase(nullptr);
    EXPECT_EQ(manager().GetElements().GetSize(), 1u);
}

/*
 * Checks how the collision world files height-field elements into the cells of a grid and answers
 * segment questions from them. The tests build flat fields, add them, and find them again by
 * collecting along a segment or by asking CanGo. They also pin the bookkeeping: an element's
 * collection index follows its slot in the world's list and is -1 while it is not listed. A
 * recorder stands in for the external interface, so the callbacks can be compared by number and
 * order.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/world/collisionworld.h"

#include <string>
#include <vector>

using namespace Ostra;

namespace {

// Logs the callbacks in the order they arrive, so a test can tell an interface that was not asked
// from one that agreed. Set answer to false to make it refuse.
struct RecordingCollision final : ICollisionInterface {
    std::vector<std::string> calls;
    bool answer = true;
    void OnElementAdded(ColData *) override { calls.push_back("added"); }
    void OnElementRemoved(ColData *) override { calls.push_back("removed"); }
    bool CanGo(const Vec3f &, const Vec3f &) override {
        calls.push_back("can go");
        return answer;
    }
};

class CollisionWorldTest : public navtest::BaseSystemTest {
protected:
    // A flat field of 3 x 2 vertices, tileSize apart, from the origin.
    static Ptr<ColData> Element(float originX, float originY, float tileSize = 100.0f) {
        // Three vertices make two tiles, so with the default tile size the field covers originX to
        // originX + 200 and originY to originY + 100.
        Ptr<HeightField> field;
        field.Adopt(new HeightField());
        // ASSERT_TRUE cannot be used here: it leaves by a plain return, and this function returns
        // a value.
        EXPECT_TRUE(field->InitFromParameters(3, 2, tileSize, originX, originY));
        Ptr<ColData> element;
        element.Adopt(new ColData());
        element->SetHeightField(field.Get());
        return element;
    }
    static std::vector<ColData *> Collect(const CollisionWorld &world, Vec3f p, Vec3f q) {
        Array<ColData *> out;
        world.CollectElementsOnSegment(p, q, out);
        return std::vector<ColData *>(out.begin(), out.end());
    }
};

TEST_F(CollisionWorldTest, AnElementCoversTheCellWhereItsFieldEnds) {
    Ptr<CollisionWorld> world;
    world.Adopt(new CollisionWorld());
    Ptr<ColData> element = Element(0, 0); // x 0..200, y 0..100
    ASSERT_TRUE(world->AddElement(element.Get()));
    // The repeated add reports success too but must not list the element again: the count and the
    // size of each covered cell stay at 1.
    ASSERT_TRUE(world->AddElement(element.Get()));
    EXPECT_EQ(world->GetElementCount(), 1u);
    EXPECT_EQ(world->GetWidth(), 3);
    EXPECT_EQ(world->GetHeight(), 2);
    for (i32 x = 0; x <= 2; ++x)
        for (i32 y = 0; y <= 1; ++y) {
            ASSERT_NE(world->GetCell(x, y), nullptr);
            EXPECT_EQ(world->GetCell(x, y)->GetSize(), 1u) << x << "," << y;
        }
    // Truncation: a start within one cell below the origin is in cell 0.
    EXPECT_EQ(Collect(*world, {-50, 50, 0}, {-60, 50, 0}), std::vector<ColData *>{element.Get()});
    EXPECT_TRUE(Collect(*world, {-500, 50, 0}, {-600, 50, 0}).empty());
    EXPECT_TRUE(world->CanGo({50, 50, 10}, {150, 50, 10}));
    // This segment passes from above the flat field to below it, so the field blocks it; the one
    // before stays above.
    EXPECT_FALSE(world->CanGo({50, 50, 10}, {150, 50, -10}));
}

TEST_F(CollisionWorldTest, SegmentsCollectEachElementOnceAndEnterTheGridFromOutside) {
    Ptr<CollisionWorld> world;
    world.Adopt(new CollisionWorld());
    Ptr<ColData> a = Element(0, 0);
    Ptr<ColData> b = Element(150, 0); // cells 1..4
    world->AddElement(a.Get());
    world->AddElement(b.Get());
    std::vector<ColData *> both{a.Get(), b.Get()};
    // The collected elements are compared in address order, and which of the two has the lower
    // address is up to the allocator.
    if (both[0] > both[1]) std::swap(both[0], both[1]);
    EXPECT_EQ(Collect(*world, {10, 10, 0}, {420, 10, 0}), both);
    // p outside: the segment enters over the box's left edge.
    EXPECT_EQ(Collect(*world, {-1000, 10, 0}, {20, 10, 0}), std::vector<ColData *>{a.Get()});
    // q outside on the far side: the rectangle runs towards cell (0, 0), clamped to the box.
    EXPECT_EQ(Collect(*world, {450, 50, 0}, {9000, 50, 0}), both);
}

TEST_F(CollisionWorldTest, RemovalMovesTheLastElementAndKeepsTheBox) {
    RecordingCollision external;
    Ptr<CollisionWorld> world;
    world.Adopt(new CollisionWorld());
    world->SetCollisionInterface(&external);
    Ptr<ColData> a = Element(0, 0), b = Element(300, 300), c = Element(-300, 0);
    for (ColData *e : {a.Get(), b.Get(), c.Get()})
        world->AddElement(e);
    const CellBox box = world->GetCellBox();
    world->RemoveElement(a.Get());
    EXPECT_EQ(a->GetCollectionIndex(), -1);
    // The list was a, b, c. Taking a out of slot 0 puts c there and leaves b in slot 1, so c's own
    // index must change from 2 to 0.
    EXPECT_EQ(world->GetElement(0), c.Get());
    EXPECT_EQ(c->GetCollectionIndex(), 0);
    EXPECT_EQ(world->GetCell(1, 0)->GetSize(), 0u);
    EXPECT_EQ(world->GetCellBox().m_minX, box.m_minX);
    EXPECT_EQ(world->GetCellBox().m_maxX, box.m_maxX);
    world->RemoveElement(a.Get()); // not listed any more: nothing happens
    EXPECT_EQ(external.calls, (std::vector<std::string>{"added", "added", "added", "removed"}));
    EXPECT_EQ(world->GetElementCount(), 2u);

    external.calls.clear();
    world->Clear();
    EXPECT_EQ(external.calls, (std::vector<std::string>{"removed", "removed"}));
    // A cleared world has width -1, not 0.
    EXPECT_EQ(world->GetWidth(), -1);
    EXPECT_EQ(b->GetCollectionIndex(), -1);
    EXPECT_EQ(world->GetCell(0, 0), nullptr);
}

TEST_F(CollisionWorldTest, CanGoOutsideTheGridAsksOnlyTheExternalInterface) {
    RecordingCollision external;
    Ptr<CollisionWorld> world;
    world.Adopt(new CollisionWorld());
    Ptr<ColData> element = Element(0, 0);
    world->AddElement(element.Get());
    EXPECT_TRUE(world->CanGo({1000, 1000, -10}, {2000, 1000, 10}));
    external.answer = false;
    world->SetCollisionInterface(&external);
    EXPECT_FALSE(world->CanGo({1000, 1000, -10}, {2000, 1000, 10}));
    EXPECT_EQ(external.calls, std::vector<std::string>{"can go"});
    external.calls.clear();
    // The recorder would refuse as well, so the false alone proves little; the empty call list
    // shows that the field settled it.
    EXPECT_FALSE(world->CanGo({50, 50, 10}, {150, 50, -10})); // the field answers first
    EXPECT_TRUE(external.calls.empty());
}

TEST_F(CollisionWorldTest, RefusesElementsThatWouldStretchTheGrid) {
    Ptr<CollisionWorld> world;
    world.Adopt(new CollisionWorld());
    ASSERT_TRUE(world->AddElement(Element(0, 0).Get()));
    Ptr<ColData> far = Element(500000, 500000); // 5001 x 5001 cells
    Ptr<ColData> huge = Element(0, 0, 1e30f);   // a cell range past any integer
    for (ColData *e : {far.Get(), huge.Get()}) {
        EXPECT_FALSE(world->AddElement(e));
        EXPECT_EQ(e->GetCollectionIndex(), -1);
    }
    EXPECT_TRUE(log.Saw("can not be added to the CollisionWorld"));
    // A refusal must leave the grid as it was: count and width are those of the first element.
    EXPECT_EQ(world->GetElementCount(), 1u);
    EXPECT_EQ(world->GetWidth(), 3);
    world->Clear();
}

} // namespace

#include "navigation/queries/raymesh.h"

#include "navigation/support/testtagvolume.h"
#include "wendralruntime/database/navcellgrid.h"
#include "wendralruntime/queries/tagvolumesfromposquery.h"
#include "wendralruntime/querysystem/workingmemory.h"
#include "wendralruntime/world/tagvolume.h"

#include <vector>

using namespace Ostra;
using navtest::At;

namespace {

class TagVolumesFromPosTest : public navtest::RayMeshTest {
protected:
    // Two square cells side by side: the grid's box is cells (0, 0) .. (1, 0).
    void SetUp() override {
        RayMeshTest::SetUp();
        navtest::TestMesh mesh;
        SquareCell(mesh);
        SquareCell(mesh, 1, 0);
        Activate(mesh);
    }
    // A volume over pixels [x0, x1] x [y0, y1] and altitudes [0, 2], listed in cell (cx, 0).
    Ptr<TagVolume> AddVolume(float x0, float y0, float x1, float y1, i32 cx = 0) {
        Box3f box;
        box.m_min = At(x0, y0, 0.0f);
        box.m_max = At(x1, y1, 2.0f);
        Ptr<TagVolume> volume = navtest::MakeTagVolume(nullptr, box);
        NavCellGridEntry *entry = database->m_navCellGrid->GetEntry(CellPos{cx, 0});
        EXPECT_NE(entry, nullptr);
        if (entry) database->m_navCellGrid->GetTagVolumes(*entry, true)->PushBack(volume.Get());
        return volume;
    }
    Ptr<TagVolumesFromPosQuery> Run(const Vec3f &pos, WorkingMemory *memory = nullptr) {
        Ptr<TagVolumesFromPosQuery> q;
        q.Adopt(new TagVolumesFromPosQuery());
        q->BindToDatabase(database.get());
        q->Initialize(pos);
        q->PerformQuery(memory);
        return q;
    }
    static std::vector<RefCountImpl *> Found(const TagVolumesFromPosQuery &q) {
        std::vector<RefCountImpl *> out;
        const QueryDynamicOutput *output = q.GetQueryDynamicOutput();
        for (u32 i = 0; output && i < output->m_tagVolumes.GetCount(); ++i)
            out.push_back(output->m_tagVolumes[i].Get());
        return out;
    }
};

TEST_F(TagVolumesFromPosTest, BoxTopAndContourCountAsInsideInListOrder) {
    Ptr<TagVolume> triangle = AddVolume(4, 4, 20, 20);
    // A right triangle over the box's lower-left half: a point above its hypotenuse is outside.
    triangle->m_contour.Clear();
    for (const Vec2f &p : {Vec2f{4, 4}, Vec2f{20, 4}, Vec2f{4, 20}, Vec2f{4, 4}})
        triangle->m_contour.PushBack(Vec2f{p.x * navtest::Px, p.y * navtest::Px});
    Ptr<TagVolume> square = AddVolume(2, 2, 10, 10);

    Ptr<TagVolumesFromPosQuery> both = Run(At(6, 6, 2.0f)); // on both boxes' top faces
    EXPECT_EQ(both->GetResult(), 4u);
    EXPECT_EQ(Found(*both), (std::vector<RefCountImpl *>{triangle.Get(), square.Get()}));

    Ptr<TagVolumesFromPosQuery> onContour = Run(At(4, 14, 1.0f)); // on the left side of the contour
    EXPECT_EQ(Found(*onContour), (std::vector<RefCountImpl *>{triangle.Get()}));

    Ptr<TagVolumesFromPosQuery> outsideContour = Run(At(16, 16, 1.0f)); // in the box, off the contour
    EXPECT_EQ(outsideContour->GetResult(), 2u);
    EXPECT_TRUE(Found(*outsideContour).empty());
    EXPECT_EQ(Run(At(6, 6, 2.01f))->GetResult(), 2u); // just above the top
}

TEST_F(TagVolumesFromPosTest, CellsAtAndBeyondTheGridEdge) {
    Ptr<TagVolume> edge = AddVolume(32 + 20, 4, 32 + 30, 12, 1);
    EXPECT_EQ(Run(At(32 + 25, 8, 1.0f))->GetResult(), 4u); // the grid's last cell
    EXPECT_EQ(Run(At(64 + 5, 8, 1.0f))->GetResult(), 2u);  // one cell beyond
    EXPECT_EQ(Run(At(5, 40, 1.0f))->GetResult(), 2u);      // beyond in y
    EXPECT_EQ(Run(At(5, 8, 1.0f))->GetResult(), 2u);       // a cell without a list
}

TEST_F(TagVolumesFromPosTest, MisuseAndPositionsThatAreNotNumbers) {
    Ptr<TagVolume> volume = AddVolume(0, 0, 32, 32);
    EXPECT_EQ(Run(Vec3f{std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f})->GetResult(), 2u);
    EXPECT_EQ(Run(Vec3f{1.0f, INFINITY, 1.0f})->GetResult(), 2u);
    Ptr<TagVolumesFromPosQuery> unbound;
    unbound.Adopt(new TagVolumesFromPosQuery());
    unbound->BindToDatabase(nullptr);
    unbound->Initialize(At(5, 5, 1.0f));
    unbound->PerformQuery();
    EXPECT_EQ(unbound->GetResult(), 2u);
    EXPECT_EQ(unbound->GetType(), 25u);
}

TEST_F(TagVolumesFromPosTest, NoFreeBufferGivesLackOfWorkingMemoryAndGivesEverythingBack) {
    Ptr<TagVolume> volume = AddVolume(0, 0, 32, 32);
    WorkingMemory memory;
    // The collector's list takes one buffer, the search one more: with one left the search fails.
    std::vector<u32> taken;
    for (u32 i = 0; i + 1 < WorkingMemory::BufferCount; ++i)
        taken.push_back(memory.TakeFreeBuffer());
    Ptr<TagVolumesFromPosQuery> q = Run(At(5, 5, 1.0f), &memory);
    EXPECT_EQ(q->GetResult(), 3u);
    EXPECT_TRUE(log.Saw("This query reached the maximum size of working memory ["));
    // Every buffer the query took is free again.
    taken.push_back(memory.TakeFreeBuffer());
    EXPECT_NE(taken.back(), WorkingMemory::InvalidBufferIndex);
    EXPECT_EQ(memory.TakeFreeBuffer(), WorkingMemory::InvalidBufferIndex);

    Ptr<TagVolumesFromPosQuery> none = Run(At(5, 5, 1.0f), &memory);
    EXPECT_EQ(none->GetResult(), 3u);
    for (u32 index : taken)
        if (index != WorkingMemory::InvalidBufferIndex) memory.GiveBackBuffer(index);
}

} // namespace

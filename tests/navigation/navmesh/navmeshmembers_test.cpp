/*
 * Checks small value types next to the mesh (generation parameters, an invalid half-edge pointer,
 * vector normalizing) and the reference counts held by navigation data and queries. The lifetime
 * test lets objects take references inside a block and then checks that their destruction gave
 * them back.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navmesh/identifiers/navhalfedgerawptr.h"
#include "wendralruntime/navmesh/navmeshgenparameters.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cmath>

using namespace Ostra;

TEST(NavMeshGenParameters, ExactComparisonAndDerivedMetrics) {
    NavMeshGenParameters a, b;
    EXPECT_TRUE(a == b);
    b.m_stepMax = 0.5f;
    EXPECT_FALSE(a == b);

    NavMeshGenParameters p;
    p.m_entityRadius = 0.4f;
    p.m_integerPrecision = 0.25f;
    p.m_cellSizeInPixel = 40;
    DatabaseGenMetrics m;
    p.GetDatabaseGenMetrics(m);
    EXPECT_EQ(m.entityRadius, 0.4f);
    EXPECT_EQ(m.invIntegerPrecision, 4.0f);
    // A pixel is 128 coordinate units: 128 * 0.25 = 32 world units, and 40 pixels * 128 = 5120.
    EXPECT_EQ(m.pixelSize, 32.0f);
    EXPECT_EQ(m.cellSizeInCoord, 5120);
    // Nothing guards the division here: 1 / 0 in floats gives infinity, so a caller has to refuse
    // a zero precision beforehand.
    p.m_integerPrecision = 0.0f;
    p.GetDatabaseGenMetrics(m);
    EXPECT_TRUE(std::isinf(m.invIntegerPrecision));
}

TEST(NavHalfEdgeRawPtr, DefaultIsInvalid) {
    const NavHalfEdgeRawPtr edge;
    EXPECT_EQ(edge.m_indexWord, 0xFFFF3FFFu);
    EXPECT_EQ(edge.GetHalfEdgeIndex(), NavHalfEdgeRawPtr::InvalidIndex);
    EXPECT_EQ(edge.m_navFloor, nullptr);
    EXPECT_FALSE(edge.IsValid());
}

TEST(Vec2f, GetNormalized) {
    Vec2f out;
    EXPECT_EQ((Vec2f{3, 4}.GetNormalized(out)), 5.0f);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.y, 0.8f);
    // Zero length returns 0 and writes a zero vector, where a plain division would write NaN.
    EXPECT_EQ((Vec2f{0, 0}.GetNormalized(out)), 0.0f);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
}

namespace {
using NavObjectsTest = navtest::BaseSystemTest;

struct Query final : IQuery {
    u32 GetType() const override { return 6; }
    void ProcessAPI(WorkingMemory *) override { m_processStatus = ProcessStatus_Done; }
};
} // namespace

TEST_F(NavObjectsTest, DestructorsReleaseWhatTheyHold) {
    Ptr<BlobAggregate> aggregate;
    aggregate.Adopt(new BlobAggregate());
    Ptr<IQueryObserver> onDone;
    onDone.Adopt(new IQueryObserver());
    {
        Ptr<NavData> navData;
        navData.Adopt(new NavData());
        EXPECT_EQ(navData->GetType(), 8u);
        EXPECT_STREQ(navData->GetTypeName(), "NavData");
        navData->SetBlobAggregate(aggregate.Get());
        navData->m_sectorDescriptor.m_sectorName = "North";
        // A null entry, so the destructor has to cope with an empty slot.
        navData->m_navGraphs.PushBack(nullptr);
        // Adopt took over the count of 1 from construction, and navData adds the second.
        EXPECT_EQ(aggregate->GetRefCount(), 2);

        Ptr<Query> query;
        query.Adopt(new Query());
        query->SetObserver(onDone.Get());
        Ptr<BlobHandler> handler;
        EXPECT_EQ(query->CreateQueryBlobHandler(handler).Get(), nullptr);
        query->ProcessAPI(nullptr);
        EXPECT_EQ(query->GetProcessStatus(), 2);
        EXPECT_EQ(onDone->GetRefCount(), 2);
    }
    // Leaving the block destroyed navData and query; a count of 2 here would be a leaked
    // reference.
    EXPECT_EQ(aggregate->GetRefCount(), 1);
    EXPECT_EQ(onDone->GetRefCount(), 1);
}

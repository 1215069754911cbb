/*
 * Holds the setup, the corner placement and the blob exchange of the query that moves a position
 * to a small distance inside the mesh border. Binding restores default settings, Initialize arms
 * one run, and the corner step is called during that run once the nearest border half-edge and its
 * neighbours are known. The corner step either places the result itself or hands back an inward
 * normal for the caller's ray. The blob code writes the inputs and, once the query has run, its
 * result; reading a blob restores the inputs alone.
 */
#include "wendralruntime/queries/insideposfromoutsideposquery.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/navmesh/intersections/intersections.h"
#include "wendralruntime/navmesh/navhalfedge.h"
#include "wendralruntime/queries/blobs/insideposfromoutsideposqueryblob.h"
#include "wendralruntime/queries/trianglefromposquery.h"

#include <cmath>

namespace Ostra {

namespace {

// Marks a position not yet computed; it is not a usable coordinate.
constexpr Vec3f UnsetInsidePos{FLT_MAX, FLT_MAX, FLT_MAX};

// The left normal of the horizontal segment a -> b, which points into the mesh for a border
// half-edge; zero for a segment without length.
Vec3f InwardNormal(const Vec3f &a, const Vec3f &b) {
    // Rotates the segment a quarter turn to the left: a = (0,0) and b = (2,0) give (0,1) after the
    // division by the length.
    const float x = -(b.y - a.y), y = b.x - a.x;
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f)) return Vec3f{};
    return Vec3f{x / length, y / length, 0.0f};
}

Vec3f Offset(const Vec3f &p, const Vec3f &n, float r) {
    return Vec3f{p.x + r * n.x, p.y + r * n.y, p.z};
}

// Horizontal cross product of the two segments, positive when the second turns left of the first.
float Cross(const Vec3f &u0, const Vec3f &u1, const Vec3f &v0, const Vec3f &v1) {
    return (u1.x - u0.x) * (v1.y - v0.y) - (u1.y - u0.y) * (v1.x - v0.x);
}

// ((c - from) . (to - from))^2 / |to - from|^2: the square of how far c lies along from -> to.
float SquareAlong(const Vec3f &c, const Vec3f &from, const Vec3f &to) {
    const float ex = to.x - from.x, ey = to.y - from.y;
    const float dot = (c.x - from.x) * ex + (c.y - from.y) * ey;
    const float length2 = ex * ex + ey * ey;
    // A squared length is never negative, so -1 loses every comparison against a squared distance.
    return length2 > 0.0f ? dot * dot / length2 : -1.0f;
}

} // namespace

BaseInsidePosFromOutsidePosQuery::BaseInsidePosFromOutsidePosQuery()
    : m_inputIntegerPos(InvalidWorldIntegerPos), m_insideIntegerPos(InvalidWorldIntegerPos) {}

BaseInsidePosFromOutsidePosQuery::~BaseInsidePosFromOutsidePosQuery() = default;

// Overwrites the tolerance, range and inside distance with defaults, so the setters have to be
// called after binding to take effect.
void BaseInsidePosFromOutsidePosQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    m_horizontalTolerance = 2.0f;
    ResetPositionSpatializationRange(database);
    m_distanceToInsidePos = 0.05f;
    m_outsidePos3f = m_insidePos3f = UnsetInsidePos;
    m_direction = Vec2f{FLT_MAX, FLT_MAX};
    m_inputIntegerPos = m_insideIntegerPos = InvalidWorldIntegerPos;
    m_insideTrianglePtr.Invalidate();
    m_result = InsidePosFromOutsidePosQueryResult_NotInitialized;
}

// Leaves the tolerance, range and inside distance as they are, so those settings carry over from
// one position to the next.
void BaseInsidePosFromOutsidePosQuery::Initialize(const Vec3f &outsidePos) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_outsidePos3f = outsidePos;
    m_directionMode = 0;
    m_direction = Vec2f{FLT_MAX, FLT_MAX};
    m_inputIntegerPos = m_insideIntegerPos = InvalidWorldIntegerPos;
    m_insidePos3f = UnsetInsidePos;
    m_insideTrianglePtr.Invalidate();
    m_result = InsidePosFromOutsidePosQueryResult_NotProcessed;
}

void BaseInsidePosFromOutsidePosQuery::Initialize(const Vec3f &outsidePos, const Vec2f &direction) {
    // The plain overload resets the mode and the direction, so it must run before they are set
    // here.
    Initialize(outsidePos);
    m_directionMode = 1;
    m_direction = direction;
}

bool BaseInsidePosFromOutsidePosQuery::ComputeInsidePosAtCorners(
    WorkingMemory *workingMemory, const NavHalfEdgePtr &prev, const NavHalfEdgePtr &nearest,
    const NavHalfEdgePtr &next, const Vec3f &nearestPos, Vec3f &inwardNormal) {
    inwardNormal = Vec3f{};
    // Without a half-edge there is no corner to try, and the caller gets a zero normal.
    if (!nearest.IsValid()) return true;
    Vec3f p1, p2;
    nearest.GetRawPtr().GetVerticesPos3f(p1, p2);
    inwardNormal = InwardNormal(p1, p2);
    const float r = m_distanceToInsidePos;
    // d1 and d2 are the squared horizontal distances from the nearest border point to the two ends
    // of its half-edge, to be compared with the squares from SquareAlong.
    const float d1 =
        (p1.x - nearestPos.x) * (p1.x - nearestPos.x) + (p1.y - nearestPos.y) * (p1.y - nearestPos.y);
    const float d2 =
        (p2.x - nearestPos.x) * (p2.x - nearestPos.x) + (p2.y - nearestPos.y) * (p2.y - nearestPos.y);
    const Vec3f &n = inwardNormal;

    Vec3f c1, c2;
    // -1 means no usable corner at that end: no neighbour, no left turn, or offset lines that do
    // not meet.
    float o1 = -1.0f, o2 = -1.0f;
    if (prev.IsValid()) {
        Vec3f p0, prevEnd;
        prev.GetRawPtr().GetVerticesPos3f(p0, prevEnd);
        // The mesh lies to the left of the border, so a left turn is a corner where the two
        // borders close in on the inside. At a right turn, moving straight in does not approach
        // the neighbouring border.
        if (Cross(p0, p1, p1, p2) > 0.0f) {
            const Vec3f nPrev = InwardNormal(p0, p1);
            // The corner is where both borders, shifted inward by r, cross. With p0 = (0,10), p1 =
            // (0,0), p2 = (10,0) and r = 0.5, the normals are (1,0) and (0,1), the crossing is
            // (0.5,0.5) and o1 is 0.25.
            if (Intersections::LineVsLine2d(Offset(p1, nPrev, r), Offset(p0, nPrev, r), Offset(p1, n, r),
                                            Offset(p2, n, r), c1))
                o1 = SquareAlong(c1, p1, p2);
        }
    }
    if (next.IsValid()) {
        Vec3f nextStart, p3;
        next.GetRawPtr().GetVerticesPos3f(nextStart, p3);
        // The same construction at the other end, with distances measured from p2 back towards p1.
        if (Cross(p1, p2, p2, p3) > 0.0f) {
            const Vec3f nNext = InwardNormal(p2, p3);
            if (Intersections::LineVsLine2d(Offset(p2, n, r), Offset(p1, n, r), Offset(p2, nNext, r),
                                            Offset(p3, nNext, r), c2))
                o2 = SquareAlong(c2, p2, p1);
        }
    }

    TriangleFromPosQuery triangle;
    triangle.BindToDatabase(m_database);
    triangle.SetPositionSpatializationRange(m_rangeAbove, m_rangeBelow);
    triangle.SetPerformQueryStat(m_queryStat);
    // The corner is stored before it is checked, so m_insidePos3f can hold a rejected one; it
    // counts only once the result is InsidePosFound.
    auto tryCorner = [&](const Vec3f &corner) {
        m_insidePos3f = corner;
        triangle.Initialize(corner);
        triangle.PerformQuery(workingMemory);
        return triangle.GetResult() == TriangleFromPosResult_TriangleFound;
    };
    // A corner applies when the nearest point is closer to that end than the corner is, because
    // going straight in would end too close to the neighbour. With o1 = 0.25, a nearest point 0.2
    // along (d1 = 0.04) takes the corner, and one 2 along (d1 = 4) does not. The second corner is
    // tried if the first does not apply or lies off the mesh.
    if (!((o1 > d1 && tryCorner(c1)) || (o2 > d2 && tryCorner(c2)))) return true;
    // The triangle query still holds its last lookup, which is the accepted corner's.
    m_insideTrianglePtr = triangle.GetResultTrianglePtr();
    m_insideIntegerPos = triangle.GetInputIntegerPos();
    m_result = InsidePosFromOutsidePosQueryResult_InsidePosFound;
    return false;
}

Ptr<BlobHandler> &BaseInsidePosFromOutsidePosQuery::CreateQueryBlobHandler(Ptr<BlobHandler> &handler) {
    return AdoptQueryBlobHandler<InsidePosFromOutsidePosQueryBlob>(handler);
}

void BaseInsidePosFromOutsidePosQuery::BuildQueryBlob(BlobHandler *handler) {
    BuildQueryBlobWith<InsidePosFromOutsidePosQueryBlobBuilder>(*this, handler);
}

void BaseInsidePosFromOutsidePosQuery::InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) {
    // The size test comes first, so the header is known to fit before the blob is examined
    // further.
    if (!queryBlob || blobSize < sizeof(InsidePosFromOutsidePosQueryBlob) ||
        !CheckNativeBlobOfType<InsidePosFromOutsidePosQueryBlob>(queryBlob, blobSize)) {
        OSTRA_LOG_ERROR("InsidePosFromOutsidePosQueryBlob refused: %u bytes, an array lies outside them",
                        blobSize);
        return;
    }
    const auto &blob = *static_cast<const InsidePosFromOutsidePosQueryBlob *>(queryBlob);
    Database *database = DatabaseFromBlobIndex(world, blob.m_databaseIdx);
    m_queryId = blob.m_queryId;
    BindToDatabase(database);
    if (!database) return; // reported by the binding; the query stays uninitialised
    // FLT_MAX in both components is the stored form of no direction; one differing component is
    // enough to select the directed search.
    if (blob.m_direction.x != FLT_MAX || blob.m_direction.y != FLT_MAX)
        Initialize(blob.m_outsidePos, blob.m_direction);
    else
        Initialize(blob.m_outsidePos);
    // Set after the binding, which would otherwise replace them with its defaults.
    m_rangeAbove = blob.m_rangeAbove;
    m_rangeBelow = blob.m_rangeBelow;
    m_horizontalTolerance = std::fabs(blob.m_horizontalTolerance);
    m_distanceToInsidePos = std::fabs(blob.m_distanceInside);
}

void InsidePosFromOutsidePosQueryBlobBuilder::DoBuild() {
    BaseInsidePosFromOutsidePosQuery &q = m_query;
    Database *database = q.GetDatabase();
    if (IsWriting()) {
        InsidePosFromOutsidePosQueryBlob &root = *GetRoot();
        root.m_queryId = q.GetQueryId();
        if (database) {
            root.m_databaseIdx = database->m_databaseIndex;
            root.m_outsidePos = q.GetOutsidePos();
            // Writes the same no-direction mark that InitFromQueryBlob tests for, so the mode
            // survives a round trip without a field of its own.
            root.m_direction = q.GetDirectionMode() == 0 ? Vec2f{FLT_MAX, FLT_MAX} : q.GetDirection();
            root.m_distanceInside = q.GetDistanceToInsidePos();
            root.m_horizontalTolerance = q.GetHorizontalTolerance();
            root.m_rangeAbove = q.GetRangeAbove();
            root.m_rangeBelow = q.GetRangeBelow();
        }
    }
    // Depends on the order of the result enum: NotInitialized (0) and NotProcessed (1) precede
    // LackOfWorkingMemory (2), so a failed run still gets a record and one not yet run gets an
    // empty array.
    const bool performed =
        database && q.GetResult() >= InsidePosFromOutsidePosQueryResult_LackOfWorkingMemory;
    // Allocated outside the IsWriting block, so the count must come from the query itself and not
    // from values written to the root.
    InsidePosResultRecord *result =
        AllocArray(BlobField(GetRoot(), &InsidePosFromOutsidePosQueryBlob::m_results), performed ? 1 : 0);
    if (!performed) return;
    if (result) {
        result->m_result = q.GetResult();
        result->m_insidePos = q.GetInsidePos();
    }
    WriteTriangle(BlobField(result, &InsidePosResultRecord::m_insideTriangle), q.GetInsidePosTrianglePtr());
}

} // namespace Ostra

#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cfloat>

namespace Ostra {

enum TriangleFromSeedResult : i32 {
    TriangleFromSeedResult_NotInitialized = 0,
    TriangleFromSeedResult_NotProcessed = 1,
    TriangleFromSeedResult_InvalidSeed = 2, // also: no navigation mesh
    TriangleFromSeedResult_NoTriangleFound = 3,
    TriangleFromSeedResult_TriangleFound = 5,
};

// Finds, among the triangles sharing a vertex with a seed triangle, the one whose horizontal
// extent holds a position of the seed's cell. Altitude plays no part; needs no working memory.
class TriangleFromPosAndTriangleSeedQuery : public IQuery {
public:
    static constexpr u32 Type = QueryType_TriangleFromPosAndTriangleSeed;

    TriangleFromPosAndTriangleSeedQuery();
    ~TriangleFromPosAndTriangleSeedQuery() override;
    u32 GetType() const override { return Type; }
    void ProcessAPI(WorkingMemory *workingMemory) override;

    void BindToDatabase(Database *database);
    void Initialize(const NavTrianglePtr &seed, const Vec3f &position);
    void PerformQuery(WorkingMemory *workingMemory = nullptr);
    // The same from an integer position the caller already has (no conversion of the position).
    void PerformQueryWithInputCoordPos(WorkingMemory *workingMemory, const WorldIntegerPos &integerPos);

    void SetPerformQueryStat(u32 category) { m_queryStat = category; }
    i32 GetResult() const { return m_result; }
    const NavTrianglePtr &GetSeedTrianglePtr() const { return m_seedTrianglePtr; }
    const NavTrianglePtr &GetResultTrianglePtr() const { return m_resultTrianglePtr; }

private:
    // The floor lies in the position's cell and the triangle holds the position.
    bool Accepts(const NavFloor *floor, u32 triangle) const;
    // The search from the seed once the integer position is known.
    void RunAlgorithm();

    u32 m_queryStat = PerformQueryStat_None;
    WorldIntegerPos m_inputIntegerPos;
    NavTrianglePtr m_seedTrianglePtr;
    Vec3f m_inputPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    NavTrianglePtr m_resultTrianglePtr;
    i32 m_result = TriangleFromSeedResult_NotInitialized;
};

} // namespace Ostra

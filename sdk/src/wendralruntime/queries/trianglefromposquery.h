#pragma once

#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"
#include "wendralruntime/queries/utils/spatializationrangequery.h"
#include "wendralruntime/querysystem/iquery.h"

#include <cfloat>

namespace Ostra {

enum TriangleFromPosAltitudeMode : u32 {
    TriangleFromPosAltitudeMode_Closest = 0,
    TriangleFromPosAltitudeMode_AtOrBelow = 1,
    TriangleFromPosAltitudeMode_AtOrAbove = 2, // any value other than 0 and 1 means this
};

enum TriangleFromPosResult : i32 {
    TriangleFromPosResult_NotInitialized = 0,
    TriangleFromPosResult_NotProcessed = 1,
    TriangleFromPosResult_NoTriangleFound = 2,
    TriangleFromPosResult_LackOfWorkingMemory = 3,
    TriangleFromPosResult_TriangleFound = 4,
};

// Finds the triangle of the position's cell that holds the position in the horizontal plane and
// whose altitude there is closest to the position's, within the ranges above and below.
class TriangleFromPosQuery : public SpatializationRangeQuery {
public:
    static constexpr u32 Type = QueryType_TriangleFromPos;

    TriangleFromPosQuery();
    ~TriangleFromPosQuery() override; // drops the result triangle
    u32 GetType() const override { return Type; }
    // Done after one step, whatever the result.
    void ProcessAPI(WorkingMemory *workingMemory) override;
    Ptr<BlobHandler> &CreateQueryBlobHandler(Ptr<BlobHandler> &handler) override;
    void BuildQueryBlob(BlobHandler *handler) override;
    // Refuses (logged, nothing changed) a blob too short or with an array outside its bytes.
    void InitFromQueryBlob(World *world, const void *queryBlob, u32 blobSize) override;

    // Takes the database's ranges and altitude mode 0; the result is reset.
    void BindToDatabase(Database *database);
    // Ranges and mode may be set after this when the database's are not wanted.
    void Initialize(const Vec3f &position);
    // Runs only on an initialised, not yet run query; null working memory stands for the
    // database's. A query without database, or a database without navigation mesh, finds nothing.
    void PerformQuery(WorkingMemory *workingMemory = nullptr);
    // The same from an integer position the caller already has (no metrics check, no conversion).
    void PerformQueryWithInputCoordPos(WorkingMemory *workingMemory, const WorldIntegerPos &integerPos);

    void SetAltitudeMode(u32 mode) { m_altitudeMode = mode; }

    i32 GetResult() const { return m_result; }
    const Vec3f &GetInputPos() const { return m_inputPos3f; }
    const WorldIntegerPos &GetInputIntegerPos() const { return m_inputIntegerPos; }
    u32 GetAltitudeMode() const { return m_altitudeMode; }
    const NavTrianglePtr &GetResultTrianglePtr() const { return m_resultTrianglePtr; }
    NavTrianglePtr &ResultTrianglePtr() { return m_resultTrianglePtr; }
    float GetResultAltitude() const { return m_resultAltitude; }

private:
    void RunAlgorithm(WorkingMemory *workingMemory);

    WorldIntegerPos m_inputIntegerPos;
    Vec3f m_inputPos3f{FLT_MAX, FLT_MAX, FLT_MAX};
    u32 m_altitudeMode = TriangleFromPosAltitudeMode_Closest;
    NavTrianglePtr m_resultTrianglePtr;
    float m_resultAltitude = FLT_MAX;
    i32 m_result = TriangleFromPosResult_NotInitialized;
};

} // namespace Ostra

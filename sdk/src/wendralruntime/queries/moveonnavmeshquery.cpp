/*
 * Binds the move query to a database and prepares it for each move. Binding clears the last result
 * and derives the border distance from the database's metrics; initialising stores the move and
 * marks the query ready to perform. Both drop the start triangle.
 */
#include "wendralruntime/queries/moveonnavmeshquery.h"

#include "wendralruntime/database/database.h"

#include <cmath>

namespace Ostra {

BaseMoveOnNavMeshQuery::~BaseMoveOnNavMeshQuery() = default;

void BaseMoveOnNavMeshQuery::BindToDatabase(Database *database) {
    CheckBindToDatabase(database);
    BindToDatabaseBase(database);
    ResetPositionSpatializationRange(database);
    m_distanceToBorder = DefaultDistanceToBorder;
    if (database && database->HasMetrics()) {
        const DatabaseGenMetrics &m = database->m_genMetrics;
        m_distanceToBorder = std::fmin(0.4f * m.pixelSize, 10.0f * m.integerPrecision);
    }
    m_startPos3f = m_arrivalPos3f = Vec3f{FLT_MAX, FLT_MAX, FLT_MAX};
    m_startTrianglePtr.Invalidate();
    m_result = MoveOnNavMeshQueryResult_NotInitialized;
}

void BaseMoveOnNavMeshQuery::Initialize(const Vec3f &start, const Vec2f &direction, float distance) {
    CheckInitialize();
    m_processStatus = QueryProcessStatus_NotStarted;
    m_startPos3f = start;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero or NaN length fails this test and leaves the direction unnormalised, avoiding a
    // division by zero; performing the query then ends in StartOutside.
    m_direction = length > 0.0f ? Vec2f{direction.x / length, direction.y / length} : direction;
    m_distance = distance;
    m_arrivalPos3f = start;
    m_startTrianglePtr.Invalidate();
    m_result = MoveOnNavMeshQueryResult_NotProcessed;
}

} // namespace Ostra

/*
 * Maps each stage of a move to one debug shape in the display list scope the object holds: an
 * arrow for a leg, a line for a border, a point for the arrival. The constructor picks the display
 * list manager and names the scope, and the drawing calls then push into it. Shapes given the same
 * iteration share a colour, which ties a border to its leg.
 */
#include "wendralruntime/queries/utils/moveonnavmeshdisplay.h"

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/database/database.h"
#include "wendralruntime/world/world.h"

namespace Ostra {

namespace {
// Null when drawing is off or when the database or its world is missing; the scope is still built
// on that null, and the drawing calls push to it without a check of their own.
DisplayListManager *DisplayManagerOf(Database *database, bool enabled) {
    World *world = enabled && database ? database->GetWorld() : nullptr;
    return world ? world->GetDisplayListManager() : nullptr;
}

// Just above the mesh, so that the drawing is not hidden by the floor.
Vec3f RaisedForDisplay(const Vec3f &p) {
    return Vec3f{p.x, p.y, p.z + 0.05f};
}
} // namespace

MoveOnNavMeshDisplay::MoveOnNavMeshDisplay(Database *database, bool enabled)
    : m_scope(DisplayManagerOf(database, enabled), true) {
    m_scope.SetNameAndGroup("MoveOnNavMesh", "Queries");
}

void MoveOnNavMeshDisplay::Leg(const Vec3f &from, const Vec3f &to, u32 iteration) {
    const VisualColor color = VisualColor::GetDistinctColor(iteration);
    m_scope.PushArrow(RaisedForDisplay(from), RaisedForDisplay(to), 0.01f, VisualShapeColor{color, color});
}

void MoveOnNavMeshDisplay::Border(const Vec3f &start, const Vec3f &end, u32 iteration) {
    m_scope.PushLine(RaisedForDisplay(start), RaisedForDisplay(end), VisualColor::GetDistinctColor(iteration),
                     3.0f);
}

void MoveOnNavMeshDisplay::Arrival(const Vec3f &position, u32 iteration) {
    const VisualColor color = VisualColor::GetDistinctColor(iteration);
    m_scope.PushPoint(RaisedForDisplay(position), 0.05f, VisualShapeColor{color, color});
}

} // namespace Ostra

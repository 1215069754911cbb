#pragma once

#include "wendralruntime/math/vec2f.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

namespace Ostra {

class Database;

// Draws one move on the mesh into a display list of the database's world: the legs the position
// travels and the borders it slides on, each step in its own distinct colour. Off, or without a
// display-list manager, it draws nothing.
class MoveOnNavMeshDisplay {
public:
    MoveOnNavMeshDisplay(Database *database, bool enabled);

    void Leg(const Vec3f &from, const Vec3f &to, u32 iteration);
    void Border(const Vec3f &start, const Vec3f &end, u32 iteration);
    void Arrival(const Vec3f &position, u32 iteration);

private:
    DisplayListScope m_scope;
};

} // namespace Ostra

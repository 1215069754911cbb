#pragma once

#include "wendralruntime/channel/gate.h"

namespace Ostra {

// Where a gate of the future channel will cross the path, before it is placed on the navmesh.
struct GateDefinition {
    Vec3f m_pathPos;
    Vec3f m_turnPos; // the pivot of a turn; the path position for the other types
    Vec2f m_leftDir; // unit, towards the left of the path
    u32 m_gateType = GateType_Undef;

    GateDefinition() = default;
    GateDefinition(u32 type, const Vec3f &pathPos, const Vec3f &turnPos, const Vec2f &leftDir)
        : m_pathPos(pathPos), m_turnPos(turnPos), m_leftDir(leftDir), m_gateType(type) {}
    GateDefinition(u32 type, const Vec3f &position, const Vec2f &leftDir)
        : GateDefinition(type, position, position, leftDir) {}

    bool IsTurn() const {
        return m_gateType >= GateType_SmallLeftTurn && m_gateType <= GateType_RightTurnEnd;
    }
};

} // namespace Ostra

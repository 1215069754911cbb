#pragma once

#include "wendralruntime/math/vec2f.h"

namespace Ostra {

enum GateType : u32 {
    GateType_Undef = 0,
    GateType_Start,
    GateType_End,
    GateType_SmallLeftTurn,
    GateType_LeftTurnStart,
    GateType_LeftTurnInterm,
    GateType_LeftTurnEnd,
    GateType_SmallRightTurn,
    GateType_RightTurnStart,
    GateType_RightTurnInterm,
    GateType_RightTurnEnd,
    GateType_WidthAdjustment,
    GateType_ClampingAdjustment,
    GateType_Count
};

// The type's name; the two "wrong gate type" texts for the count and beyond.
const char *GetGateTypeName(u32 type);

// A segment across the corridor through one position of the path; the same 48 bytes in memory and
// in a ChannelBlob.
struct Gate {
    u32 m_type = GateType_Undef;
    Vec3f m_leftPos;
    Vec3f m_pathPos;
    Vec3f m_rightPos;
    float m_leftWidth = 0.0f;  // free distance from the left end to the right border
    float m_rightWidth = 0.0f; // free distance from the right end to the left border

    // Both ends in one point: the gate closes the corridor.
    bool IsZeroWidth() const {
        return m_leftPos.x == m_rightPos.x && m_leftPos.y == m_rightPos.y && m_leftPos.z == m_rightPos.z;
    }
};
static_assert(sizeof(Gate) == 48);

} // namespace Ostra

#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/channel/gatedefinitionarray.h"
#include "wendralruntime/channel/stringpullresult.h"
#include "wendralruntime/navmesh/identifiers/navtriangleptr.h"

namespace Ostra {

class Channel;
class ChannelSectionWidener;
class Database;
class DisplayListManager;
class WorkingMemory;

// The angle that turns a into b counter-clockwise, in [0, 2pi); 0 when either has no length.
float GetAngle2d(const Vec2f &a, const Vec2f &b);

// Where the gate array computer stands while it places gates: the direction the last placement
// left (the last gate's left direction), the triangle reached, and what the placement works on.
struct GatePlacementState {
    Vec2f m_previousDirection;
    NavTrianglePtr m_lastTriangle;
    Channel *m_channel = nullptr;
    Database *m_database = nullptr;
    void *m_traverseLogicData = nullptr;
    ChannelSectionWidener *m_widener = nullptr;
    DisplayListManager *m_displayListManager = nullptr; // "temp Gates" while visual debugging
};

// Moves a gate's ends onto the navmesh with disk casts from its path position along the placement
// direction (left end) and against it (right end): an end the cast reaches stays, a border met
// gives the cast's arrival, anything else the path position. The placement's triangle becomes the
// one under the path position. Never fails.
template <typename TraverseLogic>
void ClampGateEnds(WorkingMemory *workingMemory, GatePlacementState &state, Gate &gate);

// Widens the channel from its last gate to the definition: mode 0 both sides, 1 (right turn) the
// left side only, 2 (left turn) the right side only. A definition on the last gate's position
// is skipped. False when the walk or the widener fails.
template <typename TraverseLogic>
bool WidenTowardsDefinition(WorkingMemory *workingMemory, GatePlacementState &state,
                            const GateDefinition &definition, u32 mode);

// Places the gate definitions of a pulled string, one step per call: the start, the turn fans of
// the wrapped bubbles, the end, each position checked on the navmesh from the previous one.
class GateDefinitionComputer {
public:
    enum State : i32 {
        State_Initialized = 0,
        State_Start = 1,
        State_Turns = 2,
        State_End = 3,
        State_Done = 4,
        State_Failed = 6,
    };
    // Turns are split into pieces of at most a quarter turn, and pieces into at most this many steps.
    static constexpr u32 MaxStepsPerPiece = 90;

    void Initialize(Database *database, const StringPullResult *result, GateDefinitionArray *definitions);
    // Drops the array, the triangle and the working storage.
    void Release();
    template <typename TraverseLogic> i32 Advance(WorkingMemory *workingMemory);
    // Checks a position from the last one found (ray cast), or on its own after a failure
    // (triangle lookup); the altitude comes from the navmesh.
    template <typename TraverseLogic>
    bool FindPositionOnNavMesh(Vec3f &position, WorkingMemory *workingMemory);

    // The turn definitions of a bubble between its incoming and outgoing edges, before placement.
    void ComputeTurnDefinitions(const Bubble &bubble, const TangentEdge &in, const TangentEdge &out,
                                Array<GateDefinition> &definitions) const;
    // The sampling angle in radians; a value that is not a positive number counts as 30 degrees.
    void SetSamplingAngleFromDegrees(float degrees);

    void *m_traverseLogicData = nullptr;
    Database *m_database = nullptr;
    const StringPullResult *m_stringPullResult = nullptr;
    Ptr<GateDefinitionArray> m_gateDefinitions;
    i32 m_state = State_Initialized;
    float m_minTurnRadius = 0.0f;
    float m_samplingAngle = 0.0f;
    u32 m_lastBubbleIdx = 0;
    u32 m_bubbleCursor = 0;
    Vec3f m_lastPosition;
    NavTrianglePtr m_lastTriangle;
    float m_turnSamplingAngle = 30.0f;

private:
    template <typename TraverseLogic> bool Place(WorkingMemory *workingMemory, GateDefinition definition);
    void Forget();
    Array<GateDefinition> m_turn;
};

} // namespace Ostra

#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/channel/channelsectionwidener.h"
#include "wendralruntime/channel/gatedefinitionarray.h"
#include "wendralruntime/channel/gatedefinitioncomputer.h"
#include "wendralruntime/world/botconfig.h"

namespace Ostra {

class Channel;
class Database;
class WorkingMemory;
struct StringPullResult;

// Fills one channel's gates from a string-pulled bubble list: the gate definitions, the Start gate,
// one widening per definition, then the two finishing passes. The computation's query runs the
// steps; this object keeps what they share and is reused for every run of a path.
class GateArrayComputer {
public:
    enum Status : u32 {
        Status_NotStarted = 0,
        Status_Initialised = 1,
        Status_ComputingDefinitions = 2,
        Status_CreatingStartGate = 3,
        Status_WideningSections = 4,
        Status_Finishing = 5,
        Status_OutOfMemory = 7,
        Status_TooFewDefinitions = 8,
        Status_WideningFailed = 9,
        Status_Done = 10,
    };

    void Init(Database *database, const StringPullResult *bubbleList, Channel *channel);
    void ApplyConfiguration();
    void Start();
    // Drops the references and the triangles; the definition array and the widener keep their memory.
    void Clear();
    // One step (prepare, one step of the definitions, the Start gate, one gate, the closing passes);
    // final above 5. Defined in queries/utils/gatearraywork.h for each traverse logic.
    template <typename TraverseLogic> void Advance(WorkingMemory *workingMemory);
    bool IsFinal() const { return m_status > Status_Finishing; }

    // A gate at most the narrow width wide is collapsed to its path position; half-way gates ease
    // the width in and out of it where there is room, otherwise the collapse spreads.
    void SmoothNarrowGates();
    // Keeps each inner gate's path position at least e = 15 x precision from its ends.
    void CentrePathPositions(float integerPrecision);

    Ptr<Database> m_database;
    ChannelComputerConfig m_config;
    void *m_traverseLogicData = nullptr;
    u32 m_status = Status_NotStarted;
    const StringPullResult *m_bubbleList = nullptr;
    Ptr<GateDefinitionArray> m_definitions;
    Ptr<Channel> m_channel;
    GateDefinitionComputer m_definitionComputer;
    float m_definitionAngle = 30.0f;
    ChannelSectionWidener m_widener;
    u32 m_nextDefinition = 0;
    u32 m_definitionCount = 0;
    bool m_display = false;
    // The direction and triangle the last placement left, and what placing works on.
    GatePlacementState m_placement;
    // The Start gate's placement, to cast its ends again once widening has moved them.
    GatePlacementState m_startPlacement;
    // The definition being placed: its type, provisional ends, path position and turn pivot.
    u32 m_currentType = GateType_Undef;
    Vec3f m_currentLeft, m_currentPathPos, m_currentRight, m_currentTurnPos;

private:
    // Inserts the gates it adds; returns how many.
    u32 CollapseBackward(u32 index);
    bool MakeTransitionGate(const Gate &gate, const Vec3f &point, Gate &out) const;
};

} // namespace Ostra

#pragma once

#include "wendralruntime/base/refcount.h"
#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/channel/gatedefinition.h"
#include "wendralruntime/containers/array.h"

namespace Ostra {

class DisplayListManager;

struct GateDefinitionDisplayConfig {
    bool m_showNodes = true;
    bool m_showEdges = true;
    bool m_showTurnPos = true;
    bool m_showLeftDirs = true;
    float m_nodeRadius = 0.01f;
    float m_turnPosRadius = 0.005f;
    float m_leftDirWidth = 0.001f;
    VisualColor m_nodeColor{0, 160, 255};
    VisualColor m_edgeColor{0, 160, 255};
    VisualColor m_leftDirColor{255, 255, 0};
};

// The gate definitions of one channel, filled by the gate definition computer and shared by
// reference with the channel computation.
class GateDefinitionArray : public RefCountNTSImpl {
public:
    // With a manager (visual debugging on), a definition at the previous one's path position is
    // drawn with a warning text; it is appended in every case. False when the array cannot grow.
    bool PushBack(const GateDefinition &definition);
    void Clear() { m_definitions.Clear(); }
    u32 GetCount() const { return u32(m_definitions.GetSize()); }
    const GateDefinition &operator[](u32 i) const { return m_definitions[i]; }

    // Four lists: "Nodes", "Edges", "TurnPos" and "LeftDirs", named "<prefix> - <list>" when the
    // prefix is longer than one character.
    void Display(DisplayListManager *manager, const GateDefinitionDisplayConfig &config, const char *prefix,
                 const char *group, u32 elementId) const;

    Array<GateDefinition> m_definitions;
    DisplayListManager *m_displayListManager = nullptr; // null while visual debugging is off
};

} // namespace Ostra

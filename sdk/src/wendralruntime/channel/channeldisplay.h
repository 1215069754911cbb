#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/channel/gate.h"

namespace Ostra {

// Which of a channel's twelve debug lists are drawn, and how. List names take the caller's prefix and
// " - " when the prefix is longer than one character.
struct ChannelDisplayConfig {
    enum List : u32 {
        List_ExtremityPolylines,
        List_Borders,
        List_Gates,
        List_PathEdges,
        List_PathNodes,
        List_ChannelIndex,
        List_SectionIndices,
        List_GateIndices,
        List_GateTypeLabel,
        List_GateTypeColor,
        List_WidthLeft,
        List_WidthRight,
        List_Count
    };
    static const char *GetListName(u32 list);

    ChannelDisplayConfig();

    bool m_show[List_Count];
    VisualColor m_gateColor{255, 255, 0};
    VisualColor m_gateTypeColors[GateType_Count];
    VisualColor m_borderColor{255, 128, 0};
    VisualColor m_pathColor{0, 160, 255};
    VisualColor m_textColor{255, 255, 255};
    float m_pathNodeRadius = 0.05f;
    float m_gateHeight = 0.0f; // 0 draws gates as plain lines
};

} // namespace Ostra

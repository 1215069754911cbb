#pragma once

#include "wendralruntime/base/visualcolor.h"
#include "wendralruntime/channel/gate.h"
#include "wendralruntime/visualsystem/displaylist.h"

namespace Ostra {

class DisplayListScope;
struct ChannelBlob;
struct ChannelArrayBlob;

// What a channel drawing shows, and how. The flags also name the channel's twelve debug lists; list
// names take the caller's prefix and " - " when the prefix is longer than one character.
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
    VisualColor m_channelIndexColor{255, 0, 255};
    VisualColor m_sectionIndexColor{255, 255, 0};
    VisualColor m_gateIndexColor{255, 255, 255};
    VisualColor m_pathEdgeColor{144, 238, 144};
    VisualColor m_leftBorderColor{255, 255, 0};
    VisualColor m_rightBorderColor{255, 255, 0};
    VisualShapeColor m_pathNodeColor{VisualColor(), VisualColor(0, 255, 255)};
    VisualColor m_gateColor{128, 128, 128};
    VisualColor m_gateTypeColors[GateType_Count];
    VisualColor m_startExtremityColor{255, 128, 0};
    VisualColor m_endExtremityColor{0, 255, 255};
    VisualShapeColor m_leftWidthColor{VisualColor(), VisualColor(255, 0, 255)};
    VisualShapeColor m_rightWidthColor{VisualColor(), VisualColor(0, 255, 255)};
    float m_pathNodeRadius = 0.05f;
    float m_spareSize = 0.1f;
    float m_gateHeight = 0.0f; // 0 draws gates flat; otherwise gates after the first stand as frames
};

// Blobs may come over the visual-debug link: the byte size bounds every read, and a blob whose counts
// or offsets do not fit draws nothing (false).
bool DisplayChannelBlob(DisplayListScope &list, const ChannelBlob &blob, u32 byteSize, u32 channelIndex,
                        const ChannelDisplayConfig &config);
// Every channel, labelled with its position in the array.
bool DisplayChannelArrayBlob(DisplayListScope &list, const ChannelArrayBlob &blob, u32 byteSize,
                             const ChannelDisplayConfig &config);

} // namespace Ostra
